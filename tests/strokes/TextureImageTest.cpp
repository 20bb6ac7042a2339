/*
 * Checks how Qt images become texture images with one grey or three colour channels, with or
 * without alpha. A table of small images, each built in one Qt format, runs through
 * ConvertTextureImage and is compared with the expected format and bytes; further tests cover
 * refused formats, reading from files and finding the factory texture folder. Success is result 0
 * with an image, and failure is -1 with the image pointer cleared, even if it held something
 * before.
 */
#include "strokes/TextureImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <cstdint>
#include <functional>
#include <vector>

#include "TextureTestSupport.h"
#include "image/KVImageBuffer.h"

namespace pigmora {
namespace {

using testing::TemporaryFactory;
using testing::WarningCatcher;

constexpr int kW = 3;  // odd, so grey rows need padding
constexpr int kH = 2;

// Writes the indices straight into the pixel rows, so an index may lie beyond the palette, which
// one of the cases needs. The list holds kW * kH entries, row by row.
QImage Indexed(const QList<QRgb>& palette, const std::vector<int>& indices) {
    QImage image(kW, kH, QImage::Format_Indexed8);
    image.setColorTable(palette);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>(indices[std::size_t(y * kW + x)]);
        }
    }
    return image;
}

QList<QRgb> IdentityGreyPalette() {
    QList<QRgb> palette;
    for (int k = 0; k < 256; ++k) {
        palette.append(qRgb(k, k, k));
    }
    return palette;
}

QImage Filled(QImage::Format format, const std::vector<QColor>& colours) {
    QImage image(kW, kH, format);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            image.setPixelColor(x, y, colours[std::size_t(y * kW + x)]);
        }
    }
    return image;
}

// Multiplying by 257 spreads 0 to 255 evenly over 16 bits: 10 becomes 2570 and 255 becomes 65535.
// The conversion back to 8 bits then has an exact expected result.
QColor Wide(int r, int g, int b, int a = 255) {
    return QColor::fromRgba64(quint16(r * 257), quint16(g * 257), quint16(b * 257),
                              quint16(a * 257));
}

// Collects the pixels without the row padding. Each row is looked up by its own pointer, since
// rows do not follow each other directly in memory.
std::vector<std::uint8_t> Bytes(const Image<unsigned char>& image) {
    std::vector<std::uint8_t> out;
    const int n = image.format.totalChannels;
    for (int y = 0; y < image.Height(); ++y) {
        const unsigned char* p = image.PixelPointer(0, y);
        out.insert(out.end(), p, p + image.Width() * n);
    }
    return out;
}

struct Accepted {
    const char* name;
    std::function<QImage()> make;
    // In the cases below, 4 goes with a single grey channel and 0 with three colour channels.
    int colorSpace;
    int colorChannels;
    bool alpha;
    std::vector<std::uint8_t> bytes;  // row by row, every channel
};

