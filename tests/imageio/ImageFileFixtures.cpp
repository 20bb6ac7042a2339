/*
 * Builds TIFF, JPEG, EXIF and XMP samples for tests and reads files back through libtiff, libjpeg
 * and exempi. The image writers take an options struct whose sample function gives the value at x,
 * y and channel, so a test can recompute the pixels it expects. The EXIF and XMP builders return
 * marker payloads, which can be placed in a JPEG through its marker list. Readers copy what they
 * find into plain structs or strings before they release the library handles. Text and number
 * lookups report missing data as an empty value, while the file writers fail the running test.
 */
#include "tests/imageio/ImageFileFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QFile>

#include <exempi/xmp.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "imageio/ExifBlock.h"

namespace pigmora::test {

// A linear mix whose steps differ by axis, so swapped axes or channels show up. With maxValue 255,
// (0,0,0) gives 11, one step in x gives 48, in y 112 and in c 64.
SampleFunction DistinctSamples(std::uint32_t maxValue) {
    return [maxValue](int x, int y, int c) {
        return std::uint32_t((x * 37 + y * 101 + c * 53 + 11) % (maxValue + 1));
    };
}

// A slow ramp with noise on top, wrapped to 0..255. The hash keeps the top six of 32 bits, so
// grain is 0..63 and adds up to 189; it depends on x and y only, giving all channels of a pixel
// the same noise.
SampleFunction GrainedSamples() {
    return [](int x, int y, int c) {
        const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 26;
        return std::uint32_t((unsigned(x * (c + 1) + y * 2) / 7 + grain * 3) % 256);
    };
}

// Sets the tags first, then sends rows made by pack either as tiles or as scanlines. The layout
// tags must be in place before any pixel is written, because libtiff sizes its buffers from them.
void WriteTiffFile(const QString& path, const TiffOptions& s) {
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(t, nullptr) << path.toStdString();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.samplesPerPixel));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bitsPerSample));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(s.sampleFormat));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(s.photometric));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(s.compression));
    // Lets libtiff accept RGB rows and convert them to YCbCr itself. The setting belongs to the
    // JPEG codec, so it is known only after the compression tag has been set.
    if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG,
                 s.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // RGB has three colour samples, so a fourth must be declared as extra; here it is alpha that
    // is not premultiplied.
    if (s.samplesPerPixel == 4 && s.photometric == PHOTOMETRIC_RGB) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Zero leaves the tag out altogether, which lets tests cover files without an orientation.
    if (s.orientation != 0)
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(s.orientation));
    // A resolutionX of zero leaves out both resolutions and the unit.
    if (s.resolutionX > 0.0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(s.resolutionX));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(s.resolutionY));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(s.resolutionUnit));
    }
    if (!s.icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(s.icc.size()), s.icc.data());
    for (const auto& [tag, text] : s.textTags)
        TIFFSetField(t, ttag_t(tag), text.c_str());
    if (!s.iptc.empty())
        TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, uint32_t(s.iptc.size()), s.iptc.data());

    // Three samples in separate planes mean three passes of one sample per pixel; interleaved,
    // they mean one pass of three.
    const int planes = s.separatePlanes ? s.samplesPerPixel : 1;
    const int perUnit = s.separatePlanes ? 1 : s.samplesPerPixel;
    // Builds one row of w pixels starting at column x0. Pixels beyond the image are zero, which
    // fills the parts of edge tiles that hang over the border.
    auto pack = [&](std::vector<unsigned char>& out, int x0, int y, int w, int plane) {
        const std::size_t bitsPerRow = std::size_t(w) * perUnit * s.bitsPerSample;
        // Rounds up to whole bytes: ten 1-bit pixels take two bytes, and the six spare bits stay
        // zero.
        out.assign((bitsPerRow + 7) / 8, 0);
        std::size_t bit = 0;
        for (int x = x0; x < x0 + w; ++x) {
            for (int k = 0; k < perUnit; ++k) {
                const int c = s.separatePlanes ? plane : k;
                const std::uint32_t v = x < s.width && y < s.height ? s.sample(x, y, c) : 0;
                if (s.bitsPerSample == 8) {
                    out[bit / 8] = static_cast<unsigned char>(v);
                } else if (s.bitsPerSample == 16) {
                    // Wider samples are copied in host byte order, as libtiff expects in its
                    // buffers.
                    const auto v16 = static_cast<std::uint16_t>(v);
                    std::memcpy(&out[bit / 8], &v16, 2);
                } else if (s.bitsPerSample == 32) {
                    std::memcpy(&out[bit / 8], &v, 4);
                } else {
                    // Other depths are packed highest bit first, across byte borders where needed.
                    // The 4-bit value 5 at the start of a row sets 0x40 and 0x10.
                    for (int b = s.bitsPerSample - 1; b >= 0; --b, ++bit) {
                        if ((v >> b) & 1u)
                            out[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
                    }
                    // The bit loop has already moved the position on, so the shared step below
                    // must be skipped.
                    continue;
                }
                bit += std::size_t(s.bitsPerSample);
            }
        }
    };
    std::vector<unsigned char> row;
    if (s.tiled) {
        const int tile = s.tileSize;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(tile));
        // The tile size is worked out from the tile width and length, so both must be set before
        // this call.
        std::vector<unsigned char> buffer(std::size_t(TIFFTileSize(t)));
        for (int plane = 0; plane < planes; ++plane) {
            for (int ty = 0; ty < s.height; ty += tile) {
                // Steps by whole tiles, so a width of 100 with 64-pixel tiles gives tiles at 0 and
                // 64, the second padded after column 99.
                for (int tx = 0; tx < s.width; tx += tile) {
                    // Equals the length of a row from pack: 64 pixels of three 8-bit samples give
                    // 192 bytes.
                    const std::size_t rowBytes = buffer.size() / tile;
                    for (int r = 0; r < tile; ++r) {
                        pack(row, tx, ty + r, tile, plane);
                        std::memcpy(&buffer[r * rowBytes], row.data(), rowBytes);
                    }
                    TIFFWriteTile(t, buffer.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane));
                }
            }
        }
    } else {
        // JPEG strips must hold whole blocks, which are 16 rows high when chroma is halved
        // vertically. A request for 10 rows becomes 16, while 32 is kept.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(s.compression == COMPRESSION_JPEG && s.rowsPerStrip % 16 != 0
                                  ? 16
                                  : s.rowsPerStrip));
        // Rows go out in rising order, plane by plane, because compressed strips can only be
        // filled in sequence.
        for (int plane = 0; plane < planes; ++plane) {
            for (int y = 0; y < s.height; ++y) {
                pack(row, 0, y, s.width, plane);
                ASSERT_GE(TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(plane)), 0);
            }
        }
    }
    // Closing flushes the last strip and writes the directory that makes the file readable.
    TIFFClose(t);
}

