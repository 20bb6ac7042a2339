#include "imageio/ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <tuple>

#include <dlfcn.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

#include <exempi/xmp.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "image/RandomGenerator.h"
#include "imageio/ExifBlock.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMetadata.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

using test::DistinctSamples;
using test::JpegOptions;
using test::TiffOptions;
using test::WriteJpegFile;
using test::WriteTiffFile;

constexpr const char* kDcNamespace = "http://purl.org/dc/elements/1.1/";

class ImageIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = QString::fromLatin1(info->test_suite_name()) + "_" + info->name();
        name.replace('/', '_');
        dir_ = QStringLiteral(PIGMORA_TEST_OUTPUT_DIR "/imageio/") + name;
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_ + "/tmp"));
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(dir_ + "/tmp"));
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp_); }

    QString Path(const QString& name) const { return dir_ + "/" + name; }
    // Every file of the folder and of the temporary folder: leftovers show here.
    QStringList Files() const {
        // Folders too: a save writes in a hidden folder of its own.
        QStringList all = QDir(dir_).entryList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        all.removeOne(QStringLiteral("tmp"));
        for (const QString& f : QDir(dir_ + "/tmp").entryList(QDir::Files | QDir::Hidden))
            all << "tmp/" + f;
        return all;
    }

    static int Sample(const KVImageBuffer& b, int x, int y, int c) {
        const unsigned char* p = b.PixelAddress(x, y) + c * b.bytesPerChannel;
        if (b.bytesPerChannel == 1)
            return *p;
        std::uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return v;
    }
    static QString MessageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const ImageIOException& e) {
            return e.message;
        }
        return QStringLiteral("(no exception)");
    }
    // MessageOf(f) where no file may grow past `bytes`, as on a disk that fills up.
    static QString MessageWithFilesUpTo(rlim_t bytes, const std::function<void()>& f) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
        const QString message = MessageOf(f);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return message;
    }

    QString dir_;
    QByteArray oldTmp_;
};

TEST_F(ImageIOTest, ConstructionValues) {
    ImageIO io;
    EXPECT_FALSE(io.image);
    EXPECT_FALSE(io.outputImage);
    EXPECT_EQ(io.orientation, 1);
    EXPECT_EQ(io.profileSize, 0u);
    EXPECT_FALSE(io.profile);
    EXPECT_EQ(io.tiffCompression, 1);
    EXPECT_EQ(io.resolutionX, 72.0);
    EXPECT_EQ(io.resolutionY, 72.0);
    EXPECT_EQ(io.pixelFormat, FilePixelFormat::Bgr24());
}

TEST_F(ImageIOTest, ExceptionTextsByKind) {
    const std::pair<int, QString> table[] = {
        {0, "Unsupported image format."},
        {1, "disk full. Error reading image. Another process may be working on the image."},
        {2, "Image IO Error."},
        {3, "The image may be corrupt."},
        {4, "Only 3 channel RGB images are supported."},
        {5, "Unsupported bit depth."},
        {6, "Image Compression not supported by this version of libtiff: disk full."},
        {7,
         "disk full. Unable to write image. Please make sure it is not open in another "
         "application."},
        {8, "General ImageIO error."},
        {-1, "General ImageIO error."},
    };
    for (const auto& [kind, text] : table)
        EXPECT_EQ(ImageIOException(kind, "disk full").message, text) << kind;
    EXPECT_EQ(ImageIOException(QStringLiteral("ready text")).message, "ready text");
}

// The suffix decides before the file is opened; the content decides the codec.
TEST_F(ImageIOTest, FormatBySuffix) {
    WriteJpegFile(Path("photo.JPG"), JpegOptions{});
    ImageIO io;
    io.Read(Path("photo.JPG"));
    EXPECT_EQ(io.fileName, "photo.JPG");
    EXPECT_EQ(io.image->rect, Rect(0, 0, 7, 5));

    EXPECT_EQ(MessageOf([&] { io.Read(Path("missing.png")); }), "Unsupported image format.");
    EXPECT_EQ(MessageOf([&] { io.Save({}, Path("out.png"), io.image, 0.9f); }),
              "Unsupported image format.");

    WriteTiffFile(Path("tiff-inside.jpeg"), TiffOptions{});
    io.Read(Path("tiff-inside.jpeg"));
    EXPECT_EQ(Sample(*io.image, 3, 2, 1), int(DistinctSamples(255)(3, 2, 1)));
}

// Only regular files are read: a FIFO (whose open would wait for a writer for ever), a device
// and a folder are refused at once, each with its path and what it is, said first.
TEST_F(ImageIOTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero.tif")));
    ASSERT_TRUE(QDir().mkpath(Path("folder.tif")));
    const std::pair<const char*, const char*> table[] = {
        {"fifo.jpg", "a FIFO (named pipe), not a file"},
        {"zero.tif", "a device, not a file"},
        {"folder.tif", "a folder, not a file"},
        {"absent.jpg", "No such file or directory"},
    };
    for (const auto& [name, reason] : table) {
        ImageIO io;
        EXPECT_EQ(MessageOf([&] { io.Read(Path(name)); }),
                  QString("'%1': %2. Error reading image. Another process may be working on the "
                          "image.")
                      .arg(Path(name), reason));
    }
}

// 8-bit JPEG samples arrive red first and leave in the stored order.
TEST_F(ImageIOTest, JpegSampleOrder) {
    JpegOptions recipe;
    recipe.width = 16;
    recipe.height = 16;
    recipe.sample = [](int, int, int c) { return std::uint32_t(c == 0 ? 30 : c == 1 ? 20 : 10); };
    WriteJpegFile(Path("bgr.jpg"), recipe);
    ImageIO io;
    io.Read(Path("bgr.jpg"));
    EXPECT_NEAR(Sample(*io.image, 0, 0, 0), 30, 2);
    EXPECT_NEAR(Sample(*io.image, 0, 0, 1), 20, 2);
    EXPECT_NEAR(Sample(*io.image, 0, 0, 2), 10, 2);
    io.Save(Path("bgr.jpg"), Path("out.jpg"), io.image, 0.9f);
    const test::JpegContents out = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_NEAR(out.At(5, 5, 0), 30, 3);
    EXPECT_NEAR(out.At(5, 5, 1), 20, 3);
    EXPECT_NEAR(out.At(5, 5, 2), 10, 3);
}

class ImageIODepthTest : public ImageIOTest, public ::testing::WithParamInterface<int> {};

