/*
 * Speeds up painting white dabs onto a premultiplied ARGB canvas by finding dabs that would change
 * no pixel and by stamping others without a painter. The painter's own blending is measured once;
 * that yields the alpha limits behind the unchanged test and decides whether direct arithmetic may
 * stand in for the painter. The canvas is divided into blocks whose alpha range is read on demand
 * and forgotten when they are stamped on, so whoever paints on the canvas by other means must
 * report the square through Stamped. Dab bounds and row spans are kept in short lists, oldest
 * dropped first.
 */
#include "filter/MaskCoverage.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QPainter>

namespace pigmora {

namespace {

// If the painter rounds as ByteProduct does, white alpha 1 gives over[1] = 128 (canvas alpha 200
// becomes 1 + 199) and out[1] = 127. Alpha 0 changes nothing, which gives 0 and 255.
struct Limits {
    // over[c]: the lowest alpha from which source-over of white alpha c changes nothing;
    // out[c]: the highest alpha up to which destination-out of alpha c changes nothing.
    // -1 where no alpha is left unchanged.
    std::array<int, 256> over{};
    std::array<int, 256> out{};
    // Whether every result of white alpha c over (or out of) white alpha a is white, with
    // the alpha of SourceOverAlpha (DestinationOutAlpha).
    bool arithmetic = false;
};

// The painter's product of two 8-bit values, rounded as it rounds them.
inline std::uint32_t ByteProduct(std::uint32_t x, std::uint32_t a) {
    // Divides by 255 to the nearest without a division: 200 x 254 = 50800, and (50800 + 198 + 128)
    // >> 8 = 199. The largest sum, 65025 + 254 + 128 = 65407, still fits 16 bits, which the lanes
    // of StampRow rely on.
    const std::uint32_t t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
}
inline std::uint32_t SourceOverAlpha(std::uint32_t c, std::uint32_t a) {
    return c + ByteProduct(a, 255 - c);
}
inline std::uint32_t DestinationOutAlpha(std::uint32_t c, std::uint32_t a) {
    return ByteProduct(a, 255 - c);
}

// Read off the painter that stamps the dabs: row c of the source is white at alpha c, column a
// of the destination white at alpha a.
Limits MeasureLimits() {
    QImage source(256, 256, QImage::Format_ARGB32_Premultiplied);
    QImage ground(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int c = 0; c < 256; ++c) {
        auto* s = reinterpret_cast<QRgb*>(source.scanLine(c));
        auto* g = reinterpret_cast<QRgb*>(ground.scanLine(c));
        for (int a = 0; a < 256; ++a) {
            s[a] = qRgba(c, c, c, c);
            g[a] = qRgba(a, a, a, a);
        }
    }
    QImage over = ground.copy();
    QImage out = ground.copy();
    {
        QPainter painter(&over);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPointF(0, 0), source);
    }
    {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(QPointF(0, 0), source);
    }
    Limits limits;
    limits.arithmetic = true;
    for (int c = 0; c < 256; ++c) {
        const auto* o = reinterpret_cast<const QRgb*>(over.constScanLine(c));
        const auto* e = reinterpret_cast<const QRgb*>(out.constScanLine(c));
        const auto* g = reinterpret_cast<const QRgb*>(ground.constScanLine(c));
        for (int a = 0; a < 256; ++a) {
            const std::uint32_t u = std::uint32_t(c), v = std::uint32_t(a);
            // The multiplication copies the alpha into all four channels, the form of
            // premultiplied white. A single differing pair switches direct stamping off through
            // CanStamp; the limits below still hold, as they come from the painter's results.
            if (o[a] != SourceOverAlpha(u, v) * 0x01010101u ||
                e[a] != DestinationOutAlpha(u, v) * 0x01010101u)
                limits.arithmetic = false;
        }
        // Walks down from 255 and stops at the first alpha that changes, so the limit covers an
        // unbroken range. That is what lets a block be judged by its lowest alpha alone, or by its
        // highest when erasing.
        int a = 255;
        while (a > 0 && o[a - 1] == g[a - 1])
            --a;
        limits.over[std::size_t(c)] = o[255] == g[255] ? a : -1;
        int b = 0;
        while (b < 255 && e[b + 1] == g[b + 1])
            ++b;
        limits.out[std::size_t(c)] = e[0] == g[0] ? b : -1;
    }
    return limits;
}

const Limits& PainterLimits() {
    static const Limits limits = MeasureLimits();
    return limits;
}

// The dabs listed with their bounds: a few, and few enough bytes that holding a dab its stroke
// has let go of (a dab of a large image is a hundred megabytes) costs at most one more.
constexpr std::size_t kListedDabs = 16;
// The new dab counts towards the total before older ones are dropped, but it is listed whatever
// its size, so one above 64 MiB ends up alone in its list.
constexpr qsizetype kListedBytes = qsizetype(64) << 20;

qsizetype BytesOf(const QImage& dab) {
    return dab.sizeInBytes() + qsizetype(dab.width()) * dab.height();
}

// The dab's alpha at a pixel: a whole premultiplied pixel, or its alpha byte alone.
inline std::uint32_t AlphaOf(std::uint32_t pixel) {
    return pixel >> 24;
}
inline std::uint32_t AlphaOf(uchar alpha) {
    return alpha;
}

#if defined(__SSE2__)
// Eight of the dab's alphas in 16-bit lanes.
inline __m128i EightAlphas(const std::uint32_t* s) {
    return _mm_packs_epi32(
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 24),
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4)), 24));
}
inline __m128i EightAlphas(const uchar* s) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                             _mm_setzero_si128());
}
#endif