// Returns the first match; a tag that is absent and one with empty text both give an empty string.
std::string TiffContents::text(int tag) const {
    for (const auto& [t, value] : textTags) {
        if (t == tag)
            return value;
    }
    return {};
}

// Reads tags and pixels in one pass. The pixel loop expects three interleaved samples of 8 or 16
// bits per pixel.
TiffContents ReadTiffFile(const QString& path) {
    TiffContents c;
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t) {
        // The failure is recorded without leaving the function, so the caller still receives a
        // default result.
        ADD_FAILURE() << "not a TIFF: " << path.toStdString();
        return c;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    uint16_t bps = 0;
    uint16_t compression = 0;
    uint16_t orientation = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    // Stored only when the tag is present, so a file without one keeps the struct's default.
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation))
        c.orientation = orientation;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &c.resolutionX);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &c.resolutionY);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile memory belongs to libtiff and goes away with the handle, so the bytes are
    // copied; the same goes for the IPTC data and texts below.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc))
        c.icc.assign(static_cast<unsigned char*>(icc), static_cast<unsigned char*>(icc) + iccSize);
    uint32_t iptcSize = 0;
    void* iptc = nullptr;
    if (TIFFGetField(t, TIFFTAG_RICHTIFFIPTC, &iptcSize, &iptc))
        c.iptc.assign(static_cast<unsigned char*>(iptc),
                      static_cast<unsigned char*>(iptc) + iptcSize);
    for (int tag : {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT, TIFFTAG_SOFTWARE,
                    TIFFTAG_DATETIME}) {
        char* text = nullptr;
        if (TIFFGetField(t, ttag_t(tag), &text) && text)
            c.textTags.emplace_back(tag, text);
    }
    c.width = int(w);
    c.height = int(h);
    c.bitsPerSample = bps;
    c.compression = compression;
    std::vector<unsigned char> row(std::size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(t, row.data(), y, 0);
        for (uint32_t i = 0; i < w * 3; ++i) {
            if (bps == 16) {
                std::uint16_t v = 0;
                // libtiff has already swapped the samples to host order, and memcpy avoids an
                // unaligned read.
                std::memcpy(&v, &row[i * 2], 2);
                c.samples.push_back(v);
            } else {
                c.samples.push_back(row[i]);
            }
        }
    }
    TIFFClose(t);
    return c;
}

