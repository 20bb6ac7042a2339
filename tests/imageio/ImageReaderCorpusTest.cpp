// The reader over damaged and unsupported files. Each named file of the corpus is written to
// the test output folder (where the fuzz script also takes its seeds, the TIFF headers that
// ask for huge buffers among them) and must give its message; the sweeps cut and flip valid
// files and only ask that the reader fails cleanly.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "image/RandomGenerator.h"
#include "imageio/ByteSource.h"
#include "imageio/ImageDecoder.h"
#include "imageio/ImageIO.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

const QString kCorrupt = "The image may be corrupt.";
const QString kNotRgb = "Only 3 channel RGB images are supported.";
const QString kDepth = "Unsupported bit depth.";
const QString kCompression =
    "Image Compression not supported by this version of libtiff: TIFF compression 65000.";
const QString kOutOfMemory = "(out of memory)";

QString CorpusDir() {
    return QStringLiteral(PIGMORA_TEST_OUTPUT_DIR "/corpus");
}

// What Read gives: the exception's message, or a marker for std::bad_alloc or success.
QString ReadOutcome(const QString& path) {
    ImageIO io;
    try {
        io.Read(path);
    } catch (const ImageIOException& e) {
        EXPECT_FALSE(io.image) << "a failed read hands out no pixels";
        return e.message;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return QStringLiteral("(read)");
}

QString TooLarge(int width, int height) {
    return QStringLiteral(
               "The image is too large: %1 x %2 pixels is more than the limit of 536 "
               "megapixels.")
        .arg(width)
        .arg(height);
}

// What opening a decoder on the bytes gives, before any pixel buffer exists.
QString HeaderOutcome(const QByteArray& bytes) {
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.constData()),
                            std::size_t(bytes.size()));
    try {
        OpenImageDecoder(source);
    } catch (const ImageIOException& e) {
        return e.message;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return QStringLiteral("(opened)");
}

QByteArray TiffBytes(const test::TiffOptions& recipe) {
    // ctest runs each case in a process of its own, side by side: one scratch file each.
    const QString path =
        CorpusDir() + QStringLiteral("/scratch-%1.tif").arg(QCoreApplication::applicationPid());
    test::WriteTiffFile(path, recipe);
    const QByteArray bytes = test::ReadBytes(path);
    QFile::remove(path);
    return bytes;
}

// Makes an entry of the first IFD of a little-endian TIFF one LONG of the given value.
QByteArray PatchTiffTag(QByteArray bytes, int tag, std::uint32_t value) {
    auto u16 = [&](int o) { return int(uchar(bytes[o])) | int(uchar(bytes[o + 1])) << 8; };
    std::uint32_t ifd = 0;
    std::memcpy(&ifd, bytes.constData() + 4, 4);
    const int count = u16(int(ifd));
    for (int i = 0; i < count; ++i) {
        const int entry = int(ifd) + 2 + i * 12;
        if (u16(entry) != tag)
            continue;
        const std::uint16_t type = tag == TIFFTAG_COMPRESSION ? TIFF_SHORT : TIFF_LONG;
        const std::uint32_t one = 1;
        std::memcpy(bytes.data() + entry + 2, &type, 2);
        std::memcpy(bytes.data() + entry + 4, &one, 4);
        std::memcpy(bytes.data() + entry + 8, &value, 4);
        return bytes;
    }
    ADD_FAILURE() << "no tag " << tag;
    return bytes;
}

// Patches the frame header (SOF0) of a JPEG: precision, height, width.
QByteArray PatchJpegFrame(QByteArray bytes, int precision, int height, int width) {
    const int sof = int(bytes.indexOf("\xFF\xC0"));
    EXPECT_GT(sof, 0);
    if (precision >= 0)
        bytes[sof + 4] = char(precision);
    if (height >= 0) {
        bytes[sof + 5] = char(height >> 8);
        bytes[sof + 6] = char(height);
    }
    if (width >= 0) {
        bytes[sof + 7] = char(width >> 8);
        bytes[sof + 8] = char(width);
    }
    return bytes;
}

