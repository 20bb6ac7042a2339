#include "imageio/TiffCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

#include "image/RenderException.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageIOException.h"
#include "imageio/JpegCodec.h"
#include "imageio/SampleConversion.h"

namespace pigmora {

namespace {

// Text tags carried from a TIFF source into the TIFF written over it.
constexpr ttag_t kTextTags[] = {
    TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,     TIFFTAG_MODEL,
    TIFFTAG_PAGENAME,     TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST,
    TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT};
constexpr ttag_t kByteBlockTags[] = {TIFFTAG_RICHTIFFIPTC, TIFFTAG_PHOTOSHOP};

// JPEG tiles up to this size are decoded at once; see ReadTiles.
constexpr std::size_t kTileBandBytes = std::size_t(64) << 20;

// libtiff's single-allocation cap for a decoder; strips and tiles of real files are far below.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 31;

struct SourceStream {
    ByteSource* source;
    toff_t position;
};

tmsize_t StreamRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* s = static_cast<SourceStream*>(h);
    if (size <= 0)
        return 0;
    const std::size_t n = s->source->ReadAt(s->position, buffer, std::size_t(size));
    s->position += n;
    return tmsize_t(n);
}
tmsize_t StreamWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<SourceStream*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = s->position;
    else if (whence == SEEK_END)
        base = s->source->Size();
    // libtiff passes negative offsets as huge unsigned values; wrap-around does the subtraction.
    s->position = base + offset;
    return s->position;
}
int StreamClose(thandle_t) {
    return 0;
}
toff_t StreamSize(thandle_t h) {
    return static_cast<SourceStream*>(h)->source->Size();
}
int StreamMap(thandle_t, void**, toff_t*) {
    return 0;
}
void StreamUnmap(thandle_t, void*, toff_t) {}

struct TiffMessages {
    bool failed = false;
    // Bytes that libjpeg skipped before a strip's or tile's end-of-image marker.
    unsigned int bytesBeforeJpegEnd = 0;
};

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<TiffMessages*>(user)->failed = true;
    return 1;
}
// A JPEG strip or tile smaller than the TIFF says leaves pixels that no data fill, and libjpeg
// covers damaged data with invented pixels (it hands libtiff the first warning of each strip
// or tile): the same damage that the JPEG reader refuses a JPEG file for.
int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    constexpr char kShortJpegSegment[] = "Improper JPEG strip/tile size";
    if (format && std::strncmp(format, kShortJpegSegment, sizeof kShortJpegSegment - 1) == 0)
        messages->failed = true;
    if (format && module && std::strcmp(module, "JPEGLib") == 0) {
        char text[256] = {};
        std::vsnprintf(text, sizeof text, format, args);
        const JpegWarning warning = ClassifyJpegWarning(text);
        if (warning.lostData)
            messages->failed = true;
        messages->bytesBeforeJpegEnd = warning.bytesBeforeEnd;
    }
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
using OptionsPtr = std::unique_ptr<TIFFOpenOptions, OptionsDeleter>;

OptionsPtr MakeOptions(TiffMessages& messages, tmsize_t maxAllocation) {
    OptionsPtr options(TIFFOpenOptionsAlloc());
    if (!options)
        throw BadAllocation();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &messages);
    if (maxAllocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAllocation);
    return options;
}

// How many bytes of pixels one byte of a strip or tile can hold at most, with room to spare:
// LZW's longest codes give about 1400, deflate's 1032 (PixarLog deflates 16-bit samples),
// baseline JPEG's one-bit codes at the widest sampling about 1400 at 8 bits, a zstd block of
// one repeated byte 32768 (four bytes for 128 KB), LZMA's longest matches at its most certain
// odds about 8000. A compression whose bound depends on the picture (WebP, LERC) gets the
// largest of these: a file that packs more than that is a damaged header, not a photo.
std::uint64_t MaxCompressionRatio(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 128;
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_PIXARLOG:
            return 2048;
        case COMPRESSION_LZW:
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG:
            return 4096;
        default:
            return 32768;
    }
}

