/*
 * Draws short lists of strokes through recording operations instead of painting ones, then checks
 * which pixels each operation was handed, in what order and with what colour. Stroke builds the
 * input, the renderer calls Apply for the pixels the strokes cover, and the recorders keep those
 * calls as Visit entries for Box and the comparisons to read. The red channel serves as a stroke's
 * identity, because an operation sees a colour and not a list index. Recorders accumulate over
 * calls, so two draws can be compared only when each has its own recorder.
 */
#include "strokes/RenderStrokeQuadsWithOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "image/RenderException.h"

namespace pigmora {
namespace {

const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);

// The recorders never read the dab's values, so the fill is arbitrary. Its size matters: it sets
// the range of the texture points, 0 .. 7 by 0 .. 5 for a dab of 8 x 6.
std::shared_ptr<Image<unsigned short>> Dab(int w, int h) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, w, h));
    dab->Fill(1000);
    return dab;
}

// One Apply call. tex is in fixed point with 65536 units per texel, while pixel is in whole target
// coordinates.
struct Visit {
    IntPoint tex;
    IntPoint pixel;
    // The colour tag: -1 if the operation held no colour yet, and 0 throughout for ink, which
    // records none. With 16-bit operations it is the converted value, not the 0 .. 255 one given
    // to Stroke.
    int stroke;
};

// Records the pixels it is handed, tagged with the red component of the colour it holds.
template <typename T>
class RecordingColourOperation final : public ColorOperation<T> {
public:
    explicit RecordingColourOperation(int w = 8, int h = 6) { this->SetDabImage(Dab(w, h)); }
    void Apply(IntPoint texturePoint, IntPoint pixel) override {
        // Reading color[0] needs a colour with channels, hence the test of totalChannels first.
        visits.push_back(
            {texturePoint, pixel, this->color.format.totalChannels ? int(this->color[0]) : -1});
    }
    std::vector<Visit> visits;
};

// The ink counterpart, kept as a separate class because the renderer takes ink and colour
// operations through different lists and gives their quads different widths.
template <typename T>
class RecordingInkOperation final : public InkOperation<T> {
public:
    RecordingInkOperation() { this->SetDabImage(Dab(8, 6)); }
    void Apply(IntPoint texturePoint, IntPoint pixel) override {
        visits.push_back({texturePoint, pixel, 0});
    }
    std::vector<Visit> visits;
};

class RecordingProgress final : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

// (x, y) is the anchor and (dx, dy) the way the stroke runs from it. Only red varies, and it must
// lie in 0 .. 255 to survive the cast as a usable tag.
StrokeRecord Stroke(float x, float y, float size, float dx, float dy, int red = 200) {
    StrokeRecord s;
    s.x = x;
    s.y = y;
    s.size = size;
    s.dx = dx;
    s.dy = dy;
    s.color = Pixel<unsigned char>(PixelFormat::RGBA());
    s.color[0] = (unsigned char)red;
    s.color[1] = 10;
    s.color[2] = 20;
    s.color[3] = 255;
    return s;
}