// A TIFF round trip gives back every sample, at both depths and for every plane layout.
TEST_P(ImageIODepthTest, TiffRoundTripIsExact) {
    const int bits = GetParam();
    const std::uint32_t top = bits == 8 ? 255 : 65535;
    for (const bool separate : {false, true}) {
        for (const bool tiled : {false, true}) {
            TiffOptions recipe;
            recipe.bitsPerSample = bits;
            recipe.separatePlanes = separate;
            recipe.tiled = tiled;
            recipe.width = 19;
            recipe.height = 18;
            recipe.sample = [top](int x, int y, int c) {
                return std::uint32_t((x * 7919u + y * 104729u + c * 13u) * 2654435761u % (top + 1));
            };
            WriteTiffFile(Path("in.tif"), recipe);
            ImageIO io;
            io.Read(Path("in.tif"));
            ASSERT_EQ(io.image->bytesPerChannel, bits / 8);
            EXPECT_EQ(io.pixelFormat.bitsPerPixel, bits * 3);
            io.Save(Path("in.tif"), Path("out.tif"), io.image, 0.9f);
            const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
            ASSERT_EQ(out.bitsPerSample, bits);
            for (int y = 0; y < recipe.height; ++y) {
                for (int x = 0; x < recipe.width; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        const std::uint32_t v = recipe.sample(x, y, c);
                        if (bits == 16) {
                            // Memory holds 0..32768, so a 16-bit value comes back within one
                            // step of that scale (two file units).
                            EXPECT_NEAR(int(out.At(x, y, c)), int(v), 1)
                                << x << "," << y << "," << c;
                        } else {
                            ASSERT_EQ(out.At(x, y, c), v) << x << "," << y << "," << c;
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageIODepthTest, ::testing::Values(8, 16));

// The fixed points of the 16-bit boundary: 0..65535 in files, 0..32768 in memory.
TEST_F(ImageIOTest, SixteenBitConversions) {
    const std::uint32_t fileValues[] = {65535, 32768, 1, 0};
    const int memoryValues[] = {32768, 16384, 1, 0};
    TiffOptions recipe;
    recipe.width = 4;
    recipe.height = 1;
    recipe.bitsPerSample = 16;
    recipe.sample = [&](int x, int, int) { return fileValues[x]; };
    WriteTiffFile(Path("in.tif"), recipe);
    ImageIO io;
    io.Read(Path("in.tif"));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Sample(*io.image, x, 0, 0), memoryValues[x]) << x;

    // Saving: 32768 -> 65535 (TIFF) and 255 (JPEG), 16384 -> 128 (JPEG), 1 -> 2 and 0.
    auto buffer = std::make_shared<KVImageBuffer>(Rect(0, 0, 16, 16), 2, 3);
    const std::uint16_t values[] = {32768, 16384, 1, 0};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            auto* p = reinterpret_cast<std::uint16_t*>(buffer->PixelAddress(x, y));
            p[0] = p[1] = p[2] = values[(y / 8) * 2 + x / 8];
        }
    }
    ImageIO writer;
    writer.Save({}, Path("out.tif"), buffer, 0.9f);
    const test::TiffContents tiff = test::ReadTiffFile(Path("out.tif"));
    EXPECT_EQ(tiff.At(0, 0, 0), 65535u);
    EXPECT_EQ(tiff.At(8, 0, 0), 32768u);
    EXPECT_EQ(tiff.At(0, 8, 0), 2u);
    EXPECT_EQ(tiff.At(8, 8, 0), 0u);
    writer.Save({}, Path("out.jpg"), buffer, 1.0f);
    const test::JpegContents jpeg = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_NEAR(jpeg.At(3, 3, 0), 255, 1);
    EXPECT_NEAR(jpeg.At(11, 3, 0), 128, 1);
    EXPECT_NEAR(jpeg.At(3, 11, 0), 0, 1);
}

// A stray value above 32768 saturates instead of wrapping round to black.
TEST_F(ImageIOTest, ValuesAboveTheScaleSaturate) {
    auto buffer = std::make_shared<KVImageBuffer>(Rect(0, 0, 1, 1), 2, 3);
    auto* p = reinterpret_cast<std::uint16_t*>(buffer->data);
    p[0] = 32769;
    p[1] = 65535;
    p[2] = 40000;
    ImageIO io;
    io.Save({}, Path("out.tif"), buffer, 0.9f);
    const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
    EXPECT_EQ(out.At(0, 0, 0), 65535u);
    EXPECT_EQ(out.At(0, 0, 1), 65535u);
    EXPECT_EQ(out.At(0, 0, 2), 65535u);
}

// Where source pixel (x, y) of a W x H image lands for each orientation, and the orientation
// every block of the saved file must then state.
struct OrientationCase {
    int orientation;
    bool swapsSize;
    int savedOrientation;
};

class ImageIOOrientationTest : public ImageIOTest,
                               public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(ImageIOOrientationTest, TiffTurnedUprightAndSavedUpright) {
    const OrientationCase c = GetParam();
    // The larger size is turned in bands of rows over the threads.
    for (const auto& [bits, width, height] : {std::tuple{8, 7, 5}, std::tuple{16, 7, 5},
                                              std::tuple{8, 300, 230}, std::tuple{16, 300, 230}}) {
        TiffOptions recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.orientation = c.orientation;
        recipe.bitsPerSample = bits;
        recipe.sample = DistinctSamples(bits == 8 ? 255 : 65535);
        WriteTiffFile(Path("in.tif"), recipe);
        ImageIO io;
        io.Read(Path("in.tif"));
        const int W = recipe.width;
        const int H = recipe.height;
        ASSERT_EQ(io.image->rect, c.swapsSize ? Rect(0, 0, H, W) : Rect(0, 0, W, H));
        EXPECT_EQ(io.orientation, c.savedOrientation);
        for (int y = 0; y < io.image->rect.Height(); ++y) {
            for (int x = 0; x < io.image->rect.Width(); ++x) {
                int sx = x;
                int sy = y;
                if (c.orientation == 3) {
                    sx = W - 1 - x;
                    sy = H - 1 - y;
                } else if (c.orientation == 6) {
                    sx = y;
                    sy = H - 1 - x;
                } else if (c.orientation == 8) {
                    sx = W - 1 - y;
                    sy = x;
                }
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint32_t v = recipe.sample(sx, sy, ch);
                    const int expected = bits == 8 ? int(v) : int((v * 32768u + 32768u) / 65535u);
                    ASSERT_EQ(Sample(*io.image, x, y, ch), expected) << x << "," << y;
                }
            }
        }
        io.Save(Path("in.tif"), Path("out.tif"), io.image, 0.9f);
        const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
        EXPECT_EQ(out.orientation, c.savedOrientation);
        EXPECT_EQ(test::FileXmpInt(Path("out.tif"), ImageMetadata::kTiffNamespace, "Orientation"),
                  c.savedOrientation);
        // The saved file reads back as it was written: no second turn.
        ImageIO again;
        again.Read(Path("out.tif"));
        EXPECT_EQ(again.image->rect, io.image->rect);
        EXPECT_EQ(Sample(*again.image, 0, 0, 0), Sample(*io.image, 0, 0, 0));
    }
}

// The EXIF block copied from a JPEG source must agree with the pixels written.
TEST_P(ImageIOOrientationTest, JpegExifAndXmpSayWhatWasWritten) {
    const OrientationCase c = GetParam();
    JpegOptions recipe;
    recipe.exifOrientation = c.orientation;
    WriteJpegFile(Path("in.jpg"), recipe);
    ImageIO io;
    io.Read(Path("in.jpg"));
    EXPECT_EQ(io.image->rect, c.swapsSize ? Rect(0, 0, 5, 7) : Rect(0, 0, 7, 5));
    EXPECT_EQ(io.orientation, c.savedOrientation);
    io.Save(Path("in.jpg"), Path("out.jpg"), io.image, 0.9f);
    const test::JpegContents out = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_EQ(out.width, io.image->rect.Width());
    EXPECT_EQ(out.exifOrientation, c.savedOrientation);
    EXPECT_EQ(test::FileXmpInt(Path("out.jpg"), ImageMetadata::kTiffNamespace, "Orientation"),
              c.savedOrientation);
    ImageIO again;
    again.Read(Path("out.jpg"));
    EXPECT_EQ(again.image->rect, io.image->rect);
}

INSTANTIATE_TEST_SUITE_P(
    AllEight, ImageIOOrientationTest,
    ::testing::Values(OrientationCase{1, false, 1}, OrientationCase{2, false, 2},
                      OrientationCase{3, false, 1}, OrientationCase{4, false, 4},
                      OrientationCase{5, false, 5}, OrientationCase{6, true, 1},
                      OrientationCase{7, false, 7}, OrientationCase{8, true, 1}));

// A large image is encoded in strips over the threads, into the bytes that one thread
// encoding it row by row writes: at both depths, with four channels, with a last strip, MCU
// row and MCU column that the image fills only in part, at the ends of the quality range, for
// smooth, flat (long zero runs) and noisy (large values, many bytes to stuff) pictures, and
// with a source's EXIF, ICC and XMP blocks.
TEST_F(ImageIOTest, JpegInStripsHasTheBytesOfOneThread) {
    enum class Content { Grain, Flat, Noise };
    struct Shape {
        int width, height, bytes, channels;
        float quality;
        Content content;
        bool metadata;
    };
    const auto value = [](Content content, int x, int y, int c) {
        const unsigned hash = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(c) * 977u;
        switch (content) {
            case Content::Grain:
                // Smooth gradients with a hashed grain: every coefficient of a block in use.
                return (unsigned(x * (c + 1) + y * 2) / 7 + (hash >> 26) * 3) % 256;
            case Content::Flat:
                return unsigned(x / 300 + y / 200) * 37u * unsigned(c + 1) % 256;
            case Content::Noise:
                return (hash ^ (hash >> 13)) * 0x5bd1e995u >> 24;
        }
        return 0u;
    };
    WriteJpegFile(Path("in.jpg"), JpegOptions{});
    test::SetFileXmpText(Path("in.jpg"), kDcNamespace, "format", "kept");
    JpegOptions withBlocks;
    withBlocks.exifOrientation = 1;
    withBlocks.icc.assign(3000, 0x2A);
    withBlocks.markers = {{0xFE, {'n', 'o', 't', 'e'}}};  // a comment
    WriteJpegFile(Path("blocks.jpg"), withBlocks);
    test::SetFileXmpText(Path("blocks.jpg"), kDcNamespace, "format", "kept");
    QThreadPool* pool = QThreadPool::globalInstance();
    const int all = pool->maxThreadCount();
    for (const Shape& s : {Shape{1203, 1001, 1, 3, 0.9f, Content::Grain, false},
                           Shape{1024, 1040, 2, 3, 0.9f, Content::Grain, false},
                           Shape{1111, 997, 1, 4, 0.9f, Content::Grain, true},
                           Shape{1024, 1024, 1, 3, 0.01f, Content::Noise, false},
                           Shape{1030, 1030, 1, 3, 1.0f, Content::Noise, true},
                           Shape{1030, 1030, 2, 3, 1.0f, Content::Noise, false},
                           Shape{1056, 1000, 2, 4, 0.5f, Content::Flat, true},
                           Shape{1024, 1024, 1, 3, 1.0f, Content::Flat, false}}) {
        auto image =
            std::make_shared<KVImageBuffer>(Rect(0, 0, s.width, s.height), s.bytes, s.channels);
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                for (int c = 0; c < s.channels; ++c) {
                    const unsigned v = value(s.content, x, y, c);
                    unsigned char* p = image->PixelAddress(x, y) + c * s.bytes;
                    if (s.bytes == 1) {
                        *p = static_cast<unsigned char>(v);
                    } else {
                        const std::uint16_t wide = static_cast<std::uint16_t>(v * 128 + (x & 127));
                        std::memcpy(p, &wide, 2);
                    }
                }
            }
        }
        const QString source = Path(s.metadata ? "blocks.jpg" : "in.jpg");
        ImageIO io;
        io.Read(source);
        pool->setMaxThreadCount(1);
        io.Save(source, Path("one.jpg"), image, s.quality);
        pool->setMaxThreadCount(std::max(all, 4));
        io.Save(source, Path("strips.jpg"), image, s.quality);
        pool->setMaxThreadCount(all);
        const QByteArray expected = test::ReadBytes(Path("one.jpg"));
        EXPECT_GT(expected.size(), 20000) << s.width;
        EXPECT_TRUE(expected == test::ReadBytes(Path("strips.jpg")))
            << s.width << " x " << s.height << " at " << s.quality;
        if (s.metadata) {
            const test::JpegContents blocks = test::ReadJpegFile(Path("strips.jpg"));
            EXPECT_EQ(blocks.exifOrientation, 1);
            EXPECT_EQ(blocks.icc, withBlocks.icc);
            EXPECT_EQ(test::FileXmpText(Path("strips.jpg"), kDcNamespace, "format"), "kept");
        }
    }
}

