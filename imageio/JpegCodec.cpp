#include "imageio/JpegCodec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QThreadPool>

#include <jpeglib.h>
// jerror.h needs the message table macro of jpeglib.h's companion.
#include <jerror.h>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageio/ExifBlock.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageIOException.h"
#include "imageio/JpegEntropyCoder.h"
#include "imageio/JpegEntropyDecoder.h"
#include "imageio/JpegStripBlocks.h"
#include "imageio/SampleConversion.h"
#include "platform/LargeBuffer.h"

namespace pigmora {

namespace {

// libjpeg reports fatal errors through a callback that must not return; a longjmp back into
// the guarded call is the only way out of C code that has no unwind tables.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
    // Set once the pixels are decoded: left-over bytes then are data the frame could not use.
    bool decoding = false;
};

// Whether the count bytes that libjpeg skipped before the end marker it just read are zeros.
bool IsZeroPadding(j_common_ptr info, int count);

void ErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegErrorManager*>(info->err);
    err->code = info->err->msg_code;
    std::longjmp(err->jump, 1);
}

// Warnings that mean lost pixel data; libjpeg would go on and fill the gap with grey, and a
// save would then replace the user's photo with a damaged copy.
constexpr int kLostDataWarnings[] = {JWRN_JPEG_EOF,       JWRN_HIT_MARKER,  JWRN_HUFF_BAD_CODE,
                                     JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC, JWRN_BOGUS_PROGRESSION};

void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (std::find(std::begin(kLostDataWarnings), std::end(kLostDataWarnings), code) !=
        std::end(kLostDataWarnings)) {
        ErrorExit(info);
        return;
    }
    switch (code) {
        case JWRN_EXTRANEOUS_DATA: {
            // While the pixels are decoded, bytes left before a marker are entropy data that
            // no block used: a damaged stream that decoded into wrong pixels, or a frame
            // smaller than its data. Zeros before the end marker are padding that many
            // cameras write.
            const auto* err = reinterpret_cast<const JpegErrorManager*>(info->err);
            const int count = info->err->msg_parm.i[0];
            const int marker = info->err->msg_parm.i[1];
            if (err->decoding && (marker != JPEG_EOI || !IsZeroPadding(info, count)))
                ErrorExit(info);
            break;
        }
        default:
            break;
    }
}

void OutputMessage(j_common_ptr) {}

void InstallErrorManager(JpegErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
}

// Runs f; false when libjpeg bailed out of it. f must hold no objects with destructors.
template <typename F>
bool Guarded(JpegErrorManager& err, F&& f) {
    if (setjmp(err.jump) != 0)
        return false;
    f();
    return true;
}

bool IsMarker(const jpeg_saved_marker_ptr m, int code, const char* id, std::size_t idLength) {
    return m->marker == code && m->data_length >= idLength &&
           std::memcmp(m->data, id, idLength) == 0;
}

bool IsCarriedMarker(const jpeg_saved_marker_ptr m) {
    if (m->marker == JPEG_APP0)
        return false;
    if (IsMarker(m, JPEG_APP0 + 2, "ICC_PROFILE\0", 12))
        return false;
    if (IsMarker(m, JPEG_APP0 + 1, "http://ns.adobe.com/xap/1.0/\0", 29) ||
        IsMarker(m, JPEG_APP0 + 1, "http://ns.adobe.com/xmp/extension/\0", 35))
        return false;
    if (IsMarker(m, JPEG_APP0 + 14, "Adobe", 5))
        return false;
    return true;
}

// Feeds libjpeg from a ByteSource in chunks; the end of the data is reported as libjpeg's
// premature-end warning, which EmitMessage turns into a failure.
struct JpegSource {
    jpeg_source_mgr pub;
    ByteSource* source;
    std::uint64_t position;
    unsigned char* buffer;
    std::size_t capacity;
};

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    auto* s = reinterpret_cast<JpegSource*>(info->src);
    const std::size_t n = s->source->ReadAt(s->position, s->buffer, s->capacity);
    if (n == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        s->pub.next_input_byte = kFakeEndOfImage;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    s->position += n;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = n;
    return TRUE;
}

bool IsZeroPadding(j_common_ptr info, int count) {
    if (!info->is_decompressor || count <= 0)
        return false;
    const auto* s =
        reinterpret_cast<const JpegSource*>(reinterpret_cast<j_decompress_ptr>(info)->src);
    // libjpeg warns before it hands back the marker's own bytes: the next unread byte is the
    // marker's first 0xFF, and the skipped bytes stand right before it.
    const std::uint64_t end = s->position - s->pub.bytes_in_buffer;
    if (end < std::uint64_t(count))
        return false;
    std::vector<unsigned char> skipped(std::size_t(count), 0xFF);
    if (s->source->ReadAt(end - std::uint64_t(count), skipped.data(), skipped.size()) !=
        skipped.size())
        return false;
    return std::all_of(skipped.cbegin(), skipped.cend(), [](unsigned char b) { return b == 0; });
}

