// The failure of reading or writing an image file. Callers show `message`; what() is
// std::exception's own and carries nothing. Thrown and caught by value.
//
// Kinds and their texts (translated in the "QObject" context):
//   0 "Unsupported image format."
//   1 "Error reading image. Another process may be working on the image."
//   2 "Image IO Error."
//   3 "The image may be corrupt."
//   4 "Only 3 channel RGB images are supported."
//   5 "Unsupported bit depth."
//   6 "Image Compression not supported by this version of libtiff.", or with the detail
//     naming the compression "…libtiff: TIFF compression 34892 (lossy JPEG)."
//   7 "Unable to write image. Please make sure it is not open in another application. %1"
//     with the detail text as %1
//   any other "General ImageIO error."
// Kinds 1 and 7 carry their detail before the text (kind 7's %1 then stays empty), kind 6
// within it: the path and the cause (Cause), so that a user reads first which file failed and
// why.
#pragma once

#include <exception>

#include <QString>

namespace pigmora {

class ImageIOException : public std::exception {
public:
    enum Kind {
        UnsupportedFormat = 0,
        ReadFailed = 1,
        IOError = 2,
        Corrupt = 3,
        NotRgb = 4,
        UnsupportedBitDepth = 5,
        CompressionNotSupported = 6,
        WriteFailed = 7,
    };

    ImageIOException(int kind, const QString& detail);
    explicit ImageIOException(int kind) : ImageIOException(kind, QString()) {}
    explicit ImageIOException(const QString& message) : message(message) {}

    // The text for a kind, with detail as %1 where the kind has one, else after the text.
    static QString MessageFor(int kind, const QString& detail = QString());
    // "'<path>': <the system's text for error>", the tail of a message about a file.
    static QString Cause(const QString& path, int error);
    // "'<path>': <reason>" for a cause of our own.
    static QString Cause(const QString& path, const QString& reason);

    // The message for a caller whose own text names path already: the message without the
    // place where its cause names that same path (other paths, a folder, stay).
    QString MessageAbout(const QString& path) const;

    QString message;
    // The kind it was made with; -1 for a message of its own.
    int kind = -1;
};

// text translated in the "ImageIO" context, where the reader's own texts live.
QString ImageIOText(const char* text);

}  // namespace pigmora