std::unique_ptr<unsigned char[]> UnclearedBuffer(std::size_t bytes) {
    try {
        return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
    } catch (const std::bad_alloc&) {
        throw BadAllocation();
    }
}

// "TIFF compression <tag 259>", with the scheme's common name where it has one.
QString CompressionName(uint16_t compression) {
    static const std::pair<uint16_t, const char*> kNames[] = {
        {COMPRESSION_CCITTRLE, "CCITT RLE"},
        {COMPRESSION_CCITTFAX3, "CCITT Group 3 fax"},
        {COMPRESSION_CCITTFAX4, "CCITT Group 4 fax"},
        {COMPRESSION_OJPEG, "old-style JPEG"},
        {COMPRESSION_JPEG, "JPEG"},
        {COMPRESSION_ADOBE_DEFLATE, "Deflate"},
        {COMPRESSION_NEXT, "NeXT 2-bit"},
        {COMPRESSION_PACKBITS, "PackBits"},
        {COMPRESSION_THUNDERSCAN, "ThunderScan"},
        {COMPRESSION_PIXARLOG, "Pixar Log"},
        {COMPRESSION_DEFLATE, "Deflate"},
        {COMPRESSION_JBIG, "JBIG"},
        {COMPRESSION_SGILOG, "SGI Log Luminance"},
        {COMPRESSION_SGILOG24, "SGI Log 24-bit"},
        {34712, "JPEG 2000"},
        {COMPRESSION_LERC, "LERC"},
        {34892, "lossy JPEG"},
        {COMPRESSION_LZMA, "LZMA"},
        {COMPRESSION_ZSTD, "Zstandard"},
        {COMPRESSION_WEBP, "WebP"},
        {COMPRESSION_JXL, "JPEG XL"},
    };
    const QString number = ImageIOText("TIFF compression %1").arg(compression);
    for (const auto& [code, name] : kNames) {
        if (code == compression)
            return QStringLiteral("%1 (%2)").arg(number, QString::fromLatin1(name));
    }
    return number;
}

double InchesPerUnit(uint16_t unit) {
    return unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
}