void SkipInputData(j_decompress_ptr info, long count) {
    auto* s = reinterpret_cast<JpegSource*>(info->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    s->position += std::size_t(count) - s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
}

constexpr std::size_t kSourceChunk = 1 << 16;

// The compressor or decompressor of one strip, with its own error manager; destroyed with it.
template <typename Info>
struct StripCodec {
    StripCodec() {
        info.err = &err.pub;
        InstallErrorManager(err);
    }
    ~StripCodec() {
        if (created)
            jpeg_destroy(reinterpret_cast<j_common_ptr>(&info));
    }
    StripCodec(const StripCodec&) = delete;
    StripCodec& operator=(const StripCodec&) = delete;

    Info info{};
    JpegErrorManager err{};
    volatile bool created = false;
};

// Large files are decoded in strips over the threads. The whole file's quantised coefficients
// are read first: over the threads where JpegEntropyDecoder can, else by libjpeg on the calling
// thread. Each strip of MCU rows then has a decompressor of its own, with one MCU row more
// above and below where the image has them (the chroma upsampling reads a row beyond its
// own), that takes its blocks from those coefficients (JpegStripBlocks.h) and decodes them as
// the whole file would be: the same tables, transform, upsampling and colour conversion. Only
// its own rows are kept, and they have the whole decode's bytes.
constexpr int kDecodeStripMcuRows = 8;

bool DecodesInStrips(const jpeg_decompress_struct& info) {
    return std::int64_t(info.image_width) * std::int64_t(info.image_height) >= (1 << 20) &&
           info.image_height >= 4 * kDecodeStripMcuRows * 16 &&
           QThreadPool::globalInstance()->maxThreadCount() > 1;
}

// Strips of at least minimumRows MCU rows each, as many as the threads can take in whole
// rounds: 20 strips on 15 threads would take two rounds of strips for the work of 1.3.
int StripCount(int mcuRows, int minimumRows) {
    const int threads = std::max(QThreadPool::globalInstance()->maxThreadCount(), 1);
    const int most = std::max(mcuRows / std::max(minimumRows, 1), 1);
    return most <= threads ? most : most / threads * threads;
}

// rows(first, last) over strips of MCU rows 0..mcuRows in parallel; false where one failed.
bool ForStrips(int mcuRows, int minimumRows, const std::function<bool(int, int)>& rows) {
    const int strips = StripCount(mcuRows, minimumRows);
    std::atomic<bool> failed{false};
    ParallelFor(strips, [&](int i) {
        const int first = int(std::int64_t(mcuRows) * i / strips);
        const int last = int(std::int64_t(mcuRows) * (i + 1) / strips);
        if (!failed.load() && !rows(first, last))
            failed.store(true);
    });
    return !failed.load();
}

// The coefficient rows of each component, one pointer a block row, read on the calling thread.
using CoefficientRows = std::vector<std::vector<JBLOCKROW>>;

// The rows of the arrays that jpeg_read_coefficients gave, reached a sampling factor at a time
// as the library hands them out. `rows` belongs to the caller, outside any guarded call that
// could jump over its destructor.
void RowsOf(jpeg_decompress_struct& info, jvirt_barray_ptr* arrays, CoefficientRows& rows) {
    rows.assign(std::size_t(std::max(info.num_components, 0)), {});
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const JDIMENSION v = JDIMENSION(comp.v_samp_factor);
        for (JDIMENSION r = 0; r < comp.height_in_blocks; r += v) {
            const JDIMENSION n = std::min(v, comp.height_in_blocks - r);
            JBLOCKARRAY block = (*info.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&info), arrays[c], r, n, FALSE);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[std::size_t(c)].push_back(block[i]);
        }
    }
}

// The height of an MCU row in pixels: eight times the tallest vertical sampling.
int McuRowHeight(const jpeg_decompress_struct& info) {
    int maxV = 1;
    for (int c = 0; c < info.num_components; ++c)
        maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
    return 8 * maxV;
}

