/*
 * Loads texture files through Qt and turns them into 8-bit grey or RGB images. The reader only
 * opens the file; the converter reduces the picture to one of three pixel formats, decides grey
 * and alpha once for the whole image, then lets a palette or a 32-bit row loop write the bytes.
 * Both clear the caller's image first, so a failure never leaves an earlier texture in place.
 */
#include "strokes/TextureImage.h"

#include <QColor>
#include <QtGlobal>
#include <array>

#include "platform/AppFolders.h"

namespace pigmora {

namespace {

// Qt 4 read an 8-bit grey PNG as Indexed8 with the identity grey palette and stripped 16-bit
// files to ARGB32 or RGB32; the loaders were made for those formats.
QImage WithFormatOfTheTable(const QImage& source) {
    switch (source.format()) {
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16: {
            // QImage copies share their pixels until one is changed, so relabelling this copy
            // leaves the caller's image as it was. 16-bit grey is cut to 8 bits first, because a
            // palette index is one byte.
            QImage grey = source.format() == QImage::Format_Grayscale8
                              ? source
                              : source.convertToFormat(QImage::Format_Grayscale8);
            QList<QRgb> palette(256);
            for (int k = 0; k < 256; ++k) {
                palette[k] = qRgb(k, k, k);
            }
            // Grayscale8 and Indexed8 share their pixel layout; the palette makes it an index.
            grey.reinterpretAsFormat(QImage::Format_Indexed8);
            grey.setColorTable(palette);
            return grey;
        }
        case QImage::Format_RGBX64:
            return source.convertToFormat(QImage::Format_RGB32);
        // Leaving the premultiplied form divides colour by alpha: in 8-bit terms, a stored red of
        // 128 at alpha 128 becomes 255 at alpha 128.
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            return source.convertToFormat(QImage::Format_ARGB32);
        default:
            return source;
    }
}

// One entry such as (10, 10, 11) makes the whole image colour, even if no pixel uses it. An empty
// palette counts as grey, and ConvertIndexed then reads every pixel as black.
bool IsGreyPalette(const QList<QRgb>& palette) {
    for (const QRgb c : palette) {
        if (qRed(c) != qGreen(c) || qRed(c) != qBlue(c)) {
            return false;
        }
    }
    return true;
}

void ConvertIndexed(const QImage& q, Image<unsigned char>& out, bool grey, bool alpha) {
    // Indices past the palette's end read as opaque black instead of past the table.
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    const QList<QRgb> table = q.colorTable();
    for (qsizetype k = 0; k < table.size() && k < 256; ++k) {
        palette[std::size_t(k)] = table[k];
    }
    const int w = q.width();
    // Each row asks for its own start pointer, so padding at the row ends is skipped on both
    // sides.
    for (int y = 0; y < q.height(); ++y) {
        const uchar* in = q.constScanLine(y);
        unsigned char* p = out.PixelPointer(0, y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = palette[in[x]];
            // The weights add up to 32, so a grey entry keeps its value: 200 gives 6400 >> 5 =
            // 200.
            if (grey) {
                *p++ =
                    static_cast<unsigned char>((11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) >> 5);
            } else {
                *p++ = static_cast<unsigned char>(qRed(c));
                *p++ = static_cast<unsigned char>(qGreen(c));
                *p++ = static_cast<unsigned char>(qBlue(c));
            }
            if (alpha) {
                *p++ = static_cast<unsigned char>(qAlpha(c));
            }
        }
    }
}

// Writes 1 to 4 bytes per pixel, which must match the channel count of the format that out was
// made with. For grey, red alone is enough, since the caller found red, green and blue equal in
// every pixel.
void ConvertRgb32(const QImage& q, Image<unsigned char>& out, bool grey, bool alpha) {
    const int w = q.width();
    for (int y = 0; y < q.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        unsigned char* p = out.PixelPointer(0, y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = in[x];
            *p++ = static_cast<unsigned char>(qRed(c));
            if (!grey) {
                *p++ = static_cast<unsigned char>(qGreen(c));
                *p++ = static_cast<unsigned char>(qBlue(c));
            }
            if (alpha) {
                *p++ = static_cast<unsigned char>(qAlpha(c));
            }
        }
    }
}

}  // namespace

QString FactoryTextureFolder(const QString& subfolder) {
    const QString factory = FactorySettingsFolder();
    if (factory.isEmpty()) {
        qWarning("Pigmora: no factory data folder (%s/%s/%s): cannot load %s",
                 qPrintable(CommonAppDataFolder()), qPrintable(CompanyName()),
                 qPrintable(ProductNameAndVersion()), qPrintable(subfolder));
        return QString();
    }
    return factory + "/" + subfolder + "/";
}

void ReadTextureImage(KVResult& result, std::shared_ptr<Image<unsigned char>>& image,
                      const QString& path) {
    image.reset();
    QImage q;
    if (path.isEmpty() || !q.load(path)) {
        result = KVResult::Error;
        return;
    }
    ConvertTextureImage(result, image, q);
}

void ConvertTextureImage(KVResult& result, std::shared_ptr<Image<unsigned char>>& image,
                         const QImage& source) {
    image.reset();
    // Set up front so that each early return, or an exception from the allocation, reports
    // failure; only the last line changes it.
    result = KVResult::Error;
    if (source.sizeInBytes() < 1) {
        return;
    }
    const QImage q = WithFormatOfTheTable(source);
    const QImage::Format format = q.format();
    // Formats that WithFormatOfTheTable passes through unchanged, such as RGB888 or Mono, end
    // here.
    if (format != QImage::Format_Indexed8 && format != QImage::Format_RGB32 &&
        format != QImage::Format_ARGB32) {
        return;
    }
    const bool grey =
        format == QImage::Format_Indexed8 ? IsGreyPalette(q.colorTable()) : q.isGrayscale();
    // ARGB32 counts as having alpha even when every pixel is opaque, so a grey picture in that
    // format gets two channels.
    const bool alpha = q.hasAlphaChannel();
    const PixelFormat pixelFormat(grey ? kColorSpaceGray : kColorSpaceRGB, grey ? 1 : 3, alpha);
    auto made =
        std::make_shared<Image<unsigned char>>(pixelFormat, Rect(0, 0, q.width(), q.height()));
    if (format == QImage::Format_Indexed8) {
        ConvertIndexed(q, *made, grey, alpha);
    } else {
        ConvertRgb32(q, *made, grey, alpha);
    }
    image = std::move(made);
    result = KVResult::Success;
}

}  // namespace pigmora