// Half-open bounds of the visited pixels, so a lone pixel (19, 19) gives (19, 19, 20, 20). No
// visits give Rect(), which lets a case expect that nothing was drawn.
Rect Box(const std::vector<Visit>& visits) {
    if (visits.empty())
        return Rect();
    // Starts inside out, so the first pixel replaces all four sides.
    Rect b(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
    for (const auto& v : visits)
        b = Rect(std::min(b.x0, v.pixel.x), std::min(b.y0, v.pixel.y),
                 std::max(b.x1, v.pixel.x + 1), std::max(b.y1, v.pixel.y + 1));
    return b;
}

const Rect kTarget(0, 0, 40, 40);

TEST(RenderStrokeQuadsWithOperations, QuadWidthPerMember) {
    Image<unsigned char> target(PixelFormat::RGBA(), kTarget);
    DummyAbortTester abort;
    RecordingProgress progress;
    struct Case {
        StrokeRecord stroke;
        Rect pencil, ink;
    };
    for (const Case& k :
         {Case{Stroke(20, 20, 2, 0, 0), Rect(19, 19, 21, 21), Rect(17, 17, 23, 23)},
          Case{Stroke(20.2f, 20.2f, 0.4f, 0, 0), Rect(), Rect(17, 17, 23, 23)},
          Case{Stroke(20, 20, 8, 10, 0), Rect(16, 16, 30, 24), Rect(16, 16, 30, 24)}}) {
        auto pencil = std::make_shared<RecordingColourOperation<unsigned char>>();
        auto ink = std::make_shared<RecordingInkOperation<unsigned char>>();
        RenderStrokeQuadsWithOperations<unsigned char>({k.stroke}, target, kTarget, {pencil}, 1.0f,
                                                       abort, progress);
        RenderStrokeQuadsWithOperations<unsigned char>({k.stroke}, target, kTarget, {ink}, 1.0f,
                                                       abort, progress);
        EXPECT_EQ(Box(pencil->visits), k.pencil);
        EXPECT_EQ(Box(ink->visits), k.ink);
    }
}

TEST(RenderStrokeQuadsWithOperations, TexturePointsReachTheLastTexel) {
    Image<unsigned char> target(PixelFormat::RGBA(), kTarget);
    DummyAbortTester abort;
    RecordingProgress progress;
    auto op = std::make_shared<RecordingColourOperation<unsigned char>>(8, 6);
    // A horizontal stroke 30 pixels long: texture x runs 0 .. 7 along it, y 0 .. 5 across it.
    RenderStrokeQuadsWithOperations<unsigned char>({Stroke(5, 20, 10, 25, 0)}, target, kTarget,
                                                   {op}, 1.0f, abort, progress);
    ASSERT_FALSE(op->visits.empty());
    // The top-left corner C1 carries texel (0, 0).
    const auto corner = std::find_if(op->visits.begin(), op->visits.end(), [](const Visit& v) {
        return v.pixel == IntPoint{0, 15};
    });
    // Must stop the test here, since the iterator is dereferenced next.
    ASSERT_NE(corner, op->visits.end());
    EXPECT_EQ(corner->tex, (IntPoint{0, 0}));
    int maxU = 0, maxV = 0;
    for (const auto& v : op->visits) {
        maxU = std::max(maxU, v.tex.x);
        maxV = std::max(maxV, v.tex.y);
    }
    // Even steps from 0 at the first pixel would give 29 / 30 * 7 = 6.77 texels at the last pixel
    // along the stroke and 9 / 10 * 5 = 4.5 across it. The last texel is thus approached but not
    // passed.
    EXPECT_GT(maxU, 6 * 65536);
    EXPECT_LT(maxU, 7 * 65536);
    EXPECT_GT(maxV, 4 * 65536);
    EXPECT_LT(maxV, 5 * 65536);
}

// Stroke i belongs to operation i % 3, whether or not it is drawn. Stroke 1 lies off the target
// and uses up operation 1's turn; if it did not count, stroke 2 would land on operation 1 instead
// of 2.
TEST(RenderStrokeQuadsWithOperations, RoundRobinCountsSkippedStrokesAndColoursEachStroke) {
    Image<unsigned short> target(PixelFormat::RGBA(), kTarget);
    DummyAbortTester abort;
    RecordingProgress progress;
    std::vector<std::shared_ptr<RecordingColourOperation<unsigned short>>> ops;
    // The same objects as ops, held by base pointer for the renderer, while ops keeps access to
    // visits.
    std::vector<std::shared_ptr<ColorOperation<unsigned short>>> list;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_shared<RecordingColourOperation<unsigned short>>());
        list.push_back(ops.back());
    }
    const std::vector<StrokeRecord> strokes = {
        Stroke(10, 10, 4, 3, 0, 255), Stroke(-10, 10, 4, 3, 0, 1), Stroke(20, 20, 4, 3, 0, 128),
        Stroke(30, 30, 4, 3, 0, 64)};
    RenderStrokeQuadsWithOperations<unsigned short>(strokes, target, kTarget, list, 1.0f, abort,
                                                    progress);
    std::set<int> seen0, seen1, seen2;
    for (const auto& v : ops[0]->visits)
        seen0.insert(v.stroke);
    for (const auto& v : ops[2]->visits)
        seen2.insert(v.stroke);
    // 16-bit colours: 255 -> 32768, 128 -> 16448, 64 -> (64 * 32768 + 128) / 255 = 8224.
    EXPECT_EQ(seen0, (std::set<int>{32768, 8224}));
    EXPECT_TRUE(ops[1]->visits.empty());
    EXPECT_EQ(seen2, (std::set<int>{16448}));
}