// MCU rows first..last of the image decoded into its rows; false when libjpeg failed on the
// strip's own file (which the whole file's decode would not have made). The strip's file holds
// its headers alone: the decompressor takes the blocks from `rows` where it would decode them.
bool DecodeStrip(const jpeg_decompress_struct& whole, const CoefficientRows& rows, int first,
                 int last, KVImageBuffer& image) {
    const int mcuHeight = McuRowHeight(whole);
    const int mcuRows = (int(whole.image_height) + mcuHeight - 1) / mcuHeight;
    const int from = std::max(first - 1, 0), to = std::min(last + 1, mcuRows);
    const int y0 = from * mcuHeight;
    const int y1 = std::min(to * mcuHeight, int(whole.image_height));
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    bool ok = true;
    {
        StripCodec<jpeg_compress_struct> codec;
        auto& info = codec.info;
        jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
        ok = Guarded(codec.err, [&] {
            jpeg_create_compress(&info);
            codec.created = true;
            jpeg_mem_dest(&info, &bytes, &size);
            // Only read: the whole file's decompressor is shared by the strips.
            jpeg_copy_critical_parameters(const_cast<j_decompress_ptr>(&whole), &info);
            info.image_height = JDIMENSION(y1 - y0);
            info.optimize_coding = FALSE;
            info.restart_interval = 0;
            // No block of them is ever read: the file gets no scan data.
            for (int c = 0; c < info.num_components; ++c)
                arrays[c] = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                             JPOOL_IMAGE, FALSE, 1, 1, 1);
            jpeg_write_coefficients(&info, arrays);
            WriteHeadersOnly(info);
            jpeg_finish_compress(&info);
        });
    }
    JpegStripBlocks blocks;
    for (int c = 0; c < whole.num_components && c < MAX_COMPONENTS; ++c) {
        const std::vector<JBLOCKROW>& own = rows[std::size_t(c)];
        const std::size_t skip = std::size_t(from) * std::size_t(whole.comp_info[c].v_samp_factor);
        if (skip < own.size()) {
            blocks.rows[c] = const_cast<JBLOCKROW*>(own.data()) + skip;
            blocks.rowCount[c] = JDIMENSION(own.size() - skip);
        }
    }
    if (ok) {
        std::vector<unsigned char> scratch(std::size_t(image.rowBytes));
        StripCodec<jpeg_decompress_struct> codec;
        auto& info = codec.info;
        const int keep0 = first * mcuHeight;
        const int keep1 = std::min(last * mcuHeight, int(whole.image_height));
        ok = Guarded(codec.err, [&] {
            jpeg_create_decompress(&info);
            codec.created = true;
            jpeg_mem_src(&info, bytes, size);
            jpeg_read_header(&info, TRUE);
            info.out_color_space = JCS_RGB;
            jpeg_start_decompress(&info);
            if (int(info.output_width) != image.rect.Width() ||
                int(info.output_height) != y1 - y0 || info.output_components != 3 ||
                info.num_components != whole.num_components)
                ERREXIT(&info, JERR_BAD_COMPONENT_ID);
            SupplyDecompressedBlocks(info, blocks);
            while (info.output_scanline < info.output_height) {
                const int y = y0 + int(info.output_scanline);
                JSAMPROW row = y >= keep0 && y < keep1
                                   ? image.data + std::size_t(y) * image.rowBytes
                                   : scratch.data();
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
        });
    }
    std::free(bytes);
    return ok;
}

class JpegDecoder final : public ImageDecoder {
public:
    JpegDecoder(ByteSource& source, std::uint64_t maxPixels)
        : buffer_(new unsigned char[kSourceChunk]), maxPixels_(maxPixels) {
        source_.pub.init_source = InitSource;
        source_.pub.fill_input_buffer = FillInputBuffer;
        source_.pub.skip_input_data = SkipInputData;
        source_.pub.resync_to_restart = jpeg_resync_to_restart;
        source_.pub.term_source = TermSource;
        source_.pub.bytes_in_buffer = 0;
        source_.pub.next_input_byte = nullptr;
        source_.source = &source;
        source_.position = 0;
        source_.buffer = buffer_.get();
        source_.capacity = kSourceChunk;
        info_.err = &err_.pub;
        InstallErrorManager(err_);
        if (!Guarded(err_, [&] { jpeg_create_decompress(&info_); }))
            throw ImageIOException(ImageIOException::IOError);
        created_ = true;
        const bool read = Guarded(err_, [&] {
            info_.src = &source_.pub;
            jpeg_save_markers(&info_, JPEG_COM, 0xFFFF);
            for (int m = 1; m < 16; ++m)
                jpeg_save_markers(&info_, JPEG_APP0 + m, 0xFFFF);
            jpeg_read_header(&info_, TRUE);
        });
        if (!read)
            ThrowFailure();
        if (info_.num_components != 3)
            throw ImageIOException(ImageIOException::NotRgb);
        if (info_.data_precision != 8)
            throw ImageIOException(ImageIOException::UnsupportedBitDepth);
        ThrowIfTooLarge(info_.image_width, info_.image_height, maxPixels);
        info_.out_color_space = JCS_RGB;

        frame_.container = ImageFrame::Container::Jpeg;
        frame_.width = int(info_.image_width);
        frame_.height = int(info_.image_height);
        frame_.pixelFormat = FilePixelFormat::Bgr24();
        if (info_.saw_JFIF_marker && info_.X_density > 0 && info_.Y_density > 0) {
            const double perUnit = info_.density_unit == 1   ? 1.0
                                   : info_.density_unit == 2 ? 2.54
                                                             : 0.0;
            if (perUnit > 0.0) {
                frame_.resolutionX = info_.X_density * perUnit;
                frame_.resolutionY = info_.Y_density * perUnit;
            }
        }
        for (jpeg_saved_marker_ptr m = info_.marker_list; m; m = m->next) {
            if (!IsCarriedMarker(m))
                continue;
            ImageBlock block;
            block.id = m->marker;
            block.count = m->data_length;
            block.bytes.assign(m->data, m->data + m->data_length);
            frame_.blocks.push_back(std::move(block));
        }
        // A profile whose chunks are missing or inconsistent is no profile at all.
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        const bool gotIcc = Guarded(err_, [&] {
            if (!jpeg_read_icc_profile(&info_, &icc, &iccLength)) {
                icc = nullptr;
                iccLength = 0;
            }
        });
        if (gotIcc && icc && iccLength > 0)
            frame_.iccProfile.assign(icc, icc + iccLength);
        std::free(icc);
    }

