#include "filter/MaskCoverage.h"

#include <algorithm>

#include <QPainter>

namespace pigmora {

namespace {

struct Limits {
    // over[c]: the lowest alpha from which source-over of white alpha c changes nothing;
    // out[c]: the highest alpha up to which destination-out of alpha c changes nothing.
    // -1 where no alpha is left unchanged.
    std::array<int, 256> over{};
    std::array<int, 256> out{};
};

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
    for (int c = 0; c < 256; ++c) {
        const auto* o = reinterpret_cast<const QRgb*>(over.constScanLine(c));
        const auto* e = reinterpret_cast<const QRgb*>(out.constScanLine(c));
        const auto* g = reinterpret_cast<const QRgb*>(ground.constScanLine(c));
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
constexpr qsizetype kListedBytes = qsizetype(64) << 20;

qsizetype BytesOf(const QImage& dab) {
    return dab.sizeInBytes() + qsizetype(dab.width()) * dab.height();
}

}  // namespace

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
    block.white = white;
    block.lowest = std::uint8_t(lowest);
    block.highest = std::uint8_t(highest);
    return block;
}

const MaskCoverage::DabBounds& MaskCoverage::BoundsOf(const QImage& dab, bool erase) {
    for (const DabBounds& d : dabs_) {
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
