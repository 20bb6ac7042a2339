/*
 * Checks the halftone screen, the three-screen colour pass and the black-dot mono pass against
 * slow per-pixel models, at 8 and 16 bits. ReferenceScreen holds the dot rule for one pixel;
 * ReferenceAddScreen runs it over an image, and ReferenceColor and ReferenceMono build the two
 * passes on top of it. The passes write into the tile they are given, so the tests clone or
 * rebuild the input before a call and compare with SamePixels, which leaves no room for rounding
 * differences. A change to the order of truncation in the renderer therefore has to be mirrored in
 * these models. The remaining tests pin fixed values, progress reports, untouched tiles, refusals
 * and aborts.
 */
#include "styles/comics/ComicsHalftone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "support/TestImages.h"
#include "support/TestProgress.h"

namespace pigmora {
namespace {

using test::MakeImage;
using test::MakeNoise;
using test::NoProgress;
using test::RecordingProgress;
using test::SamePixels;

// Full scale is 32768 at 16 bits, not 65535. It is an int so that sums and products of channel
// values are formed before they are narrowed to T.
template <typename T>
constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;

// Owns the parameter map that info points into, so it has to stay alive, and in place, for as long
// as info is used.
template <typename T>
struct RunFor {
    ParameterMap parameters;
    StageRunInfo<T> info;
    explicit RunFor(int featureSize) {
        parameters.insert("PTbs"_key, featureSize);
        info.parameters = &parameters;
    }
};

// A deep copy with its own pixels, needed because the passes overwrite their tile.
template <typename T>
std::shared_ptr<Image<T>> Clone(const Image<T>& from) {
    return MakeImage<T>(from.format, from.GetRect(),
                        [&](int x, int y, int c) { return from.PixelPointer(x, y)[c]; });
}

// The screen rule written out plainly: one pixel at a time, no hoisting.
template <typename T>
void ReferenceScreen(T* pixel, int x, int y, int q, const int ink[3], double a, double angle,
                     int featureSize) {
    // Width of the soft dot edge in cell units: 0.5 at feature size 0, 0.4375 at 25 and 0.25 at
    // 100. The float arithmetic comes first and is then widened; doing it all in double could
    // shift a truncated result by one.
    const double w = double(0.5f - 0.0025f * float(featureSize));
    const double c = std::cos(angle), s = std::sin(angle);
    // Rotates the pixel into the screen's axes and divides by the cell size, so dot centres fall
    // on whole numbers of u and v. Absolute coordinates are used, which makes the pattern
    // independent of where the tile starts.
    const double u = (c * x + s * y) / a, v = (c * y - s * x) / a;
    // Offsets to the nearest dot centre, at most half a cell each way, so d never exceeds about
    // 0.7071.
    const double du = std::floor(u + 0.5) - u, dv = std::floor(v + 0.5) - v;
    const double d = std::sqrt(du * du + dv * dv);
    // The dot radius grows as the tone darkens: tone 0 gives 1, which reaches past the cell
    // corner, and full scale gives 0, where the test below returns for every pixel and no ink is
    // laid.
    const double r = std::is_same_v<T, unsigned char> ? 1 - q / 255.0 : 1 - q / 32768.0;
    if (d >= r)
        return;
    // f is 0 in the solid core and rises to 1 at the radius. With r = 1, w = 0.5 and d = 0.7071 it
    // is 0.4142, so 0.5858 of the ink is added.
    const double f = d < r - w ? 0.0 : std::clamp((d + w - r) / w, 0.0, 1.0);
    // The ink share is truncated to an int before the addition and the sum is capped at full
    // scale. Just the three colours are written; an alpha channel keeps its value.
    for (int i = 0; i < 3; ++i)
        pixel[i] = T(std::min(kMax<T>, pixel[i] + int(ink[i] * (1 - f))));
}

template <typename T>
void ReferenceAddScreen(Image<T>& destination, const Image<T>& source, int channel,
                        const int ink[3], double a, double angle, int featureSize) {
    const Rect& r = destination.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            // Destination pixels outside the source read its nearest edge pixel, while the dot
            // pattern still follows the unclamped x and y.
            const IntPoint p = source.GetRect().ClampPoint({x, y});
            ReferenceScreen(destination.PixelPointer(x, y), x, y,
                            source.PixelPointer(p.x, p.y)[channel], ink, a, angle, featureSize);
        }
    }
}

