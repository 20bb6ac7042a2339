// The codec layer's writing side: JPEG and TIFF encoders that write one RGB frame to an open
// file descriptor, with the product's encoder options and the metadata blocks of a source
// frame of the same container.
//
// Failures are ImageIOException kind 7 whose detail names the step and an error code (errno
// where the system gave one, else -1), then the output and the system's text for the code;
// the descriptor stays open and its file is garbage.
#pragma once

#include <QString>
#include <QStringList>

#include "imageio/ImageDecoder.h"

namespace pigmora {

// A step of an encoder, for tests that make it fail where no file or image can: setting the
// pixel layout, and beginning the frame (the JPEG compressor's start, the TIFF directory's
// readiness for pixels).
enum class EncoderStep { None, PixelFormat, CreateFrame };

struct EncodeSettings {
    double resolutionX = 72.0;
    double resolutionY = 72.0;
    // Written into the EXIF block (JPEG) or tag 274 (TIFF).
    int orientation = 1;
    // TIFF: the encoder value of the compression option (1 none, 4 LZW, 6 ZIP).
    int tiffCompressionMethod = 4;
    float jpegQuality = 0.9f;
    // Blocks to carry over and the ICC profile; may be null.
    const ImageFrame* source = nullptr;
    // The file the user named, for messages.
    QString outputPath;
    // Where an encoder notes what it left out because the format cannot hold it (a block that
    // is not what its tag says, a value beyond the format's range), one phrase each, such as
    // "its resolution 1.30453e+06 x 93.98, which a JPEG cannot hold"; may be null.
    QStringList* leftOut = nullptr;
    // The step made to fail, as a broken codec library would; None but in tests.
    EncoderStep failingStep = EncoderStep::None;
};

// Notes a phrase in settings.leftOut.
void LeaveOut(const EncodeSettings& settings, const QString& what);

// The detail of a failed step: text with the code as %1, then "'<output>': <cause>".
QString WriteDetail(const EncodeSettings& settings, const char* text, int code);

// image: 3 or 4 channels (a fourth is skipped), 1 or 2 bytes per channel (0..32768), written
// as 8-bit samples. Returns the pixel format written.
FilePixelFormat WriteJpeg(int fd, const KVImageBuffer& image, const EncodeSettings& settings);
// Writes 8-bit or 16-bit samples after the image's depth.
FilePixelFormat WriteTiff(int fd, const KVImageBuffer& image, const EncodeSettings& settings);

// Writes every byte, retrying short writes; 0 or the errno of the failure.
int WriteAllBytes(int fd, const void* data, std::size_t size);

}  // namespace pigmora