    const ImageFrame& Frame() const override { return frame_; }

    void ReadPixels(KVImageBuffer& image) override {
        if (image.bytesPerChannel != 1 || image.channels != 3 ||
            image.rect.Width() != frame_.width || image.rect.Height() != frame_.height)
            throw ImageIOException(ImageIOException::IOError);
        err_.decoding = true;
        if (DecodesInStrips(info_)) {
            if (ReadInStrips(image))
                return;
            // What the strips cannot give exactly (a progressive file that leaves bits of
            // its coefficients unsent is smoothed as a whole) is decoded again row by row.
            JpegDecoder again(*source_.source, maxPixels_);
            again.ReadRows(image);
            return;
        }
        ReadRows(image);
    }

private:
    void ReadRows(KVImageBuffer& image) {
        err_.decoding = true;
        PixelRowPreparer preparer(image);
        const bool done = Guarded(err_, [&] {
            jpeg_start_decompress(&info_);
            JSAMPROW rows[16];
            while (info_.output_scanline < info_.output_height) {
                const JDIMENSION first = info_.output_scanline;
                const JDIMENSION count = std::min<JDIMENSION>(16, info_.output_height - first);
                preparer.Reach(int(first + count));
                for (JDIMENSION i = 0; i < count; ++i)
                    rows[i] = image.data + std::size_t(first + i) * image.rowBytes;
                if (jpeg_read_scanlines(&info_, rows, count) == 0)
                    ERREXIT(&info_, JERR_INPUT_EMPTY);
            }
            jpeg_finish_decompress(&info_);
        });
        if (!done)
            ThrowFailure();
    }

    // The bytes of the scan that jpeg_read_header stopped at, from its first byte to the
    // first marker after it other than a restart (the code byte included), with the decoder's
    // padding after them. Read in pieces, so that what follows the image (a clip that some cameras
    // append) is not read; false where no marker comes within `limit` bytes or the file ends first.
    bool ReadScanData(LargeBuffer& buffer, std::size_t& read, std::size_t limit) {
        const std::uint64_t from = source_.position - source_.pub.bytes_in_buffer;
        const std::uint64_t size = source_.source->Size();
        if (from >= size)
            return false;
        const std::size_t most = std::size_t(std::min<std::uint64_t>(size - from, limit));
        buffer = LargeBuffer(most + kJpegEntropyPadding);
        unsigned char* data = buffer.Data();
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        std::size_t scanned = 0;
        read = 0;
        while (read < most) {
            const std::size_t want = std::min(kPiece, most - read);
            const std::size_t got = source_.source->ReadAt(from + read, data + read, want);
            if (got == 0)
                return false;
            read += got;
            while (scanned < read) {
                const void* found = std::memchr(data + scanned, 0xFF, read - scanned);
                if (!found) {
                    scanned = read;
                    break;
                }
                const std::size_t at = std::size_t(static_cast<const unsigned char*>(found) - data);
                std::size_t code = at + 1;
                if (code < read && data[code] == 0x00) {
                    scanned = code + 1;
                    continue;
                }
                while (code < read && data[code] == 0xFF)
                    ++code;
                if (code >= read) {
                    scanned = at;
                    break;
                }
                // Restart markers lie inside the scan's data.
                if (data[code] >= JPEG_RST0 && data[code] <= JPEG_RST0 + 7) {
                    scanned = code + 1;
                    continue;
                }
                read = code + 1;
                return true;
            }
        }
        return false;
    }

    // The coefficients decoded over the threads where the file allows it (see
    // JpegEntropyDecoder.h); false where libjpeg must read them.
    bool DecodeCoefficientsInParallel(JpegCoefficients& coefficients, CoefficientRows& rows) {
        std::size_t blocks = 0;
        for (int c = 0; c < info_.num_components; ++c)
            blocks += std::size_t(info_.comp_info[c].width_in_blocks) *
                      std::size_t(info_.comp_info[c].height_in_blocks);
        LargeBuffer data;
        std::size_t size = 0;
        // Entropy-coded data never take more room than the coefficients they code.
        if (!ReadScanData(data, size, blocks * sizeof(JBLOCK)) ||
            !DecodeJpegEntropy(info_, data.Data(), size, coefficients))
            return false;
        rows.assign(std::size_t(info_.num_components), {});
        for (int c = 0; c < info_.num_components; ++c)
            for (JDIMENSION r = 0; r < info_.comp_info[c].height_in_blocks; ++r)
                rows[std::size_t(c)].push_back(coefficients.planes[std::size_t(c)].Row(int(r)));
        return true;
    }

