#include "imageio/JpegEntropyDecoder.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "imageio/JpegCoefficientFixtures.h"

namespace pigmora {
namespace {

struct CountingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings = 0;
};

void CountingExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CountingErrorManager*>(info->err)->jump, 1);
}

void CountingEmit(j_common_ptr info, int level) {
    if (level < 0)
        ++reinterpret_cast<CountingErrorManager*>(info->err)->warnings;
}

// The coefficients of each component within its own width and height in blocks.
struct Decoded {
    bool ok = false;
    int warnings = 0;
    std::vector<std::vector<JCOEF>> planes;
};

void Append(Decoded& d, int c, const JBLOCK* row, JDIMENSION blocks) {
    d.planes[std::size_t(c)].insert(d.planes[std::size_t(c)].end(), row[0],
                                    row[0] + std::size_t(blocks) * DCTSIZE2);
}

// A decompressor over a file in memory that counts libjpeg's warnings.
struct Decompressor {
    explicit Decompressor(const std::vector<unsigned char>& file) {
        info.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = CountingExit;
        err.pub.emit_message = CountingEmit;
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info{};
    CountingErrorManager err{};
};

// libjpeg's own decoding, with the warnings it gave.
Decoded Libjpeg(const std::vector<unsigned char>& file) {
    Decompressor j(file);
    jpeg_decompress_struct& info = j.info;
    Decoded d;
    volatile bool ok = false;
    if (setjmp(j.err.jump) == 0) {
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        d.planes.resize(std::size_t(info.num_components));
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& comp = info.comp_info[c];
            for (JDIMENSION r = 0; r < comp.height_in_blocks; ++r) {
                JBLOCKARRAY rows = (*info.mem->access_virt_barray)(
                    reinterpret_cast<j_common_ptr>(&info), arrays[c], r, 1, FALSE);
                Append(d, c, rows[0], comp.width_in_blocks);
            }
        }
        jpeg_finish_decompress(&info);
        ok = true;
    }
    d.ok = ok;
    d.warnings = j.err.warnings;
    return d;
}

// The parallel decoding on chunks of `chunk` bytes (0: the decoder's choice); not ok where it
// declined.
Decoded Parallel(const std::vector<unsigned char>& file, std::size_t chunk) {
    Decompressor j(file);
    jpeg_decompress_struct& info = j.info;
    Decoded d;
    std::vector<unsigned char> data;
    JpegCoefficients out;
    volatile bool header = false;
    if (setjmp(j.err.jump) == 0) {
        jpeg_read_header(&info, TRUE);
        header = true;
    }
    if (header) {
        const std::size_t at = std::size_t(info.src->next_input_byte - file.data());
        data.assign(file.begin() + std::ptrdiff_t(at), file.end());
        const std::size_t size = data.size();
        data.resize(size + kJpegEntropyPadding, 0xA5);
        d.ok = DecodeJpegEntropy(info, data.data(), size, out, chunk);
    }
    if (d.ok) {
        d.planes.resize(std::size_t(info.num_components));
        for (int c = 0; c < info.num_components; ++c)
            for (JDIMENSION r = 0; r < info.comp_info[c].height_in_blocks; ++r)
                Append(d, c, out.planes[std::size_t(c)].Row(int(r)),
                       info.comp_info[c].width_in_blocks);
    }
    return d;
}

std::vector<unsigned char> File(const Compression& s) {
    bool coded = false;
    std::vector<unsigned char> file = Compress(s, 0, coded);
    EXPECT_FALSE(file.empty());
    return file;
}