class TiffDecoder final : public ImageDecoder {
public:
    TiffDecoder(ByteSource& source, std::uint64_t maxPixels) : stream_{&source, 0} {
        const tmsize_t cap =
            maxPixels != 0 ? tmsize_t(std::min<std::uint64_t>(maxPixels * 6, kMaxSingleAllocation))
                           : kMaxSingleAllocation;
        options_ = MakeOptions(messages_, cap);
        tif_ = TIFFClientOpenExt("image", "r", &stream_, StreamRead, StreamWrite, StreamSeek,
                                 StreamClose, StreamSize, StreamMap, StreamUnmap, options_.get());
        if (!tif_)
            throw ImageIOException(ImageIOException::Corrupt);

        uint32_t width = 0;
        uint32_t height = 0;
        if (!TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
            width > uint32_t(INT32_MAX / 8) || height > uint32_t(INT32_MAX))
            throw ImageIOException(ImageIOException::Corrupt);
        uint16_t spp = 1;
        uint16_t bps = 1;
        uint16_t photometric = 0;
        uint16_t sampleFormat = SAMPLEFORMAT_UINT;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar_);
        const bool hasCompression = TIFFGetField(tif_, TIFFTAG_COMPRESSION, &compression) != 0;
        if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric))
            photometric = spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

        const bool jpegYCbCr = photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
        if (spp != 3 || !(photometric == PHOTOMETRIC_RGB || jpegYCbCr))
            throw ImageIOException(ImageIOException::NotRgb);
        if ((bps != 8 && bps != 16) ||
            (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID))
            throw ImageIOException(ImageIOException::UnsupportedBitDepth);
        if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW &&
            !TIFFIsCODECConfigured(compression))
            throw ImageIOException(ImageIOException::CompressionNotSupported,
                                   CompressionName(compression));
        ThrowIfTooLarge(width, height, maxPixels);
        bytesPerSample_ = bps / 8;
        CheckLayout(width, height, compression, source.Size());
        if (jpegYCbCr && !TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            throw ImageIOException(ImageIOException::Corrupt);

        frame_.container = ImageFrame::Container::Tiff;
        frame_.width = int(width);
        frame_.height = int(height);
        frame_.pixelFormat = bps == 8 ? FilePixelFormat::Bgr24() : FilePixelFormat::Rgb48();
        frame_.tiffCompression = hasCompression ? compression : 0;
        float rx = 0.0f;
        float ry = 0.0f;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &rx) && std::isfinite(rx) && rx > 0.0f &&
            TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &ry) && std::isfinite(ry) && ry > 0.0f) {
            frame_.resolutionX = rx * InchesPerUnit(unit);
            frame_.resolutionY = ry * InchesPerUnit(unit);
        }
        uint32_t iccSize = 0;
        void* icc = nullptr;
        if (TIFFGetField(tif_, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
            const auto* p = static_cast<const unsigned char*>(icc);
            frame_.iccProfile.assign(p, p + iccSize);
        }
        for (ttag_t tag : kTextTags) {
            char* text = nullptr;
            if (TIFFGetField(tif_, tag, &text) && text) {
                ImageBlock block;
                block.id = int(tag);
                block.type = TIFF_ASCII;
                block.bytes.assign(text, text + std::strlen(text) + 1);
                block.count = uint32_t(block.bytes.size());
                frame_.blocks.push_back(std::move(block));
            }
        }
        for (ttag_t tag : kByteBlockTags) {
            uint32_t count = 0;
            void* data = nullptr;
            if (TIFFGetField(tif_, tag, &count, &data) && data && count > 0) {
                ImageBlock block;
                block.id = int(tag);
                block.type = TIFF_UNDEFINED;
                block.count = count;
                const auto* p = static_cast<const unsigned char*>(data);
                block.bytes.assign(p, p + count);
                frame_.blocks.push_back(std::move(block));
            }
        }
    }

    const ImageFrame& Frame() const override { return frame_; }

    void ReadPixels(KVImageBuffer& image) override {
        if (image.bytesPerChannel != bytesPerSample_ || image.channels < 3 ||
            image.rect.Width() != frame_.width || image.rect.Height() != frame_.height)
            throw ImageIOException(ImageIOException::IOError);
        if (TIFFIsTiled(tif_))
            ReadTiles(image);
        else
            ReadStrips(image);
    }