    // False where the strips would not give the whole decode's bytes, or one failed.
    bool ReadInStrips(KVImageBuffer& image) {
        JpegCoefficients coefficients;
        CoefficientRows rows;
        if (DecodeCoefficientsInParallel(coefficients, rows))
            return DecodeStrips(image, rows);
        jvirt_barray_ptr* arrays = nullptr;
        bool complete = true;
        const bool read = Guarded(err_, [&] {
            arrays = jpeg_read_coefficients(&info_);
            // After a progressive file's last scan every bit of every coefficient is known,
            // unless the file left some out.
            if (info_.progressive_mode && info_.coef_bits)
                for (int c = 0; c < info_.num_components; ++c)
                    for (int k = 0; k < DCTSIZE2; ++k)
                        if (info_.coef_bits[c][k] != 0)
                            complete = false;
            RowsOf(info_, arrays, rows);
        });
        if (!read)
            ThrowFailure();
        if (!complete || !DecodeStrips(image, rows))
            return false;
        // The end of the file after the last scan: left-over data is still a damaged file.
        if (!Guarded(err_, [&] { jpeg_finish_decompress(&info_); }))
            ThrowFailure();
        return true;
    }

    // The coefficients are all there: the image's pages are taken at once, over the threads.
    bool DecodeStrips(KVImageBuffer& image, const CoefficientRows& rows) {
        PixelRowPreparer(image).Reach(image.rect.Height());
        const int mcuHeight = McuRowHeight(info_);
        const int mcuRows = (int(info_.image_height) + mcuHeight - 1) / mcuHeight;
        return ForStrips(mcuRows, kDecodeStripMcuRows, [&](int first, int last) {
            return DecodeStrip(info_, rows, first, last, image);
        });
    }

    [[noreturn]] void ThrowFailure() const {
        if (err_.code == JERR_OUT_OF_MEMORY)
            throw BadAllocation();
        if (err_.code == JERR_BAD_PRECISION)
            throw ImageIOException(ImageIOException::UnsupportedBitDepth);
        throw ImageIOException(ImageIOException::Corrupt);
    }

    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t maxPixels_;
    JpegSource source_{};
    jpeg_decompress_struct info_{};
    JpegErrorManager err_{};
    bool created_ = false;
    ImageFrame frame_;
    // Frees libjpeg's memory also when the constructor throws, which skips a destructor body.
    struct Destroyer {
        jpeg_decompress_struct& info;
        bool& created;
        ~Destroyer() {
            if (created)
                jpeg_destroy_decompress(&info);
        }
    } destroyer_{info_, created_};
};

// A JFIF density must be a whole positive number of at most 16 bits.
bool IsWritableDensity(double r) {
    return std::isfinite(r) && r >= 0.5 && r < 65535.5;
}

// Hands libjpeg's output to a file descriptor in chunks; a failed write ends the
// compression through the error manager and keeps the system's error code.
struct FdDestination {
    jpeg_destination_mgr pub;
    int fd;
    unsigned char* buffer;
    std::size_t capacity;
    int error;
};

constexpr std::size_t kDestinationChunk = std::size_t(1) << 18;

void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<FdDestination*>(info->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    auto* d = reinterpret_cast<FdDestination*>(info->dest);
    d->error = WriteAllBytes(d->fd, d->buffer, d->capacity);
    if (d->error != 0)
        ERREXIT(info, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<FdDestination*>(info->dest);
    d->error = WriteAllBytes(d->fd, d->buffer, d->capacity - d->pub.free_in_buffer);
    if (d->error != 0)
        ERREXIT(info, JERR_FILE_WRITE);
}

// The rows libjpeg reads for image row y: the buffer's own at 8 bits, else converted into
// scratch (width * 3 samples).
JSAMPROW EncoderRow(const KVImageBuffer& image, int y, std::vector<unsigned char>& scratch) {
    if (image.bytesPerChannel == 1)
        return image.data + std::size_t(y) * image.rowBytes;
    const auto* src =
        reinterpret_cast<const std::uint16_t*>(image.data + std::size_t(y) * image.rowBytes);
    const int step = image.channels;
    unsigned char* out = scratch.data();
    for (int x = 0; x < image.rect.Width(); ++x, src += step, out += 3) {
        out[0] = MemoryToFile8(src[0]);
        out[1] = MemoryToFile8(src[1]);
        out[2] = MemoryToFile8(src[2]);
    }
    return scratch.data();
}

// The pixel layout and sampling of the file, on a compressor of any height.
void SetPixelLayout(jpeg_compress_struct& info, const KVImageBuffer& image, int height) {
    const bool direct8 = image.bytesPerChannel == 1;
    info.image_width = JDIMENSION(image.rect.Width());
    info.image_height = JDIMENSION(height);
    info.input_components = direct8 ? (image.channels == 4 ? 4 : 3) : 3;
    info.in_color_space = direct8 && image.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&info);
}

