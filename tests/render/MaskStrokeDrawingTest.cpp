// Strokes painted while the pointer moves against the same strokes repainted from their
// points and rasterised by the masking stage from their text: one dab rule everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QColor>
#include <QImage>

#include "filter/BrushMask.h"
#include "filter/MaskBrushStroke.h"
#include "filter/MaskDabCache.h"
#include "filter/MaskPaintTarget.h"
#include "filter/RenderMaskOverlay.h"
#include "image/KVImageBuffer.h"
#include "render/MaskingStage.h"

namespace pigmora {
namespace {

QImage Transparent(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

// A canvas over `area` of a picture of `full` pixels, the way the mask tool lays its canvases.
MaskPaintTarget Canvas(QImage& image, const QRectF& area, const QSizeF& full) {
    MaskPaintTarget target;
    target.image = &image;
    target.area = area;
    target.viewArea = area;
    target.imageSize = full;
    return target;
}

bool SameBytes(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
}

int CountPainted(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) != 0;
    return n;
}

TEST(MaskStrokeDrawing, DrawingStampsWhatPaintAndTheMaskingStagePaint) {
    // Pointer positions in pixels of a 400 x 300 host image; the canvases are the picture at
    // half size (200 x 150), whole or only its lower right part, as zooming and panning give.
    const Rect host(0, 0, 400, 300);
    const std::vector<QPointF> path = {{40, 40},   {41, 41},   {90, 60},  {92, 61},
                                       {200, 150}, {390, 290}, {300, 20}, {10, 280}};
    struct Case {
        const char* name;
        float size, feather, flow;
        QRectF area;
    } cases[] = {
        {"paint, whole picture", 0.1f, 0.5f, 0.75f, {0, 0, 200, 150}},
        {"hard small brush", 0.0f, 0.0f, 1.0f, {0, 0, 200, 150}},
        {"erase", 0.2f, 0.3f, -0.6f, {0, 0, 200, 150}},
        {"lower right part", 0.15f, 0.8f, 0.5f, {60, 70, 140, 80}},
    };
    const QSizeF full(200, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Erasing needs something to take away: the stroke goes over an opaque layer.
        const auto background = [&] {
            QImage image = Transparent(int(c.area.width()), int(c.area.height()));
            if (c.flow < 0)
                image.fill(qRgba(255, 255, 255, 255));
            return image;
        };
        QImage drawn = background();
        MaskBrushStroke stroke(c.size, c.feather, c.flow);
        const MaskPaintTarget target = Canvas(drawn, c.area, full);
        const auto dab = stroke.CreateDabImage(Rect(0, 0, 200, 150), Qt::white);
        ASSERT_TRUE(dab);
        stroke.Start(path[0], target, dab.get(), host);
        for (std::size_t i = 1; i < path.size(); ++i)
            stroke.Extend(path[i], target, dab.get(), host);
        ASSERT_GT(stroke.points.size(), 3u);

        QImage repainted = background();
        MaskBrushStroke copy = stroke;
        copy.Paint(Canvas(repainted, c.area, full), Qt::white, nullptr);
        EXPECT_TRUE(SameBytes(drawn, repainted));

        if (c.flow < 0)
            continue;
        BrushMask mask;
        mask.disabled = false;
        mask.strokes.push_back(std::make_shared<MaskBrushStroke>(stroke));
        const QString text = mask.ToString();
        const Rect cell(int(c.area.x()), int(c.area.y()), int(c.area.right()),
                        int(c.area.bottom()));
        SingleChannelImage<unsigned char> buffer(cell);
        buffer.Fill(0);
        RasterizeMask(BrushMask(text), Rect(0, 0, 200, 150), buffer, nullptr);
        int differences = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differences +=
                    *buffer.ValuePointer(cell.x0 + x, cell.y0 + y) != qAlpha(drawn.pixel(x, y));
        EXPECT_EQ(differences, 0) << text.toStdString();
    }
}

TEST(MaskStrokeDrawing, MovesBelowTheSpacingAreMeasuredFromTheLastRecordedPoint) {
    // A 300 x 100 picture and a size-1 brush at full flow: D = 94.9, spacing 5.
    const Rect host(0, 0, 300, 100);
    QImage image = Transparent(300, 100);
    const MaskPaintTarget target = Canvas(image, QRectF(0, 0, 300, 100), QSizeF(300, 100));
    MaskBrushStroke stroke(1.0f, 0.5f, 1.0f);
    const auto dab = stroke.CreateDabImage(Rect(0, 0, 300, 100), Qt::white);
    stroke.Start(QPointF(50, 50), target, dab.get(), host);
    ASSERT_EQ(stroke.spacing, 5);
    stroke.Extend(QPointF(52, 50), target, dab.get(), host);
    EXPECT_EQ(stroke.points.size(), 1u);
    EXPECT_EQ(stroke.DabPositions(target, stroke.spacing, nullptr).size(), 1u);
    QImage single = Transparent(300, 100);
    MaskBrushStroke(stroke).Paint(Canvas(single, QRectF(0, 0, 300, 100), QSizeF(300, 100)),
                                  Qt::white, nullptr);
    EXPECT_TRUE(SameBytes(image, single)) << "one point commits one dab";

    // 3 pixels from the ignored move, 6 from the recorded point.
    stroke.Extend(QPointF(53, 50), target, dab.get(), host);
    EXPECT_EQ(stroke.points.size(), 1u);
    stroke.Extend(QPointF(56, 50), target, dab.get(), host);
    ASSERT_EQ(stroke.points.size(), 2u);
    EXPECT_NEAR(stroke.points[1].x(), 56.0 / 300.0, 1e-6);
}

TEST(MaskDabCache, PaintingWithTheRunsDabsGivesTheSameBytes) {
    // Two strokes share a dab (painting and erasing with the same numbers), one has its own,
    // and with a small budget the largest is left to its painter.
    BrushMask mask;
    mask.disabled = false;
    const float numbers[][3] = {{0.3f, 0.5f, 0.8f}, {0.3f, 0.5f, -0.8f}, {0.1f, 0.2f, 0.5f}};
    for (const auto& n : numbers) {
        auto stroke = std::make_shared<MaskBrushStroke>(n[0], n[1], n[2]);
        stroke->points = {{0.2, 0.3}, {0.7, 0.6}, {0.4, 0.9}};
        mask.strokes.push_back(stroke);
    }
    const Rect reference(0, 0, 320, 200);
    const Rect cell(100, 40, 260, 180);
    SingleChannelImage<unsigned short> plain(cell), cached(cell), partly(cell);
    for (auto* image : {&plain, &cached, &partly})
        image->Fill(0);
    RasterizeMask(mask, reference, plain, nullptr);

    MaskDabCache all;
    all.Prepare(mask, 320, 200, Qt::white);
    EXPECT_EQ(all.Count(), 2u);
    RasterizeMask(mask, reference, cached, nullptr, &all);

    const auto small = mask.strokes[2]->CreateDabImage(reference, Qt::white);
    MaskDabCache some(small->sizeInBytes() + 64);
    some.Prepare(mask, 320, 200, Qt::white);
    EXPECT_EQ(some.Count(), 1u);
    EXPECT_FALSE(some.Find(*mask.strokes[0], 320, 200, Qt::white));
    RasterizeMask(mask, reference, partly, nullptr, &some);

    int differences = 0;
    for (int y = cell.y0; y < cell.y1; ++y)
        for (int x = cell.x0; x < cell.x1; ++x)
            differences += (*plain.ValuePointer(x, y) != *cached.ValuePointer(x, y)) +
                           (*plain.ValuePointer(x, y) != *partly.ValuePointer(x, y));
    EXPECT_EQ(differences, 0);
}

TEST(RenderMaskOverlay, MaskValuesBecomeTheColourAtTheirStrength) {
    KVImageBuffer mask(Rect(0, 0, 6, 4), 1, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            *mask.PixelAddress(x, y) = (x + y) % 2 ? 255 : 0;
    *mask.PixelAddress(3, 2) = 128;
    const QColor colour(200, 100, 50);

    // The canvas shows the picture from (2, 1) on: canvas pixel (0, 0) is mask pixel (2, 1).
    QImage image = Transparent(3, 4);
    image.fill(qRgba(9, 9, 9, 9));
    RenderMaskOverlay(Canvas(image, QRectF(2, 1, 3, 4), QSizeF(6, 4)), &mask, colour);
    EXPECT_EQ(image.pixel(0, 0), qRgba(200, 100, 50, 255));  // mask (2, 1) = 255
    EXPECT_EQ(image.pixel(1, 0), 0u);                        // mask (3, 1) = 0
    const float w = 128.0f / 255.0f;
    EXPECT_EQ(image.pixel(1, 1), qRgba(int(200 * w), int(100 * w), int(50 * w), int(255 * w)));
    // Below the mask's last row nothing is laid: only cleared.
    EXPECT_EQ(image.pixel(0, 3), qRgba(0, 0, 0, 0));

    RenderMaskOverlay(Canvas(image, QRectF(2, 1, 3, 4), QSizeF(6, 4)), nullptr, colour);
    EXPECT_EQ(CountPainted(image), 0);
}

}  // namespace
}  // namespace pigmora