private:
    // A header of a few bytes must not make the reader take memory that the file cannot
    // fill: a tile far larger than the image it belongs to, or more pixels than the bytes of
    // the strips or tiles can hold at the best ratio of their compression, is a damaged file.
    // Byte counts past the end of the file count as far as the file goes.
    void CheckLayout(uint32_t width, uint32_t height, uint16_t compression,
                     std::uint64_t fileSize) const {
        const auto blockLimit = [](uint32_t extent) {
            return std::max<std::uint64_t>((std::uint64_t(extent) + 15) / 16 * 16, 1024);
        };
        uint32_t tw = 0;
        uint32_t th = 0;
        if (TIFFIsTiled(tif_) && (!TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw) ||
                                  !TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
                                  th == 0 || tw > blockLimit(width) || th > blockLimit(height)))
            throw ImageIOException(ImageIOException::Corrupt);
        std::uint64_t dataBytes = 0;
        const uint32_t blocks =
            TIFFIsTiled(tif_) ? TIFFNumberOfTiles(tif_) : TIFFNumberOfStrips(tif_);
        for (uint32_t i = 0; i < blocks && dataBytes < fileSize; ++i)
            dataBytes += std::min<std::uint64_t>(TIFFGetStrileByteCount(tif_, i), fileSize);
        dataBytes = std::min(dataBytes, fileSize);
        const std::uint64_t pixelBytes = std::uint64_t(width) * height * 3 * bytesPerSample_;
        if (pixelBytes / MaxCompressionRatio(compression) > dataBytes)
            throw ImageIOException(ImageIOException::Corrupt);
    }

    // Bytes that libjpeg skipped before the end of a strip or tile are zeros that some writers
    // pad with when they stand right before the strip's or tile's last two bytes, the marker;
    // anything else is data the frame could not use.
    bool SkippedOnlyPadding(uint32_t strile) {
        const std::uint64_t skipped = std::exchange(messages_.bytesBeforeJpegEnd, 0);
        if (skipped == 0)
            return true;
        const std::uint64_t offset = TIFFGetStrileOffset(tif_, strile);
        const std::uint64_t count = TIFFGetStrileByteCount(tif_, strile);
        if (count < skipped + 2 || offset > stream_.source->Size() ||
            count > stream_.source->Size() - offset)
            return false;
        std::vector<unsigned char> tail(std::size_t(skipped + 2));
        if (stream_.source->ReadAt(offset + count - tail.size(), tail.data(), tail.size()) !=
            tail.size())
            return false;
        return tail[skipped] == 0xFF && tail[skipped + 1] == 0xD9 &&
               std::all_of(tail.cbegin(), tail.cend() - 2, [](unsigned char b) { return b == 0; });
    }

    int Planes() const { return planar_ == PLANARCONFIG_SEPARATE ? 3 : 1; }
    int SamplesPerUnit() const { return planar_ == PLANARCONFIG_SEPARATE ? 1 : 3; }

    // Copies a block of decoded rows (w pixels wide, starting at column x0) into the image:
    // whole pixels for contiguous planes, one channel for a separate plane.
    void Place(const unsigned char* src, std::size_t srcRowBytes, int rows, int x0, int y0, int w,
               int plane, KVImageBuffer& image) const {
        const int spu = SamplesPerUnit();
        const int samples = spu == 3 ? 3 : 1;
        for (int r = 0; r < rows; ++r) {
            const unsigned char* s = src + std::size_t(r) * srcRowBytes;
            unsigned char* d = image.PixelAddress(x0, y0 + r);
            if (bytesPerSample_ == 1) {
                if (spu == 3 && image.channels == 3) {
                    std::memcpy(d, s, std::size_t(w) * 3);
                    continue;
                }
                d += plane;
                for (int x = 0; x < w; ++x, d += image.pixelBytes, s += spu)
                    std::memcpy(d, s, std::size_t(samples));
                continue;
            }
            // 16-bit samples change scale on the way, in the same pass as the copy.
            const auto* in = reinterpret_cast<const std::uint16_t*>(s);
            auto* out = reinterpret_cast<std::uint16_t*>(d) + plane;
            const int step = image.channels;
            if (spu == 3 && step == 3) {
                for (std::size_t i = 0, n = std::size_t(w) * 3; i < n; ++i)
                    out[i] = FileToMemory16(in[i]);
                continue;
            }
            for (int x = 0; x < w; ++x, out += step, in += spu) {
                for (int c = 0; c < samples; ++c)
                    out[c] = FileToMemory16(in[c]);
            }
        }
    }

    // Row by row: a strip can be as large as the image, and libtiff's codecs write all of
    // the buffer they are given even where the data end at once, so a strip's buffer would
    // take the memory of the rows its header promises rather than of those its data hold.
    void ReadStrips(KVImageBuffer& image) {
        const uint32_t height = uint32_t(frame_.height);
        const std::size_t rowBytes = std::size_t(frame_.width) * SamplesPerUnit() * bytesPerSample_;
        const tmsize_t scanline = TIFFScanlineSize(tif_);
        if (scanline <= 0 || std::size_t(scanline) < rowBytes)
            throw ImageIOException(ImageIOException::Corrupt);
        std::vector<unsigned char> row(static_cast<std::size_t>(scanline));
        PixelRowPreparer preparer(image);
        for (int plane = 0; plane < Planes(); ++plane) {
            for (uint32_t y = 0; y < height; ++y) {
                // A short strip is a truncated file: refuse it rather than hand on grey rows.
                if (TIFFReadScanline(tif_, row.data(), y, uint16_t(plane)) < 0 ||
                    messages_.failed ||
                    !SkippedOnlyPadding(TIFFComputeStrip(tif_, y, uint16_t(plane))))
                    throw ImageIOException(ImageIOException::Corrupt);
                preparer.Reach(int(y) + 1);
                Place(row.data(), rowBytes, 1, 0, int(y), frame_.width, plane, image);
            }
        }
    }

    void ReadTiles(KVImageBuffer& image) {
        uint32_t tw = 0;
        uint32_t th = 0;
        if (!TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw) ||
            !TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th) || tw == 0 || th == 0)
            throw ImageIOException(ImageIOException::Corrupt);
        const tmsize_t tileSize = TIFFTileSize(tif_);
        const std::size_t tileRowBytes = std::size_t(tw) * SamplesPerUnit() * bytesPerSample_;
        if (tileSize <= 0 || std::size_t(tileSize) < tileRowBytes * th)
            throw ImageIOException(ImageIOException::Corrupt);
        // libjpeg goes on past the end of a tile's data and past damage, inventing pixels, and
        // libtiff decodes a whole tile before it returns: a JPEG tile larger than a band is first
        // decoded in its top rows, then in twice as many at each read (every read decodes the
        // tile from its start), until one tile has filled a whole buffer. Data that end early or
        // are damaged are then met while the buffer is small, not after the gigabytes that a
        // header of a few bytes can promise; only the first tile of a valid file is decoded more
        // than once. The other codecs stop where their data end.
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        const bool invents = compression == COMPRESSION_JPEG;
        std::size_t rows =
            invents
                ? std::min<std::size_t>(th, std::max<std::size_t>(kTileBandBytes / tileRowBytes, 1))
                : th;
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t held = 0;
        PixelRowPreparer preparer(image);
        const uint32_t width = uint32_t(frame_.width);
        const uint32_t height = uint32_t(frame_.height);
        for (int plane = 0; plane < Planes(); ++plane) {
            for (uint32_t y = 0; y < height; y += th) {
                for (uint32_t x = 0; x < width; x += tw) {
                    const uint32_t tile = TIFFComputeTile(tif_, x, y, 0, uint16_t(plane));
                    for (;;) {
                        const bool whole = rows >= th;
                        const std::size_t want =
                            whole ? std::size_t(tileSize) : rows * tileRowBytes;
                        if (held < want) {
                            buffer.reset();
                            buffer = UnclearedBuffer(want);
                            held = want;
                        }
                        const tmsize_t got =
                            TIFFReadEncodedTile(tif_, tile, buffer.get(), tmsize_t(want));
                        if (got < 0 || std::size_t(got) < want || messages_.failed ||
                            !SkippedOnlyPadding(tile))
                            throw ImageIOException(ImageIOException::Corrupt);
                        if (whole)
                            break;
                        rows = std::min<std::size_t>(rows * 2, th);
                    }
                    preparer.Reach(int(std::min(y + th, height)));
                    Place(buffer.get(), tileRowBytes, int(std::min(th, height - y)), int(x), int(y),
                          int(std::min(tw, width - x)), plane, image);
                }
            }
        }
    }

    SourceStream stream_;
    TiffMessages messages_;
    OptionsPtr options_;
    TIFF* tif_ = nullptr;
    // Closes the file also when the constructor throws, which skips the destructor's body.
    struct Closer {
        TIFF*& tif;
        ~Closer() {
            if (tif)
                TIFFClose(tif);
        }
    } closer_{tif_};
    uint16_t planar_ = PLANARCONFIG_CONTIG;
    int bytesPerSample_ = 1;
    ImageFrame frame_;
};

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