// The pixel layout, sampling and quality of the file, on a compressor of any height.
void SetUpCompressor(jpeg_compress_struct& info, const KVImageBuffer& image, int height,
                     int quality) {
    SetPixelLayout(info, image, height);
    jpeg_set_quality(&info, quality, TRUE);
}

// Large images are encoded in strips over the threads: each strip of whole MCU rows is
// compressed into quantised coefficients, taken before its Huffman coder (they are the ones
// the whole image's compressor computes: colour conversion, downsampling and transform never
// reach across an MCU row), and one compressor writes them all, in order.
// The file has the bytes a compressor fed row by row writes; the entropy coding of the
// coefficients is spread over the threads as well (JpegEntropyCoder.h).
constexpr int kStripMcuRows = 8;
constexpr std::int64_t kStripArea = std::int64_t(1) << 20;

bool EncodesInStrips(const KVImageBuffer& image) {
    return image.rect.Area() >= kStripArea && image.rect.Height() >= 4 * kStripMcuRows * 16 &&
           QThreadPool::globalInstance()->maxThreadCount() > 1;
}

// Rows y0..y1 of the image compressed into the coefficient rows of `into` (one array of block
// rows per component, the whole image's); firstMcuRow is y0 in MCU rows. The blocks leave the
// strip's compressor before its Huffman coder, so it writes no scan data. False when libjpeg
// failed (out of memory).
bool EncodeStrip(const KVImageBuffer& image, int y0, int y1, int quality, int firstMcuRow,
                 const std::vector<JBLOCKARRAY>& into, const std::vector<JDIMENSION>& widths,
                 const std::vector<JDIMENSION>& heights) {
    std::vector<unsigned char> scratch(std::size_t(image.rect.Width()) * 3);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    JpegStripBlocks blocks;
    bool ok = true;
    {
        StripCodec<jpeg_compress_struct> codec;
        auto& info = codec.info;
        ok = Guarded(codec.err, [&] {
            jpeg_create_compress(&info);
            codec.created = true;
            jpeg_mem_dest(&info, &bytes, &size);
            SetUpCompressor(info, image, y1 - y0, quality);
            jpeg_start_compress(&info, TRUE);
            if (info.num_components != int(into.size()) || info.num_components > MAX_COMPONENTS)
                ERREXIT(&info, JERR_BAD_COMPONENT_ID);
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info& comp = info.comp_info[c];
                const JDIMENSION first = JDIMENSION(firstMcuRow * comp.v_samp_factor);
                if (comp.width_in_blocks != widths[std::size_t(c)] ||
                    first + comp.height_in_blocks > heights[std::size_t(c)])
                    ERREXIT(&info, JERR_BAD_COMPONENT_ID);
                blocks.rows[c] = into[std::size_t(c)] + first;
                blocks.rowCount[c] = comp.height_in_blocks;
            }
            DivertCompressedBlocks(info, blocks);
            while (int(info.next_scanline) < y1 - y0) {
                JSAMPROW row = EncoderRow(image, y0 + int(info.next_scanline), scratch);
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
        });
    }
    std::free(bytes);
    return ok;
}

class JpegEncoder {
public:
    JpegEncoder() : buffer_(new unsigned char[kDestinationChunk]) {
        info_.err = &err_.pub;
        InstallErrorManager(err_);
    }
    ~JpegEncoder() {
        if (created_)
            jpeg_destroy_compress(&info_);
    }

