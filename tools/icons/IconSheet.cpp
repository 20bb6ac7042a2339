/*
 * Places every icon first, since the sheet's height is known only after the last row, then paints
 * them at those places.
 */
#include "IconSheet.h"

#include <QPainter>
#include <algorithm>

#include "IconTable.h"

namespace pigmora::icons {

namespace {
constexpr int kGap = 12;
constexpr int kZoom = 4;
constexpr int kWidth = 1280;

// Side by side with three gaps: a 24-pixel icon takes 24 * 5 + 36 = 156 by 120.
QSize CellSize(const QImage& icon) {
    return {icon.width() * (1 + kZoom) + 3 * kGap, icon.height() * kZoom + 2 * kGap};
}
}  // namespace

QImage IconSheet(const std::vector<QImage>& icons) {
    std::vector<QPoint> places;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QImage& icon : icons) {
        const QSize cell = CellSize(icon);
        // A new size starts a new row, so the set's groups stay apart.
        const bool newSize = !places.empty() && icon.width() != icons[places.size() - 1].width();
        // Eight 156-pixel cells end at 1248, so a ninth wraps. An overwide icon at x = 0 stays,
        // leaving no empty row.
        if (x > 0 && (x + cell.width() > kWidth || newSize)) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        x += cell.width();
        rowHeight = std::max(rowHeight, cell.height());
    }
    // With no icons the height is 1, as a zero height would give a null image.
    QImage sheet(kWidth, std::max(1, y + rowHeight), QImage::Format_RGB32);
    sheet.fill(kWindowGrey);
    QPainter p(&sheet);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const QImage& icon = icons[i];
        const QPoint at = places[i] + QPoint(kGap, kGap);
        // Centres it beside the enlargement: 3 * 24 / 2 = 36 pixels down.
        p.drawImage(at + QPoint(0, (kZoom - 1) * icon.height() / 2), icon);
        const QRect big(at + QPoint(icon.width() + kGap, 0), icon.size() * kZoom);
        p.drawImage(
            big, icon.scaled(icon.size() * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        p.setPen(QColor(0xd0, 0xd0, 0xd0));
        // The outline falls just outside the enlarged pixels, covering none.
        p.drawRect(big.adjusted(-1, -1, 0, 0));
    }
    return sheet;
}

}  // namespace pigmora::icons