// The print of the three screens, laid over the tile by the straight-alpha 'over' rule.
template <typename T>
std::shared_ptr<Image<T>> ReferenceColor(const Image<T>& tile, double a, float strength,
                                         int featureSize) {
    const Rect& r = tile.GetRect();
    // The print gathers ink on black, with each tile channel driving a screen that writes the same
    // channel. Dark tones give high print values, which the blend below inverts.
    Image<T> print(PixelFormat::RGB(), r);
    print.Fill(0);
    // In radians: 18, 72 and 0 degrees for the first, second and third channel.
    const double angles[3] = {0.314159256, 1.256637024, 0.0};
    for (int c = 0; c < 3; ++c) {
        int ink[3] = {0, 0, 0};
        ink[c] = kMax<T>;
        ReferenceAddScreen(print, tile, c, ink, a, angles[c], featureSize);
    }
    auto out = Clone(tile);
    // Strength is clamped, so 2.0 acts as 1.0 and -1.0 as 0. At 8 bits, 0.5 truncates to 127.
    const int pa = int(std::clamp(strength, 0.0f, 1.0f) * float(kMax<T>));
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            T* d = out->PixelPointer(x, y);
            const T* p = print.PixelPointer(x, y);
            if (tile.format.hasAlpha) {
                // The part of the tile's own alpha that still shows beneath the print. For alpha
                // 128 and pa 127 at 8 bits, share is 128 * 128 / 255 = 64 and ra is 191; tile
                // colour 100 under inverted print 200 becomes (6400 + 25400) / 191 = 166.
                const int share = d[3] * (kMax<T> - pa) / kMax<T>;
                const int ra = pa + share;
                // A clear pixel at zero strength has no opacity to divide by; it keeps its stored
                // colour.
                if (ra == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    d[c] = T((share * d[c] + pa * (kMax<T> - p[c])) / ra);
                d[3] = T(ra);
            } else {
                // The difference may be negative, and integer division then truncates toward zero:
                // from 200 towards 50 with pa 127 the step is -150 * 127 / 255 = -74, giving 126.
                for (int c = 0; c < 3; ++c)
                    d[c] = T(d[c] + (kMax<T> - p[c] - d[c]) * pa / kMax<T>);
            }
        }
    }
    return out;
}

template <typename T>
void ScreenMatchesThePlainRule() {
    // The source covers less than the destination: samples are clamped into it; the
    // destination starts near full scale, so the sums are capped.
    // The wide target's rows are taken in several runs, the last one ragged.
    const auto source = MakeNoise<T>(PixelFormat::RGBA(), Rect(0, 8, 30, 36), 3);
    for (const Rect target : {Rect(-3, 5, 37, 41), Rect(-3, 5, 600, 9)})
        for (int featureSize : {0, 25, 100}) {
            for (double angle : {0.314159256, 0.78539814}) {
                RunFor<T> run(featureSize);
                const auto start =
                    MakeImage<T>(PixelFormat::RGBA(), target, [](int x, int y, int c) {
                        return c == 3 ? kMax<T> : (x * 7 + y * 3 + c * 11) % 5 * (kMax<T> / 4);
                    });
                // Taken before the call, since start is drawn on in place.
                auto expected = Clone(*start);
                Pixel<T> ink(PixelFormat::RGB());
                ink[0] = T(kMax<T>);
                ink[1] = T(kMax<T> / 3);
                ink[2] = 0;
                // The same ink as above in plain ints for the reference; the two must be changed
                // together.
                const int inkValues[3] = {kMax<T>, kMax<T> / 3, 0};
                NoProgress progress;
                DummyAbortTester abort;
                AddHalftoneScreen(*start, *source, 1, ink, 4.5, angle, run.info, abort, &progress);
                ReferenceAddScreen(*expected, *source, 1, inkValues, 4.5, angle, featureSize);
                EXPECT_TRUE(SamePixels(*start, *expected))
                    << "feature size " << featureSize << ", angle " << angle;
            }
        }
}