    FilePixelFormat Write(int fd, const KVImageBuffer& image, const EncodeSettings& s) {
        const int width = image.rect.Width();
        const int height = image.rect.Height();
        if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
            throw ImageIOException(ImageIOException::WriteFailed,
                                   ImageIOText("Cannot set size %1 x %2. Error code: %3.")
                                       .arg(width)
                                       .arg(height)
                                       .arg(-1));
        double rx = s.resolutionX;
        double ry = s.resolutionY;
        bool withDensity = true;
        if (!IsWritableDensity(rx) || !IsWritableDensity(ry)) {
            rx = std::max(72.0, rx);
            ry = std::max(72.0, ry);
            // A photo with a resolution no JPEG can store is still painted: the file goes
            // without (a density of 1:1 with no unit).
            if (!IsWritableDensity(rx) || !IsWritableDensity(ry)) {
                withDensity = false;
                LeaveOut(s, ImageIOText("its resolution %1 x %2, which a JPEG cannot hold")
                                .arg(s.resolutionX)
                                .arg(s.resolutionY));
            }
        }
        const bool direct8 = image.bytesPerChannel == 1;
        std::vector<unsigned char> scratch;
        if (!direct8)
            scratch.resize(std::size_t(width) * 3);

        std::vector<ImageBlock> markers;
        if (s.source && s.source->container == ImageFrame::Container::Jpeg) {
            for (const ImageBlock& b : s.source->blocks) {
                if (b.bytes.size() > 65533)
                    continue;
                markers.push_back(b);
                if (b.id == JPEG_APP0 + 1 && ExifBlock::IsExif(markers.back().bytes))
                    ExifBlock::SetOrientation(markers.back().bytes, s.orientation);
            }
        }
        const std::vector<unsigned char>* icc =
            s.source && !s.source->iccProfile.empty() ? &s.source->iccProfile : nullptr;
        const double wanted = std::isfinite(s.jpegQuality) ? double(s.jpegQuality) : 0.9;
        const int quality =
            std::clamp(int(std::lround(std::clamp(wanted, 0.0, 1.0) * 100.0)), 1, 100);

        if (!Guarded(err_, [&] {
                jpeg_create_compress(&info_);
                created_ = true;
                destination_.pub.init_destination = InitDestination;
                destination_.pub.empty_output_buffer = EmptyOutputBuffer;
                destination_.pub.term_destination = TermDestination;
                destination_.fd = fd;
                destination_.buffer = buffer_.get();
                destination_.capacity = kDestinationChunk;
                destination_.error = 0;
                info_.dest = &destination_.pub;
            }))
            throw ImageIOException(
                ImageIOException::WriteFailed,
                WriteDetail(s, "Cannot initialize encoder. Error code: %1.", -1));
        if (!Guarded(err_, [&] {
                SetPixelLayout(info_, image, height);
                if (s.failingStep == EncoderStep::PixelFormat)
                    ERREXIT(&info_, JERR_BAD_IN_COLORSPACE);
            }))
            throw ImageIOException(ImageIOException::WriteFailed,
                                   WriteDetail(s, "Cannot pixel format. Error code: %1.", -1));
        if (!Guarded(err_, [&] {
                jpeg_set_quality(&info_, quality, TRUE);
                if (withDensity) {
                    info_.density_unit = 1;
                    info_.X_density = UINT16(std::lround(rx));
                    info_.Y_density = UINT16(std::lround(ry));
                }
            }))
            throw ImageIOException(
                ImageIOException::WriteFailed,
                WriteDetail(s, "Cannot write property bag for JPEG. Error code: %1.", -1));
        const bool strips = EncodesInStrips(image);
        std::vector<JBLOCKARRAY> coefficients;
        std::vector<JDIMENSION> widths, heights, rounded;
        // The compressor keeps this list of arrays until it finishes.
        jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
        int mcuHeight = 16;
        if (!Guarded(err_, [&] {
                if (s.failingStep == EncoderStep::CreateFrame)
                    ERREXIT(&info_, JERR_OUT_OF_MEMORY);
                if (!strips) {
                    jpeg_start_compress(&info_, TRUE);
                    return;
                }
                // The whole image's coefficients, one array a component, held in memory
                // and reached in one access, so that the strips fill them side by side.
                int maxH = 1, maxV = 1;
                for (int c = 0; c < info_.num_components; ++c) {
                    maxH = std::max(maxH, info_.comp_info[c].h_samp_factor);
                    maxV = std::max(maxV, info_.comp_info[c].v_samp_factor);
                }
                mcuHeight = 8 * maxV;
                for (int c = 0; c < info_.num_components; ++c) {
                    const jpeg_component_info& comp = info_.comp_info[c];
                    const auto blocks = [](long pixels, int samp, int max) {
                        return JDIMENSION((pixels * samp + 8L * max - 1) / (8L * max));
                    };
                    const auto whole = [](JDIMENSION n, int samp) {
                        return (n + JDIMENSION(samp) - 1) / JDIMENSION(samp) * JDIMENSION(samp);
                    };
                    widths.push_back(blocks(width, comp.h_samp_factor, maxH));
                    heights.push_back(blocks(height, comp.v_samp_factor, maxV));
                    // Whole MCUs, as the compressor reads them; it never reads the blocks
                    // beyond the image's.
                    rounded.push_back(whole(heights.back(), comp.v_samp_factor));
                    arrays[c] = (*info_.mem->request_virt_barray)(
                        reinterpret_cast<j_common_ptr>(&info_), JPOOL_IMAGE, FALSE,
                        whole(widths.back(), comp.h_samp_factor), rounded.back(), rounded.back());
                }
                jpeg_write_coefficients(&info_, arrays);
                for (int c = 0; c < info_.num_components; ++c) {
                    coefficients.push_back((*info_.mem->access_virt_barray)(
                        reinterpret_cast<j_common_ptr>(&info_), arrays[c], 0,
                        rounded[std::size_t(c)], TRUE));
                    // The strips copy their coefficients into untouched memory, whose pages
                    // are best faulted in huge; libjpeg holds an array in one block.
                    const JBLOCKARRAY rows = coefficients.back();
                    const JDIMENSION tall = rounded[std::size_t(c)];
                    const std::size_t row = tall > 1 ? std::size_t(rows[1] - rows[0]) : 0;
                    if (row > 0 && rows[tall - 1] == rows[0] + std::size_t(tall - 1) * row)
                        AdviseHugePages(rows[0], std::size_t(tall) * row * sizeof(JBLOCK));
                }
            }))
            throw ImageIOException(
                ImageIOException::WriteFailed,
                WriteDetail(s, "Cannot create frame encoder. Error code: %1.", -1));
        // A metadata block that cannot be written is left out, as the block copy's failures
        // are; the compressor itself stays usable because markers are checked above.
        Guarded(err_, [&] {
            for (const ImageBlock& b : markers)
                jpeg_write_marker(&info_, b.id, b.bytes.data(), unsigned(b.bytes.size()));
            if (icc)
                jpeg_write_icc_profile(&info_, icc->data(), unsigned(icc->size()));
        });
        if (strips) {
            const int mcuRows = (height + mcuHeight - 1) / mcuHeight;
            if (!ForStrips(mcuRows, kStripMcuRows, [&](int first, int last) {
                    return EncodeStrip(image, first * mcuHeight, std::min(last * mcuHeight, height),
                                       quality, first, coefficients, widths, heights);
                }))
                throw ImageIOException(
                    ImageIOException::WriteFailed,
                    WriteDetail(s, "Cannot write pixels. Error code: %1.", ErrorCode()));
        } else if (!Guarded(err_, [&] {
                       while (info_.next_scanline < info_.image_height) {
                           JSAMPROW row = EncoderRow(image, int(info_.next_scanline), scratch);
                           jpeg_write_scanlines(&info_, &row, 1);
                       }
                   }))
            throw ImageIOException(
                ImageIOException::WriteFailed,
                WriteDetail(s, "Cannot write pixels. Error code: %1.", ErrorCode()));
        // From strips, the pixels' entropy code is written here, and a failure is the pixels'.
        // It is coded over the threads too where the coder knows the compressor's settings.
        JpegEntropyCode entropy;
        if (strips)
            entropy = CodeJpegEntropy(info_, coefficients);
        if (!Guarded(err_, [&] {
                if (entropy.Coded())
                    WriteJpegEntropyCode(info_, entropy);
                else
                    jpeg_finish_compress(&info_);
            }))
            throw ImageIOException(ImageIOException::WriteFailed,
                                   WriteDetail(s,
                                               strips ? "Cannot write pixels. Error code: %1."
                                                      : "Cannot commit frame. Error code: %1.",
                                               ErrorCode()));
        return FilePixelFormat::Bgr24();
    }

private:
    int ErrorCode() const { return destination_.error != 0 ? destination_.error : -1; }