TEST(TextureImage, ConvertsEveryFormatQtDeliversForTextures) {
    const std::vector<Accepted> cases = {
        {"Indexed8 identity grey palette",
         [] {
             return Indexed(IdentityGreyPalette(), {0, 7, 128, 255, 3, 200});
         },
         4,
         1,
         false,
         {0, 7, 128, 255, 3, 200}},
        {"Indexed8 grey palette that is not the identity",
         [] {
             // The palette entry counts, not the index: 0 and 1 must come out as 17 and 34.
             return Indexed({qRgb(17, 17, 17), qRgb(34, 34, 34)}, {0, 1, 0, 1, 1, 0});
         },
         4,
         1,
         false,
         {17, 34, 17, 34, 34, 17}},
        {"Indexed8 translucent grey palette",
         [] {
             // Alpha comes from the palette entries and stays straight: grey 10 at alpha 128 is
             // stored as 10, 128 and not scaled down.
             return Indexed({qRgba(10, 10, 10, 128), qRgba(90, 90, 90, 255)}, {0, 1, 1, 0, 0, 1});
         },
         4,
         1,
         true,
         {10, 128, 90, 255, 90, 255, 10, 128, 10, 128, 90, 255}},
        {"Indexed8 colour palette",
         [] {
             return Indexed({qRgb(200, 100, 50), qRgb(0, 255, 1)}, {0, 1, 0, 1, 1, 0});
         },
         0,
         3,
         false,
         {200, 100, 50, 0, 255, 1, 200, 100, 50, 0, 255, 1, 0, 255, 1, 200, 100, 50}},
        {"Indexed8 index past the palette reads opaque black",
         [] {
             // Index 5 has no entry in a palette of one. It reads as 0 and adds neither an alpha
             // channel nor colour.
             return Indexed({qRgb(9, 9, 9)}, {0, 5, 0, 0, 0, 0});
         },
         4,
         1,
         false,
         {9, 0, 9, 9, 9, 9}},
        {"RGB32 grey",
         [] {
             return Filled(QImage::Format_RGB32,
                           {QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3), QColor(4, 4, 4),
                            QColor(5, 5, 5), QColor(255, 255, 255)});
         },
         4,
         1,
         false,
         {1, 2, 3, 4, 5, 255}},
        {"RGB32 colour",
         [] {
             // Half of these pixels are black, yet the image keeps three channels: a grey result
             // requires every pixel to be grey.
             return Filled(QImage::Format_RGB32,
                           {QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9), QColor(0, 0, 0),
                            QColor(0, 0, 0), QColor(0, 0, 0)});
         },
         0,
         3,
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ARGB32 grey with alpha",
         [] {
             return testing::GreyAlphaImage(kW, kH, {0, 50, 100, 150, 200, 250},
                                            {255, 0, 1, 2, 128, 254});
         },
         4,
         1,
         true,
         {0, 255, 50, 0, 100, 1, 150, 2, 200, 128, 250, 254}},
        {"ARGB32 colour with alpha",
         [] {
             return Filled(QImage::Format_ARGB32,
                           {QColor(1, 2, 3, 4), QColor(5, 6, 7, 8), QColor(9, 10, 11, 12),
                            QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)});
         },
         0,
         3,
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Grayscale8 (a plain grey PNG in Qt 6)",
         [] {
             QImage image(kW, kH, QImage::Format_Grayscale8);
             const uchar v[kH][kW] = {{0, 64, 255}, {1, 2, 3}};
             for (int y = 0; y < kH; ++y) {
                 // Copies row by row, because Qt pads each row to a multiple of four bytes and
                 // these rows have only three.
                 std::copy_n(v[y], kW, image.scanLine(y));
             }
             return image;
         },
         4,
         1,
         false,
         {0, 64, 255, 1, 2, 3}},
        {"Grayscale16 (a 16-bit grey PNG in Qt 6)",
         [] {
             QImage image(kW, kH, QImage::Format_Grayscale16);
             const int v[kH][kW] = {{0, 64, 255}, {1, 2, 3}};
             for (int y = 0; y < kH; ++y) {
                 auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
                 for (int x = 0; x < kW; ++x) {
                     row[x] = quint16(v[y][x] * 257);
                 }
             }
             return image;
         },
         4,
         1,
         false,
         {0, 64, 255, 1, 2, 3}},
        {"RGBA64 grey with alpha (16-bit grey and alpha in Qt 6)",
         [] {
             return Filled(QImage::Format_RGBA64,
                           {Wide(10, 10, 10, 20), Wide(30, 30, 30, 255), Wide(0, 0, 0, 0),
                            Wide(255, 255, 255, 255), Wide(1, 1, 1, 2), Wide(3, 3, 3, 4)});
         },
         4,
         1,
         true,
         {10, 20, 30, 255, 0, 0, 255, 255, 1, 2, 3, 4}},
        {"RGBA64 premultiplied, opaque",
         [] {
             // All pixels are opaque, but the alpha channel is kept, unlike an opaque palette,
             // which yields none. With full alpha the premultiplied values equal the straight
             // ones.
             return Filled(QImage::Format_RGBA64_Premultiplied,
                           {Wide(10, 20, 30), Wide(40, 50, 60), Wide(0, 0, 0), Wide(1, 2, 3),
                            Wide(4, 5, 6), Wide(7, 8, 9)});
         },
         0,
         3,
         true,
         {10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255,
          1,  2,  3,  255, 4,  5,  6,  255, 7, 8, 9, 255}},
        {"RGBX64 colour",
         [] {
             return Filled(QImage::Format_RGBX64,
                           {Wide(10, 20, 30), Wide(40, 50, 60), Wide(0, 0, 0), Wide(1, 2, 3),
                            Wide(4, 5, 6), Wide(7, 8, 9)});
         },
         0,
         3,
         false,
         {10, 20, 30, 40, 50, 60, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that means neither success nor failure, so a conversion that forgets
        // to set the result is noticed.
        KVResult result = 5;
        std::shared_ptr<Image<unsigned char>> image;
        ConvertTextureImage(result, image, c.make());
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format.colorSpace, c.colorSpace);
        EXPECT_EQ(image->format.colorChannels, c.colorChannels);
        EXPECT_EQ(image->format.hasAlpha, c.alpha);
        EXPECT_EQ(image->format.straightAlpha, 1);
        EXPECT_EQ(image->format.alphaLast, 1);
        EXPECT_EQ(image->GetRect(), Rect(0, 0, kW, kH));
        // Rows must have the padded length that KVImageBuffer computes. The width of 3 makes this
        // differ from a tightly packed grey row.
        EXPECT_EQ(image->buffer.rowBytes,
                  KVImageBuffer::PaddedRowBytes(kW, image->format.totalChannels));
        EXPECT_EQ(Bytes(*image), c.bytes);
    }
}

