#include <gtest/gtest.h>

#include <cmath>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "styles/stylize/StylizeStrokeRenderer.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

using Renderer8 = StylizeStrokeRenderer<unsigned char, unsigned char>;
using Renderer16 = StylizeStrokeRenderer<unsigned short, unsigned char>;

StrokePath Path(double width, std::vector<DoublePoint> points) {
    StrokePath p;
    p.width = width;
    p.points = std::move(points);
    return p;
}

// A straight path along y = 10 from x = 0 to x = 12 k, k segments: its outline keeps its width.
StrokePath Straight(int segments, double width) {
    std::vector<DoublePoint> points;
    for (int i = 0; i <= 3 * segments; ++i)
        points.push_back({4.0 * i, 10.0});
    return Path(width, points);
}

// What DrawPenStrokes reads of a run: the pen colour, the abort tester and the scale (working
// and image rects alike: 1 output pixel per working pixel at inverse scale 1).
template <typename T>
struct PenRun {
    explicit PenRun(const Rect& image, int seed = 7) {
        parameters.insert("STec"_key, QStringLiteral("RGB: 10 20 30 "));
        info.parameters = &parameters;
        info.abortTester = &abort;
        info.imageRect = image;
        settings.imageRect = settings.workRect = image;
        settings.seed = seed;
    }
    ParameterMap parameters;
    test::CountingAbortTester abort;
    StageRunInfo<T> info;
    StyleSettings settings;
};

// Each pen style's share of the outline at the start of every segment of a 4-segment path,
// and no sample at the path's very end.
TEST(StylizePen, WidthProfilesFollowThePenStyle) {
    const struct {
        int style;
        double amount;
        double (*profile)(double u, double amount);
    } cases[] = {
        {0, 1.0, [](double u, double) { return 1.0 - u; }},         // tapers to nothing
        {0, 0.0, [](double u, double) { return 1.0 - 0.25 * u; }},  // ends at 0.75
        {2, 0.0, [](double u, double) { return (std::sin(u * 3.141592654) + 1.0) * 0.325 + 0.35; }},
        {2, 0.5,
         [](double u, double) { return (std::sin(u * 3.141592654 * 5.5) + 1.0) * 0.325 + 0.35; }},
        {1, 0.7, [](double, double) { return 1.0; }},
        {7, 0.7, [](double, double) { return 1.0; }},  // unknown styles draw fat
    };
    const StrokePath path = Straight(4, 5.0);
    const float widthFactor = 0.4f;
    const double full = double(widthFactor * float(path.width));
    for (const auto& c : cases) {
        Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 60, 20));
        target.Fill(0);
        Renderer8::StylizedDrawer drawer(target, Pixel<unsigned char>(PixelFormat::RGB()));
        Renderer8::Samples samples;
        Renderer8::DrawPenStroke(drawer, c.style, c.amount, path, 1.0, widthFactor, 1.0, samples);
        // ceil(5) samples per segment, 20 in all; the last is 4 / 5 into the last segment.
        ASSERT_EQ(samples.points.size(), 20u) << c.style;
        for (int s = 0; s < 4; ++s) {
            EXPECT_NEAR(samples.points[std::size_t(5 * s)].width,
                        c.profile(s / 4.0, c.amount) * full, 1e-9)
                << c.style << " " << c.amount << " segment " << s;
        }
        EXPECT_DOUBLE_EQ(samples.points.back().x, 48.0 * 0.8 + 36.0 * 0.2);
        EXPECT_LT(samples.points.back().x, 48.0);
    }
}