struct CorpusCase {
    const char* name;
    std::function<QByteArray()> make;
    QString expected;
};

std::vector<CorpusCase> NamedCases() {
    using test::JpegOptions;
    using test::TiffOptions;
    auto tiff = [](auto change) {
        return [change] {
            TiffOptions recipe;
            change(recipe);
            return TiffBytes(recipe);
        };
    };
    auto jpeg = [](auto change) {
        return [change] {
            JpegOptions recipe;
            change(recipe);
            return test::JpegBytes(recipe);
        };
    };
    const QByteArray goodJpeg = test::JpegBytes(JpegOptions{});
    const QByteArray goodTiff = TiffBytes(TiffOptions{});
    TiffOptions oneStrip;
    oneStrip.rowsPerStrip = 5;
    const QByteArray huge =
        PatchTiffTag(PatchTiffTag(PatchTiffTag(TiffBytes(oneStrip), TIFFTAG_IMAGEWIDTH, 4000000),
                                  TIFFTAG_IMAGELENGTH, 4000000),
                     TIFFTAG_ROWSPERSTRIP, 4000000);
    return {
        {"grey.jpg", jpeg([](JpegOptions& s) { s.components = 1; }), kNotRgb},
        {"cmyk.jpg", jpeg([](JpegOptions& s) { s.components = 4; }), kNotRgb},
        {"grey.tif", tiff([](TiffOptions& s) {
             s.samplesPerPixel = 1;
             s.photometric = PHOTOMETRIC_MINISBLACK;
         }),
         kNotRgb},
        {"rgba.tif", tiff([](TiffOptions& s) { s.samplesPerPixel = 4; }), kNotRgb},
        {"cmyk.tif", tiff([](TiffOptions& s) {
             s.samplesPerPixel = 4;
             s.photometric = PHOTOMETRIC_SEPARATED;
         }),
         kNotRgb},
        {"lab.tif", tiff([](TiffOptions& s) { s.photometric = PHOTOMETRIC_CIELAB; }), kNotRgb},
        {"rgb32.tif", tiff([](TiffOptions& s) { s.bitsPerSample = 32; }), kDepth},
        {"rgb4.tif", tiff([](TiffOptions& s) {
             s.bitsPerSample = 4;
             s.sample = test::DistinctSamples(15);
         }),
         kDepth},
        {"float.tif", tiff([](TiffOptions& s) {
             s.bitsPerSample = 32;
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }),
         kDepth},
        {"precision12.jpg", [=] { return PatchJpegFrame(goodJpeg, 12, -1, -1); }, kDepth},
        {"unknown-compression.tif",
         [=] { return PatchTiffTag(goodTiff, TIFFTAG_COMPRESSION, 65000); }, kCompression},
        {"lossy-jpeg-compression.tif",
         [=] { return PatchTiffTag(goodTiff, TIFFTAG_COMPRESSION, 34892); },
         "Image Compression not supported by this version of libtiff: TIFF compression 34892 "
         "(lossy JPEG)."},
        {"text.jpg", [] { return QByteArray("This is not an image.\n"); }, kCorrupt},
        {"text.tif", [] { return QByteArray("II*\0 but nothing follows", 24); }, kCorrupt},
        {"empty.jpg", [] { return QByteArray(); }, kCorrupt},
        {"truncated.jpg", [=] { return goodJpeg.left(goodJpeg.size() * 2 / 3); }, kCorrupt},
        {"header-only.jpg", [=] { return goodJpeg.left(int(goodJpeg.indexOf("\xFF\xDA"))); },
         kCorrupt},
        {"truncated.tif", [=] { return goodTiff.left(60); }, kCorrupt},
        {"zero-width.tif", [=] { return PatchTiffTag(goodTiff, TIFFTAG_IMAGEWIDTH, 0); }, kCorrupt},
        {"zero-height.jpg", [=] { return PatchJpegFrame(goodJpeg, -1, 0, -1); }, kCorrupt},
        // Far more than any machine's memory: refused before the pixels are allocated.
        {"enormous.tif", [=] { return huge; }, TooLarge(4000000, 4000000)},
    };
}