// The offset of the first byte of entropy-coded data, after the scan's header.
std::size_t ScanStart(const std::vector<unsigned char>& file) {
    for (std::size_t i = 0; i + 3 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            return i + 2 + (std::size_t(file[i + 2]) << 8 | file[i + 3]);
    return file.size();
}

// The offset of the end-of-image marker, which libjpeg writes last.
std::size_t EndMarker(const std::vector<unsigned char>& file) {
    return file.size() - 2;
}

// Over sizes that fill their last MCU or not, four samplings, default and optimised tables,
// restart intervals of rows and of MCUs, every kind of coefficients, and chunks from one for
// the whole scan to many small ones whose decoders start out of step: libjpeg's
// coefficients, every one.
TEST(JpegEntropyDecoderTest, GivesTheCoefficientsOfLibjpeg) {
    struct Case {
        const char* name;
        Compression compression;
    };
    Compression optimized = MakeCompression(300, 220, 2, 2, 85, Natural);
    optimized.optimize = true;
    Compression rowRestarts = MakeCompression(300, 220, 2, 2, 85, Natural);
    rowRestarts.restartRows = 1;
    Compression mcuRestarts = MakeCompression(123, 97, 2, 1, 100, Extreme);
    mcuRestarts.restartMcus = 7;
    Compression lastRestart = mcuRestarts;
    lastRestart.restartMcus = 1;
    const Case cases[] = {
        {"one MCU", MakeCompression(16, 16, 2, 2, 90, Natural)},
        {"one pixel", MakeCompression(1, 1, 2, 2, 90, Natural)},
        {"MCUs in part", MakeCompression(37, 71, 2, 2, 90, Natural)},
        {"flat", MakeCompression(640, 120, 2, 2, 50, Flat)},
        {"sparse 2x1", MakeCompression(390, 266, 2, 1, 100, Sparse)},
        {"sparse 1x2", MakeCompression(201, 333, 1, 2, 75, Sparse)},
        {"extreme", MakeCompression(245, 150, 2, 2, 1, Extreme)},
        {"extreme 1x1", MakeCompression(124, 133, 1, 1, 100, Extreme)},
        {"extreme column", MakeCompression(8, 1600, 1, 1, 100, Extreme)},
        {"natural wide", MakeCompression(1611, 148, 2, 2, 90, Natural)},
        {"natural 1x1", MakeCompression(333, 251, 1, 1, 95, Natural)},
        {"optimised tables", optimized},
        {"restarts each row", rowRestarts},
        {"restarts each 7 MCUs", mcuRestarts},
        {"restarts each MCU", lastRestart},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> file = File(c.compression);
        const Decoded expected = Libjpeg(file);
        ASSERT_TRUE(expected.ok) << c.name;
        ASSERT_EQ(expected.warnings, 0) << c.name;
        for (const std::size_t chunk : {std::size_t(0), std::size_t(400), std::size_t(1500)}) {
            const Decoded got = Parallel(file, chunk);
            EXPECT_TRUE(got.ok) << c.name << ", chunks of " << chunk << " of " << file.size();
            EXPECT_TRUE(got.planes == expected.planes)
                << c.name << ", chunks of " << chunk << " of " << file.size();
        }
    }
}

// What libjpeg decodes otherwise, warns about or refuses is left to it: progressive scans,
// data cut short, a byte the blocks leave over (garbage or the zeros some cameras pad with,
// before the end or a restart), another marker before the end, restart markers out of order
// or missing.
TEST(JpegEntropyDecoderTest, LeavesToLibjpegWhatItDoesNotDecodeAsLibjpegDoes) {
    const Compression base = MakeCompression(240, 180, 2, 2, 90, Natural);
    Compression progressive = base;
    progressive.progressive = true;
    Compression restarts = base;
    restarts.restartRows = 2;
    const std::vector<unsigned char> file = File(base);
    const std::vector<unsigned char> restartFile = File(restarts);
    // The first restart marker, and the file with a change there.
    std::size_t rst = ScanStart(restartFile);
    while (rst + 1 < restartFile.size() &&
           !(restartFile[rst] == 0xFF && restartFile[rst + 1] == JPEG_RST0))
        ++rst;
    ASSERT_LT(rst + 1, restartFile.size());
    const auto atRestart = [&](std::vector<unsigned char> bytes, std::size_t replaced) {
        std::vector<unsigned char> f = restartFile;
        f.erase(f.begin() + std::ptrdiff_t(rst), f.begin() + std::ptrdiff_t(rst + replaced));
        f.insert(f.begin() + std::ptrdiff_t(rst), bytes.begin(), bytes.end());
        return f;
    };
    const std::size_t end = EndMarker(file);
    const auto inserted = [&](std::vector<unsigned char> bytes) {
        std::vector<unsigned char> f = file;
        f.insert(f.begin() + std::ptrdiff_t(end), bytes.begin(), bytes.end());
        return f;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
    };
    const Case cases[] = {
        {"progressive", File(progressive)},
        {"restart out of order", atRestart({0xFF, JPEG_RST0 + 1}, 2)},
        {"restart missing", atRestart({}, 2)},
        {"garbage byte before a restart", atRestart({0x5A, 0xFF, JPEG_RST0}, 2)},
        {"cut short",
         std::vector<unsigned char>(file.begin(), file.begin() + std::ptrdiff_t(end / 2))},
        {"no end marker",
         std::vector<unsigned char>(file.begin(), file.begin() + std::ptrdiff_t(end))},
        {"garbage byte", inserted({0x5A})},
        {"zero padding", inserted({0x00, 0x00})},
        {"comment", inserted({0xFF, 0xFE, 0x00, 0x04, 'h', 'i'})},
    };
    for (const Case& c : cases)
        for (const std::size_t chunk : {std::size_t(0), std::size_t(1500)})
            EXPECT_FALSE(Parallel(c.file, chunk).ok) << c.name << ", chunks of " << chunk;
    // Fill bytes before a marker are no data, to libjpeg too.
    for (const std::vector<unsigned char>& filled :
         {inserted({0xFF, 0xFF}), atRestart({0xFF, 0xFF, JPEG_RST0}, 2)}) {
        const Decoded got = Parallel(filled, 1500), expected = Libjpeg(filled);
        EXPECT_TRUE(got.ok);
        EXPECT_TRUE(expected.ok && expected.warnings == 0 && got.planes == expected.planes);
    }
}

// A damaged byte anywhere in the scan either decodes as it does in libjpeg, without a warning,
// or is declined: never other coefficients than libjpeg's.
TEST(JpegEntropyDecoderTest, DamagedDataAreLibjpegsOrDeclined) {
    Compression restarts = MakeCompression(260, 200, 2, 2, 90, Natural);
    restarts.restartMcus = 5;
    for (const Compression& s : {MakeCompression(260, 200, 2, 2, 90, Natural), restarts}) {
        const std::vector<unsigned char> file = File(s);
        const std::size_t first = ScanStart(file), end = EndMarker(file);
        ASSERT_LT(first, end);
        int declined = 0, taken = 0;
        for (std::size_t at = first; at < end; at += 11)
            for (const unsigned char value : {0x00, 0x5A, 0xFF}) {
                std::vector<unsigned char> damaged = file;
                damaged[at] = value;
                const Decoded got = Parallel(damaged, (at & 1) ? 1500 : 0);
                if (!got.ok) {
                    ++declined;
                    continue;
                }
                ++taken;
                const Decoded expected = Libjpeg(damaged);
                EXPECT_TRUE(expected.ok && expected.warnings == 0 && got.planes == expected.planes)
                    << "byte " << at << " set to " << int(value);
            }
        EXPECT_GT(declined, 0);
        EXPECT_GT(taken, 0);
    }
}

}  // namespace
}  // namespace pigmora
