/*
 * Flattens each texture into an opaque grey preview as it is added, then lays the previews out as
 * one labelled picture. Add stores its result under the section opened last, so StartSection has
 * to come before the first Add. Render only reads the stored list: it totals the height first,
 * then draws titles, pictures and labels with the same row arithmetic.
 */
#include "ContactSheet.h"

#include <algorithm>

namespace pigmora::textures {

namespace {

constexpr int kColumns = 7;
// A preview is at most 256 pixels wide, which leaves a gap of 16; the sheet comes to 7 * 272 + 8 =
// 1912 pixels.
constexpr int kCell = 272;
// The label starts 5 pixels below the row's pictures and is 7 tall, so it ends at 12 of these 18.
constexpr int kLabel = 18;
constexpr int kHeader = 30;

// Rows run from top to bottom and '#' marks a pixel to paint; DrawText reads seven rows of five
// characters.
struct Glyph {
    char c;
    const char* rows[7];
};

// 5 x 7 capitals, digits and the punctuation of the file names.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

// x and y are the top left corner of the first character. Lower case is drawn as capitals, and a
// character without a glyph leaves a blank of the same width.
void DrawText(QImage& image, int x, int y, const QString& text, int scale, QRgb colour) {
    for (const QChar qc : text.toUpper()) {
        const char c = qc.toLatin1();
        const Glyph* glyph = nullptr;
        for (const Glyph& g : kFont) {
            if (g.c == c) {
                glyph = &g;
            }
        }
        if (glyph != nullptr) {
            for (int r = 0; r < 7; ++r) {
                for (int k = 0; k < 5; ++k) {
                    if (glyph->rows[r][k] != '#') {
                        continue;
                    }
                    for (int sy = 0; sy < scale; ++sy) {
                        for (int sx = 0; sx < scale; ++sx) {
                            const int px = x + k * scale + sx;
                            const int py = y + r * scale + sy;
                            // setPixel needs coordinates inside the image, so text running past an
                            // edge is cut off here.
                            if (px >= 0 && py >= 0 && px < image.width() && py < image.height()) {
                                image.setPixel(px, py, colour);
                            }
                        }
                    }
                }
            }
        }
        x += 6 * scale;
    }
}

int Checker(int x, int y) {
    return ((x / 8 + y / 8) % 2) != 0 ? 152 : 104;
}

QImage OverChecker(const QImage& brush, int repeat) {
    QImage out(brush.width() * repeat, brush.height() * repeat, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = brush.pixel(x % brush.width(), y % brush.height());
            const int a = qAlpha(p);
            // Alpha blend rounded to nearest by the 127. Grey 255 at alpha 128 over a dark square
            // gives (32640 + 13208 + 127) / 255 = 180. Red stands for all three channels, as they
            // are equal.
            const int v = (qRed(p) * a + Checker(x, y) * (255 - a) + 127) / 255;
            out.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return out;
}

// A 256 x 256 window whose middle is the tile's corner, so the wrap-around seam crosses it.
QImage AcrossSeam(const QImage& paper) {
    // A paper smaller than 256 in either direction shrinks the window, so no texel is shown twice.
    const int n = std::min(256, std::min(paper.width(), paper.height()));
    QImage out(n, n, QImage::Format_RGB32);
    // For a paper 512 wide the window starts at 384; its column 128 then reads 512 % 512 = 0,
    // which puts the seam in the middle.
    const int ox = paper.width() - n / 2;
    const int oy = paper.height() - n / 2;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int v = qGray(paper.pixel((ox + x) % paper.width(), (oy + y) % paper.height()));
            out.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return out;
}

}  // namespace

void ContactSheet::StartSection(const QString& title) {
    m_Sections.push_back({title, {}});
}

void ContactSheet::Add(const QString& label, const QImage& image, Show show) {
    QImage picture;
    switch (show) {
        case Show::Brush:
            picture = OverChecker(image, 1);
            break;
        case Show::Screen:
            picture = OverChecker(image, 2);
            break;
        case Show::Paper:
            picture = AcrossSeam(image);
            break;
    }
    // Only the width is limited and the height follows in proportion. A screen of 192 pixels is
    // 384 after repeating and is reduced to 256 here.
    if (picture.width() > kCell - 16) {
        picture = picture.scaledToWidth(kCell - 16, Qt::SmoothTransformation);
    }
    // back() is undefined on an empty vector, hence the need for an open section.
    m_Sections.back().items.push_back({label, picture});
}

QImage ContactSheet::Render() const {
    // This pass must add up exactly what the drawing pass steps over, or pixels would land below
    // the sheet. A single section of 9 pictures, each 256 tall, makes two rows: 8 + 30 + 2 * (256
    // + 18 + 8) = 602.
    int height = 8;
    for (const Section& s : m_Sections) {
        height += kHeader;
        for (std::size_t i = 0; i < s.items.size(); i += kColumns) {
            int rowHeight = 0;
            for (std::size_t k = i; k < std::min(s.items.size(), i + kColumns); ++k) {
                rowHeight = std::max(rowHeight, s.items[k].picture.height());
            }
            height += rowHeight + kLabel + 8;
        }
    }
    QImage sheet(kColumns * kCell + 8, height, QImage::Format_RGB32);
    sheet.fill(qRgb(40, 40, 40));
    int y = 8;
    for (const Section& s : m_Sections) {
        DrawText(sheet, 8, y + 6, s.title, 2, qRgb(255, 220, 120));
        y += kHeader;
        for (std::size_t i = 0; i < s.items.size(); i += kColumns) {
            int rowHeight = 0;
            for (std::size_t k = i; k < std::min(s.items.size(), i + kColumns); ++k) {
                rowHeight = std::max(rowHeight, s.items[k].picture.height());
            }
            for (std::size_t k = i; k < std::min(s.items.size(), i + kColumns); ++k) {
                const Item& item = s.items[k];
                const int x = 8 + static_cast<int>(k - i) * kCell;
                for (int py = 0; py < item.picture.height(); ++py) {
                    for (int px = 0; px < item.picture.width(); ++px) {
                        // There is no clipping here: the width limit in Add and the height pass
                        // above keep this inside. The last column starts at 8 + 6 * 272 = 1640 and
                        // ends by 1896.
                        sheet.setPixel(x + px, y + py, item.picture.pixel(px, py));
                    }
                }
                // Labels of a row share one line below its tallest picture. At 6 pixels a
                // character, 45 fit in a cell before the text enters the next one.
                DrawText(sheet, x, y + rowHeight + 5, item.label, 1, qRgb(230, 230, 230));
            }
            y += rowHeight + kLabel + 8;
        }
    }
    return sheet;
}

}  // namespace pigmora::textures