TEST(RenderStrokeQuadsWithOperations,
     TileAloneEqualsRegionOfWholeAndCulledStrokesStillTakeTheirColour) {
    std::vector<StrokeRecord> strokes;
    // 37 and 23 share no factor with 40, so the anchors scatter over the whole target without
    // repeating a coordinate. The red value i names the stroke.
    for (int i = 0; i < 40; ++i)
        strokes.push_back(Stroke(float((i * 37) % 40) + 0.3f, float((i * 23) % 40) + 0.6f,
                                 float(2 + i % 7), float(i % 9) - 4, float(i % 5) - 2, i));
    DummyAbortTester abort;
    RecordingProgress progress;
    auto whole = std::make_shared<RecordingColourOperation<unsigned char>>();
    Image<unsigned char> wholeTarget(PixelFormat::RGBA(), kTarget);
    RenderStrokeQuadsWithOperations<unsigned char>(strokes, wholeTarget, kTarget, {whole}, 1.0f,
                                                   abort, progress);
    // A corner tile, the large opposite corner and a strip one pixel wide.
    for (const Rect tile : {Rect(0, 0, 13, 17), Rect(13, 17, 40, 40), Rect(25, 3, 26, 30)}) {
        auto part = std::make_shared<RecordingColourOperation<unsigned char>>();
        Image<unsigned char> tileTarget(PixelFormat::RGBA(), tile);
        // The bounds stay kTarget although the target shrinks to the tile, so both draws choose
        // among the same strokes and differ in clipping alone.
        RenderStrokeQuadsWithOperations<unsigned char>(strokes, tileTarget, kTarget, {part}, 1.0f,
                                                       abort, progress);
        // Packs a pixel as x * 1000 + y, unique because y stays below 40. The vectors are compared
        // without sorting, so the drawing order has to match too.
        std::vector<std::pair<int, int>> a, b;
        for (const auto& v : whole->visits)
            if (v.pixel.x >= tile.x0 && v.pixel.x < tile.x1 && v.pixel.y >= tile.y0 &&
                v.pixel.y < tile.y1)
                a.push_back({v.pixel.x * 1000 + v.pixel.y, v.stroke});
        for (const auto& v : part->visits)
            b.push_back({v.pixel.x * 1000 + v.pixel.y, v.stroke});
        EXPECT_EQ(a, b);
        // The last stroke lies outside most tiles, but the operation holds its colour all the same.
        EXPECT_EQ(part->color[0], 39);
    }
}