TEST(ComicsHalftone, ScreenMatchesThePlainRuleAtBothDepths) {
    ScreenMatchesThePlainRule<unsigned char>();
    ScreenMatchesThePlainRule<unsigned short>();
}

// The pixel at a cell corner (distance 0.7071) under the darkest tone: the edge width
// 0.5 - 0.0025 'PTbs' decides how much of the ink it gets.
TEST(ComicsHalftone, EdgeWidthFollowsTheFeatureSize) {
    struct Case {
        int featureSize;
        int ink8;
        int ink16;
    };
    // The expected values follow from w: at 25, f = (0.7071 + 0.4375 - 1) / 0.4375 = 0.3305, and
    // 0.6695 * 255 truncates to 170. At 100 the solid core reaches 0.75, beyond the corner, so the
    // ink is complete.
    for (const Case& c : {Case{0, 149, 19195}, Case{25, 170, 21937}, Case{100, 255, 32768}}) {
        // The argument's value is unused; its type selects the depth.
        auto check = [&](auto zero) {
            using T = decltype(zero);
            RunFor<T> run(c.featureSize);
            auto tile =
                MakeImage<T>(PixelFormat::RGB(), Rect(0, 0, 4, 4), [](int, int, int) { return 0; });
            Pixel<T> ink(PixelFormat::RGB());
            ink[0] = T(kMax<T>);
            DummyAbortTester abort;
            // With cell size 2 and no rotation, pixel (1, 1) lies at (0.5, 0.5) in cell units, the
            // corner. The tile serves as both tone source and destination here.
            AddHalftoneScreen(*tile, *tile, 0, ink, 2.0, 0.0, run.info, abort, nullptr);
            return int(tile->PixelPointer(1, 1)[0]);
        };
        EXPECT_EQ(check((unsigned char)0), c.ink8) << c.featureSize;
        EXPECT_EQ(check((unsigned short)0), c.ink16) << c.featureSize;
    }
}

template <typename T>
void ColorPassMatchesTheReference(const Rect& r) {
    const auto opaque = MakeNoise<T>(PixelFormat::RGB(), r, 7);
    const auto seeThrough = MakeNoise<T>(PixelFormat::RGBA(), r, 8);
    // Alpha 0 over colours that are still noise: with no share of the tile left, those hidden
    // colours must not reach the result.
    const auto clear = MakeImage<T>(PixelFormat::RGBA(), r, [&](int x, int y, int c) {
        return c == 3 ? 0 : seeThrough->PixelPointer(x, y)[c];
    });
    for (const auto* source : {opaque.get(), seeThrough.get(), clear.get()}) {
        for (float strength : {1.0f, 0.5f, 2.0f, -1.0f}) {
            // The vector and scalar paths must both give the reference's exact values.
            for (VectorLanes lanes : {VectorLanes::Avx2, VectorLanes::Scalar}) {
                RunFor<T> run(25);
                auto tile = Clone(*source);
                RecordingProgress progress;
                DummyAbortTester abort;
                RenderColorHalftone(*tile, 3.5, strength, run.info, abort, &progress, lanes);
                EXPECT_TRUE(SamePixels(*tile, *ReferenceColor(*source, 3.5, strength, 25)))
                    << "strength " << strength << ", alpha " << source->format.hasAlpha
                    << ", lanes " << int(lanes);
                ASSERT_FALSE(progress.values.empty());
                // The colour pass ends its reports at 0.9, whereas the mono pass ends at 1.0.
                // Strength -1 is expected to report too, unlike exactly 0.
                EXPECT_DOUBLE_EQ(progress.values.back(), 0.9);
            }
        }
    }
    // Over a transparent tile at half strength the print shows as it is, at that opacity.
    RunFor<T> run(25);
    auto tile = Clone(*clear);
    DummyAbortTester abort;
    RenderColorHalftone(*tile, 3.5, 0.5f, run.info, abort, nullptr);
    // With tile alpha 0, share is 0 and pa cancels out of the colour division, so full and half
    // strength must agree in colour and differ only in alpha.
    const auto full = ReferenceColor(*clear, 3.5, 1.0f, 25);
    bool printShows = true;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const T* p = tile->PixelPointer(x, y);
            printShows = printShows && p[3] == T(kMax<T> / 2) &&
                         std::equal(p, p + 3, full->PixelPointer(x, y));
        }
    }
    EXPECT_TRUE(printShows);
}