// One row of n canvas pixels under n dab pixels, with the arithmetic of SourceOverAlpha or
// DestinationOutAlpha: eight at a time in 16-bit lanes, where the machine has them.
template <bool kErase, typename Source>
void StampRow(const Source* s, std::uint32_t* d, int n) {
    // Reads only the alpha of a canvas pixel and overwrites all four channels, so the canvas must
    // be premultiplied white under the dab; another colour would be lost.
    int x = 0;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    for (; x + 8 <= n; x += 8) {
        const __m128i c = EightAlphas(s + x);
        const __m128i a = EightAlphas(d + x);
        const __m128i t = _mm_mullo_epi16(a, _mm_sub_epi16(full, c));
        __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        if constexpr (!kErase)
            r = _mm_add_epi16(r, c);
        // Each alpha into all four bytes of its pixel.
        const __m128i bytes = _mm_or_si128(r, _mm_slli_epi16(r, 8));
        // Pairing the lanes with themselves widens each 16-bit value to a whole pixel: the low
        // half gives pixels x to x + 3, the high half the next four.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_unpacklo_epi16(bytes, bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 4), _mm_unpackhi_epi16(bytes, bytes));
    }
#endif
    // The last n % 8 pixels, or the whole row without SSE2. Both loops must round alike, or a
    // pixel's result would depend on where its row starts.
    for (; x < n; ++x) {
        const std::uint32_t c = AlphaOf(s[x]), a = d[x] >> 24;
        d[x] = (kErase ? DestinationOutAlpha(c, a) : SourceOverAlpha(c, a)) * 0x01010101u;
    }
}

}  // namespace

// Keeps the pointer without owning the image, so the canvas must outlive this object. A null
// canvas or one of another format leaves blocks_ empty; LeavesUnchanged and CanStamp then answer
// false and the caller uses its painter.
MaskCoverage::MaskCoverage(const QImage* canvas) : canvas_(canvas) {
    if (!canvas_ || canvas_->isNull() || canvas_->format() != QImage::Format_ARGB32_Premultiplied)
        return;
    columns_ = (canvas_->width() + kBlock - 1) / kBlock;
    rows_ = (canvas_->height() + kBlock - 1) / kBlock;
    blocks_.assign(std::size_t(columns_) * std::size_t(rows_), Block());
}

MaskCoverage::Block& MaskCoverage::BlockAt(int bx, int by) {
    Block& block = blocks_[std::size_t(by) * std::size_t(columns_) + std::size_t(bx)];
    if (block.known)
        return block;
    const int x0 = bx * kBlock, x1 = std::min(x0 + kBlock, canvas_->width());
    const int y0 = by * kBlock, y1 = std::min(y0 + kBlock, canvas_->height());
    int lowest = 255, highest = 0;
    bool white = true;
    for (int y = y0; y < y1 && white; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas_->constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            if (qRed(p) != a || qGreen(p) != a || qBlue(p) != a) {
                white = false;
                break;
            }
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
        }
    }
    block.known = true;
    // After an early stop lowest and highest cover only part of the block, so a reader must test
    // white first.
    block.white = white;
    block.lowest = std::uint8_t(lowest);
    block.highest = std::uint8_t(highest);
    return block;
}