// A large file is decoded in strips over the threads, into the pixels that one thread decoding
// it row by row gives: baseline and progressive, three samplings, restart markers, a last MCU
// row and column in part, and a progressive file that leaves bits unsent (decoded whole).
TEST_F(ImageIOTest, JpegDecodedInStripsHasThePixelsOfOneThread) {
    const test::SampleFunction grained = test::GrainedSamples();
    const auto recipe = [&](int width, int height, int h, int v) {
        JpegOptions r;
        r.width = width;
        r.height = height;
        r.quality = 90;
        r.hSampling = h;
        r.vSampling = v;
        r.sample = grained;
        return r;
    };
    std::vector<JpegOptions> recipes = {recipe(1203, 1001, 2, 2), recipe(1100, 960, 2, 1),
                                        recipe(1024, 1030, 1, 1), recipe(1030, 1020, 2, 2),
                                        recipe(1010, 1040, 2, 2)};
    recipes[1].progressive = true;
    recipes[2].restartRows = 3;
    recipes[3].progressive = true;
    recipes[3].progressiveScans = 6;
    recipes[4].progressive = true;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int all = pool->maxThreadCount();
    for (const JpegOptions& r : recipes) {
        WriteJpegFile(Path("in.jpg"), r);
        ImageIO one, strips;
        pool->setMaxThreadCount(1);
        one.Read(Path("in.jpg"));
        pool->setMaxThreadCount(std::max(all, 4));
        strips.Read(Path("in.jpg"));
        pool->setMaxThreadCount(all);
        ASSERT_EQ(one.image->rect, strips.image->rect);
        bool same = true;
        for (int y = 0; y < r.height && same; ++y)
            same = std::memcmp(one.image->PixelAddress(0, y), strips.image->PixelAddress(0, y),
                               std::size_t(r.width) * 3) == 0;
        EXPECT_TRUE(same) << r.width << " x " << r.height;
    }
}

// The source's bottom-left pixel becomes the top-left of an orientation-6 image.
TEST_F(ImageIOTest, QuarterTurnMovesBottomLeftToTopLeft) {
    JpegOptions recipe;
    recipe.width = 32;
    recipe.height = 16;
    recipe.exifOrientation = 6;
    recipe.sample = [](int x, int y, int c) {
        return std::uint32_t(x < 8 && y >= 8 ? (c == 0 ? 250 : 5) : 128);
    };
    WriteJpegFile(Path("in.jpg"), recipe);
    ImageIO io;
    io.Read(Path("in.jpg"));
    ASSERT_EQ(io.image->rect, Rect(0, 0, 16, 32));
    EXPECT_GT(Sample(*io.image, 2, 2, 0), 200);
    EXPECT_LT(Sample(*io.image, 2, 2, 1), 50);
    EXPECT_EQ(Sample(*io.image, 13, 29, 0), 128);
}

