#include "imageio/ImageIOException.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QObject>

namespace pigmora {

namespace {
// The cause is what a user reads first: the fixed text after it guesses at a reason (another
// process) that a FIFO, a device or a missing right is not.
QString CauseFirst(const QString& detail, const QString& text) {
    if (detail.isEmpty())
        return text;
    return detail +
           (detail.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + text;
}
}  // namespace

QString ImageIOException::MessageFor(int kind, const QString& detail) {
    switch (kind) {
        case UnsupportedFormat:
            return QObject::tr("Unsupported image format.");
        case ReadFailed:
            return CauseFirst(
                detail,
                QObject::tr("Error reading image. Another process may be working on the image."));
        case IOError:
            return QObject::tr("Image IO Error.");
        case Corrupt:
            return QObject::tr("The image may be corrupt.");
        case NotRgb:
            return QObject::tr("Only 3 channel RGB images are supported.");
        case UnsupportedBitDepth:
            return QObject::tr("Unsupported bit depth.");
        case CompressionNotSupported:
            // libtiff is this system's codec library, as the platform's was on Windows.
            return detail.isEmpty()
                       ? QObject::tr("Image Compression not supported by this version of libtiff.")
                       : QObject::tr(
                             "Image Compression not supported by this version of "
                             "libtiff: %1.")
                             .arg(detail);
        case WriteFailed:
            // The cause first, as for a read: a link, a read-only folder or a full disk has
            // nothing to do with another application.
            return CauseFirst(detail, QObject::tr("Unable to write image. Please make sure it is "
                                                  "not open in another application. %1")
                                          .arg(QString())
                                          .trimmed());
        default:
            return QObject::tr("General ImageIO error.");
    }
}

QString ImageIOException::Cause(const QString& path, int error) {
    return Cause(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString ImageIOException::Cause(const QString& path, const QString& reason) {
    return QStringLiteral("'%1': %2").arg(QDir::toNativeSeparators(path), reason);
}

QString ImageIOException::MessageAbout(const QString& path) const {
    const QString quoted = QStringLiteral("'%1'").arg(QDir::toNativeSeparators(path));
    QString text = message;
    // A cause reads "'<path>': <reason>", or ends a step's detail as " '<path>'" before the
    // full stop that CauseFirst put after it.
    const qsizetype cause = text.indexOf(quoted + QStringLiteral(": "));
    if (cause >= 0)
        return text.remove(cause, quoted.size() + 2);
    const qsizetype tail = text.indexOf(QLatin1Char(' ') + quoted);
    if (tail < 0)
        return text;
    text.remove(tail, quoted.size() + 1);
    if (tail > 0 && tail < text.size() && text[tail - 1] == QLatin1Char('.') &&
        text[tail] == QLatin1Char('.'))
        text.remove(tail, 1);
    return text;
}

QString ImageIOText(const char* text) {
    return QCoreApplication::translate("ImageIO", text);
}

ImageIOException::ImageIOException(int kind, const QString& detail)
    : message(MessageFor(kind, detail)), kind(kind) {}

}  // namespace pigmora