TEST(ComicsHalftone, ColorPassLaysThreeTurnedScreensOverTheTile) {
    // The wide tile's rows are taken in several runs, the last one ragged.
    for (const Rect r : {Rect(10, 20, 43, 51), Rect(10, 20, 613, 24)}) {
        ColorPassMatchesTheReference<unsigned char>(r);
        ColorPassMatchesTheReference<unsigned short>(r);
    }
}

// Strength 0 and tone limit 0 are "no halftone": not a single bit changes, nothing reported.
// A white tile draws no ink at any strength.
TEST(ComicsHalftone, ZeroStrengthAndWhiteLeaveTheTileAlone) {
    RunFor<unsigned short> run(25);
    const Rect r(0, 0, 21, 17);
    const auto noise = MakeNoise<unsigned short>(PixelFormat::RGBA(), r, 5);
    auto tile = Clone(*noise);
    const auto tone = MakeNoise<unsigned short>(PixelFormat::SingleChannel(), r, 6);
    SingleChannelImage<unsigned short> toneImage(r);
    toneImage.CopyFrom(*tone);
    RecordingProgress progress;
    DummyAbortTester abort;
    RenderColorHalftone(*tile, 3.0, 0.0f, run.info, abort, &progress);
    // For the mono pass the argument after the cell size is the tone limit, not a strength.
    RenderMonoHalftone(*tile, toneImage, *noise, 3.0, 0.0f, run.info, abort, &progress);
    EXPECT_TRUE(SamePixels(*tile, *noise));
    EXPECT_TRUE(progress.values.empty());

    for (float strength : {1.0f, 0.3f}) {
        auto white =
            MakeImage<unsigned char>(PixelFormat::RGBA(), r, [](int, int, int) { return 255; });
        RunFor<unsigned char> run8(0);
        RenderColorHalftone(*white, 3.0, strength, run8.info, abort, nullptr);
        const auto expected =
            MakeImage<unsigned char>(PixelFormat::RGBA(), r, [](int, int, int) { return 255; });
        EXPECT_TRUE(SamePixels(*white, *expected)) << strength;
    }
}