struct CompressionCase {
    int source;
    int saved;
};

class ImageIOCompressionTest : public ImageIOTest,
                               public ::testing::WithParamInterface<CompressionCase> {};

TEST_P(ImageIOCompressionTest, SavedWithTheMappedCompression) {
    const CompressionCase c = GetParam();
    TiffOptions recipe;
    recipe.compression = c.source;
    WriteTiffFile(Path("in.tif"), recipe);
    ImageIO io;
    io.Read(Path("in.tif"));
    EXPECT_EQ(io.tiffCompression, c.source);
    io.Save(Path("in.tif"), Path("out.tif"), io.image, 0.9f);
    const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
    EXPECT_EQ(out.compression, c.saved);
    if (c.source != COMPRESSION_JPEG) {
        EXPECT_EQ(out.At(4, 3, 2), recipe.sample(4, 3, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageIOCompressionTest,
                         ::testing::Values(CompressionCase{COMPRESSION_NONE, COMPRESSION_NONE},
                                           CompressionCase{COMPRESSION_LZW, COMPRESSION_LZW},
                                           CompressionCase{COMPRESSION_ADOBE_DEFLATE,
                                                           COMPRESSION_ADOBE_DEFLATE},
                                           CompressionCase{COMPRESSION_JPEG, COMPRESSION_LZW},
                                           CompressionCase{COMPRESSION_PACKBITS, COMPRESSION_LZW}));

// JPEG-compressed TIFFs usually store YCbCr; they arrive as RGB.
TEST_F(ImageIOTest, JpegCompressedYCbCrTiff) {
    TiffOptions recipe;
    recipe.width = 16;
    recipe.height = 16;
    recipe.photometric = PHOTOMETRIC_YCBCR;
    recipe.compression = COMPRESSION_JPEG;
    recipe.sample = [](int, int, int c) { return std::uint32_t(c == 0 ? 200 : c == 1 ? 100 : 40); };
    WriteTiffFile(Path("ycbcr.tif"), recipe);
    ImageIO io;
    io.Read(Path("ycbcr.tif"));
    ASSERT_EQ(io.image->rect, Rect(0, 0, 16, 16));
    EXPECT_NEAR(Sample(*io.image, 9, 9, 0), 200, 3);
    EXPECT_NEAR(Sample(*io.image, 9, 9, 1), 100, 3);
    EXPECT_NEAR(Sample(*io.image, 9, 9, 2), 40, 3);
}

TEST_F(ImageIOTest, JpegSourceSavedAsTiffIsLzw) {
    WriteJpegFile(Path("in.jpg"), JpegOptions{});
    ImageIO io;
    io.Read(Path("in.jpg"));
    EXPECT_EQ(io.tiffCompression, 0);
    io.Save(Path("in.jpg"), Path("out.tif"), io.image, 0.9f);
    EXPECT_EQ(test::ReadTiffFile(Path("out.tif")).compression, COMPRESSION_LZW);
}

TEST_F(ImageIOTest, ResolutionCarriedOver) {
    TiffOptions tiff;
    tiff.resolutionX = 300.0;
    tiff.resolutionY = 150.0;
    WriteTiffFile(Path("in.tif"), tiff);
    ImageIO io;
    io.Read(Path("in.tif"));
    EXPECT_DOUBLE_EQ(io.resolutionX, 300.0);
    EXPECT_DOUBLE_EQ(io.resolutionY, 150.0);
    io.Save(Path("in.tif"), Path("out.tif"), io.image, 0.9f);
    const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
    EXPECT_FLOAT_EQ(out.resolutionX, 300.0f);
    EXPECT_FLOAT_EQ(out.resolutionY, 150.0f);
    io.Save(Path("in.tif"), Path("out.jpg"), io.image, 0.9f);
    const test::JpegContents jpeg = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_EQ(jpeg.densityUnit, 1);
    EXPECT_EQ(jpeg.densityX, 300);
    EXPECT_EQ(jpeg.densityY, 150);

    // Dots per centimetre become dots per inch; a file without a unit keeps the default.
    JpegOptions perCm;
    perCm.densityUnit = 2;
    perCm.densityX = 100;
    perCm.densityY = 100;
    WriteJpegFile(Path("cm.jpg"), perCm);
    io.Read(Path("cm.jpg"));
    EXPECT_DOUBLE_EQ(io.resolutionX, 254.0);
    WriteJpegFile(Path("aspect.jpg"), JpegOptions{});
    io.Read(Path("aspect.jpg"));
    EXPECT_DOUBLE_EQ(io.resolutionX, 72.0);
}

// A resolution the encoder refuses is retried with at least 72 dpi.
TEST_F(ImageIOTest, UnwritableResolutionRetriedWithSeventyTwo) {
    ImageIO io;
    io.Read((WriteJpegFile(Path("in.jpg"), JpegOptions{}), Path("in.jpg")));
    io.resolutionX = 0.0;
    io.resolutionY = -5.0;
    io.Save(Path("in.jpg"), Path("out.jpg"), io.image, 0.9f);
    const test::JpegContents jpeg = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_EQ(jpeg.densityX, 72);
    EXPECT_EQ(jpeg.densityY, 72);
}

TEST_F(ImageIOTest, XmpPacketCarriedWithCreatorTool) {
    WriteJpegFile(Path("in.jpg"), JpegOptions{});
    test::SetFileXmpText(Path("in.jpg"), kDcNamespace, "format", "kept");
    test::SetFileXmpText(Path("in.jpg"), ImageMetadata::kXmpNamespace, "CreatorTool", "Other");
    ImageIO io;
    io.Read(Path("in.jpg"));
    EXPECT_EQ(io.xmp.Property(ImageMetadata::kXmpNamespace, "CreatorTool"), "Corvane Pigmora");
    // The source itself is not changed by the read.
    EXPECT_EQ(test::FileXmpText(Path("in.jpg"), ImageMetadata::kXmpNamespace, "CreatorTool"),
              "Other");
    for (const char* out : {"out.jpg", "out.tif"}) {
        io.Save(Path("in.jpg"), Path(out), io.image, 0.9f);
        EXPECT_EQ(test::FileXmpText(Path(out), kDcNamespace, "format"), "kept") << out;
        EXPECT_EQ(test::FileXmpText(Path(out), ImageMetadata::kXmpNamespace, "CreatorTool"),
                  "Corvane Pigmora")
            << out;
        EXPECT_EQ(test::FileXmpInt(Path(out), ImageMetadata::kTiffNamespace, "Orientation"), 1);
    }
}

// A file without any packet still gets the creator tool and an upright orientation.
TEST_F(ImageIOTest, SaveWithoutSourceWritesCreatorTool) {
    auto buffer = std::make_shared<KVImageBuffer>(Rect(0, 0, 3, 2), 1, 3);
    std::memset(buffer->data, 90, std::size_t(buffer->rowBytes) * 2);
    ImageIO io;
    io.Save(Path("nowhere.jpg"), Path("new.jpg"), buffer, 0.9f);
    EXPECT_EQ(test::FileXmpText(Path("new.jpg"), ImageMetadata::kXmpNamespace, "CreatorTool"),
              "Corvane Pigmora");
    EXPECT_EQ(test::FileXmpInt(Path("new.jpg"), ImageMetadata::kTiffNamespace, "Orientation"), 1);
}

// The image to save defaults to the output image the host adapter fills; the alpha channel
// of a 4-channel buffer is left out.
TEST_F(ImageIOTest, OutputImageAndFourChannels) {
    ImageIO io;
    io.outputImage = std::make_shared<KVImageBuffer>(Rect(0, 0, 2, 1), 1, 4);
    const unsigned char px[] = {10, 20, 30, 255, 40, 50, 60, 0};
    std::memcpy(io.outputImage->data, px, sizeof px);
    io.Save({}, Path("out.tif"), nullptr, 0.9f);
    const test::TiffContents out = test::ReadTiffFile(Path("out.tif"));
    ASSERT_EQ(out.width, 2);
    EXPECT_EQ(out.samples, (std::vector<std::uint16_t>{10, 20, 30, 40, 50, 60}));
}

TEST_F(ImageIOTest, MetadataBlocksCarriedBetweenFilesOfOneContainer) {
    std::vector<unsigned char> icc(3000);
    for (std::size_t i = 0; i < icc.size(); ++i)
        icc[i] = static_cast<unsigned char>(i * 7);
    JpegOptions jpeg;
    jpeg.icc = icc;
    const std::vector<unsigned char> comment = {'h', 'e', 'l', 'l', 'o'};
    jpeg.markers.emplace_back(0xFE, comment);
    jpeg.markers.emplace_back(0xEB, std::vector<unsigned char>{'o', 'w', 'n'});
    WriteJpegFile(Path("in.jpg"), jpeg);
    ImageIO io;
    io.Read(Path("in.jpg"));
    ASSERT_EQ(io.profileSize, icc.size());
    EXPECT_EQ(std::memcmp(io.profile.get(), icc.data(), icc.size()), 0);
    io.Save(Path("in.jpg"), Path("out.jpg"), io.image, 0.9f);
    const test::JpegContents out = test::ReadJpegFile(Path("out.jpg"));
    EXPECT_EQ(out.icc, icc);
    int found = 0;
    for (const auto& [marker, bytes] : out.markers)
        found += (marker == 0xFE && bytes == comment) || marker == 0xEB;
    EXPECT_EQ(found, 2);

    TiffOptions tiff;
    tiff.icc = icc;
    tiff.textTags = {{TIFFTAG_ARTIST, "Someone"}, {TIFFTAG_COPYRIGHT, "(c) Someone"}};
    WriteTiffFile(Path("in.tif"), tiff);
    io.Read(Path("in.tif"));
    EXPECT_EQ(io.profileSize, icc.size());
    io.Save(Path("in.tif"), Path("out.tif"), io.image, 0.9f);
    const test::TiffContents tout = test::ReadTiffFile(Path("out.tif"));
    EXPECT_EQ(tout.icc, icc);
    EXPECT_EQ(tout.text(TIFFTAG_ARTIST), "Someone");
    EXPECT_EQ(tout.text(TIFFTAG_COPYRIGHT), "(c) Someone");
    // Across containers only the colour profile goes along.
    io.Save(Path("in.tif"), Path("cross.jpg"), io.image, 0.9f);
    EXPECT_EQ(test::ReadJpegFile(Path("cross.jpg")).icc, icc);
}

// A profile whose chunks do not fit together is no profile.
TEST_F(ImageIOTest, BrokenIccProfileIsNoProfile) {
    std::vector<unsigned char> chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O',
                                        'F', 'I', 'L', 'E', 0,   2,   1};  // chunk 2 of 1
    chunk.resize(100, 0x55);
    JpegOptions recipe;
    recipe.markers.emplace_back(0xE2, chunk);
    WriteJpegFile(Path("in.jpg"), recipe);
    ImageIO io;
    io.Read(Path("in.jpg"));
    EXPECT_EQ(io.profileSize, 0u);
    EXPECT_FALSE(io.profile);
    io.Save(Path("in.jpg"), Path("out.jpg"), io.image, 0.9f);
    EXPECT_TRUE(test::ReadJpegFile(Path("out.jpg")).icc.empty());
}

// One reader serves a whole batch: a failed read must not leave the previous file's packet,
// profile or pixels to be written into the next file.
TEST_F(ImageIOTest, EveryReadStartsFromNothing) {
    JpegOptions first;
    first.icc = std::vector<unsigned char>(200, 0x33);
    first.densityUnit = 1;
    first.densityX = 300;
    first.densityY = 300;
    WriteJpegFile(Path("a.jpg"), first);
    test::SetFileXmpText(Path("a.jpg"), kDcNamespace, "format", "from a");
    test::WriteBytes(Path("broken.jpg"), QByteArray("not an image at all"));
    WriteJpegFile(Path("c.jpg"), JpegOptions{});

    ImageIO io;
    io.Read(Path("a.jpg"));
    ASSERT_GT(io.profileSize, 0u);
    ASSERT_EQ(io.xmp.Property(kDcNamespace, "format"), "from a");
    EXPECT_THROW(io.Read(Path("broken.jpg")), ImageIOException);
    EXPECT_FALSE(io.image);
    EXPECT_EQ(io.profileSize, 0u);
    EXPECT_FALSE(io.profile);
    EXPECT_TRUE(io.xmp.IsEmpty());
    EXPECT_EQ(io.resolutionX, 72.0);
    EXPECT_EQ(io.fileName, "broken.jpg");

    io.Read(Path("c.jpg"));
    io.Save(Path("c.jpg"), Path("c.jpg"), io.image, 0.9f);
    EXPECT_EQ(test::FileXmpText(Path("c.jpg"), kDcNamespace, "format"), "");
    EXPECT_TRUE(test::ReadJpegFile(Path("c.jpg")).icc.empty());
    EXPECT_EQ(test::ReadJpegFile(Path("c.jpg")).densityX, 72);
}

// Saving over the file that was read: the metadata comes from a private copy, the output
// replaces the source, and nothing is left behind.
TEST_F(ImageIOTest, SaveOverTheSource) {
    JpegOptions recipe;
    recipe.exifOrientation = 6;
    recipe.icc = std::vector<unsigned char>(500, 0x42);
    recipe.markers.emplace_back(0xFE, std::vector<unsigned char>{'k', 'e', 'e', 'p'});
    WriteJpegFile(Path("photo.jpg"), recipe);
    QFile::setPermissions(Path("photo.jpg"), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadUser | QFile::WriteUser |
                                                 QFile::ReadGroup);
    ImageIO io;
    io.Read(Path("photo.jpg"));
    io.Save(Path("photo.jpg"), Path("photo.jpg"), io.image, 0.9f);
    const test::JpegContents out = test::ReadJpegFile(Path("photo.jpg"));
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 7);
    EXPECT_EQ(out.exifOrientation, 1);
    EXPECT_EQ(out.icc, recipe.icc);
    EXPECT_EQ(Files(), QStringList{"photo.jpg"});
    EXPECT_EQ(QFileInfo(Path("photo.jpg")).permissions() & 0x0777,
              (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup) & 0x0777);
}

// A save that fails leaves the old file byte for byte and no partial or temporary file.
TEST_F(ImageIOTest, FailedSaveLeavesTargetUntouched) {
    WriteJpegFile(Path("photo.jpg"), JpegOptions{});
    const QByteArray original = test::ReadBytes(Path("photo.jpg"));
    ImageIO io;
    io.Read(Path("photo.jpg"));

    // Wider than JPEG allows: the encoder fails after the new file was begun.
    auto wide = std::make_shared<KVImageBuffer>(Rect(0, 0, 70000, 1), 1, 3);
    std::memset(wide->data, 0, std::size_t(wide->rowBytes));
    const QString message =
        MessageOf([&] { io.Save(Path("photo.jpg"), Path("photo.jpg"), wide, 0.9f); });
    EXPECT_TRUE(message.endsWith(
        ". Unable to write image. Please make sure it is not open in another application."))
        << message.toStdString();
    EXPECT_EQ(test::ReadBytes(Path("photo.jpg")), original);
    EXPECT_EQ(Files(), QStringList{"photo.jpg"});

    auto deep = std::make_shared<KVImageBuffer>(Rect(0, 0, 2, 2), 4, 3);
    EXPECT_EQ(MessageOf([&] { io.Save(Path("photo.jpg"), Path("photo.jpg"), deep, 0.9f); }),
              "Unsupported Bit Depth.");
    EXPECT_EQ(test::ReadBytes(Path("photo.jpg")), original);

    // A target folder that does not exist.
    EXPECT_EQ(
        MessageOf([&] { io.Save(Path("photo.jpg"), Path("none/photo.jpg"), io.image, 0.9f); }),
        "'" + Path("none") +
            "': No such file or directory. Unable to write image. Please make sure it is not "
            "open in another application.");
    EXPECT_EQ(Files(), QStringList{"photo.jpg"});
}

// A write that fails half-way (here the file size limit, as a full disk would) leaves the
// photo as it was, for both encoders.
TEST_F(ImageIOTest, WriteFailureHalfWayLeavesTargetUntouched) {
    // The larger JPEG is encoded in strips, whose entropy code is written at the end: noise
    // fails in one of its chunks, a smooth picture in the last write.
    struct Picture {
        int side;
        bool smooth;
    };
    for (const Picture picture : {Picture{200, false}, Picture{1100, false}, Picture{1100, true}})
        for (const char* name : {"photo.jpg", "photo.tif"}) {
            const int side = picture.side;
            auto noise = std::make_shared<KVImageBuffer>(Rect(0, 0, side, side), 1, 3);
            RandomGenerator random(99);
            for (int y = 0; y < side; ++y) {
                for (int i = 0; i < 3 * side; ++i)
                    noise->PixelAddress(0, y)[i] = static_cast<unsigned char>(
                        picture.smooth ? (i / 3 + y) / 9 + random.NextInt(3) : random.NextInt(256));
            }
            const QString path = Path(name);
            if (QString(name).endsWith("jpg"))
                WriteJpegFile(path, JpegOptions{});
            else
                WriteTiffFile(path, TiffOptions{});
            const QByteArray original = test::ReadBytes(path);
            ImageIO io;
            io.Read(path);

            const QString message =
                MessageWithFilesUpTo(16384, [&] { io.Save(path, path, noise, 0.9f); });

            EXPECT_TRUE(message.contains(QString("Error code: %1.").arg(EFBIG)))
                << message.toStdString();
            if (side > 1000 && QString(name).endsWith("jpg")) {
                EXPECT_TRUE(message.contains("Cannot write pixels.")) << message.toStdString();
            }
            EXPECT_EQ(test::ReadBytes(path), original) << name;
            EXPECT_EQ(Files(), QStringList{name});
            QFile::remove(path);
        }
}

// An output that is a link (the save would follow it to a file the user never named), not a
// regular file, or marked read-only is refused before anything is written, with its path and
// the reason, and nothing changes; a file the save replaces keeps its permission bits.
TEST_F(ImageIOTest, OutputsThatAreNotPlainWritableFilesAreRefused) {
    WriteJpegFile(Path("photo.jpg"), JpegOptions{});
    test::WriteBytes(Path("notes.txt"), "my notes");
    ASSERT_TRUE(QFile::link(Path("notes.txt"), Path("link.jpg")));
    ASSERT_TRUE(QFile::link(Path("photo.jpg"), Path("photo-link.jpg")));
    ASSERT_TRUE(QDir().mkpath(Path("folder.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.tif")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::copy(Path("photo.jpg"), Path("read-only.jpg")));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("read-only.jpg")).constData(), 0444), 0);
    const QByteArray photo = test::ReadBytes(Path("photo.jpg"));
    const QStringList before = Files();
    ImageIO io;
    io.Read(Path("photo.jpg"));
    const std::pair<const char*, const char*> table[] = {
        {"link.jpg", "a symbolic link"},        {"photo-link.jpg", "a symbolic link"},
        {"folder.jpg", "not a regular file"},   {"fifo.tif", "not a regular file"},
        {"read-only.jpg", "Permission denied"},
    };
    for (const auto& [name, reason] : table) {
        const QString expected =
            QString(
                "'%1': %2. Unable to write image. Please make sure it is not open in another "
                "application.")
                .arg(Path(name), reason);
        EXPECT_EQ(MessageOf([&] { ImageIO::CheckOutput(Path(name)); }), expected);
        EXPECT_EQ(MessageOf([&] { io.Save(Path("photo.jpg"), Path(name), io.image, 0.9f); }),
                  expected);
    }
    EXPECT_EQ(test::ReadBytes(Path("notes.txt")), "my notes");
    EXPECT_EQ(test::ReadBytes(Path("photo.jpg")), photo);
    EXPECT_EQ(test::ReadBytes(Path("read-only.jpg")), photo);
    EXPECT_EQ(Files(), before);

    ASSERT_TRUE(QFile::copy(Path("photo.jpg"), Path("shared.jpg")));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("shared.jpg")).constData(), 0664), 0);
    io.Save(Path("photo.jpg"), Path("shared.jpg"), io.image, 0.9f);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("shared.jpg")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// A file the toolkit can open only by scanning for a packet, and that holds none, cannot take