// The value of a tag of the first IFD of a little-endian TIFF that holds one SHORT or LONG.
std::uint32_t TiffTagValue(const QByteArray& bytes, int tag) {
    const auto at = [&](int o, int n) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + o, std::size_t(n));
        return v;
    };
    const int ifd = int(at(4, 4));
    for (int i = 0, count = int(at(ifd, 2)); i < count; ++i) {
        const int entry = ifd + 2 + i * 12;
        if (int(at(entry, 2)) == tag && at(entry + 4, 4) == 1)
            return at(entry + 8, at(entry + 2, 2) == TIFF_SHORT ? 2 : 4);
    }
    ADD_FAILURE() << "no single value of tag " << tag;
    return 0;
}

// Patches several tags of the first IFD, in order.
QByteArray PatchTiffTags(QByteArray bytes,
                         std::initializer_list<std::pair<int, std::uint32_t>> tags) {
    for (const auto& [tag, value] : tags)
        bytes = PatchTiffTag(bytes, tag, value);
    return bytes;
}

// Headers of a few hundred bytes that declare buffers of gigabytes: refused when the decoder
// opens, before any buffer is made.
TEST(ImageReaderCorpusTest, TiffHeadersThatAskForHugeBuffersAreRefusedAtOnce) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    test::TiffOptions tiled;
    tiled.tiled = true;
    test::TiffOptions oneStrip;
    oneStrip.rowsPerStrip = 5;
    test::TiffOptions lzw = oneStrip;
    lzw.compression = COMPRESSION_LZW;
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        // One tile of 32768 x 32768 for an image of 7 x 5: 3 GB for 35 pixels.
        {"huge-tile.tif",
         PatchTiffTags(TiffBytes(tiled), {{TIFFTAG_TILEWIDTH, 32768}, {TIFFTAG_TILELENGTH, 32768}}),
         kCorrupt},
        // One row as wide as the reader takes, uncompressed in a file of a few hundred bytes.
        {"wide-strip.tif",
         PatchTiffTags(TiffBytes(oneStrip), {{TIFFTAG_IMAGEWIDTH, 268435455},
                                             {TIFFTAG_IMAGELENGTH, 1},
                                             {TIFFTAG_ROWSPERSTRIP, 1}}),
         kCorrupt},
        // Below the pixel limit, but more than LZW can pack into the file's bytes.
        {"dense-lzw.tif",
         PatchTiffTags(TiffBytes(lzw), {{TIFFTAG_IMAGEWIDTH, 20000},
                                        {TIFFTAG_IMAGELENGTH, 20000},
                                        {TIFFTAG_ROWSPERSTRIP, 20000}}),
         kCorrupt},
        {"over-limit.tif",
         PatchTiffTags(TiffBytes(lzw), {{TIFFTAG_IMAGEWIDTH, 30000},
                                        {TIFFTAG_IMAGELENGTH, 30000},
                                        {TIFFTAG_ROWSPERSTRIP, 30000}}),
         TooLarge(30000, 30000)},
    };
    for (const auto& c : cases) {
        test::WriteBytes(CorpusDir() + "/" + c.name, c.bytes);
        EXPECT_EQ(HeaderOutcome(c.bytes), c.expected) << c.name;
        EXPECT_EQ(ReadOutcome(CorpusDir() + "/" + c.name), c.expected) << c.name;
    }
    // A tile larger than a small image is normal (writers use 256 x 256 for any size).
    EXPECT_EQ(HeaderOutcome(PatchTiffTags(TiffBytes(tiled),
                                          {{TIFFTAG_TILEWIDTH, 256}, {TIFFTAG_TILELENGTH, 256}})),
              "(opened)");
}