// Gives each dab pixel the canvas alpha at which it stops mattering, and keeps the hardest of
// these as strictest. The reference points into dabs_ and is good only until the next call, which
// may drop or move entries.
const MaskCoverage::DabBounds& MaskCoverage::BoundsOf(const QImage& dab, bool erase) {
    for (const DabBounds& d : dabs_) {
        // The pixel address identifies the dab. The listed QImage shares those pixels and keeps
        // them allocated, so a different dab cannot turn up at the same address.
        if (d.erase == erase && d.dab.constBits() == dab.constBits())
            return d;
    }
    qsizetype listed = BytesOf(dab);
    for (const DabBounds& d : dabs_)
        listed += BytesOf(d.dab);
    while (!dabs_.empty() && (dabs_.size() >= kListedDabs || listed > kListedBytes)) {
        listed -= BytesOf(dabs_.front().dab);
        dabs_.erase(dabs_.begin());
    }
    const Limits& limits = PainterLimits();
    DabBounds d;
    d.dab = dab;
    d.erase = erase;
    d.bound.resize(std::size_t(dab.width()) * std::size_t(dab.height()));
    int strictest = erase ? 255 : 0;
    for (int y = 0; y < dab.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(dab.constScanLine(y));
        for (int x = 0; x < dab.width(); ++x) {
            const int c = qAlpha(row[x]);
            const int bound = erase ? limits.out[std::size_t(c)] : limits.over[std::size_t(c)];
            // The limits hold for white dabs only, and a pixel without one is always a change.
            if (bound < 0 || qRed(row[x]) != c || qGreen(row[x]) != c || qBlue(row[x]) != c) {
                // An empty bound marks a dab that cannot be judged. It is listed all the same, so
                // the next question about it needs no second scan.
                d.bound.clear();
                break;
            }
            d.bound[std::size_t(y) * std::size_t(dab.width()) + std::size_t(x)] =
                std::uint8_t(bound);
            strictest = erase ? std::min(strictest, bound) : std::max(strictest, bound);
        }
        if (d.bound.empty())
            break;
    }
    d.strictest = std::uint8_t(strictest);
    dabs_.push_back(std::move(d));
    return dabs_.back();
}

// False means that a change could not be ruled out, not that there is one. Single pixels are
// compared only where a block's range does not settle the matter.
bool MaskCoverage::LeavesUnchanged(const QImage& dab, const QPoint& corner, bool erase) {
    if (blocks_.empty() || dab.isNull() || dab.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRect square(corner, dab.size());
    const QRect inside = square.intersected(QRect(0, 0, canvas_->width(), canvas_->height()));
    if (inside.isEmpty())
        return true;
    const DabBounds& bounds = BoundsOf(dab, erase);
    if (bounds.bound.empty())
        return false;
    const int width = dab.width();
    for (int by = inside.top() / kBlock; by <= inside.bottom() / kBlock; ++by) {
        for (int bx = inside.left() / kBlock; bx <= inside.right() / kBlock; ++bx) {
            const Block& block = BlockAt(bx, by);
            if (!block.white)
                return false;
            // At flow 1 a dab peaks at alpha int(255 x 0.36) = 91. With ByteProduct's rounding
            // over[91] is 254, so a block whose lowest alpha is 254 is passed at once, while one
            // at 253 is compared pixel by pixel.
            if (erase ? block.highest <= bounds.strictest : block.lowest >= bounds.strictest)
                continue;
            const QRect part = inside.intersected(QRect(bx * kBlock, by * kBlock, kBlock, kBlock));
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(canvas_->constScanLine(y));
                const std::uint8_t* bound =
                    bounds.bound.data() + std::size_t(y - corner.y()) * std::size_t(width);
                for (int x = part.left(); x <= part.right(); ++x) {
                    const int a = qAlpha(row[x]);
                    const int b = bound[x - corner.x()];
                    if (erase ? a > b : a < b)
                        return false;
                }
            }
        }
    }
    return true;
}

// Finds for each row the half-open column range between its outermost pixels with alpha: 0 0 5 9 0
// gives {2, 4}. A row without alpha gives {width, width}, which StampRows skips. The reference is
// good until the next call.
const MaskCoverage::DabSpans& MaskCoverage::SpansOf(const QImage& dab) {
    for (const DabSpans& d : spans_) {
        if (d.dab.constBits() == dab.constBits())
            return d;
    }
    qsizetype listed = dab.sizeInBytes();
    for (const DabSpans& d : spans_)
        listed += d.dab.sizeInBytes();
    while (!spans_.empty() && (spans_.size() >= kListedDabs || listed > kListedBytes)) {
        listed -= spans_.front().dab.sizeInBytes();
        spans_.erase(spans_.begin());
    }
    DabSpans d;
    d.dab = dab;
    d.rows.resize(std::size_t(dab.height()));
    for (int y = 0; y < dab.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(dab.constScanLine(y));
        int first = 0;
        int last = dab.width();
        while (first < last && qAlpha(row[first]) == 0)
            ++first;
        while (last > first && qAlpha(row[last - 1]) == 0)
            --last;
        d.rows[std::size_t(y)] = {first, last};
    }
    spans_.push_back(std::move(d));
    return spans_.back();
}