// one: it is left byte for byte as it was, and the write is no failure.
TEST_F(ImageIOTest, AFileThatCannotTakeAPacketIsLeftAsItIsAndIsNoFailure) {
    for (const char* name : {"notes.jpg", "notes.tif"}) {
        test::WriteBytes(Path(name), "plain text, no image and no packet");
        ImageMetadata xmp;
        xmp.SetProperty(ImageMetadata::kXmpNamespace, "CreatorTool", "Someone");
        QString problem;
        EXPECT_TRUE(xmp.WriteToFile(Path(name), 1, &problem)) << name;
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(test::ReadBytes(Path(name)), "plain text, no image and no packet");
    }
}

// A disk with room for the pixels but not for the metadata fails the save: the old output
// stays as it was and no temporary file is left.
TEST_F(ImageIOTest, MetadataThatCannotBeWrittenFailsTheSave) {
    for (const char* suffix : {"jpg", "tif"}) {
        const QString source = Path(QString("source.") + suffix);
        const QString output = Path(QString("output.") + suffix);
        if (QString(suffix) == "jpg")
            WriteJpegFile(source, JpegOptions{});
        else
            WriteTiffFile(source, TiffOptions{});
        // A description far larger than the pixels of the small image.
        test::SetFileXmpText(source, kDcNamespace, "description", QString(60000, QChar('d')));
        ImageIO io;
        io.Read(source);
        io.Save(source, output, io.image, 0.9f);
        const qint64 whole = QFileInfo(output).size();
        ASSERT_GT(whole, 60000);
        test::WriteBytes(output, "the previous result");
        const QStringList before = Files();

        const QString message = MessageWithFilesUpTo(
            rlim_t(whole - 30000), [&] { io.Save(source, output, io.image, 0.9f); });

        EXPECT_EQ(message,
                  "Cannot write metadata. Error code: -1. '" + output +
                      "': Host_IO::Write, write failure. Unable to write image. Please make "
                      "sure it is not open in another application.")
            << suffix;
        EXPECT_EQ(test::ReadBytes(output), "the previous result") << suffix;
        EXPECT_EQ(Files(), before) << suffix;
    }
}