TEST(TextureImage, RefusesOtherFormatsAndEmptyImages) {
    // The filled images hold plain opaque grey, which is accepted in other formats, so it is the
    // format alone that gets them refused.
    const std::vector<std::pair<const char*, QImage>> cases = {
        {"null image", QImage()},
        {"Mono", [] {
             QImage m(kW, kH, QImage::Format_Mono);
             m.fill(1);
             return m;
         }()},
        {"RGB16", Filled(QImage::Format_RGB16, std::vector<QColor>(6, QColor(8, 8, 8)))},
        {"RGB888", Filled(QImage::Format_RGB888, std::vector<QColor>(6, QColor(8, 8, 8)))},
        {"ARGB32 premultiplied",
         Filled(QImage::Format_ARGB32_Premultiplied, std::vector<QColor>(6, QColor(8, 8, 8)))},
        {"Alpha8", [] {
             QImage a(kW, kH, QImage::Format_Alpha8);
             a.fill(Qt::transparent);
             return a;
         }()},
    };
    for (const auto& [name, qimage] : cases) {
        SCOPED_TRACE(name);
        KVResult result = 0;
        // Starts with an image in place, so the test fails if a refusal leaves the old pointer
        // standing.
        auto image = std::make_shared<Image<unsigned char>>();
        ConvertTextureImage(result, image, qimage);
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(image);
    }
}

TEST(TextureImage, ReadsFilesAndReportsUnreadableOnes) {
    TemporaryFactory factory;
    const QString grey = factory.PaperPath("Grey.png");
    QImage plain(kW, kH, QImage::Format_Grayscale8);
    plain.fill(77);
    ASSERT_TRUE(plain.save(grey, "PNG"));
    const QString text = factory.PaperPath("NotAnImage.png");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }

    KVResult result;
    std::shared_ptr<Image<unsigned char>> image;
    ReadTextureImage(result, image, grey);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format.colorSpace, kColorSpaceGray);
    // The last pixel of the second row, which is found only if the row padding is taken into
    // account.
    EXPECT_EQ(*image->PixelPointer(2, 1), 77);

    // A file that is no image, a missing file and an empty path must all fail alike. The first
    // pass still holds the image read above, which has to be cleared.
    for (const QString& path : {text, factory.PaperPath("Missing.png"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        ReadTextureImage(result, image, path);
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(image);
    }
}

TEST(TextureImage, FolderLiesInTheFactoryTree) {
    TemporaryFactory factory;
    // The result ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(FactoryTextureFolder("BrushTextures"), factory.Root() + "/BrushTextures/");
}

// Without a factory data folder the old concatenation gave "/BrushTextures/...", a path at
// the file-system root.
TEST(TextureImage, MissingFactoryFolderGivesNoPathAndSaysWhy) {
    TemporaryFactory noProduct(false);
    // Set up before the call so that its warning is caught. Exactly one is expected, naming both
    // the cause and the folder asked for.
    WarningCatcher warnings;
    EXPECT_TRUE(FactoryTextureFolder("BrushTextures").isEmpty());
    ASSERT_EQ(warnings.Caught().size(), 1);
    EXPECT_TRUE(warnings.Caught()[0].contains("no factory data folder"));
    EXPECT_TRUE(warnings.Caught()[0].contains("BrushTextures"));
}

}  // namespace
}  // namespace pigmora