// The density written out plainly, blurred by the shared blur over the tile's own rect,
// screened at 45 degrees (as the pass rounds it) and inverted.
template <typename T>
std::shared_ptr<Image<T>> ReferenceMono(const Rect& r,
                                        const SingleChannelImage<unsigned short>& tone,
                                        const Image<T>& source, double a, float limit,
                                        int featureSize) {
    SingleChannelImage<T> density(r);
    // The limit is put on the 16-bit scale at either depth because the tone is 16-bit: 0.6 becomes
    // 19660, 1.5 becomes 32768, and -0.5 becomes 0, which no tone is below.
    const int l = int(std::clamp(limit, 0.0f, 1.0f) * 32768.0f);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            // Tile pixels beyond the source look up its alpha at the mirrored position; the tone
            // is read at the pixel itself.
            const IntPoint q = source.GetRect().ReflectPoint({x, y});
            const int g = *tone.ValuePointer(x, y);
            const bool clear = source.PixelPointer(q.x, q.y)[3] == 0;
            // Full scale means paper. It stays for clear source pixels and for tones at or above
            // the limit.
            int value = kMax<T>;
            if (!clear && g < l)
                value = std::is_same_v<T, unsigned char> ? (g * 255 + 16384) >> 15 : g;
            *density.ValuePointer(x, y) = T(value);
        }
    }
    DummyAbortTester abort;
    EXPECT_EQ(GaussianBlurSingleChannel(density, 0.6 * a, abort, true), 0);
    // Starts as opaque black, takes white ink in dots, and is inverted pixel by pixel below,
    // leaving black dots on white with alpha still full.
    auto out =
        MakeImage<T>(PixelFormat::RGBA(), r, [](int, int, int c) { return c == 3 ? kMax<T> : 0; });
    const int white[3] = {kMax<T>, kMax<T>, kMax<T>};
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            T* p = out->PixelPointer(x, y);
            ReferenceScreen(p, x, y, *density.ValuePointer(x, y), white, a, 0.78539814,
                            featureSize);
            for (int c = 0; c < 3; ++c)
                p[c] = T(kMax<T> - p[c]);
        }
    }
    return out;
}

template <typename T>
void MonoPassMatchesTheReference() {
    // A tile of a larger picture: the source reaches beyond it and has a transparent square.
    const Rect r(40, 30, 81, 66);
    const auto source =
        MakeImage<T>(PixelFormat::RGBA(), Rect(0, 0, 70, 60), [](int x, int y, int c) {
            // The hole covers x 51 to 61 and y 36 to 49, inside the tile, so its edge is blurred
            // into the dots around it.
            const bool hole = x > 50 && x < 62 && y > 35 && y < 50;
            return c == 3 ? (hole ? 0 : kMax<T>) : 0;
        });
    SingleChannelImage<unsigned short> tone(r.Inflated(2));
    // Within the tile the ramp runs from 1580 to 32730, so it stays below the limit of 32768 that
    // 1.5 is clamped to. At limit 0.6 it crosses 19660 in the tile: in row 30, x = 65 gives 19080
    // and is inked, x = 66 gives 19780 and is paper.
    const auto ramp =
        MakeImage<unsigned short>(PixelFormat::SingleChannel(), tone.GetRect(),
                                  [](int x, int y, int) { return (x - 38) * 700 + (y - 28) * 90; });
    tone.CopyFrom(*ramp);
    for (float limit : {0.6f, 1.5f, -0.5f}) {
        RunFor<T> run(40);
        // Starting from noise shows that the pass replaces the tile's former pixels, alpha
        // included.
        auto tile = MakeNoise<T>(PixelFormat::RGBA(), r, 2);
        RecordingProgress progress;
        DummyAbortTester abort;
        RenderMonoHalftone(*tile, tone, *source, 3.6, limit, run.info, abort, &progress);
        const auto expected = ReferenceMono(r, tone, *source, 3.6, limit, 40);
        EXPECT_TRUE(SamePixels(*tile, *expected)) << "limit " << limit;
        ASSERT_FALSE(progress.values.empty());
        EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
    }
}

TEST(ComicsHalftone, MonoPassDrawsBlackDotsFromTheBlurredToneWhereTheSourceShows) {
    MonoPassMatchesTheReference<unsigned char>();
    MonoPassMatchesTheReference<unsigned short>();
}