// Capture times come out of a save as they went in: EXIF times of JPEG and TIFF photos, in a
// JPEG or a TIFF, and the photo's own XMP times. The toolkit, which keeps XMP and EXIF in step,
// once wrote "10:30:00" back as "10:30:" and midnight as "   :  :".
TEST_F(ImageIOTest, CaptureTimesComeOutAsTheyWentIn) {
    constexpr const char* kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
    constexpr int kDateTime = 306, kOriginal = 36867, kDigitized = 36868, kSubSec = 37521,
                  kOffset = 36881;
    struct Case {
        const char* what;
        std::string when, subSeconds, offset, xmpCreated;
    };
    const Case cases[] = {
        {"midnight", "2023:05:01 00:00:00", "", "", ""},
        {"unknown", "0000:00:00 00:00:00", "", "", ""},
        {"whole hour", "2023:05:01 12:00:00", "", "", ""},
        {"whole minute", "2023:05:01 10:30:00", "", "", ""},
        {"seconds", "2023:05:01 10:30:45", "", "", ""},
        {"sub-seconds", "2023:05:01 10:30:00", "123", "", ""},
        {"time zone", "2023:05:01 10:30:00", "", "+02:00", "2023-05-01T10:30:00+02:00"},
        {"XMP without seconds", "2023:05:01 10:30:00", "", "", "2023-05-01T10:30-05:00"},
        {"XMP with sub-seconds", "2023:12:31 23:59:00", "", "", "2023-12-31T23:59:00.25Z"},
    };
    for (const Case& c : cases) {
        test::ExifTexts exif = {{kOriginal, c.when}, {kDigitized, c.when}};
        if (!c.subSeconds.empty())
            exif.emplace_back(kSubSec, c.subSeconds);
        if (!c.offset.empty())
            exif.emplace_back(kOffset, c.offset);
        JpegOptions recipe;
        recipe.markers.emplace_back(0xE1, test::ExifWithTexts({{kDateTime, c.when}}, exif));
        if (!c.xmpCreated.empty())
            recipe.markers.emplace_back(0xE1,
                                        test::XmpApp1({{kPhotoshop, "DateCreated", c.xmpCreated}}));
        WriteJpegFile(Path("source.jpg"), recipe);
        TiffOptions tiffRecipe;
        tiffRecipe.textTags = {{kDateTime, c.when}};
        WriteTiffFile(Path("source.tif"), tiffRecipe);

        ImageIO io;
        io.Read(Path("source.jpg"));
        io.Save(Path("source.jpg"), Path("out.jpg"), io.image, 0.9f);
        io.Save(Path("source.jpg"), Path("out.tif"), io.image, 0.9f);
        std::vector<unsigned char> written;
        for (const auto& [marker, bytes] : test::ReadJpegFile(Path("out.jpg")).markers) {
            if (marker == 0xE1 && ExifBlock::IsExif(bytes))
                written = bytes;
        }
        for (int tag : {kDateTime, kOriginal, kDigitized}) {
            EXPECT_EQ(test::ExifText(written, tag), c.when) << c.what << ", JPEG, tag " << tag;
        }
        if (!c.subSeconds.empty()) {
            EXPECT_EQ(test::ExifText(written, kSubSec), c.subSeconds) << c.what;
        }
        if (!c.offset.empty()) {
            EXPECT_EQ(test::ExifText(written, kOffset), c.offset) << c.what;
        }
        EXPECT_EQ(test::ReadTiffFile(Path("out.tif")).text(kDateTime), c.when) << c.what;
        EXPECT_EQ(test::TiffExifText(Path("out.tif"), kOriginal), c.when) << c.what << ", TIFF";
        if (!c.xmpCreated.empty()) {
            for (const char* out : {"out.jpg", "out.tif"})
                EXPECT_EQ(test::RawXmpText(Path(out), kPhotoshop, "DateCreated"),
                          QString::fromStdString(c.xmpCreated))
                    << c.what << ", " << out;
        }

        ImageIO tiff;
        tiff.Read(Path("source.tif"));
        tiff.Save(Path("source.tif"), Path("out.tif"), tiff.image, 0.9f);
        EXPECT_EQ(test::ReadTiffFile(Path("out.tif")).text(kDateTime), c.when)
            << c.what << ", TIFF source";
    }
}

