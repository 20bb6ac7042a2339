#include "imageio/ImageIOException.h"

#include <QCoreApplication>
#include <QObject>

namespace pigmora {

QString ImageIOException::MessageFor(int kind, const QString& detail) {
    switch (kind) {
        case UnsupportedFormat:
            return QObject::tr("Unsupported image format.");
        case ReadFailed:
            return QObject::tr("Error reading image. Another process may be working on the image.");
        case IOError:
            return QObject::tr("Image IO Error.");
        case Corrupt:
            return QObject::tr("The image may be corrupt.");
        case NotRgb:
            return QObject::tr("Only 3 channel RGB images are supported.");
        case UnsupportedBitDepth:
            return QObject::tr("Unsupported bit depth.");
        case CompressionNotSupported:
            return QObject::tr(
                "Image Compression not supported on this version of Windows. Please update WIC "
                "library");
        case WriteFailed:
            return QObject::tr(
                       "Unable to write image. Please make sure it is not open in another "
                       "application. %1")
                .arg(detail);
        default:
            return QObject::tr("General ImageIO error.");
    }
}

QString ImageIOText(const char* text) {
    return QCoreApplication::translate("ImageIO", text);
}

ImageIOException::ImageIOException(int kind, const QString& detail)
    : message(MessageFor(kind, detail)) {}

}  // namespace pigmora