// Six bytes of EXIF prefix, an eight-byte TIFF header, then one IFD with a single entry at byte
// 16. The value is a SHORT at the left of its four-byte field, so it lands in byte 25 for
// big-endian and byte 24 for little-endian.
std::vector<unsigned char> ExifWithOrientation(int orientation, bool bigEndian) {
    const auto o = static_cast<unsigned char>(orientation);
    if (bigEndian)
        return {'E',  'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01,
                0x12, 0,   3,   0,   0, 0, 1,   0,   o, 0,  0, 0, 0, 0, 0, 0, 0};
    return {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12,
            0x01, 3,   0,   1,   0, 0, 0,   o,   0,  0, 0, 0, 0, 0, 0, 0, 0};
}

// Gives nullopt if the file does not open, has no EXIF directory, or lacks the tag there.
std::optional<std::string> TiffExifText(const QString& path, int tag) {
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return std::nullopt;
    std::optional<std::string> result;
    toff_t exif = 0;
    char* text = nullptr;
    // The order matters: the main directory supplies the offset, reading the EXIF directory makes
    // it the current one, and only then does the tag lookup search it.
    if (TIFFGetField(t, TIFFTAG_EXIFIFD, &exif) && TIFFReadEXIFDirectory(t, exif) &&
        TIFFGetField(t, ttag_t(tag), &text) && text)
        result = text;
    TIFFClose(t);
    return result;
}