// One segment is drawn straight between its ends whatever its inner control points; a width
// below one pixel takes one sample a segment; a width of 0 leaves no sample and draws nothing.
TEST(StylizePen, SamplesOfShortAndThinPaths) {
    Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 40, 40));
    target.Fill(0);
    Renderer8::StylizedDrawer drawer(target, Pixel<unsigned char>(PixelFormat::RGB()));
    Renderer8::Samples samples;
    Renderer8::DrawPenStroke(drawer, 1, 0.0, Path(4.0, {{0, 20}, {10, 21}, {20, 19}, {30, 20}}),
                             1.0, 0.5f, 1.0, samples);
    ASSERT_EQ(samples.points.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(samples.points[j].x, 7.5 * double(j), 1e-12);
        EXPECT_NEAR(samples.points[j].y, 20.0, 1e-12);
    }

    Renderer8::DrawPenStroke(drawer, 1, 0.0, Straight(3, 0.3), 1.0, 0.5f, 1.0, samples);
    EXPECT_EQ(samples.points.size(), 3u);

    Image<unsigned char> before(target.format, target.GetRect());
    before.CopyFrom(target);
    Renderer8::DrawPenStroke(drawer, 1, 0.0, Straight(3, 0.0), 1.0, 0.5f, 1.0, samples);
    EXPECT_TRUE(samples.points.empty());
    Renderer8::DrawPenStroke(drawer, 1, 0.0, Path(4.0, {{0, 20}, {10, 20}, {20, 20}}), 1.0, 0.5f,
                             1.0, samples);
    EXPECT_TRUE(test::SamePixels(before, target));
}

// The ink's alpha is trunc(clamp(coverage) x max) laid 'over' the target pixel; a pixel left
// transparent takes the pen colour, not what the drawer blended before.
TEST(StylizePen, DrawerLaysThePenColourOverThePixel) {
    const struct {
        double coverage;
        int colour, alpha;          // target pixel before (8-bit scale)
        int wantColour, wantAlpha;  // red channel and alpha after; pen red = 200
    } cases[] = {
        {1.0, 50, 255, 200, 255}, {2.5, 50, 0, 200, 255},   {0.0, 50, 255, 50, 255},
        {0.0, 0, 0, 200, 0},      {0.5, 50, 255, 124, 255}, {0.5, 50, 0, 200, 127},
        {-1.0, 0, 0, 200, 0},
    };
    Pixel<unsigned char> pen(PixelFormat::RGB());
    pen.Fill(200);
    for (const auto& c : cases) {
        Image<unsigned char> target(PixelFormat::RGBA(), Rect(0, 0, 4, 4));
        target.Fill(0);
        Renderer8::StylizedDrawer drawer(target, pen);
        drawer.drawPixel({3, 3}, 1.0);  // the drawer has blended something else before
        unsigned char* p = target.PixelPointer(1, 1);
        p[0] = p[1] = p[2] = static_cast<unsigned char>(c.colour);
        p[3] = static_cast<unsigned char>(c.alpha);
        drawer.drawPixel({1, 1}, c.coverage);
        EXPECT_EQ(p[0], c.wantColour) << c.coverage << " over " << c.colour << "/" << c.alpha;
        EXPECT_EQ(p[3], c.wantAlpha) << c.coverage << " over " << c.colour << "/" << c.alpha;
    }

    // Without alpha: c + (pen - c) a / max; 16-bit ink never above full scale.
    Image<unsigned char> rgb(PixelFormat::RGB(), Rect(0, 0, 2, 2));
    rgb.Fill(100);
    Renderer8::StylizedDrawer opaque(rgb, pen);
    opaque.drawPixel({0, 0}, 0.5);
    EXPECT_EQ(rgb.PixelPointer(0, 0)[0], 100 + (200 - 100) * 127 / 255);
    Image<unsigned short> deep(PixelFormat::RGBA(), Rect(0, 0, 2, 2));
    deep.Fill(0);
    Pixel<unsigned short> deepPen(PixelFormat::RGB());
    deepPen.Fill(32768);
    Renderer16::StylizedDrawer drawer16(deep, deepPen);
    drawer16.drawPixel({1, 1}, 1.0);
    EXPECT_EQ(deep.PixelPointer(1, 1)[3], 32768);
    EXPECT_EQ(deep.PixelPointer(1, 1)[0], 32768);
    drawer16.drawPixel({0, 1}, 0.25);
    EXPECT_EQ(deep.PixelPointer(0, 1)[3], 8192);
}