// A block or value that the new file's format cannot hold is left out of it, the rest is
// kept, and the save says what it left out: an IPTC block that is not IPTC data, which the
// XMP toolkit refuses to update, and a resolution beyond what the format can store.
TEST_F(ImageIOTest, WhatTheFormatCannotHoldIsLeftOutAndNamed) {
    const std::vector<unsigned char> iptc = {0x1C, 2, 0, 0, 2,   0, 4, 0x1C,
                                             2,    5, 0, 1, 'T', 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<unsigned char> iptc;
        double resolution;
        const char* output;
        QStringList leftOut;
        float writtenResolution;
    };
    const Case cases[] = {
        {"IPTC data", iptc, 300.0, "out.tif", {}, 300.0f},
        {"no IPTC data",
         {'n', 'o', 't', ' ', 'I', 'P', 'T', 'C'},
         300.0,
         "out.tif",
         {"its IPTC block, which is not valid IPTC data (no leading 0x1C)"},
         300.0f},
        {"resolution beyond JPEG",
         iptc,
         1304530.0,
         "out.jpg",
         {"its resolution 1.30453e+06 x 93.98, which a JPEG cannot hold"},
         0.0f},
    };
    for (const Case& c : cases) {
        TiffOptions recipe;
        recipe.iptc = c.iptc;
        recipe.resolutionX = c.resolution;
        recipe.resolutionY = 93.98;
        recipe.textTags = {{TIFFTAG_ARTIST, "Someone"}, {TIFFTAG_DATETIME, "2023:05:01 00:00:00"}};
        WriteTiffFile(Path("in.tif"), recipe);
        ImageIO io;
        io.Read(Path("in.tif"));
        io.Save(Path("in.tif"), Path(c.output), io.image, 0.9f);
        QStringList expected;
        for (const QString& part : c.leftOut)
            expected << "'" + Path(c.output) + "' was saved without " + part + ".";
        EXPECT_EQ(io.leftOut, expected) << c.what;
        if (QString(c.output).endsWith("tif")) {
            const test::TiffContents out = test::ReadTiffFile(Path(c.output));
            // The toolkit adds to a good block what the packet says (the artist as By-line).
            EXPECT_EQ(std::search(out.iptc.begin(), out.iptc.end(), iptc.begin(),
                                  iptc.begin() + 13) != out.iptc.end(),
                      c.leftOut.isEmpty())
                << c.what;
            EXPECT_EQ(out.text(TIFFTAG_ARTIST), "Someone") << c.what;
            EXPECT_EQ(out.text(TIFFTAG_DATETIME), "2023:05:01 00:00:00") << c.what;
            EXPECT_FLOAT_EQ(out.resolutionX, c.writtenResolution) << c.what;
        } else {
            EXPECT_EQ(test::ReadJpegFile(Path(c.output)).densityUnit, 0) << c.what;
        }
        // A later save with nothing to leave out says so.
        io.Save(Path("in.tif"), Path("again.jpg"), io.image, 0.9f);
        if (c.resolution < 65535) {
            EXPECT_EQ(io.leftOut, QStringList()) << c.what;
        }
    }
}