// The most resident memory the process held while f ran above what it held before, in MB:
// the kernel's high-water mark, reset just before.
long PeakGrowthMegabytes(const std::function<void()>& f) {
    const auto residentKb = [](const char* field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1L;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
        return -1L;
    };
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1)
        << "the peak cannot be reset here";
    reset.close();
    const long before = residentKb("VmRSS:");
    f();
    return (residentKb("VmHWM:") - before) / 1024;
}

// Far below the gigabytes that a full buffer of these frames takes, far above what reading a
// few hundred kilobytes of file takes even under the sanitizer.
constexpr long kSmallGrowthMb = 400;

// Headers that declare 12000 x 12000 pixels in strips of a few bytes, for each compression
// this build decodes: refused, and the memory taken on the way grows with the data that
// decoded, not with the frame. With a megabyte of junk after the data, the file passes the
// bound on the ratio of all but PackBits, and the decoder meets the damage.
TEST(ImageReaderCorpusTest, TiffStripsTooSmallForTheirFrameTakeLittleMemory) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    const QString path =
        CorpusDir() + QStringLiteral("/thin-%1.tif").arg(QCoreApplication::applicationPid());
    int tried = 0;
    for (const int compression :
         {COMPRESSION_ZSTD, COMPRESSION_JPEG, COMPRESSION_LZMA, COMPRESSION_PIXARLOG,
          COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
        if (!TIFFIsCODECConfigured(uint16_t(compression)))
            continue;
        for (const int bits : {8, 16}) {
            if (compression == COMPRESSION_JPEG && bits == 16)
                continue;
            test::TiffOptions recipe;
            recipe.compression = compression;
            recipe.bitsPerSample = bits;
            recipe.rowsPerStrip = recipe.height;
            const QByteArray small = TiffBytes(recipe);
            for (const int junk : {0, 1 << 20}) {
                for (const std::uint32_t rows : {12000u, 1u}) {
                    QByteArray bytes = PatchTiffTags(small, {{TIFFTAG_IMAGEWIDTH, 12000},
                                                             {TIFFTAG_IMAGELENGTH, 12000},
                                                             {TIFFTAG_ROWSPERSTRIP, rows}});
                    if (junk != 0) {
                        bytes.append(QByteArray(junk, char(0x5A)));
                        // The one strip runs from its data to the end of the file.
                        bytes = PatchTiffTag(bytes, TIFFTAG_STRIPBYTECOUNTS,
                                             std::uint32_t(bytes.size()) -
                                                 TiffTagValue(bytes, TIFFTAG_STRIPOFFSETS));
                    }
                    test::WriteBytes(path, bytes);
                    QString outcome;
                    const long grown = PeakGrowthMegabytes([&] { outcome = ReadOutcome(path); });
                    const std::string name = "compression " + std::to_string(compression) + ", " +
                                             std::to_string(bits) + " bits, " +
                                             std::to_string(rows) + " rows a strip, junk " +
                                             std::to_string(junk);
                    EXPECT_EQ(outcome, kCorrupt) << name;
                    EXPECT_LT(grown, kSmallGrowthMb) << name;
                    ++tried;
                }
            }
        }
    }
    QFile::remove(path);
    EXPECT_GE(tried, 8 * 4) << "the codecs of the usual libtiff build are there";
}