uint16_t CompressionFor(int method) {
    switch (method) {
        case 1:
            return COMPRESSION_NONE;
        case 6:
            return COMPRESSION_ADOBE_DEFLATE;
        default:
            return COMPRESSION_LZW;
    }
}

bool IsWritableResolution(double r) {
    return std::isfinite(r) && r > 0.0 && r < 1e9;
}

// IPTC-IIM data sets each begin with 0x1C. The XMP toolkit refuses to update a file whose
// IPTC block does not, so such a block would cost the whole save.
bool IsIptcData(const std::vector<unsigned char>& bytes) {
    return !bytes.empty() && bytes[0] == 0x1C;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

bool IsTiffSignature(const unsigned char* bytes, std::size_t size) {
    if (size < 4)
        return false;
    const bool little =
        bytes[0] == 'I' && bytes[1] == 'I' && bytes[3] == 0 && (bytes[2] == 42 || bytes[2] == 43);
    const bool big =
        bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
    return little || big;
}

std::unique_ptr<ImageDecoder> OpenTiffDecoder(ByteSource& source, std::uint64_t maxPixels) {
    return std::make_unique<TiffDecoder>(source, maxPixels);
}

FilePixelFormat WriteTiff(int fd, const KVImageBuffer& image, const EncodeSettings& s) {
    const int width = image.rect.Width();
    const int height = image.rect.Height();
    const int bpc = image.bytesPerChannel;
    if (width <= 0 || height <= 0)
        throw ImageIOException(
            ImageIOException::WriteFailed,
            ImageIOText("Cannot set size %1 x %2. Error code: %3.").arg(width).arg(height).arg(-1));
    double rx = s.resolutionX;
    double ry = s.resolutionY;
    if (!IsWritableResolution(rx) || !IsWritableResolution(ry)) {
        rx = std::max(72.0, rx);
        ry = std::max(72.0, ry);
        if (!IsWritableResolution(rx) || !IsWritableResolution(ry))
            throw ImageIOException(ImageIOException::WriteFailed,
                                   ImageIOText("Cannot set resolution %1 x %2. Error code: %3.")
                                       .arg(s.resolutionX)
                                       .arg(s.resolutionY)
                                       .arg(-1));
    }

    TiffMessages messages;
    OptionsPtr options = MakeOptions(messages, 0);
    const int own = ::dup(fd);
    if (own < 0)
        throw ImageIOException(ImageIOException::WriteFailed,
                               WriteDetail(s, "Cannot create filestream. Error code: %1.", errno));
    // Past 4 GB a classic TIFF cannot address its strips.
    const std::uint64_t raw = std::uint64_t(width) * height * 3 * bpc;
    const char* mode = raw > (std::uint64_t(1) << 32) - (std::uint64_t(1) << 28) ? "w8" : "w";
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFFdOpenExt(own, "image", mode, options.get()));
    if (!tif) {
        ::close(own);
        throw ImageIOException(
            ImageIOException::WriteFailed,
            WriteDetail(s, "Cannot initialize filestream. Error code: %1.", ErrnoOr(-1)));
    }
    TIFF* t = tif.get();
    const uint16_t compression = CompressionFor(s.tiffCompressionMethod);
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    if (!ok)
        throw ImageIOException(
            ImageIOException::WriteFailed,
            ImageIOText("Cannot set size %1 x %2. Error code: %3.").arg(width).arg(height).arg(-1));
    ok = s.failingStep != EncoderStep::PixelFormat &&
         TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bpc * 8)) &&
         TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3)) &&
         TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
         TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (!ok)
        throw ImageIOException(ImageIOException::WriteFailed,
                               WriteDetail(s, "Cannot pixel format. Error code: %1.", -1));
    ok = TIFFSetField(t, TIFFTAG_COMPRESSION, compression) &&
         (compression == COMPRESSION_NONE ||
          TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL));
    if (!ok)
        throw ImageIOException(
            ImageIOException::WriteFailed,
            WriteDetail(s, "Cannot write property bag for TIFF. Error code: %1.", -1));
    // Strips of about 256 KB: few system calls, and still small pieces for readers.
    const std::size_t rowBytes = std::size_t(width) * 3 * bpc;
    const uint32_t rowsPerStrip = uint32_t(
        std::clamp<std::size_t>((std::size_t(256) << 10) / rowBytes, 1, std::size_t(height)));
    if (!TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip))
        throw ImageIOException(
            ImageIOException::WriteFailed,
            WriteDetail(s, "Cannot initialize property bag for TIFF. Error code: %1.", -1));
    if (!TIFFSetField(t, TIFFTAG_XRESOLUTION, float(rx)) ||
        !TIFFSetField(t, TIFFTAG_YRESOLUTION, float(ry)) ||
        !TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH))
        throw ImageIOException(
            ImageIOException::WriteFailed,
            ImageIOText("Cannot set resolution %1 x %2. Error code: %3.").arg(rx).arg(ry).arg(-1));
    if (s.orientation >= 1 && s.orientation <= 8)
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(s.orientation));
    // Metadata that libtiff refuses is left out, as failures of the block copy are.
    if (s.source) {
        if (!s.source->iccProfile.empty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(s.source->iccProfile.size()),
                         s.source->iccProfile.data());
        if (s.source->container == ImageFrame::Container::Tiff) {
            for (const ImageBlock& b : s.source->blocks) {
                if (b.type == TIFF_ASCII && !b.bytes.empty() && b.bytes.back() == 0)
                    TIFFSetField(t, ttag_t(b.id), reinterpret_cast<const char*>(b.bytes.data()));
                else if (b.id == TIFFTAG_RICHTIFFIPTC && !IsIptcData(b.bytes))
                    LeaveOut(s, ImageIOText("its IPTC block, which is not valid IPTC data (no "
                                            "leading 0x1C)"));
                else if (b.type == TIFF_UNDEFINED)
                    TIFFSetField(t, ttag_t(b.id), b.count, b.bytes.data());
            }
        }
    }
    messages.failed = false;
    // The directory is ready for pixels only once every field they need is set.
    if (s.failingStep == EncoderStep::CreateFrame || !TIFFWriteCheck(t, 0, "image"))
        throw ImageIOException(ImageIOException::WriteFailed,
                               WriteDetail(s, "Cannot create frame encoder. Error code: %1.", -1));

    std::vector<unsigned char> strip(rowBytes * rowsPerStrip);
    for (int y0 = 0, index = 0; y0 < height; y0 += int(rowsPerStrip), ++index) {
        const int rows = std::min(int(rowsPerStrip), height - y0);
        for (int y = y0; y < y0 + rows; ++y) {
            const unsigned char* src = image.data + std::size_t(y) * image.rowBytes;
            unsigned char* row = strip.data() + std::size_t(y - y0) * rowBytes;
            if (bpc == 1) {
                if (image.channels == 3) {
                    std::memcpy(row, src, rowBytes);
                } else {
                    for (int x = 0; x < width; ++x, src += image.pixelBytes, row += 3)
                        std::memcpy(row, src, 3);
                }
            } else {
                const auto* in = reinterpret_cast<const std::uint16_t*>(src);
                auto* out = reinterpret_cast<std::uint16_t*>(row);
                const int step = image.channels;
                for (int x = 0; x < width; ++x, in += step, out += 3) {
                    out[0] = MemoryToFile16(in[0]);
                    out[1] = MemoryToFile16(in[1]);
                    out[2] = MemoryToFile16(in[2]);
                }
            }
        }
        errno = 0;
        // Uncompressed strips are the samples in this machine's order, as libtiff writes them;
        // writing them raw spares libtiff's copy.
        const tmsize_t bytes = tmsize_t(rowBytes * std::size_t(rows));
        const tmsize_t written =
            compression == COMPRESSION_NONE
                ? TIFFWriteRawStrip(t, uint32_t(index), strip.data(), bytes)
                : TIFFWriteEncodedStrip(t, uint32_t(index), strip.data(), bytes);
        if (written < 0)
            throw ImageIOException(
                ImageIOException::WriteFailed,
                WriteDetail(s, "Cannot write pixels. Error code: %1.", ErrnoOr(-1)));
    }
    errno = 0;
    if (!TIFFWriteDirectory(t) || messages.failed)
        throw ImageIOException(ImageIOException::WriteFailed,
                               WriteDetail(s, "Cannot commit frame. Error code: %1.", ErrnoOr(-1)));
    errno = 0;
    if (!TIFFFlush(t))
        throw ImageIOException(
            ImageIOException::WriteFailed,
            WriteDetail(s, "Cannot commit encoder. Error code: %1.", ErrnoOr(-1)));
    return bpc == 1 ? FilePixelFormat::Bgr24() : FilePixelFormat::Rgb48();
}

}  // namespace pigmora