// Lays out a little-endian TIFF block as header, first IFD, its long texts, EXIF IFD, its long
// texts. Offsets count from the TIFF header, so the six-byte prefix is added only at the end.
std::vector<unsigned char> ExifWithTexts(const ExifTexts& primary, const ExifTexts& exif) {
    std::vector<unsigned char> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [](std::vector<unsigned char>& b, std::size_t at, unsigned v) {
        b[at] = static_cast<unsigned char>(v);
        b[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const auto put32 = [](std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    // One IFD at the end of the block, its long texts after it; returns where the IFD starts.
    const auto addIfd = [&](ExifTexts entries, std::optional<std::uint32_t> exifIfdAt) {
        // TIFF wants entries in ascending tag order. The EXIF pointer is written after the texts,
        // so text tags must stay below 0x8769 to keep that order.
        std::sort(entries.begin(), entries.end());
        const std::size_t count = entries.size() + (exifIfdAt ? 1 : 0);
        const std::size_t at = tiff.size();
        // Reserves the two-byte count, twelve bytes per entry and a zero link to the next IFD, so
        // two entries take 30 bytes and the texts follow directly.
        tiff.resize(at + 2 + count * 12 + 4, 0);
        put16(tiff, at, unsigned(count));
        std::size_t entry = at + 2;
        for (const auto& [tag, text] : entries) {
            // The count includes the terminating zero.
            const std::uint32_t n = std::uint32_t(text.size() + 1);
            put16(tiff, entry, unsigned(tag));
            put16(tiff, entry + 2, 2);
            put32(tiff, entry + 4, n);
            // Up to four bytes are stored in the entry itself: "abc" fits with its zero, while
            // "abcd" needs five and moves behind the IFD. The zero-filled entry supplies the
            // terminator.
            if (n <= 4) {
                std::memcpy(&tiff[entry + 8], text.data(), text.size());
            } else {
                // The offset is taken before the text is appended, while the block's end is still
                // the text's first byte.
                put32(tiff, entry + 8, std::uint32_t(tiff.size()));
                tiff.insert(tiff.end(), text.begin(), text.end());
                tiff.push_back(0);
            }
            entry += 12;
        }
        if (exifIfdAt) {
            // 0x8769 is the EXIF IFD pointer, stored as one LONG.
            put16(tiff, entry, 0x8769);
            put16(tiff, entry + 2, 4);
            put32(tiff, entry + 4, 1);
            put32(tiff, entry + 8, *exifIfdAt);
        }
        return at;
    };
    // The EXIF IFD's place is known only once the first IFD and its texts are laid out.
    std::size_t primaryTexts = 0;
    // Must follow the same four-byte rule as addIfd, or the pointer will miss the EXIF IFD.
    for (const auto& entry : primary)
        primaryTexts += entry.second.size() + 1 > 4 ? entry.second.size() + 1 : 0;
    // Header, count, entries with one added for the pointer, next-IFD link, then texts. A single
    // text "hello" gives 8 + 2 + 24 + 4 + 6 = 44.
    const std::size_t exifAt = 8 + 2 + (primary.size() + 1) * 12 + 4 + primaryTexts;
    addIfd(primary, exif.empty() ? std::nullopt : std::optional<std::uint32_t>(exifAt));
    if (!exif.empty())
        addIfd(exif, std::nullopt);
    // The zero fill supplies the two zero bytes that follow "Exif" in the prefix.
    std::vector<unsigned char> payload(6 + tiff.size(), 0);
    std::memcpy(payload.data(), "Exif", 4);
    std::copy(tiff.begin(), tiff.end(), payload.begin() + 6);
    return payload;
}

// Searches the first IFD, then the EXIF IFD it points to, so a tag found in both is taken from the
// first. The 14 bytes required cover the prefix and TIFF header, which are read without further
// checks.
std::optional<std::string> ExifText(const std::vector<unsigned char>& payload, int tag) {
    if (!ExifBlock::IsExif(payload) || payload.size() < 14)
        return std::nullopt;
    const unsigned char* t = payload.data() + 6;
    const std::size_t size = payload.size() - 6;
    const bool big = t[0] == 'M';
    // Reads beyond the block yield 0 instead of touching memory, so a bad offset simply ends the
    // search.
    const auto u16 = [&](std::size_t o) -> unsigned {
        return o + 2 > size ? 0 : big ? (t[o] << 8) | t[o + 1] : t[o] | (t[o + 1] << 8);
    };
    const auto u32 = [&](std::size_t o) -> std::uint32_t {
        return (big ? (std::uint32_t(u16(o)) << 16) | u16(o + 2)
                    : u16(o) | (std::uint32_t(u16(o + 2)) << 16));
    };
    std::size_t ifd = u32(4);
    // Offset 0 means that no EXIF pointer was seen, which ends the walk after the first IFD.
    for (int level = 0; level < 2 && ifd != 0 && ifd < size; ++level) {
        std::size_t next = 0;
        for (unsigned i = 0, entries = u16(ifd); i < entries; ++i) {
            const std::size_t e = ifd + 2 + std::size_t(i) * 12;
            // A directory that claims more entries than the block holds is read only as far as
            // whole entries go.
            if (e + 12 > size)
                break;
            if (u16(e) == 0x8769)
                next = u32(e + 8);
            // Type 2 is ASCII; an entry with the right tag but another type is passed over.
            if (int(u16(e)) != tag || u16(e + 2) != 2)
                continue;
            const std::uint32_t n = u32(e + 4);
            const std::size_t at = n <= 4 ? e + 8 : u32(e + 8);
            // An empty count or a text running past the end gives no result, not a shortened one.
            if (n == 0 || at + n > size)
                return std::nullopt;
            std::string text(reinterpret_cast<const char*>(t + at), n);
            // Drops one terminator if present, so text stored without one is kept whole.
            if (text.back() == '\0')
                text.pop_back();
            return text;
        }
        ifd = next;
    }
    return std::nullopt;
}

// An APP1 payload is the XMP signature followed by the serialised packet.
std::vector<unsigned char> XmpApp1(const std::vector<XmpText>& properties) {
    xmp_init();
    XmpPtr x = xmp_new_empty();
    for (const XmpText& p : properties)
        xmp_set_property(x, p.schema, p.name, p.value.c_str(), 0);
    XmpStringPtr text = xmp_string_new();
    xmp_serialize(x, text, XMP_SERIAL_OMITPACKETWRAPPER, 0);
    const char signature[] = "http://ns.adobe.com/xap/1.0/";
    // sizeof counts the literal's terminating zero, which is part of the signature.
    std::vector<unsigned char> payload(signature, signature + sizeof(signature));
    const char* packet = xmp_string_cstr(text);
    payload.insert(payload.end(), packet, packet + std::strlen(packet));
    xmp_string_free(text);
    xmp_free(x);
    return payload;
}

// Encodes in memory in the order libjpeg requires: input format, defaults, overrides, start,
// markers, rows, finish.
QByteArray JpegBytes(const JpegOptions& s) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the compressor is created, since creation
    // already reports through it. The standard one exits the process on a fatal error.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one itself; pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(s.width);
    info.image_height = JDIMENSION(s.height);
    info.input_components = s.components;
    info.in_color_space = s.components == 1   ? JCS_GRAYSCALE
                          : s.components == 4 ? JCS_CMYK
                                              : JCS_RGB;
    // Defaults depend on the input colour space and reset sampling and scans, so this goes after
    // the former and before the overrides.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, s.quality, TRUE);
    // Only the first component takes the requested factors. For colour, 2 by 2 against 1 by 1
    // halves chroma both ways.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = i == 0 ? s.hSampling : 1;
        info.comp_info[i].v_samp_factor = i == 0 ? s.vSampling : 1;
    }
    if (s.progressive) {
        jpeg_simple_progression(&info);
        // Keeping just the first scans of the script leaves out later refinements; zero keeps them
        // all.
        if (s.progressiveScans > 0)
            info.num_scans = std::min(info.num_scans, s.progressiveScans);
    }
    info.restart_in_rows = s.restartRows;
    if (s.densityUnit != 0) {
        info.density_unit = UINT8(s.densityUnit);
        info.X_density = UINT16(s.densityX);
        info.Y_density = UINT16(s.densityY);
    }
    jpeg_start_compress(&info, TRUE);
    // Markers may be written only between the start call and the first scanline. EXIF goes ahead
    // of the caller's own markers.
    if (s.exifOrientation) {
        const std::vector<unsigned char> exif = ExifWithOrientation(*s.exifOrientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    for (const auto& [marker, bytes] : s.markers)
        jpeg_write_marker(&info, marker, bytes.data(), unsigned(bytes.size()));
    // Splits a profile that is too large for one marker over several APP2 markers.
    if (!s.icc.empty())
        jpeg_write_icc_profile(&info, s.icc.data(), unsigned(s.icc.size()));
    std::vector<unsigned char> row(std::size_t(s.width) * s.components);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < s.components; ++c)
                row[std::size_t(x) * s.components + c] =
                    static_cast<unsigned char>(s.sample(x, y, c));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    // Destroying the compressor does not release this buffer, so it is freed here, after the copy.
    std::free(out);
    return bytes;
}

void WriteJpegFile(const QString& path, const JpegOptions& recipe) {
    WriteBytes(path, JpegBytes(recipe));
}

// Collects markers, density and profile from the header, then decodes the pixels as RGB.
JpegContents ReadJpegFile(const QString& path) {
    JpegContents c;
    const QByteArray bytes = ReadBytes(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // libjpeg discards these markers unless asked beforehand, so the requests precede the header
    // read. 0xFFFF is enough for a marker of full length.
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int m = 1; m < 16; ++m)
        jpeg_save_markers(&info, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    c.width = int(info.image_width);
    c.height = int(info.image_height);
    c.components = info.num_components;
    // Without a JFIF marker these fields hold only libjpeg's defaults, so they are not reported.
    if (info.saw_JFIF_marker) {
        c.densityUnit = info.density_unit;
        c.densityX = info.X_density;
        c.densityY = info.Y_density;
    }
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        std::vector<unsigned char> data(m->data, m->data + m->data_length);
        // APP1 also carries XMP, so the content decides whether an orientation is looked up. This
        // must happen before data is moved away below.
        if (m->marker == JPEG_APP0 + 1 && ExifBlock::IsExif(data))
            c.exifOrientation = ExifBlock::Orientation(data);
        c.markers.emplace_back(m->marker, std::move(data));
    }
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // Joins the profile from the APP2 markers saved above into a buffer the caller must free.
    // Without a profile the pointer stays null, which free accepts.
    if (jpeg_read_icc_profile(&info, &icc, &iccSize))
        c.icc.assign(icc, icc + iccSize);
    std::free(icc);
    // Reading the header picks a default output space, so the override goes between that and the
    // start of decoding. The buffer below relies on three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    c.rgb.resize(std::size_t(c.width) * c.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = &c.rgb[std::size_t(info.output_scanline) * c.width * 3];
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return c;
}

namespace {
// The libjpeg struct must stay the first member, because the callbacks cast its address back to
// the whole object.
struct CountingErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings = 0;
};
}  // namespace

// Decodes everything and returns the number of warnings: 0 for undamaged data, more when libjpeg
// could recover, and -1 when it gave up.
int JpegDamageWarnings(const QByteArray& bytes) {
    jpeg_decompress_struct info{};
    CountingErrors err{};
    info.err = jpeg_std_error(&err.pub);
    // libjpeg does not expect this callback to return, so it jumps back to the setjmp below
    // instead of ending the process.
    err.pub.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<CountingErrors*>(i->err)->jump, 1);
    };
    // Negative levels are warnings about damaged data; the others are trace messages and are not
    // counted.
    err.pub.emit_message = [](j_common_ptr i, int level) {
        if (level < 0)
            ++reinterpret_cast<CountingErrors*>(i->err)->warnings;
    };
    jpeg_create_decompress(&info);
    std::vector<unsigned char> row;
    int result = -1;
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        row.resize(std::size_t(info.output_width) * std::size_t(info.output_components));
        while (info.output_scanline < info.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&info, &r, 1);
        }
        jpeg_finish_decompress(&info);
        // Set only after the last call that can jump, so a fatal error leaves -1.
        result = err.warnings;
    }
    // Reached on both paths, after normal decoding and after a jump.
    jpeg_destroy_decompress(&info);
    return result;
}

