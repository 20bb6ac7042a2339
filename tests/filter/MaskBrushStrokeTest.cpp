/*
 * Checks how a mask stroke becomes pixels, mostly down to the exact byte. Points are fractions of
 * the image size; they turn into pixel positions spaced along each segment, and a round, soft dab
 * is stamped at each position, painting for positive flow and erasing for negative. The dab is
 * compared with a formula written out here, its placement with hand-worked positions, and whole
 * masks with other renderings of the same strokes. The abort testers also serve as counters,
 * because painting asks once per segment and once per dab.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <QColor>
#include <QImage>

#include "filter/BrushMask.h"
#include "filter/MaskBrushStroke.h"
#include "filter/MaskCoverage.h"
#include "filter/MaskDabCache.h"
#include "filter/MaskPaintTarget.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// The dab as the brush defines it, pixel by pixel, in single precision.
std::vector<QRgb> ReferenceDab(float size, float feather, float flow, int w, int h,
                               const QColor& colour, int& side) {
    const float fw = float(w), fh = float(h);
    // The diameter follows the image diagonal and size to the power 1.5, and never drops below 5
    // pixels. For 300 x 400 the diagonal is 500, so size 1 gives 150 and size 0.25 gives 150 *
    // 0.125 = 18.75.
    const float d = std::max(5.0f, 0.3f * std::sqrt(fw * fw + fh * fh) * (size * std::sqrt(size)));
    // The margin leaves room for the soft rim. At diameter 150, feather 0 adds 7.5, which makes
    // 158 after rounding up and 159 after the step to an odd number; feather 1 adds 150 and ends
    // at 301.
    const float margin = std::max(1.0f, (0.05f + 0.95f * feather) * d);
    side = int(std::ceil(d + margin));
    if (side % 2 == 0)
        ++side;
    const int radius = side / 2;
    // The share of the radius that keeps full strength, 5/7 for the smallest dab. It can be
    // negative: feather 1 at diameter 150 gives 150/301 - 1, about -0.5, so even the centre is
    // weakened, by about 0.26.
    const float core = d / float(side) - feather;
    // One past the middle index, 4 and not 3 for a side of 7. The dab is therefore not symmetric,
    // and the expected pixels depend on this.
    const int centre = side / 2 + 1;
    // Squaring drops the sign of the flow, so painting and erasing share one dab. Full flow gives
    // 0.36.
    const float amplitude = (0.6f * flow) * (0.6f * flow);
    std::vector<QRgb> pixels;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const float dx = float(j - centre), dy = float(i - centre);
            float u = std::sqrt(dx * dx + dy * dy) / float(radius);
            // Needed because the shifted centre puts the left and top edges beyond the radius: 4/3
            // for a side of 7. Without the limit the fall-off formula would run past its end.
            u = std::min(1.0f, std::max(0.0f, u));
            float weight = 0.0f;
            if (u >= core) {
                const float a = (u - core) / (1.0f - core);
                // A smooth step from 0 at the edge of the core to 1 at the rim, flat at both ends.
                weight = a * a * (3.0f - 2.0f * a);
            }
            const float f = (1.0f - weight) * amplitude;
            // Colours are scaled by the same factor as alpha, which makes them premultiplied, and
            // each is cut and not rounded, so 91.8 becomes 91.
            pixels.push_back(qRgba(int(float(colour.red()) * f), int(float(colour.green()) * f),
                                   int(float(colour.blue()) * f), int(255.0f * f)));
        }
    }
    return pixels;
}

QImage TransparentImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended into it
    // or compared.
    image.fill(0);
    return image;
}

// Maps image pixels one to one, with no offset. The target keeps a pointer to the image, so the
// image must outlive it.
MaskPaintTarget WholeImageTarget(QImage& image) {
    MaskPaintTarget target;
    target.image = &image;
    target.area = QRectF(0, 0, image.width(), image.height());
    target.viewArea = target.area;
    target.imageSize = QSizeF(image.width(), image.height());
    return target;
}

std::shared_ptr<MaskBrushStroke> Stroke(float size, float feather, float flow,
                                        std::vector<QPointF> points) {
    auto stroke = std::make_shared<MaskBrushStroke>(size, feather, flow);
    stroke->points = std::move(points);
    return stroke;
}

// Size and format are compared first, so memcmp reads equally long buffers. The 32-bit format used
// here has no padding at the end of a row that could differ by chance.
bool SameBytes(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.format() == b.format() &&
           std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
}

class AlwaysAbort : public AbortTester {
public:
    bool IsAborted() override { return true; }
};

// Counts the questions and aborts from question number abortAt on (never when 0).
class CountingAbortTester : public AbortTester {
public:
    explicit CountingAbortTester(int abortAt = 0) : abortAt_(abortAt) {}
    bool IsAborted() override {
        // Counted before the comparison, so abortAt 1 already aborts the first question.
        ++questions;
        return abortAt_ > 0 && questions >= abortAt_;
    }
    int questions = 0;

private:
    int abortAt_;
};

// Size and feather are held to 0..1 and flow to -1..1, where a negative flow erases. Not-a-number
// becomes 0 for all three, so it cannot reach the size computation.
TEST(MaskBrushStroke, ConstructorClampsItsNumbers) {
    const MaskBrushStroke clamped(1.5f, -2.0f, -3.0f);
    EXPECT_EQ(clamped.size, 1.0f);
    EXPECT_EQ(clamped.feather, 0.0f);
    EXPECT_EQ(clamped.flow, -1.0f);
    EXPECT_TRUE(clamped.points.empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MaskBrushStroke fromNan(nan, nan, nan);
    EXPECT_EQ(fromNan.size, 0.0f);
    EXPECT_EQ(fromNan.feather, 0.0f);
    EXPECT_EQ(fromNan.flow, 0.0f);
}

TEST(MaskBrushStroke, DabMatchesTheBrushProfile) {
    struct Case {
        float size, feather, flow;
        int w, h;
        QColor colour;
        int expectedSide;  // 0: only checked against the reference
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 1000, 1000, QColor(255, 255, 255), 7},
        {1.0f, 0.0f, 1.0f, 300, 400, QColor(255, 255, 255), 159},
        {1.0f, 1.0f, 0.7f, 300, 400, QColor(200, 100, 50), 301},
        {0.2f, 0.3f, 0.5f, 640, 480, QColor(10, 250, 128), 0},
        {0.05f, 0.9f, 1.0f, 200, 150, QColor(255, 0, 255), 0},
    };
    for (const Case& c : cases) {
        const MaskBrushStroke stroke(c.size, c.feather, c.flow);
        const auto dab = stroke.CreateDabImage(Rect(0, 0, c.w, c.h), c.colour);
        ASSERT_TRUE(dab);
        int side = 0;
        const std::vector<QRgb> expected =
            ReferenceDab(c.size, c.feather, c.flow, c.w, c.h, c.colour, side);
        // The sides worked out by hand guard the reference formula itself, which would otherwise
        // be the sole measure.
        if (c.expectedSide) {
            EXPECT_EQ(side, c.expectedSide);
        }
        EXPECT_EQ(dab->format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(dab->width(), side);
        ASSERT_EQ(dab->height(), side);
        int mismatches = 0;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                mismatches += dab->pixel(j, i) != expected[std::size_t(i * side + j)];
        // For this format pixel() returns the stored premultiplied value, so the comparison is
        // exact. Mismatches are counted to give one message per dab, not one per pixel.
        EXPECT_EQ(mismatches, 0) << "size " << c.size << " feather " << c.feather;
    }
}

TEST(MaskBrushStroke, SmallestDabPeaksOnePixelBelowRightOfTheMiddle) {
    const MaskBrushStroke stroke(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(stroke.Diameter(1000, 1000), 5.0f);
    const auto dab = stroke.CreateDabImage(Rect(0, 0, 1000, 1000), Qt::white);
    ASSERT_TRUE(dab);
    ASSERT_EQ(dab->width(), 7);
    const int peak = int(255.0f * (0.6f * 0.6f));  // 91
    EXPECT_EQ(qAlpha(dab->pixel(4, 4)), peak);
    // The distance is 2/3 of the radius, about 0.67, and the core reaches to 5/7, about 0.71.
    EXPECT_EQ(qAlpha(dab->pixel(6, 4)), peak);  // two pixels right of the centre: still core
    EXPECT_EQ(qAlpha(dab->pixel(0, 4)), 0);     // four pixels left: beyond the rim
    EXPECT_EQ(qAlpha(dab->pixel(0, 0)), 0);
    EXPECT_EQ(qRed(dab->pixel(4, 4)), peak);  // white premultiplied
}

// Zero flow makes the amplitude 0, so every pixel is fully clear, yet a dab still exists. A canvas
// without width or height gives no dab at all.
TEST(MaskBrushStroke, DabOfZeroFlowIsClearAndErasingUsesThePaintingDab) {
    const Rect canvas(0, 0, 300, 400);
    const MaskBrushStroke still(0.4f, 0.5f, 0.0f);
    const auto clear = still.CreateDabImage(canvas, Qt::white);
    ASSERT_TRUE(clear);
    for (int i = 0; i < clear->height(); ++i)
        for (int j = 0; j < clear->width(); ++j)
            ASSERT_EQ(clear->pixel(j, i), 0u);

    const auto paint = MaskBrushStroke(0.4f, 0.5f, 0.5f).CreateDabImage(canvas, Qt::white);
    const auto erase = MaskBrushStroke(0.4f, 0.5f, -0.5f).CreateDabImage(canvas, Qt::white);
    ASSERT_TRUE(paint && erase);
    // The dab does not tell painting from erasing; the difference lies in how Paint blends it.
    EXPECT_TRUE(SameBytes(*paint, *erase));

    EXPECT_FALSE(still.CreateDabImage(Rect(0, 0, 0, 400), Qt::white));
    EXPECT_FALSE(still.CreateDabImage(Rect(0, 0, 300, 0), Qt::white));
}

TEST(MaskBrushStroke, PaintStoresTheSpacingOfTheImage) {
    struct Case {
        float size, flow;
        int w, h;
        // The step is the diameter times 0.25 - 0.2 * |flow|, rounded up: a stronger flow sets its
        // dabs closer together. Flow 0.8 gives 0.09, and 18.75 * 0.09 = 1.69 becomes 2.
        int spacing;
    } cases[] = {
        {0.0f, 1.0f, 1000, 1000, 1},  // ceil(5 * 0.05)
        {1.0f, 0.0f, 300, 400, 38},   // ceil(150 * 0.25)
        {1.0f, 0.5f, 300, 400, 23},   // ceil(150 * 0.15)
        {1.0f, -1.0f, 300, 400, 8},   // ceil(150 * 0.05)
        {0.25f, 0.8f, 300, 400, 2},   // ceil(18.75 * 0.09)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskBrushStroke(1.0f, 0.0f, 1.0f).Diameter(300, 400), 150.0f);
        QImage image = TransparentImage(4, 4);
        MaskPaintTarget target = WholeImageTarget(image);
        // The spacing follows this size and not the 4 x 4 image, so a tile gets the same dabs as
        // the whole picture.
        target.imageSize = QSizeF(c.w, c.h);
        // Without points nothing is painted, but the spacing is still worked out.
        MaskBrushStroke stroke(c.size, 0.0f, c.flow);
        stroke.Paint(target, Qt::white, nullptr);
        EXPECT_EQ(stroke.spacing, c.spacing) << c.size << " " << c.flow;
        EXPECT_TRUE(SameBytes(image, TransparentImage(4, 4)));
    }
}

TEST(AppendSegmentPoints, SpacesDabsAlongTheManhattanLength) {
    struct Case {
        QPointF a, b;
        int spacing;
        // The length is |dx| + |dy| in pixels, and length / spacing is the number of points, both
        // ends included, with at least two. From (200, 100) to (100, 50) the length is 150, so
        // spacing 50 gives three points. A length of 40 with spacing 10 gives four, in steps of
        // 13.33 cut to 13 and 26.
        std::vector<QPoint> expected;
    } cases[] = {
        // Shorter than three spacings: just the two end points.
        {{0, 0}, {0.1, 0}, 14, {{0, 0}, {40, 0}}},
        {{0.5, 0.25}, {0.5, 0.25}, 1, {{200, 50}, {200, 50}}},
        {{0, 0}, {0.1, 0}, 10, {{0, 0}, {13, 0}, {26, 0}, {40, 0}}},
        {{0.5, 0.5}, {0.25, 0.25}, 50, {{200, 100}, {150, 75}, {100, 50}}},
        // Off the image is fine; positions truncate toward zero.
        {{-0.01, 0}, {-0.021, 0}, 3, {{-4, 0}, {-8, 0}}},
    };
    QImage image = TransparentImage(1, 1);
    MaskPaintTarget target = WholeImageTarget(image);
    target.imageSize = QSizeF(400, 200);
    for (const Case& c : cases) {
        // A point already in the list must stay in front, since the function appends.
        std::vector<QPoint> points = {QPoint(-1, -1)};
        AppendSegmentPoints(points, c.a, c.b, target, c.spacing, nullptr);
        std::vector<QPoint> expected = {QPoint(-1, -1)};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(points, expected) << c.a.x() << "," << c.a.y() << " spacing " << c.spacing;
    }

    std::vector<QPoint> points;
    AlwaysAbort abort;
    // The abort question comes before the first point is added, so the list stays empty.
    EXPECT_THROW(AppendSegmentPoints(points, {0, 0}, {1, 1}, target, 1, &abort),
                 RenderAbortException);
    EXPECT_TRUE(points.empty());
}

// The first point stands alone, then every segment adds both of its ends. The start of a stroke
// and each inner joint therefore appear twice, and those places are stamped twice; dropping the
// repeats would change the painted bytes.
TEST(MaskBrushStroke, DabPositionsAreFirstPointThenEverySegment) {
    QImage image = TransparentImage(1, 1);
    MaskPaintTarget target = WholeImageTarget(image);
    target.imageSize = QSizeF(100, 100);
    struct Case {
        std::vector<QPointF> points;
        std::vector<QPoint> expected;
        int segments;
    } cases[] = {
        {{}, {}, 0},
        {{{0.5, 0.25}}, {{50, 25}}, 0},
        {{{0, 0}, {1, 0.5}},
         {{0, 0}, {0, 0}, {20, 10}, {40, 20}, {60, 30}, {80, 40}, {100, 50}},
         1},
        {{{0, 0}, {0.5, 0}, {1, 0}}, {{0, 0}, {0, 0}, {50, 0}, {50, 0}, {100, 0}}, 2},
        {{{0, 0}, {0.5, 0}, {0.5, 0.5}, {1, 1}},
         {{0, 0}, {0, 0}, {50, 0}, {50, 0}, {50, 50}, {50, 50}, {66, 66}, {83, 83}, {100, 100}},
         3},
    };
    for (const Case& c : cases) {
        MaskBrushStroke stroke(0.1f, 0.0f, 1.0f);
        stroke.points = c.points;
        CountingAbortTester tester;
        EXPECT_EQ(stroke.DabPositions(target, 25, &tester), c.expected) << c.points.size();
        // One question per segment, so an empty stroke or a single point asks none.
        EXPECT_EQ(tester.questions, c.segments) << c.points.size();
    }
}

// A point at (0.5, 0.25) of a 400 x 200 image is pixel (200, 50); in an image covering the
// area from x 192 on it is (8, 50), and the dab's top-left lies half its width before that.
TEST(MaskBrushStroke, PaintPlacesTheDabByAreaAndOffset) {
    struct Case {
        QRectF area;
        QPointF offset;
        // The offset is added after the area's origin is taken off: x is 200 - 192 + 3 = 11 and y
        // is 50 - 0 - 2 = 48.
        QPoint position;  // of the point in the QImage
    } cases[] = {
        {{192, 0, 64, 200}, {0, 0}, {8, 50}},
        {{192, 0, 64, 200}, {3, -2}, {11, 48}},
        {{0, 0, 400, 200}, {0, 0}, {200, 50}},
    };
    for (const Case& c : cases) {
        QImage image = TransparentImage(int(c.area.width()), int(c.area.height()));
        MaskPaintTarget target;
        target.image = &image;
        target.area = c.area;
        target.offset = c.offset;
        // The view moves against the offset, so it still describes the part of the picture that
        // the image shows.
        target.viewArea = c.area.translated(-c.offset);
        target.imageSize = QSizeF(400, 200);
        MaskBrushStroke stroke(0.0f, 0.0f, 1.0f);
        stroke.points = {QPointF(0.5, 0.25)};
        stroke.Paint(target, QColor(40, 80, 120), nullptr);

        const auto dab = stroke.CreateDabImage(Rect(0, 0, 400, 200), QColor(40, 80, 120));
        ASSERT_TRUE(dab);
        // The smallest dab is 7 pixels wide and 7 / 2 is 3, so a point at x 8 covers columns 5 to
        // 11. The dab is square, so its width serves for the vertical place too.
        const int x0 = c.position.x() - dab->width() / 2;
        const int y0 = c.position.y() - dab->width() / 2;
        int mismatches = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool inside =
                    x >= x0 && y >= y0 && x < x0 + dab->width() && y < y0 + dab->height();
                // A single dab blended over clear pixels leaves exactly its own values, and
                // everything outside it must stay 0.
                const QRgb expected = inside ? dab->pixel(x - x0, y - y0) : 0u;
                mismatches += image.pixel(x, y) != expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.area.x() << " " << c.offset.x();
    }
}

TEST(MaskBrushStroke, EraseStrokeRemovesPaintButNotAllOfIt) {
    const std::vector<QPointF> path = {{0.2, 0.5}, {0.5, 0.4}, {0.8, 0.5}, {0.9, 0.9}};
    for (float flow : {1.0f, 0.5f}) {
        QImage image = TransparentImage(120, 80);
        const MaskPaintTarget target = WholeImageTarget(image);
        Stroke(0.3f, 0.4f, flow, path)->Paint(target, Qt::white, nullptr);
        const QImage painted = image.copy();
        Stroke(0.3f, 0.4f, -flow, path)->Paint(target, Qt::white, nullptr);

        long sumBefore = 0, sumAfter = 0;
        int reduced = 0, left = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int before = qAlpha(painted.pixel(x, y));
                const int after = qAlpha(image.pixel(x, y));
                // Checked for every pixel: erasing may lower alpha or leave it, but not raise it.
                // The sums and counts below then show that something was removed and something was
                // left.
                ASSERT_LE(after, before) << x << "," << y;
                sumBefore += before;
                sumAfter += after;
                reduced += after < before;
                left += after > 0;
            }
        }
        EXPECT_GT(reduced, 0) << flow;
        EXPECT_LT(sumAfter, sumBefore) << flow;
        EXPECT_GT(left, 0) << flow;  // destination-out scales alpha, it does not clear it
    }
}

TEST(BrushMask, PaintsStrokesInListOrder) {
    const std::vector<QPointF> path = {{0.25, 0.5}, {0.75, 0.5}, {0.75, 0.75}};
    const auto paint = Stroke(0.3f, 0.2f, 1.0f, path);
    const auto erase = Stroke(0.3f, 0.2f, -1.0f, path);

    QImage paintOnly = TransparentImage(100, 100);
    BrushMask only;
    only.strokes = {paint};
    only.Paint(WholeImageTarget(paintOnly), nullptr, Qt::white);

    QImage eraseFirst = TransparentImage(100, 100);
    BrushMask eraseThenPaint;
    eraseThenPaint.strokes = {erase, paint};
    eraseThenPaint.Paint(WholeImageTarget(eraseFirst), nullptr, Qt::white);
    // Erasing on a clear image has nothing to remove, so erasing first equals painting alone. In
    // the opposite order the erasing finds paint and the bytes differ.
    EXPECT_TRUE(SameBytes(eraseFirst, paintOnly));

    QImage paintFirst = TransparentImage(100, 100);
    BrushMask paintThenErase;
    paintThenErase.strokes = {paint, erase};
    paintThenErase.Paint(WholeImageTarget(paintFirst), nullptr, Qt::white);
    EXPECT_FALSE(SameBytes(paintFirst, paintOnly));
}

TEST(BrushMask, PaintingIsRepeatableAndSurvivesTheTextForm) {
    BrushMask mask;
    mask.disabled = false;
    // The coordinates are sums of binary fractions, such as 0.875 = 0.5 + 0.25 + 0.125, so a short
    // decimal text can hold them without rounding.
    mask.strokes = {Stroke(0.25f, 0.5f, 0.75f, {{0.125, 0.25}, {0.5, 0.375}, {0.875, 0.75}}),
                    Stroke(0.5f, 0.0f, -0.5f, {{0.5, 0.5}, {0.625, 0.5}, {0.75, 0.625}}),
                    Stroke(0.0625f, 1.0f, 1.0f, {{0.25, 0.875}})};
    const auto render = [](const BrushMask& m) {
        QImage image = TransparentImage(160, 90);
        m.Paint(WholeImageTarget(image), nullptr, Qt::white);
        return image;
    };
    const QImage first = render(mask);
    const QImage second = render(mask);
    EXPECT_TRUE(SameBytes(first, second));
    // Guards against a pair of empty images passing as equal.
    EXPECT_FALSE(SameBytes(first, TransparentImage(160, 90)));
    // The coordinates are exact in the text, so the mask read back paints the same bytes.
    EXPECT_TRUE(SameBytes(render(BrushMask(mask.ToString())), first));
}

TEST(BrushMask, AbortStopsPaintingWithRenderAbortException) {
    BrushMask mask;
    mask.strokes = {Stroke(0.2f, 0.5f, 1.0f, {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.1}}),
                    Stroke(0.2f, 0.5f, 1.0f, {{0.1, 0.9}, {0.9, 0.9}})};
    QImage image = TransparentImage(80, 80);
    const MaskPaintTarget target = WholeImageTarget(image);

    // Once per segment and once per dab.
    CountingAbortTester counter;
    // This run also stores each stroke's spacing, which the DabPositions calls below need; they
    // would be wrong before it.
    mask.Paint(target, &counter, Qt::white);
    std::size_t expected = 0;
    for (const auto& stroke : mask.strokes)
        expected += (stroke->points.size() - 1) +
                    stroke->DabPositions(target, stroke->spacing, nullptr).size();
    EXPECT_EQ(std::size_t(counter.questions), expected);
    const QImage full = image.copy();

    AlwaysAbort abort;
    image.fill(0);
    // The very first question is answered with an abort, before any dab is stamped, so the image
    // stays clear.
    EXPECT_THROW(mask.Paint(target, &abort, Qt::white), RenderAbortException);
    EXPECT_TRUE(SameBytes(image, TransparentImage(80, 80)));

    // An abort in the middle leaves the image partly painted.
    CountingAbortTester late(counter.questions - 1);
    image.fill(0);
    EXPECT_THROW(mask.Paint(target, &late, Qt::white), RenderAbortException);
    EXPECT_FALSE(SameBytes(image, TransparentImage(80, 80)));
    EXPECT_FALSE(SameBytes(image, full));
}

// A mask of many strokes over the same place: once a dab can change no pixel under it (its
// pixels are painted as far as it takes them, or erased as far as it clears them), it is left
// out. The bytes are those of stamping every dab, on a whole image and on a tile of a larger
// one, and five times the strokes cost no stamp more.
TEST(MaskCoverage, DabsThatChangeNothingAreLeftOutWithTheSameBytes) {
    // Three blocks: strong painting, full erasing, then weaker painting, each repeated over one
    // path. Each block first undoes or adds to the one before and then reaches a state that its
    // own dabs no longer change.
    const auto repeated = [](int copies) {
        BrushMask mask;
        for (int i = 0; i < copies; ++i)
            mask.strokes.push_back(Stroke(0.3f, 0.5f, 1.0f, {{0.2, 0.3}, {0.7, 0.4}, {0.5, 0.8}}));
        for (int i = 0; i < copies; ++i)
            mask.strokes.push_back(Stroke(0.1f, 0.0f, -1.0f, {{0.3, 0.3}, {0.6, 0.45}}));
        for (int i = 0; i < copies; ++i)
            mask.strokes.push_back(Stroke(0.15f, 0.3f, 0.4f, {{0.1, 0.9}, {0.9, 0.1}}));
        return mask;
    };
    struct Case {
        int width, height;
        // The second case is a 70 x 53 tile at (37, 21) of a 160 x 120 image, so some dabs lie
        // partly or wholly outside it.
        QRectF area;  // of the run's image, which is width x height
        bool prefilled;
    } cases[] = {
        {97, 61, QRectF(0, 0, 97, 61), false},
        {160, 120, QRectF(37, 21, 70, 53), true},
    };
    for (const Case& c : cases) {
        QImage ground(int(c.area.width()), int(c.area.height()),
                      QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ground.height(); ++y)
            for (int x = 0; x < ground.width(); ++x) {
                // With prefilled ground the alpha runs through many values. All channels carry the
                // same number, which is white in premultiplied form.
                const int a = c.prefilled ? (x * 7 + y * 3) % 256 : 0;
                reinterpret_cast<QRgb*>(ground.scanLine(y))[x] = qRgba(a, a, a, a);
            }
        MaskPaintTarget target;
        target.area = target.viewArea = c.area;
        target.imageSize = QSizeF(c.width, c.height);
        std::vector<long long> stamps;
        std::vector<QImage> painted;
        for (int copies : {600, 3000}) {
            const BrushMask mask = repeated(copies);
            QImage plain = ground.copy();
            target.image = &plain;
            // Without a coverage object every dab is stamped, which gives the reference. Image and
            // coverage must be switched together, because a coverage object belongs to the image
            // it was built with.
            target.coverage = nullptr;
            CountingAbortTester dabs;
            mask.Paint(target, &dabs, Qt::white);

            QImage skipping = ground.copy();
            MaskCoverage coverage(&skipping);
            target.image = &skipping;
            target.coverage = &coverage;
            CountingAbortTester asked;
            mask.Paint(target, &asked, Qt::white);

            EXPECT_TRUE(SameBytes(skipping, plain)) << c.width << " " << copies;
            // Skipping a dab must not skip its abort question, or a long run of skipped dabs could
            // not be stopped.
            EXPECT_EQ(asked.questions, dabs.questions) << "every dab still asks";
            EXPECT_LT(coverage.Stamps() * 10, dabs.questions) << c.width << " " << copies;
            stamps.push_back(coverage.Stamps());
            painted.push_back(skipping);
        }
        EXPECT_TRUE(SameBytes(painted[0], painted[1])) << c.width;
        // Equal stamps for 600 and 3000 copies mean that 600 already reach the final state of each
        // block; the extra copies cost no stamp.
        EXPECT_EQ(stamps[0], stamps[1]) << c.width;
    }
}

// Brushes as wide as the image, painting and erasing in turn over a canvas of every alpha,
// stamped by the mask canvas's own arithmetic (large dabs a band of rows at a time, from the
// run's dab cache or without one): the bytes of the painter stamping every dab.
TEST(MaskCoverage, LargeDabsStampTheBytesOfThePainter) {
    // On 300 x 200, size 1 has diameter 108.2, so feather 0.5 gives a 165-pixel dab and feather 1
    // one of 217. Size 0.9995 also has side 165 but is another brush, so a dab must not be picked
    // by its side alone. The last stroke repeats the first.
    BrushMask mask;
    mask.strokes = {Stroke(1.0f, 0.5f, 1.0f, {{0, 0}, {1, 1}}),
                    Stroke(0.9995f, 0.5f, -1.0f, {{0, 0}, {1, 1}}),
                    Stroke(0.8f, 0.0f, 0.5f, {{0.9, 0.1}, {0.2, 0.7}, {0.6, 0.95}}),
                    Stroke(1.0f, 1.0f, -0.3f, {{0.5, -0.2}, {0.5, 1.2}}),
                    Stroke(0.7f, 0.2f, 0.8f, {{0.1, 0.5}, {0.95, 0.45}}),
                    Stroke(1.0f, 0.5f, 1.0f, {{0, 0}, {1, 1}})};
    const struct {
        QRectF area;  // of a 300 x 200 image
    } cases[] = {{QRectF(0, 0, 300, 200)}, {QRectF(113, 47, 121, 89)}};
    for (const auto& c : cases) {
        QImage ground(int(c.area.width()), int(c.area.height()),
                      QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ground.height(); ++y)
            for (int x = 0; x < ground.width(); ++x) {
                const int a = (x * 7 + y * 13) % 256;
                reinterpret_cast<QRgb*>(ground.scanLine(y))[x] = qRgba(a, a, a, a);
            }
        MaskPaintTarget target;
        target.area = target.viewArea = c.area;
        target.imageSize = QSizeF(300, 200);
        QImage plain = ground.copy();
        target.image = &plain;
        CountingAbortTester dabs;
        mask.Paint(target, &dabs, Qt::white);
        // If the mask left the ground unchanged, the comparisons below would prove nothing.
        ASSERT_FALSE(SameBytes(plain, ground));
        MaskDabCache cache;
        // Prepared for the same mask, image size and colour as the painting, since the dab depends
        // on all of these.
        cache.Prepare(mask, 300, 200, Qt::white);
        const MaskDabCache* const shares[] = {nullptr, &cache};
        for (const MaskDabCache* shared : shares) {
            QImage fast = ground.copy();
            MaskCoverage coverage(&fast);
            target.image = &fast;
            target.coverage = &coverage;
            CountingAbortTester asked;
            mask.Paint(target, &asked, Qt::white, shared);
            // The coverage object ends with this pass of the loop, so the target must not keep its
            // address.
            target.coverage = nullptr;
            EXPECT_TRUE(SameBytes(fast, plain)) << c.area.x() << (shared ? " cached" : "");
            EXPECT_EQ(asked.questions, dabs.questions) << "every dab still asks";
        }
    }
}

TEST(BrushMask, NothingIsPaintedWithoutAnImageOrAnImageSize) {
    BrushMask mask;
    mask.strokes = {Stroke(0.5f, 0.5f, 1.0f, {{0.5, 0.5}})};
    MaskPaintTarget noImage;
    noImage.imageSize = QSizeF(100, 100);
    // The target has no image, so there is nothing to compare; the call just has to return.
    mask.Paint(noImage, nullptr, Qt::white);

    QImage image = TransparentImage(10, 10);
    MaskPaintTarget noSize = WholeImageTarget(image);
    // One zero side is enough to stop the painting, even with a height of 100.
    noSize.imageSize = QSizeF(0, 100);
    mask.Paint(noSize, nullptr, Qt::white);
    EXPECT_TRUE(SameBytes(image, TransparentImage(10, 10)));

    // Far-off coordinates from a text neither overflow nor paint.
    mask.strokes = {Stroke(0.5f, 0.5f, 1.0f, {{3e9, -3e9}, {1e30, 1e30}})};
    // On a 10-pixel image 3e9 means pixel 3e10, far beyond the range of an int, so the position
    // must be limited before it is converted.
    mask.Paint(WholeImageTarget(image), nullptr, Qt::white);
    EXPECT_TRUE(SameBytes(image, TransparentImage(10, 10)));
}

}  // namespace
}  // namespace pigmora