TEST(RenderStrokeQuadsWithOperations, ProgressAndAbortEveryFiftyDrawnStrokes) {
    Image<unsigned char> target(PixelFormat::RGBA(), kTarget);
    std::vector<StrokeRecord> strokes(120, Stroke(10, 10, 3, 1, 0));
    for (int i = 0; i < 20; ++i)
        strokes[i].x = -5;  // skipped
    auto ink = std::make_shared<RecordingInkOperation<unsigned char>>();
    DummyAbortTester abort;
    RecordingProgress progress;
    RenderStrokeQuadsWithOperations<unsigned char>(strokes, target, kTarget, {ink}, 1.0f, abort,
                                                   progress);
    // Reports fall on the 1st and 51st drawn strokes, as list index over list length: indices 20
    // and 70. The 101st would be index 120, past the end.
    EXPECT_EQ(progress.values, (std::vector<double>{20.0 / 120, 70.0 / 120}));

    // Lets the first check pass and throws at the second, so the first fifty drawn strokes are
    // recorded before the exception.
    class AbortSecond final : public AbortTester {
    public:
        bool IsAborted() override { return calls > 0; }
        void ThrowIfAborted() override {
            if (calls++ > 0)
                throw RenderAbortException();
        }
        int calls = 0;
    } aborting;
    auto pencil = std::make_shared<RecordingColourOperation<unsigned char>>();
    EXPECT_THROW(RenderStrokeQuadsWithOperations<unsigned char>(strokes, target, kTarget, {pencil},
                                                                1.0f, aborting, progress),
                 RenderAbortException);
    EXPECT_FALSE(pencil->visits.empty());
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

TEST(RenderStrokeQuadsWithOperations, EmptyOperationListDrawsNothing) {
    Image<unsigned char> target(PixelFormat::RGBA(), kTarget);
    DummyAbortTester abort;
    RecordingProgress progress;
    // The list's type is spelled out because bare braces could not choose between the ink and the
    // colour overload. The stroke itself is on the target, so the missing progress comes from the
    // empty list.
    RenderStrokeQuadsWithOperations<unsigned char>(
        {Stroke(10, 10, 4, 3, 0)}, target, kTarget,
        std::vector<std::shared_ptr<InkOperation<unsigned char>>>{}, 1.0f, abort, progress);
    EXPECT_TRUE(progress.values.empty());
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

// A scattered list drawn through an anchor index visits the same strokes' pixels, in the same
// order and with the same operations, as the whole list tested stroke by stroke.
TEST(RenderStrokeQuadsWithOperations, AnAnchorIndexDrawsTheSameStrokes) {
    // Tags repeat after 256 strokes, so the pixels are compared along with them. The generator
    // calls are arguments of one call, whose evaluation order C++ leaves open; that is harmless
    // here, as both draws use this same list.
    std::vector<StrokeRecord> strokes;
    RandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        strokes.push_back(Stroke(random.NextFloatInRange(-20, 220),
                                 random.NextFloatInRange(-20, 220), random.NextFloatInRange(1, 6),
                                 random.NextFloatInRange(-8, 8), random.NextFloatInRange(-8, 8),
                                 i % 256));
    const StrokeAnchorIndex index(strokes);
    DummyAbortTester abort;
    RecordingProgress progress;
    // An inner block, a rect larger than the scatter, and a strip one pixel high.
    for (const Rect clip : {Rect(30, 40, 70, 90), Rect(0, 0, 400, 400), Rect(150, 5, 160, 6)}) {
        Image<unsigned char> target(PixelFormat::RGBA(), clip);
        const Rect bounds = clip.Inflated(9);
        // Draws with fresh recorders and returns one visit list per operation; a null index means
        // the plain walk. Three operations are used so that a stroke the index leaves out must
        // still count in the round robin, or later strokes would move to another recorder.
        const auto draw = [&](const StrokeAnchorIndex* with) {
            std::vector<std::shared_ptr<ColorOperation<unsigned char>>> ops;
            std::vector<std::shared_ptr<RecordingColourOperation<unsigned char>>> recorders;
            for (int k = 0; k < 3; ++k)
                ops.push_back(recorders.emplace_back(
                    std::make_shared<RecordingColourOperation<unsigned char>>()));
            RenderStrokeQuadsWithOperations<unsigned char>(strokes, target, bounds, ops, 0.9f,
                                                           abort, progress, with);
            std::vector<std::vector<Visit>> out;
            for (const auto& r : recorders)
                out.push_back(r->visits);
            return out;
        };
        const auto plain = draw(nullptr), indexed = draw(&index);
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_EQ(plain[k].size(), indexed[k].size()) << k;
            for (std::size_t v = 0; v < plain[k].size(); ++v) {
                EXPECT_EQ(plain[k][v].pixel, indexed[k][v].pixel);
                EXPECT_EQ(plain[k][v].stroke, indexed[k][v].stroke);
            }
        }
    }
}

}  // namespace
}  // namespace pigmora