// A JPEG header of 23000 x 23000 with no data, and a 2000 x 2000 frame whose scan is 8 MB of
// stuffed 0xFF bytes (a code no table has, at every bit): refused with memory that stays
// near the data's size.
TEST(ImageReaderCorpusTest, JpegWithoutUsableDataTakesLittleMemory) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    test::JpegOptions recipe;
    recipe.width = 2000;
    recipe.height = 2000;
    recipe.quality = 90;
    const QByteArray good = test::JpegBytes(recipe);
    const int sos = int(good.indexOf("\xFF\xDA"));
    ASSERT_GT(sos, 0);
    const int scan = sos + 2 + (uchar(good[sos + 2]) << 8 | uchar(good[sos + 3]));
    QByteArray stuffed = good.left(scan);
    for (int i = 0; i < 4 << 20; ++i)
        stuffed.append("\xFF\x00", 2);
    stuffed.append("\xFF\xD9", 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"huge-header.jpg", PatchJpegFrame(good.left(scan + 64), -1, 23000, 23000)},
        {"stuffed-scan.jpg", stuffed},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int all = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(all, 4));
    for (const auto& c : cases) {
        const QString path = CorpusDir() + "/" + c.name;
        test::WriteBytes(path, c.bytes);
        QString outcome;
        const long grown = PeakGrowthMegabytes([&] { outcome = ReadOutcome(path); });
        EXPECT_EQ(outcome, kCorrupt) << c.name;
        EXPECT_LT(grown, kSmallGrowthMb) << c.name;
        QFile::remove(path);
    }
    pool->setMaxThreadCount(all);
}

TEST(ImageReaderCorpusTest, NamedFilesGiveTheirMessages) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    for (const CorpusCase& c : NamedCases()) {
        const QString path = CorpusDir() + "/" + c.name;
        test::WriteBytes(path, c.make());
        EXPECT_EQ(ReadOutcome(path), c.expected) << c.name;
    }
}

// A frame of 65500 x 65500 whose data is missing: refused for its size, never a hang.
TEST(ImageReaderCorpusTest, HugeJpegWithoutData) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    const QString path = CorpusDir() + "/enormous.jpg";
    test::WriteBytes(path, PatchJpegFrame(test::JpegBytes(test::JpegOptions{}), -1, 65500, 65500));
    EXPECT_EQ(ReadOutcome(path), TooLarge(65500, 65500));
}

// Damage that libjpeg would cover with invented pixels is the corrupt-image error, so a
// damaged copy is never painted and saved; padding before the end marker loses nothing.
TEST(ImageReaderCorpusTest, DamagedJpegDataIsCorruptButPaddingIsNot) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    test::JpegOptions recipe;
    recipe.width = 32;
    recipe.height = 64;
    const QByteArray good = test::JpegBytes(recipe);
    const auto beforeEnd = [&](const QByteArray& insert) {
        QByteArray bytes = good;
        bytes.insert(bytes.size() - 2, insert);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        // The frame says 16 rows, the data holds 64: the rest would be dropped unseen.
        {"short-frame.jpg", PatchJpegFrame(good, -1, 16, -1), kCorrupt},
        {"trailing-data.jpg", beforeEnd(QByteArray(200, 0x55)), kCorrupt},
        // As few as a damaged stream leaves over when it decodes into wrong pixels.
        {"left-over-data.jpg", beforeEnd(QByteArray(11, 0x5A)), kCorrupt},
        {"padded.jpg", beforeEnd(QByteArray(2, 0)), "(read)"},
    };
    for (const auto& c : cases) {
        const QString path = CorpusDir() + "/" + c.name;
        test::WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadOutcome(path), c.expected) << c.name;
    }
}