    std::unique_ptr<unsigned char[]> buffer_;
    FdDestination destination_{};
    jpeg_compress_struct info_{};
    JpegErrorManager err_{};
    bool created_ = false;
};

}  // namespace

JpegWarning ClassifyJpegWarning(const char* text) {
    JpegWarning warning;
    if (!text)
        return warning;
    jpeg_error_mgr err{};
    jpeg_std_error(&err);
    // The fixed words of a message, up to its first parameter.
    const auto startsLike = [&](int code) {
        const char* format = err.jpeg_message_table[code];
        const std::size_t fixed = std::strcspn(format, "%");
        return std::strncmp(text, format, fixed) == 0;
    };
    for (const int code : kLostDataWarnings) {
        if (startsLike(code)) {
            warning.lostData = true;
            return warning;
        }
    }
    if (startsLike(JWRN_EXTRANEOUS_DATA)) {
        unsigned int count = 0;
        unsigned int marker = 0;
        // Bytes before a restart or the end marker lie in the entropy data; before any other
        // marker they stand between the headers, which the JPEG reader lets pass as well.
        if (std::sscanf(text, err.jpeg_message_table[JWRN_EXTRANEOUS_DATA], &count, &marker) != 2)
            warning.lostData = true;
        else if (marker == JPEG_EOI)
            warning.bytesBeforeEnd = count;
        else if (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)
            warning.lostData = true;
    }
    return warning;
}

bool IsJpegSignature(const unsigned char* bytes, std::size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<ImageDecoder> OpenJpegDecoder(ByteSource& source, std::uint64_t maxPixels) {
    return std::make_unique<JpegDecoder>(source, maxPixels);
}

FilePixelFormat WriteJpeg(int fd, const KVImageBuffer& image, const EncodeSettings& settings) {
    JpegEncoder encoder;
    return encoder.Write(fd, image, settings);
}

}  // namespace pigmora