// Full ink over a dark tile at 16 bits: each component reaches 32768 and never passes it.
TEST(ComicsHalftone, SixteenBitInkStopsAtFullScale) {
    RunFor<unsigned short> run(0);
    const Rect r(0, 0, 16, 16);
    // Full ink would take these channels to between 62768 and 64768, which still fits an unsigned
    // short, so without the cap the excess would be stored rather than wrap.
    auto tile = MakeImage<unsigned short>(PixelFormat::RGB(), r,
                                          [](int, int, int c) { return 30000 + c * 1000; });
    const auto dark =
        MakeImage<unsigned short>(PixelFormat::RGB(), r, [](int, int, int) { return 0; });
    Pixel<unsigned short> ink(PixelFormat::RGB());
    ink.Fill(32768);
    DummyAbortTester abort;
    AddHalftoneScreen(*tile, *dark, 0, ink, 3.0, 0.314159256, run.info, abort, nullptr);
    int highest = 0, atFull = 0;
    for (int y = 0; y < 16; ++y) {
        for (int i = 0; i < 16 * 3; ++i) {
            const int v = tile->PixelPointer(0, y)[i];
            highest = std::max(highest, v);
            atFull += v == 32768;
        }
    }
    EXPECT_EQ(highest, 32768);
    // More than a third of the 768 channel values must reach the cap, so a single bright pixel is
    // not enough to pass.
    EXPECT_GT(atFull, 16 * 16);
}

// Tiles the screen cannot print, a cell without size, a tone that does not cover the tile:
// a render error before the tile is touched. An abort leaves at a row start.
TEST(ComicsHalftone, RefusesWhatItCannotPrint) {
    RunFor<unsigned char> run(25);
    DummyAbortTester abort;
    const Rect r(0, 0, 12, 12);
    // One colour plus alpha: both passes need three colour channels and must refuse it.
    const auto grey = MakeImage<unsigned char>(PixelFormat(kColorSpaceGray, 1, true), r,
                                               [](int x, int, int) { return x * 20; });
    auto greyTile = Clone(*grey);
    SingleChannelImage<unsigned short> tone(r);
    tone.Fill(0);
    EXPECT_THROW(RenderColorHalftone(*greyTile, 3.0, 1.0f, run.info, abort, nullptr),
                 RenderException);
    EXPECT_THROW(RenderMonoHalftone(*greyTile, tone, *grey, 3.0, 1.0f, run.info, abort, nullptr),
                 RenderException);
    EXPECT_TRUE(SamePixels(*greyTile, *grey));

    const auto rgb = MakeNoise<unsigned char>(PixelFormat::RGBA(), r, 4);
    // The same seed and rect give the same noise, so rgb doubles as the untouched copy of tile.
    auto tile = MakeNoise<unsigned char>(PixelFormat::RGBA(), r, 4);
    // One column narrower than the tile, the smallest shortfall in width.
    SingleChannelImage<unsigned short> small(Rect(0, 0, 11, 12));
    small.Fill(0);
    EXPECT_THROW(RenderMonoHalftone(*tile, small, *rgb, 3.0, 1.0f, run.info, abort, nullptr),
                 RenderException);
    // NaN compares false with everything, so a check for cell <= 0 alone would let it through.
    for (double cell : {0.0, -2.0, std::nan("")})
        EXPECT_THROW(RenderColorHalftone(*tile, cell, 1.0f, run.info, abort, nullptr),
                     RenderException);
    // Compared before the aborted calls, after which nothing is claimed about the tile's pixels.
    EXPECT_TRUE(SamePixels(*tile, *rgb));

    test::AlwaysAbort stop;
    EXPECT_THROW(RenderColorHalftone(*tile, 3.0, 1.0f, run.info, stop, nullptr),
                 RenderAbortException);
    // Uses the tone that covers the tile, so that the call gets past the coverage check and ends
    // by the abort instead.
    EXPECT_THROW(RenderMonoHalftone(*tile, tone, *rgb, 3.0, 1.0f, run.info, stop, nullptr),
                 RenderAbortException);
}

}  // namespace
}  // namespace pigmora