// A large file is decoded in strips over the threads: a cut, damage early and late in the scan
// and data left over are refused as a whole decode refuses them.
TEST(ImageReaderCorpusTest, DamagedLargeJpegIsCorruptWhenDecodedInStrips) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    test::JpegOptions recipe;
    recipe.width = 1100;
    recipe.height = 1000;
    recipe.quality = 90;
    recipe.hSampling = 2;
    recipe.vSampling = 2;
    recipe.sample = test::GrainedSamples();
    const QByteArray good = test::JpegBytes(recipe);
    const int scan = int(good.indexOf("\xFF\xDA")) + 20;
    ASSERT_GT(scan, 20);
    const int data = int(good.size()) - 2 - scan;
    // Bytes changed from `at` on until libjpeg sees the damage.
    const auto damaged = [&](int at) {
        RandomGenerator random(at);
        for (;;) {
            QByteArray bytes = good;
            for (int f = 0; f < 4; ++f)
                bytes[at + random.NextInt(64)] = char(random.NextInt(256));
            if (test::JpegDamageWarnings(bytes) > 0)
                return bytes;
        }
    };
    QByteArray trailing = good;
    trailing.insert(trailing.size() - 2, QByteArray(200, 0x55));
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"whole.jpg", good, "(read)"},
        {"cut-early.jpg", good.left(scan + data / 20), kCorrupt},
        {"cut-late.jpg", good.left(scan + data - 100), kCorrupt},
        {"damaged-early.jpg", damaged(scan + data / 50), kCorrupt},
        {"damaged-late.jpg", damaged(scan + data - 200), kCorrupt},
        {"trailing-data.jpg", trailing, kCorrupt},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int all = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(all, 4));
    for (const auto& c : cases) {
        const QString path = CorpusDir() + "/" + c.name;
        test::WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadOutcome(path), c.expected) << c.name;
        QFile::remove(path);
    }
    pool->setMaxThreadCount(all);
}

// Seeded damage in the scan data of a real photo: whenever libjpeg warns that data is corrupt,
// the reader refuses the file rather than hand on what libjpeg invented.
TEST(ImageReaderCorpusTest, EveryDamageLibjpegSeesIsCorrupt) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    const QByteArray good =
        test::ReadBytes(QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/chelsea.jpg"));
    const QString path = CorpusDir() + "/damaged.jpg";
    const int scan = int(good.indexOf("\xFF\xDA")) + 20;
    ASSERT_GT(scan, 20);
    RandomGenerator random(4242);
    int seen = 0;
    for (int i = 0; i < 150; ++i) {
        QByteArray bytes = good;
        const int flips = 1 + random.NextInt(4);
        for (int f = 0; f < flips; ++f)
            bytes[scan + random.NextInt(int(bytes.size()) - scan - 2)] = char(random.NextInt(256));
        if (test::JpegDamageWarnings(bytes) == 0)
            continue;
        ++seen;
        test::WriteBytes(path, bytes);
        EXPECT_EQ(ReadOutcome(path), kCorrupt) << "damage " << i;
    }
    EXPECT_GT(seen, 30) << "the damage reaches libjpeg's checks";
    QFile::remove(path);
}

// The tags of the one strip or tile of a file.
int DataOffsetTag(bool tiled) {
    return tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
}
int DataCountTag(bool tiled) {
    return tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
}
QByteArray StrileData(const QByteArray& file, bool tiled) {
    return file.mid(int(TiffTagValue(file, DataOffsetTag(tiled))),
                    int(TiffTagValue(file, DataCountTag(tiled))));
}
// The file with its one strip or tile replaced by data, which go after everything else.
QByteArray WithStrileData(QByteArray file, bool tiled, const QByteArray& data) {
    const auto at = std::uint32_t(file.size());
    file.append(data);
    return PatchTiffTags(
        file, {{DataOffsetTag(tiled), at}, {DataCountTag(tiled), std::uint32_t(data.size())}});
}

// A JPEG-in-TIFF file of one strip or tile, its data as libtiff wrote them.
QByteArray OneSegmentJpegTiff(bool tiled, int width, int height) {
    test::TiffOptions recipe;
    recipe.compression = COMPRESSION_JPEG;
    recipe.photometric = PHOTOMETRIC_YCBCR;
    recipe.width = width;
    recipe.height = height;
    recipe.tiled = tiled;
    recipe.tileSize = (std::max(width, height) + 15) / 16 * 16;
    recipe.rowsPerStrip = (height + 15) / 16 * 16;
    recipe.sample = test::GrainedSamples();
    return TiffBytes(recipe);
}