namespace {
// The packet is separate from the file handle and outlives it; the caller must free it. Null means
// that no packet could be obtained.
XmpPtr FileXmp(const QString& path) {
    xmp_init();
    XmpFilePtr f = xmp_files_open_new(QFile::encodeName(path).constData(), XMP_OPEN_READ);
    if (!f)
        return nullptr;
    XmpPtr x = xmp_files_get_new_xmp(f);
    xmp_files_close(f, XMP_CLOSE_NOOPTION);
    xmp_files_free(f);
    return x;
}
}  // namespace

// A missing file, packet or property, or a value that is not an integer, gives nullopt.
std::optional<int> FileXmpInt(const QString& path, const char* schema, const char* name) {
    XmpPtr x = FileXmp(path);
    if (!x)
        return std::nullopt;
    int32_t v = 0;
    const bool found = xmp_get_property_int32(x, schema, name, &v, nullptr);
    xmp_free(x);
    return found ? std::optional<int>(v) : std::nullopt;
}

namespace {
// A text property of a packet, which is freed.
QString TakeText(XmpPtr x, const char* schema, const char* name) {
    if (!x)
        return {};
    XmpStringPtr s = xmp_string_new();
    QString result;
    if (xmp_get_property(x, schema, name, s, nullptr))
        result = QString::fromUtf8(xmp_string_cstr(s));
    xmp_string_free(s);
    xmp_free(x);
    return result;
}
}  // namespace