// Paths that cross a tile's border are drawn alike in every tile that holds them; skipping the
// paths whose bounds miss a tile keeps the random draw of every path, and the bytes.
TEST(StylizePen, TilesAndCullingDrawTheWholePicturesPixels) {
    const Rect whole(0, 0, 120, 80);
    std::vector<StrokePath> paths;
    paths.push_back(Path(6.0, {{100, 70}, {110, 60}, {115, 75}, {118, 50}}));  // right, low
    for (int i = 0; i < 12; ++i) {
        const double y = 6.0 + 6.0 * i;
        paths.push_back(Path(
            3.0 + i % 4,
            {{2, y}, {30, y - 5}, {60, y + 8}, {90, y}, {100, y + 3}, {110, y - 6}, {117, y + 2}}));
    }
    for (const PenStyle pen : {PenStyle{0.5f, 1.0f, 0}, PenStyle{1.0f, 0.6f, 2}}) {
        PenRun<unsigned char> run(whole);
        Renderer8 renderer;
        renderer.paths = paths;
        renderer.MeasureBounds();
        Image<unsigned char> all(PixelFormat::RGBA(), whole);
        all.Fill(0);
        renderer.DrawPenStrokes(run.info, run.settings, pen, all, renderer.paths, nullptr);
        for (const Rect tile : {Rect(0, 0, 64, 45), Rect(50, 30, 120, 80), Rect(20, 60, 70, 80)}) {
            const std::vector<PenPathBounds>* measured = &renderer.pathBounds;
            const std::vector<PenPathBounds>* none = nullptr;
            for (const std::vector<PenPathBounds>* bounds : {measured, none}) {
                Image<unsigned char> part(PixelFormat::RGBA(), tile);
                part.Fill(0);
                renderer.DrawPenStrokes(run.info, run.settings, pen, part, renderer.paths, nullptr,
                                        bounds);
                Image<unsigned char> expected(PixelFormat::RGBA(), tile);
                expected.CopyFrom(all);
                EXPECT_TRUE(test::SamePixels(part, expected))
                    << "tile " << tile.x0 << "," << tile.y0 << (bounds ? " culled" : "");
            }
        }
        // The low right path misses the top left tile and is skipped there.
        EXPECT_TRUE(PenPathBounds::Of(paths[0])
                        .DrawRect(1.0f, pen.width * 0.59999996f + 0.1f)
                        .Intersected(Rect(0, 0, 64, 45))
                        .IsEmpty());
    }
}

// The seed decides each path's style amount; an abort is noticed before the first path.
TEST(StylizePen, SeedDecidesTheAmountsAndAbortsStopTheDrawing) {
    const Rect whole(0, 0, 60, 30);
    Renderer8 renderer;
    for (int i = 0; i < 4; ++i)
        renderer.paths.push_back(Straight(4, 4.0 + i));
    const auto draw = [&](int seed) {
        PenRun<unsigned char> run(whole, seed);
        auto target = std::make_shared<Image<unsigned char>>(PixelFormat::RGBA(), whole);
        target->Fill(0);
        renderer.DrawPenStrokes(run.info, run.settings, PenStyle{0.5f, 1.0f, 0}, *target,
                                renderer.paths, nullptr);
        return target;
    };
    EXPECT_TRUE(test::SamePixels(*draw(3), *draw(3)));
    EXPECT_FALSE(test::SamePixels(*draw(3), *draw(4)));

    PenRun<unsigned char> run(whole);
    test::CountingAbortTester abort(0);
    run.info.abortTester = &abort;
    Image<unsigned char> target(PixelFormat::RGBA(), whole);
    target.Fill(0);
    EXPECT_THROW(renderer.DrawPenStrokes(run.info, run.settings, PenStyle{}, target, renderer.paths,
                                         nullptr),
                 RenderAbortException);
    EXPECT_TRUE(test::SamePixels(
        target, *[&] {
            auto empty = std::make_shared<Image<unsigned char>>(PixelFormat::RGBA(), whole);
            empty->Fill(0);
            return empty;
        }()));
}

// The pen colour in the target's format; a text that cannot be read gives RGB 192, 192, 192.
TEST(StylizePen, PenColourFromItsText) {
    ParameterMap p;
    p.insert("STec"_key, QStringLiteral("RGB: 255 0 128 "));
    const Pixel<unsigned short> deep = PenColour<unsigned short>(p, PixelFormat::RGBA());
    EXPECT_EQ(deep.format.totalChannels, 3);
    EXPECT_EQ(deep.Color(0), 32768);
    EXPECT_EQ(deep.Color(1), 0);
    EXPECT_EQ(deep.Color(2), int(128.0f / 255.0f * 32768.0f));
    p.insert("STec"_key, QStringLiteral("no colour"));
    EXPECT_EQ(PenColour<unsigned char>(p, PixelFormat::RGB()).Color(1), 192);
}

}  // namespace
}  // namespace pigmora