// A JPEG strip or tile as large as a big photo whose data end after a few blocks, padded with
// zeros to pass the bound on JPEG's ratio: libjpeg would invent the rest of the frame. Refused,
// and the memory taken grows with the data, not with the frame of 16000 x 16000.
TEST(ImageReaderCorpusTest, JpegInTiffThatPromisesMoreThanItsDataIsCorruptAndTakesLittleMemory) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    const QString path =
        CorpusDir() + QStringLiteral("/promising-%1.tif").arg(QCoreApplication::applicationPid());
    constexpr std::uint32_t kSide = 16000;
    for (const bool tiled : {true, false}) {
        const QByteArray small = OneSegmentJpegTiff(tiled, 16, 16);
        QByteArray data = StrileData(small, tiled);
        const int sof = int(data.indexOf("\xFF\xC0"));
        ASSERT_GT(sof, 0);
        data[sof + 5] = char(kSide >> 8);
        data[sof + 6] = char(kSide & 0xFF);
        data[sof + 7] = char(kSide >> 8);
        data[sof + 8] = char(kSide & 0xFF);
        data.append(QByteArray(256 << 10, 0));
        QByteArray bytes =
            PatchTiffTags(WithStrileData(small, tiled, data),
                          {{TIFFTAG_IMAGEWIDTH, kSide}, {TIFFTAG_IMAGELENGTH, kSide}});
        bytes =
            tiled ? PatchTiffTags(bytes, {{TIFFTAG_TILEWIDTH, kSide}, {TIFFTAG_TILELENGTH, kSide}})
                  : PatchTiffTag(bytes, TIFFTAG_ROWSPERSTRIP, kSide);
        ASSERT_EQ(HeaderOutcome(bytes), "(opened)") << "the bound on the ratio lets it pass";
        test::WriteBytes(path, bytes);
        QString outcome;
        const long grown = PeakGrowthMegabytes([&] { outcome = ReadOutcome(path); });
        EXPECT_EQ(outcome, kCorrupt) << (tiled ? "tile" : "strip");
        EXPECT_LT(grown, kSmallGrowthMb) << (tiled ? "tile" : "strip");
    }
    QFile::remove(path);
}

// Whether libtiff, decoding the file's pixels as it decodes them for any program, passes on a
// warning of libjpeg that data are corrupt or missing.
int g_jpegDamageWarnings = 0;
void CountJpegDamage(const char* module, const char* format, va_list args) {
    char text[256] = {};
    std::vsnprintf(text, sizeof text, format, args);
    if (module && std::strcmp(module, "JPEGLib") == 0 &&
        (std::strstr(text, "Corrupt JPEG data") || std::strstr(text, "Premature end")))
        ++g_jpegDamageWarnings;
}
bool LibtiffSeesJpegDamage(const QString& path) {
    g_jpegDamageWarnings = 0;
    const TIFFErrorHandler previous = TIFFSetWarningHandler(CountJpegDamage);
    const TIFFErrorHandler previousError = TIFFSetErrorHandler(nullptr);
    if (TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<unsigned char> buffer(
            std::size_t(TIFFIsTiled(t) ? TIFFTileSize(t) : TIFFStripSize(t)));
        if (TIFFIsTiled(t))
            TIFFReadEncodedTile(t, 0, buffer.data(), tmsize_t(buffer.size()));
        else
            TIFFReadEncodedStrip(t, 0, buffer.data(), tmsize_t(buffer.size()));
        TIFFClose(t);
    }
    TIFFSetWarningHandler(previous);
    TIFFSetErrorHandler(previousError);
    return g_jpegDamageWarnings > 0;
}