// TakeText accepts a null packet and frees any other, so nothing is left to release here.
QString FileXmpText(const QString& path, const char* schema, const char* name) {
    return TakeText(FileXmp(path), schema, name);
}

// Fetches the packet as text and parses it anew, where FileXmpText uses the object exempi builds.
// If no packet is found, x stays empty and so does the result.
QString RawXmpText(const QString& path, const char* schema, const char* name) {
    xmp_init();
    XmpFilePtr f = xmp_files_open_new(QFile::encodeName(path).constData(), XMP_OPEN_READ);
    if (!f)
        return {};
    XmpStringPtr packet = xmp_string_new();
    XmpPtr x = xmp_new_empty();
    if (xmp_files_get_xmp_xmpstring(f, packet, nullptr))
        xmp_parse(x, xmp_string_cstr(packet), std::strlen(xmp_string_cstr(packet)));
    xmp_files_close(f, XMP_CLOSE_NOOPTION);
    xmp_files_free(f);
    xmp_string_free(packet);
    return TakeText(x, schema, name);
}

// Changes one property and keeps the rest of the packet, starting from an empty one if the file
// has none.
void SetFileXmpText(const QString& path, const char* schema, const char* name,
                    const QString& value) {
    xmp_init();
    XmpFilePtr f = xmp_files_open_new(QFile::encodeName(path).constData(),
                                      XmpOpenFileOptions(XMP_OPEN_FORUPDATE));
    ASSERT_NE(f, nullptr);
    XmpPtr x = xmp_files_get_new_xmp(f);
    if (!x)
        x = xmp_new_empty();
    xmp_set_property(x, schema, name, value.toUtf8().constData(), 0);
    ASSERT_TRUE(xmp_files_put_xmp(f, x));
    // exempi writes the new packet to the file on closing; the packet object itself is freed
    // separately.
    xmp_files_close(f, XMP_CLOSE_NOOPTION);
    xmp_files_free(f);
    xmp_free(x);
}

// A file that cannot be opened gives the same empty array as an empty file, with no test failure.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces any existing content. A failed check fails the test and leaves this function, but the
// caller carries on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace pigmora::test