// Does not test the dab's colour; MaskBrushStroke::Paint passes a coverage only for white strokes.
bool MaskCoverage::CanStamp(const QImage& dab) const {
    return !blocks_.empty() && !dab.isNull() &&
           dab.format() == QImage::Format_ARGB32_Premultiplied && PainterLimits().arithmetic;
}

// False leaves the canvas untouched, for the caller to draw the dab. The blocks are not forgotten
// here, so the caller must also call Stamped, as StampDabs does just before.
bool MaskCoverage::Stamp(const QImage& dab, const QPoint& corner, bool erase) {
    if (!CanStamp(dab))
        return false;
    StampRows(dab, nullptr, SpansOf(dab), corner, erase, 0, canvas_->height());
    return true;
}

// CanStamp must have been true for this dab; it is not asked again here.
void MaskCoverage::StampAll(const QImage& dab, const QImage* alpha,
                            const std::vector<QPoint>& corners, bool erase) {
    const DabSpans& spans = SpansOf(dab);
    if (alpha && (alpha->format() != QImage::Format_Alpha8 || alpha->size() != dab.size()))
        alpha = nullptr;
    int top = canvas_->height(), bottom = 0;
    for (const QPoint& corner : corners) {
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y() + dab.height());
    }
    // All dabs are laid over one band before the next begins, so the same few canvas rows stay in
    // the processor's cache. Each pixel still meets the dabs in the order of corners, so the
    // result equals stamping them one by one.
    constexpr int kBandRows = 16;
    for (int y0 = std::max(top, 0); y0 < std::min(bottom, canvas_->height()); y0 += kBandRows) {
        for (const QPoint& corner : corners)
            StampRows(dab, alpha, spans, corner, erase, y0, y0 + kBandRows);
    }
    for (const QPoint& corner : corners)
        Stamped(QRect(corner, dab.size()));
}

void MaskCoverage::StampRows(const QImage& dab, const QImage* alpha, const DabSpans& spans,
                             const QPoint& corner, bool erase, int y0, int y1) {
    const QRect inside = QRect(corner, dab.size())
                             .intersected(QRect(0, 0, canvas_->width(), canvas_->height()))
                             .intersected(QRect(0, y0, canvas_->width(), y1 - y0));
    if (inside.isEmpty())
        return;
    // The canvas is the caller's to paint on; this object only reads it elsewhere.
    auto* canvas = const_cast<QImage*>(canvas_);
    // Pixels of no alpha change nothing either way: only each row's span is stamped.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto [first, last] = spans.rows[std::size_t(y - corner.y())];
        // With a dab 10 wide at corner x = -3 and span {1, 9}, from is 0 and n is 6, taken from
        // dab column 3 on. The + 1 below is needed because QRect::right() is the last column
        // inside.
        const int from = std::max(inside.left(), corner.x() + first);
        const int n = std::min(inside.right() + 1, corner.x() + last) - from;
        if (n <= 0)
            continue;
        auto* d = reinterpret_cast<std::uint32_t*>(canvas->scanLine(y)) + from;
        if (alpha) {
            const uchar* s = alpha->constScanLine(y - corner.y()) + (from - corner.x());
            if (erase)
                StampRow<true>(s, d, n);
            else
                StampRow<false>(s, d, n);
        } else {
            const auto* s =
                reinterpret_cast<const std::uint32_t*>(dab.constScanLine(y - corner.y())) +
                (from - corner.x());
            if (erase)
                StampRow<true>(s, d, n);
            else
                StampRow<false>(s, d, n);
        }
    }
}

// Only marks the blocks; BlockAt reads them again when next asked. It may thus run before or after
// the pixels change, provided no block is read in between. stamps_ also counts squares that miss
// the canvas.
void MaskCoverage::Stamped(const QRect& square) {
    ++stamps_;
    if (blocks_.empty())
        return;
    const QRect inside = square.intersected(QRect(0, 0, canvas_->width(), canvas_->height()));
    if (inside.isEmpty())
        return;
    for (int by = inside.top() / kBlock; by <= inside.bottom() / kBlock; ++by)
        for (int bx = inside.left() / kBlock; bx <= inside.right() / kBlock; ++bx)
            blocks_[std::size_t(by) * std::size_t(columns_) + std::size_t(bx)].known = false;
}

}  // namespace pigmora