// A codec that cannot set the pixel layout or begin the frame fails the save at that step,
// with its own message.
TEST_F(ImageIOTest, EncoderStepsThatFailSayWhich) {
    const auto image = std::make_shared<KVImageBuffer>(Rect(0, 0, 9, 4), 1, 3);
    std::memset(image->data, 90, std::size_t(image->rowBytes) * 4);
    for (const char* suffix : {"jpg", "tif"}) {
        for (const auto& [step, text] :
             {std::pair{EncoderStep::PixelFormat, "Cannot pixel format. Error code: -1."},
              std::pair{EncoderStep::CreateFrame,
                        "Cannot create frame encoder. Error code: -1."}}) {
            const QString out = Path(QString("out.") + suffix);
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            EncodeSettings settings;
            settings.outputPath = out;
            settings.failingStep = step;
            const QString message = MessageOf([&] {
                if (QString(suffix) == "jpg")
                    WriteJpeg(file.handle(), *image, settings);
                else
                    WriteTiff(file.handle(), *image, settings);
            });
            EXPECT_EQ(message, QString(text) + " '" + out +
                                   "'. Unable to write image. Please make sure it is not open in "
                                   "another application.")
                << suffix;
        }
    }
}

// A save whose source cannot be copied to the temporary folder says why, and leaves the
// output as it was.
TEST_F(ImageIOTest, AFailedCopyToTheTemporaryFolderSaysWhy) {
    JpegOptions recipe;
    recipe.width = 300;
    recipe.height = 200;
    WriteJpegFile(Path("p.jpg"), recipe);
    ImageIO io;
    io.Read(Path("p.jpg"));
    const qint64 size = QFileInfo(Path("p.jpg")).size();
    const QString copy = "Unable to copy original image " + Path("p.jpg") + " to tmp directory: ";
    const QString tail =
        ". Unable to write image. Please make sure it is not open in another "
        "application.";

    // A folder that fills up half-way through the copy, as a full disk does.
    const QString message = MessageWithFilesUpTo(
        rlim_t(size / 2), [&] { io.Save(Path("p.jpg"), Path("out.jpg"), io.image, 0.9f); });
    EXPECT_TRUE(message.startsWith(copy + Path("tmp/corvane_tmp_image_")) &&
                message.endsWith(": File too large" + tail))
        << message.toStdString();
    EXPECT_EQ(Files(), QStringList({"p.jpg"}));
}

// Every path the XMP toolkit was handed in this process: it scans a short relative name
// ("d/p.jpg") back past its start, so it must only ever see absolute, clean ones.
QStringList& ToolkitPaths() {
    static QStringList paths;
    return paths;
}

}  // namespace
}  // namespace pigmora

// Takes the toolkit's place for this test program and hands every call on to it.
extern "C" XmpFilePtr xmp_files_open_new(const char* path, XmpOpenFileOptions options) {
    using Open = XmpFilePtr (*)(const char*, XmpOpenFileOptions);
    static const auto toolkit = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "xmp_files_open_new"));
    pigmora::ToolkitPaths() << QFile::decodeName(path);
    return toolkit(path, options);
}

namespace pigmora {
namespace {

// Photos named by short paths relative to the working folder are read and saved alike, again
// and again, and the toolkit sees each by its absolute, clean path.
TEST_F(ImageIOTest, ShortRelativePathsAreReadAndSaved) {
    const char* names[] = {"d/p.jpg", "c/p.jpg", "2/1.jpg", "d/p.JPG", "e/p.tif", "./d/p.jpg"};
    for (const char* name : names) {
        ASSERT_TRUE(QDir(dir_).mkpath(QFileInfo(name).path()));
        if (QString(name).endsWith("tif"))
            WriteTiffFile(Path(name), TiffOptions{});
        else
            WriteJpegFile(Path(name), JpegOptions{});
    }
    ToolkitPaths().clear();
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_));
    for (int round = 0; round < 40; ++round) {
        for (const char* name : names) {
            ImageIO io;
            io.Read(name);
            ASSERT_EQ(io.image->rect, Rect(0, 0, 7, 5)) << name;
            const QString out = QFileInfo(name).path() + "/o." + QFileInfo(name).suffix();
            io.Save(name, out, io.image, 0.9f);
            ImageMetadata xmp;
            EXPECT_EQ(xmp.ReadFromFile(out), 1) << name;
            EXPECT_EQ(xmp.Property(ImageMetadata::kXmpNamespace, "CreatorTool"),
                      ImageMetadata::CreatorTool())
                << name;
        }
    }
    QDir::setCurrent(home);
    ASSERT_FALSE(ToolkitPaths().isEmpty());
    QStringList others;
    for (const QString& path : ToolkitPaths()) {
        if (!path.startsWith(dir_ + "/") || path != QDir::cleanPath(path))
            others << path;
    }
    EXPECT_EQ(others, QStringList());
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

QString Photo(const char* name) {
    return QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/") + name;
}

// The photos decode as an independent decoder sees them.
TEST_F(ImageIOTest, PhotosMatchQtsDecoder) {
    for (const char* name : {"coffee.jpg", "rocket.jpg"}) {
        ImageIO io;
        io.Read(Photo(name));
        const QImage reference = QImage(Photo(name)).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(io.image->rect, Rect(0, 0, reference.width(), reference.height())) << name;
        int worst = 0;
        for (int y = 0; y < reference.height(); ++y) {
            const uchar* ref = reference.constScanLine(y);
            for (int i = 0; i < reference.width() * 3; ++i)
                worst =
                    std::max(worst, std::abs(int(ref[i]) - int(io.image->PixelAddress(0, y)[i])));
        }
        EXPECT_LE(worst, 1) << name;
    }
}

// A real 16-bit TIFF (LZW with predictor, resolution per centimetre) survives load, save and
// load again without a change on the memory scale.
TEST_F(ImageIOTest, SixteenBitPhotoRoundTrip) {
    ImageIO io;
    io.Read(Photo("coffee-16bit.tif"));
    ASSERT_EQ(io.image->rect, Rect(0, 0, 600, 400));
    ASSERT_EQ(io.image->bytesPerChannel, 2);
    EXPECT_EQ(io.tiffCompression, COMPRESSION_LZW);
    EXPECT_NEAR(io.resolutionX, 96.0, 0.1);
    io.Save(Photo("coffee-16bit.tif"), Path("coffee.tif"), io.image, 0.9f);
    ImageIO again;
    again.Read(Path("coffee.tif"));
    EXPECT_EQ(test::ReadTiffFile(Path("coffee.tif")).compression, COMPRESSION_LZW);
    for (int y = 0; y < 400; ++y) {
        ASSERT_EQ(
            std::memcmp(io.image->PixelAddress(0, y), again.image->PixelAddress(0, y), 600 * 6), 0)
            << y;
    }
}

}  // namespace
}  // namespace pigmora