// Damage in the JPEG data of a TIFF that libjpeg would cover with invented pixels is the
// corrupt-image error, as in a JPEG file, so a damaged copy is never painted and saved; zeros
// before the end marker lose nothing.
TEST(ImageReaderCorpusTest, DamagedJpegInTiffIsCorruptButPaddingIsNot) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    const QString path =
        CorpusDir() + QStringLiteral("/damaged-%1.tif").arg(QCoreApplication::applicationPid());
    for (const bool tiled : {true, false}) {
        const char* const kind = tiled ? "tile" : "strip";
        const QByteArray good = OneSegmentJpegTiff(tiled, 64, 48);
        const QByteArray data = StrileData(good, tiled);
        ASSERT_TRUE(data.endsWith("\xFF\xD9"));
        const auto beforeEnd = [&](const QByteArray& insert) {
            QByteArray bytes = data;
            bytes.insert(bytes.size() - 2, insert);
            return WithStrileData(good, tiled, bytes);
        };
        const struct {
            const char* name;
            QByteArray bytes;
            QString expected;
        } cases[] = {
            {"whole", good, "(read)"},
            {"cut", WithStrileData(good, tiled, data.left(data.size() / 2)), kCorrupt},
            {"left-over data", beforeEnd(QByteArray(11, 0x5A)), kCorrupt},
            {"padded", beforeEnd(QByteArray(4, 0)), "(read)"},
        };
        for (const auto& c : cases) {
            test::WriteBytes(path, c.bytes);
            EXPECT_EQ(ReadOutcome(path), c.expected) << kind << ", " << c.name;
        }
        // Seeded flips in the entropy data: whenever libjpeg warns, the reader refuses.
        const int scan = int(data.indexOf("\xFF\xDA"));
        ASSERT_GT(scan, 0);
        RandomGenerator random(tiled ? 515 : 616);
        int seen = 0;
        for (int i = 0; i < 120; ++i) {
            QByteArray bytes = data;
            for (int f = 0, flips = 1 + random.NextInt(3); f < flips; ++f)
                bytes[scan + 14 + random.NextInt(int(bytes.size()) - scan - 16)] =
                    char(random.NextInt(256));
            test::WriteBytes(path, WithStrileData(good, tiled, bytes));
            if (!LibtiffSeesJpegDamage(path))
                continue;
            ++seen;
            EXPECT_EQ(ReadOutcome(path), kCorrupt) << kind << ", damage " << i;
        }
        EXPECT_GT(seen, 20) << kind << ": the damage reaches libjpeg's checks";
    }
    QFile::remove(path);
}

void Sweep(const QByteArray& good, const QString& suffix, int seed) {
    const QString path = CorpusDir() + "/sweep." + suffix;
    // Every cut of the file.
    for (int length = 0; length < good.size(); length += 1 + good.size() / 400) {
        test::WriteBytes(path, good.left(length));
        const QString outcome = ReadOutcome(path);
        EXPECT_NE(outcome, "(read)") << "cut at " << length;
    }
    // Seeded flips of one to four bytes anywhere.
    RandomGenerator random(seed);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = good;
        const int flips = 1 + random.NextInt(4);
        for (int f = 0; f < flips; ++f)
            bytes[random.NextInt(int(bytes.size()))] = char(random.NextInt(256));
        test::WriteBytes(path, bytes);
        ReadOutcome(path);
    }
    QFile::remove(path);
}

TEST(ImageReaderCorpusTest, CutAndFlippedFilesFailCleanly) {
    ASSERT_TRUE(QDir().mkpath(CorpusDir()));
    test::JpegOptions jpeg;
    jpeg.width = 24;
    jpeg.height = 17;
    jpeg.exifOrientation = 6;
    jpeg.icc = std::vector<unsigned char>(300, 0x21);
    Sweep(test::JpegBytes(jpeg), "jpg", 1234);
    for (const int bits : {8, 16}) {
        for (const int compression :
             {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
            test::TiffOptions tiff;
            tiff.width = 13;
            tiff.height = 9;
            tiff.bitsPerSample = bits;
            tiff.compression = compression;
            tiff.orientation = 8;
            tiff.resolutionX = tiff.resolutionY = 300.0;
            Sweep(TiffBytes(tiff), "tif", 77 + bits + compression);
        }
    }
}

}  // namespace
}  // namespace pigmora
