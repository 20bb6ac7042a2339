/*
 * Encodes 8-bit images as PNG in memory, then writes the finished bytes to disk in one go. Each
 * public writer packs its pixels into scanlines and passes them on with a colour type and, for
 * indexed images, a palette; a shared routine wraps these in checksummed chunks. The pixel vectors
 * must hold at least w * h values, row by row from the top.
 */
#include "PngFile.h"

#include <QByteArray>
#include <QSaveFile>

namespace pigmora::textures {

namespace {

// Entry n of the table is byte n after eight shift steps, so the main loop takes a whole byte at a
// time. The table is built once, on the first call.
std::uint32_t Crc32(const QByteArray& data) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (const char ch : data) {
        c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

void AppendBigEndian(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v >> 24));
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

// The length counts the data alone, but the checksum covers type and data, hence the joined copy.
// An empty chunk still gets both.
void AppendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    QByteArray typed(type, 4);
    typed.append(data);
    out.append(typed);
    AppendBigEndian(out, Crc32(typed));
}

// rows: the filtered scanlines, each led by its filter byte (always 0: no filter, which keeps
// the bytes independent of any heuristic).
bool WritePng(const QString& path, int w, int h, int colourType, const QByteArray& palette,
              const QByteArray& rows) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, static_cast<std::uint32_t>(w));
    AppendBigEndian(header, static_cast<std::uint32_t>(h));
    header.append(char(8));  // bit depth
    header.append(static_cast<char>(colourType));
    header.append(char(0));  // deflate
    header.append(char(0));  // adaptive filtering
    header.append(char(0));  // no interlace
    AppendChunk(png, "IHDR", header);
    // The palette has to come before the image data.
    if (!palette.isEmpty()) {
        AppendChunk(png, "PLTE", palette);
    }
    // qCompress yields a zlib stream behind a four-byte length of its own.
    AppendChunk(png, "IDAT", qCompress(rows, 9).mid(4));
    AppendChunk(png, "IEND", QByteArray());
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file
    // intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

bool WriteGreyAlphaPng(const QString& path, int w, int h, const std::vector<std::uint8_t>& grey,
                       const std::vector<std::uint8_t>& alpha) {
    QByteArray rows;
    // One filter byte plus two bytes per pixel: a row of 4 pixels takes 9.
    rows.reserve((2 * w + 1) * h);
    for (int y = 0; y < h; ++y) {
        rows.append(char(0));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            rows.append(static_cast<char>(grey[i]));
            rows.append(static_cast<char>(alpha[i]));
        }
    }
    return WritePng(path, w, h, 4, QByteArray(), rows);
}

bool WriteGreyPalettePng(const QString& path, int w, int h, const std::vector<std::uint8_t>& grey) {
    QByteArray palette;
    // Entry k is grey k, so grey values serve unchanged as indices: 200 looks up (200, 200, 200).
    for (int k = 0; k < 256; ++k) {
        palette.append(static_cast<char>(k));
        palette.append(static_cast<char>(k));
        palette.append(static_cast<char>(k));
    }
    QByteArray rows;
    rows.reserve((w + 1) * h);
    for (int y = 0; y < h; ++y) {
        rows.append(char(0));
        for (int x = 0; x < w; ++x) {
            rows.append(static_cast<char>(grey[static_cast<std::size_t>(y) * w + x]));
        }
    }
    return WritePng(path, w, h, 3, palette, rows);
}

}  // namespace pigmora::textures
