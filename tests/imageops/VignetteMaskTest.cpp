/*
 * Pins down, pixel by pixel, how a vignette is rendered as a mask and applied to alpha and height
 * values. Allocate has to come before Render, which fills the allocated rect from an ellipse whose
 * sampling point is displaced by two noise fields: full value inside, 0 outside. The apply
 * functions turn a mask value and an amount into a factor and scale the image in place.
 * ApplyTileVignette handles alpha and height together in one call, driven by a VignetteSettings
 * built from integer parameters. Many results are compared exactly, because tiles computed
 * separately must join without seams.
 */
#include "imageops/VignetteMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/RenderException.h"
#include "imageops/AnalysisTestSupport.h"
#include "imageops/TileVignette.h"

namespace pigmora {
namespace {

using test::AbortOnCall;
using test::ProgressLog;

// An amplitude of 0 leaves the sampling point where it is, which the tests of the plain ellipse
// rely on.
NoiseField<double> Noise(int seed, double amplitude, double cell = 12.0) {
    return NoiseField<double>({cell, cell}, amplitude, seed, 1.0, false, {0, 0}, true);
}

// Reads row by row over the half-open rect, so two masks can be compared over the same region even
// when their own rects differ. The image must cover all of r.
template <typename T>
std::vector<T> Values(const SingleChannelImage<T>& image, const Rect& r) {
    std::vector<T> out;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            out.push_back(*image.ValuePointer(x, y));
    return out;
}

// With step 1 the values run from 0 to 254, for example 7 + 13 + 87 = 107 for channel 3 at (1, 1).
// Coordinates must not be negative, or the remainder would be negative too.
template <typename T>
void FillRamp(Image<T>& image, int step) {
    const Rect& r = image.GetRect();
    const int n = image.format.totalChannels;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < n; ++c)
                image.PixelPointer(x, y)[c] = T((x * 7 + y * 13 + c * 29) * step % (255 * step));
}

// The order is row, column, channel, so channel c of pixel (x, y) in an image starting at the
// origin sits at (y * width + x) * channels + c. Tests below index the result that way.
template <typename T>
std::vector<T> Elements(const Image<T>& image) {
    std::vector<T> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < image.format.totalChannels; ++c)
                out.push_back(image.PixelPointer(x, y)[c]);
    return out;
}

TEST(VignetteMaskTest, AllocateFillsWithZeroAndReplaces) {
    VignetteMask<unsigned short> mask;
    EXPECT_FALSE(mask.mask);
    mask.Allocate(Rect(3, 4, 9, 7));
    ASSERT_TRUE(mask.mask);
    EXPECT_EQ(mask.rect, Rect(3, 4, 9, 7));
    EXPECT_EQ(mask.mask->GetRect(), mask.rect);
    for (auto v : Values(*mask.mask, mask.rect))
        EXPECT_EQ(v, 0);
    // A second Allocate on the same object must drop the old rect, even for an empty one, and
    // Render must then accept the empty mask.
    mask.Allocate(Rect());
    EXPECT_TRUE(mask.rect.IsEmpty());
    mask.Render(Noise(1, 0), Noise(2, 0), {0, 0}, 1, 1, 0, 1, 0.1f, 1);  // nothing to fill
}

// Without distortion, a 1000 x 600 image: centre (500, 300), scales 1/500 and 1/300.
TEST(VignetteMaskTest, UndistortedEllipseOfTheWholeImage) {
    struct Case {
        IntPoint p;
        float feather;
        int expected8;
        int expected16;
    };
    // Worked through for {200, 120}: u = v = -0.6, so r = 0.8485 and s = (0.8485 - 1 + 0.202) /
    // 0.404 = 0.125. The smoothstep gives A = 0.043, and (1 - A) * 255 = 244.03 is cut to 244. For
    // {1, 300} the exact 16-bit product would be 27648; single-precision rounding before the cut
    // leaves 27647.
    const Case cases[] = {
        {{500, 300}, 0.004f, 255, 32768},  // centre: inside
        {{0, 300}, 0.004f, 127, 16384},    // r = 1: halfway up the smoothstep
        {{500, 0}, 0.004f, 127, 16384},
        {{2, 300}, 0.004f, 255, 32768},  // r = 0.996: at the inner edge
        {{1, 300}, 0.004f, 215, 27647},  // r = 0.998: s = 0.25, A = 0.15625 (truncated)
        {{0, 0}, 0.004f, 0, 0},          // corner: outside
        {{0, 300}, 0.0f, 127, 16384},    // feather raised to 1e-7, r = 1 still halfway
        {{1, 300}, 0.0f, 255, 32768},
        {{300, 300}, 0.4f, 255, 32768},    // r = 0.4, inside 1 - 0.4
        {{200, 120}, 0.202f, 244, 31358},  // r = 0.8485 on a wide feather
    };
    for (const Case& c : cases) {
        // Full value is 255 for 8 bits but 32768, not 65535, for 16 bits.
        for (int bits : {8, 16}) {
            // The mask is a single pixel at its place in the image, so Render has to work from
            // image coordinates and not from offsets within the mask.
            const Rect r(c.p.x, c.p.y, c.p.x + 1, c.p.y + 1);
            const auto nx = Noise(5, 0.0), ny = Noise(6, 0.0);
            int got;
            if (bits == 8) {
                VignetteMask<unsigned char> m;
                m.Allocate(r);
                m.Render(nx, ny, {500, 300}, 1.0f / 500, 1.0f / 300, 0, 1, c.feather, 1);
                got = *m.mask->ValuePointer(c.p.x, c.p.y);
            } else {
                VignetteMask<unsigned short> m;
                m.Allocate(r);
                m.Render(nx, ny, {500, 300}, 1.0f / 500, 1.0f / 300, 0, 1, c.feather, 1);
                got = *m.mask->ValuePointer(c.p.x, c.p.y);
            }
            // Exact equality fixes truncation as the conversion: halfway gives 127.5 in 8 bits,
            // which must become 127 and not 128.
            EXPECT_EQ(got, bits == 8 ? c.expected8 : c.expected16)
                << c.p.x << "," << c.p.y << " feather " << c.feather << " bits " << bits;
        }
    }
}

// A mask rendered over a tile equals the same region of the mask of the whole image.
template <typename T>
void ExpectTilesMatchTheWhole() {
    // Both fields are shared by every render below, so a difference between tile and whole can
    // only come from the rect being rendered.
    const auto nx = Noise(77, 6.0, 9.0), ny = Noise(78, 6.0, 9.0);
    // Starting at negative coordinates makes the comparison cover noise and ellipse on both sides
    // of zero.
    const Rect whole(-5, -3, 61, 45);
    auto render = [&](const Rect& r) {
        VignetteMask<T> m;
        m.Allocate(r);
        // The squares of 0.25 and 0.9682458 add up to 1, as for a sine and cosine, so the ellipse
        // is tilted here, unlike the 0 and 1 used in the other tests.
        m.Render(nx, ny, {28, 21}, 1.0f / 30, 1.0f / 22, 0.25f, 0.9682458f, 0.15f, 0.9f);
        return m;
    };
    const VignetteMask<T> all = render(whole);
    const auto values = Values(*all.mask, whole);
    // The whole mask must hold both zeros and other values; a constant mask would make the tile
    // comparison pass without proving anything.
    EXPECT_GT(std::count(values.begin(), values.end(), T(0)), 0);
    EXPECT_GT(std::count_if(values.begin(), values.end(), [](T v) { return v > 0; }), 0);
    // Splitting may yield empty cells, which have nothing to compare and are skipped.
    for (const Rect& tile : whole.SplitIntoCells(7)) {
        if (tile.IsEmpty())
            continue;
        EXPECT_EQ(Values(*render(tile).mask, tile), Values(*all.mask, tile))
            << tile.x0 << "," << tile.y0;
    }
    const Rect odd(13, 9, 14, 31);  // one column
    EXPECT_EQ(Values(*render(odd).mask, odd), Values(*all.mask, odd));
}

TEST(VignetteMaskTest, TileOfTheMaskEqualsTheWhole) {
    ExpectTilesMatchTheWhole<unsigned char>();
    ExpectTilesMatchTheWhole<unsigned short>();
}

TEST(VignetteMaskTest, NoiseDisplacesTheSampledPoint) {
    // The mask at (x, y) is the undistorted mask at (x + nx(x, y), y + ny(x, y)): checked
    // against the undistorted formula of the test at the displaced point.
    const auto nx = Noise(3, 4.0, 6.0), ny = Noise(4, 4.0, 6.0);
    VignetteMask<unsigned short> m;
    const Rect r(0, 0, 40, 30);
    m.Allocate(r);
    // Amplitude 4 is large against radii of 20 and 15, so a displacement that was ignored or had
    // the wrong sign would show clearly.
    m.Render(nx, ny, {20, 15}, 1.0f / 20, 1.0f / 15, 0, 1, 0.1f, 1);
    int changed = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const float X = float(x) + float(nx.ValueAtPixel({x, y}));
            const float Y = float(y) + float(ny.ValueAtPixel({x, y}));
            const float u = (X - 20.0f) * (1.0f / 20), v = (Y - 15.0f) * (1.0f / 15);
            const float rr = std::sqrt(u * u + v * v);
            // Below 0.9 the point is inside and above 1.1 outside; only the band between them
            // needs the smoothstep.
            float a = rr < 0.9f ? 0.0f : 1.0f;
            if (rr >= 0.9f && rr <= 1.1f) {
                // The band from 0.9 to 1.1 maps to s from 0 to 1. At rr = 1.05, s = 0.75 and a =
                // 0.5625 * 1.5 = 0.84375, which leaves a mask value of about 5120.
                const float s = (rr - 1.0f + 0.1f) / 0.2f;
                a = s * s * (3.0f - s - s);
            }
            const int expected = int((1.0f - a) * 32768.0f);
            // One unit of slack is allowed because a different order of single-precision steps can
            // land on the other side of a truncation.
            ASSERT_NEAR(*m.mask->ValuePointer(x, y), expected, 1) << x << "," << y;
            // Counts pixels the noise really moved, so that the test cannot pass with a field that
            // is zero everywhere.
            changed += nx.ValueAtPixel({x, y}) != 0.0;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(VignetteMaskTest, InfiniteScaleCountsAsOutside) {
    // A zero image width gives an infinite scale; 0 * inf is NaN at the centre column.
    VignetteMask<unsigned char> m;
    m.Allocate(Rect(0, 0, 3, 3));
    const float inf = std::numeric_limits<float>::infinity();
    m.Render(Noise(1, 0), Noise(2, 0), {1, 1}, inf, inf, 0, 1, 0.1f, 1);
    // Ordered comparisons with NaN are false, so outside must be the result when neither the
    // inside test nor the feather test holds. The corner pixels reach the same 0 through an
    // infinite radius.
    for (auto v : Values(*m.mask, m.rect))
        EXPECT_EQ(v, 0);
}

// The factor is 1 + (mask / full - 1) * amount. Mask 0 with amount 0.25 gives 0.75, so 32768
// becomes 24576. Amounts above 1 would make it negative, and mask 65535 would push it to about 2;
// the results must stay at 0 and at the unchanged alpha.
TEST(VignetteApplyTest, FactorTable) {
    struct Case {
        int mask;
        float amount;
        int alpha;
        int expected;
    };
    // 16-bit: mask 16384 with amount 0.5 gives factor 0.75.
    for (const Case& c :
         {Case{16384, 0.5f, 20000, 15000}, Case{32768, 1.0f, 32768, 32768}, Case{0, 1.0f, 32768, 0},
          Case{0, 0.25f, 32768, 24576}, Case{0, 2.0f, 32768, 0}, Case{65535, 1.0f, 30000, 30000}}) {
        Image<unsigned short> image(PixelFormat::RGBA(), Rect(0, 0, 1, 1));
        unsigned short* p = image.PixelPointer(0, 0);
        p[0] = 100, p[1] = 200, p[2] = 300, p[3] = (unsigned short)c.alpha;
        SingleChannelImage<unsigned short> mask(Rect(0, 0, 1, 1));
        *mask.ValuePointer(0, 0) = (unsigned short)c.mask;
        AbortOnCall never;
        ApplyVignetteToAlpha(image, mask, c.amount, never, nullptr);
        EXPECT_EQ(p[3], c.expected) << c.mask << " " << c.amount;
        // Weighting the channels by powers of 1000 folds them into one number in which swapped
        // colours would show as well as changed ones.
        EXPECT_EQ(p[0] + p[1] * 1000 + p[2] * 1000000, 100 + 200000 + 300000000);
    }
    for (const Case& c :
         {Case{255, 1.0f, 200, 200}, Case{0, 0.5f, 200, 100}, Case{0, 1.0f, 255, 0},
          Case{51, 1.0f, 250, 49} /* 0.2 rounds below, truncated */, Case{0, 3.0f, 255, 0}}) {
        // Alpha comes first here, so its position has to be taken from the pixel format. The rect
        // away from the origin also checks that image and mask are addressed by coordinates.
        Image<unsigned char> image(PixelFormat(kColorSpaceRGB, 3, true, 0, 0), Rect(5, 5, 6, 6));
        unsigned char* p = image.PixelPointer(5, 5);
        p[0] = (unsigned char)c.alpha, p[1] = 10, p[2] = 20, p[3] = 30;  // alpha first
        SingleChannelImage<unsigned char> mask(Rect(5, 5, 6, 6));
        *mask.ValuePointer(5, 5) = (unsigned char)c.mask;
        AbortOnCall never;
        ApplyVignetteToAlpha(image, mask, c.amount, never, nullptr);
        EXPECT_EQ(p[0], c.expected) << c.mask << " " << c.amount;
        EXPECT_EQ(p[1] + p[2] + p[3], 60);
    }
}

TEST(VignetteApplyTest, OnlyTheOverlapWithTheMaskChanges) {
    Image<unsigned char> image(PixelFormat::RGBA(), Rect(0, 0, 8, 6));
    FillRamp(image, 1);
    const auto before = Elements(image);
    // The overlap with the image is columns 5 to 7 of rows 4 and 5; the rest of the mask lies
    // beyond the image and must not lead to writes there.
    SingleChannelImage<unsigned char> mask(Rect(5, 4, 12, 9));
    mask.Fill(0);
    AbortOnCall never;
    ProgressLog log;
    ApplyVignetteToAlpha(image, mask, 1.0f, never, &log);
    const auto after = Elements(image);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 4; ++c) {
                const std::size_t i = std::size_t((y * 8 + x) * 4 + c);
                // The ramp has no zero alpha in the overlap (174 at (5, 4), for example), so a
                // pixel that was missed cannot look cleared.
                const bool cleared = c == 3 && x >= 5 && y >= 4;
                EXPECT_EQ(after[i], cleared ? 0 : before[i]) << x << "," << y << "," << c;
            }
        }
    }
    // Progress counts the rows of the overlap, two here, and not the six rows of the image.
    EXPECT_EQ(log.values, (std::vector<double>{0.5, 1.0}));

    // No alpha: nothing to scale, and nothing outside the pixel is touched.
    Image<unsigned char> rgb(PixelFormat::RGB(), Rect(0, 0, 8, 6));
    FillRamp(rgb, 1);
    const auto rgbBefore = Elements(rgb);
    ApplyVignetteToAlpha(rgb, mask, 1.0f, never, nullptr);
    EXPECT_EQ(Elements(rgb), rgbBefore);
}

// A height map has no alpha to single out, so both elements of each pixel are scaled. The 8-bit
// mask on 16-bit heights shows that the two depths need not match.
TEST(VignetteApplyTest, HeightMapScalesEveryElement) {
    Image<unsigned short> height(PixelFormat(kColorSpaceUnspecified, 2, false), Rect(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            height.PixelPointer(x, y)[0] = 30000, height.PixelPointer(x, y)[1] = 1001;
    SingleChannelImage<unsigned char> mask(Rect(0, 0, 3, 2));
    const unsigned char m[6] = {255, 0, 51, 102, 0, 255};
    for (int i = 0; i < 6; ++i)
        *mask.ValuePointer(i % 3, i / 3) = m[i];
    AbortOnCall never;
    ApplyVignetteToHeightMap(height, mask, 1.0f, never, nullptr);
    // Mask 51 is 0.2 of 255, so 30000 becomes 6000 and 1001 becomes 200. The tolerance of 1 below
    // absorbs the rounding of such fractions.
    const int expected0[6] = {30000, 0, 6000, 12000, 0, 30000};
    const int expected1[6] = {1001, 0, 200, 400, 0, 1001};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(height.PixelPointer(i % 3, i / 3)[0], expected0[i], 1) << i;
        EXPECT_NEAR(height.PixelPointer(i % 3, i / 3)[1], expected1[i], 1) << i;
    }
}

TEST(VignetteApplyTest, AbortKeepsTheRowsDone) {
    Image<unsigned short> image(PixelFormat::RGBA(), Rect(0, 0, 4, 5));
    image.Fill(32768);
    SingleChannelImage<unsigned short> mask(Rect(0, 0, 4, 5));
    mask.Fill(0);
    // The abort check comes before each row: two calls let rows 0 and 1 through, and the third
    // stops the work before row 2 is touched.
    AbortOnCall third(3);
    ProgressLog log;
    EXPECT_THROW(ApplyVignetteToAlpha(image, mask, 1.0f, third, &log), RenderAbortException);
    // Two of five rows were reported. Rows already scaled are not restored, so a caller that
    // catches the exception holds a partly changed image.
    EXPECT_EQ(log.values, (std::vector<double>{0.2, 0.4}));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(image.PixelPointer(3, y)[3], y < 2 ? 0 : 32768) << y;
}

// Takes the values in the integer units of the parameters, where opacity 100 stands for an amount
// of 1.0.
ParameterMap VignetteParameters(int opacity, int size, int feather, int distortion, int seed) {
    ParameterMap map;
    map.insert("BKva"_key, opacity);
    map.insert("BKvs"_key, size);
    map.insert("BKvf"_key, feather);
    map.insert("BKda"_key, distortion);
    map.insert("RndS"_key, seed);
    return map;
}

TEST(TileVignetteTest, SettingsFromParameters) {
    const Rect image(0, 0, 1000, 600);
    struct Case {
        int opacity, size, feather, distortion;
        bool enabled;
        float amount, scaleX, scaleY, featherOut;
        double amplitude;
    };
    // Opacity must be above 0 to enable the vignette. Feather runs linearly from 0.004 to 0.4, so
    // 50 gives 0.004 + 0.198 = 0.202. Size 100 divides the scales by 1.4, which widens the
    // ellipse, while -100 doubles them and halves its radii. Distortion 10 gives an amplitude of
    // 0.003 * 200 * 10 = 6.
    const Case cases[] = {
        {0, 0, 0, 0, false, 0, 0, 0, 0, 0},
        {-5, 0, 0, 0, false, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, true, 0.01f, 1.0f / 500, 1.0f / 300, 0.004f, 0.0},
        {100, 0, 50, 10, true, 1.0f, 1.0f / 500, 1.0f / 300, 0.202f, 0.003 * 200 * 10},
        {40, 100, 100, 0, true, 0.4f, 1.0f / 500 / 1.4f, 1.0f / 300 / 1.4f, 0.4f, 0.0},
        {40, -100, 0, 0, true, 0.4f, 2.0f / 500, 2.0f / 300, 0.004f, 0.0},
    };
    for (const Case& c : cases) {
        const auto s = VignetteSettings::FromParameters(
            VignetteParameters(c.opacity, c.size, c.feather, c.distortion, 9), image, image,
            Rect(0, 0, 256, 256), 1.0);
        EXPECT_EQ(s.enabled, c.enabled) << c.opacity;
        // The remaining fields are not checked for disabled settings, so callers should look at
        // enabled before using them.
        if (!c.enabled)
            continue;
        EXPECT_EQ(s.centre, (IntPoint{500, 300}));
        EXPECT_FLOAT_EQ(s.amount, c.amount);
        EXPECT_FLOAT_EQ(s.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(s.scaleY, c.scaleY);
        EXPECT_NEAR(s.feather, c.featherOut, 1e-6);
        EXPECT_EQ(s.cell, 200.0);
        EXPECT_DOUBLE_EQ(s.amplitude, c.amplitude);
        EXPECT_EQ(s.seed, 9);
    }
    // Render resolution at half size: geometry from the scaled rect, cell from the full one,
    // amplitude divided by the zoom; odd rects centre with truncating division.
    const auto half = VignetteSettings::FromParameters(VignetteParameters(50, 0, 0, 20, 1), image,
                                                       Rect(-3, 1, 500, 300), image, 2.0);
    // The midpoints are (-3 + 500) / 2 = 248.5 and (1 + 300) / 2 = 150.5, both cut down.
    EXPECT_EQ(half.centre, (IntPoint{248, 150}));
    EXPECT_DOUBLE_EQ(half.amplitude, 0.003 * 200 * 20 / 2.0);
    EXPECT_EQ(half.zoom, 2.0);
    // The same through a task's run record.
    StageRunInfo<unsigned short> info;
    // The run record keeps only a pointer to this map, so the map has to outlive the use of info.
    const ParameterMap map = VignetteParameters(50, 0, 0, 20, 1);
    info.imageRect = image;
    info.scaledImageRect = Rect(-3, 1, 500, 300);
    info.filterRect = Rect(0, 0, 64, 32);
    info.parameters = &map;
    info.inverseScale = 2.0;
    const auto fromRun = VignetteSettings::FromRun(info);
    EXPECT_EQ(fromRun.centre, half.centre);
    EXPECT_EQ(fromRun.amplitude, half.amplitude);
    EXPECT_EQ(fromRun.tileSize, (IntPoint{64, 32}));
    // An empty image or a zero zoom would divide by zero.
    EXPECT_FALSE(VignetteSettings::FromParameters(VignetteParameters(50, 0, 0, 20, 1), image,
                                                  Rect(0, 0, 0, 300), image, 1.0)
                     .enabled);
    // A zero zoom is replaced by 1, whereas the empty image above disables the vignette
    // altogether.
    EXPECT_EQ(VignetteSettings::FromParameters(VignetteParameters(50, 0, 0, 20, 1), image, image,
                                               image, 0.0)
                  .zoom,
              1.0);
}

// Applies the same settings once to a whole image and once cell by cell, then compares alpha and
// height for equality. The maximum is the full value of T's mask scale.
template <typename T>
void ExpectTiledVignetteMatchesTheWhole(int maximum) {
    const Rect whole(0, 0, 50, 34);
    const auto settings = VignetteSettings::FromParameters(VignetteParameters(80, -20, 30, 60, 4),
                                                           whole, whole, whole, 1.0);
    // Without displacement the comparison would not cover the noise, so the settings must really
    // produce some.
    ASSERT_GT(settings.amplitude, 0.0);
    Image<T> image(PixelFormat::RGBA(), whole);
    Image<unsigned short> height(PixelFormat::SingleChannel(), whole);
    image.Fill(T(maximum));
    height.Fill(20000);
    Image<T> tiled(PixelFormat::RGBA(), whole);
    Image<unsigned short> tiledHeight(PixelFormat::SingleChannel(), whole);
    tiled.Fill(T(maximum));
    tiledHeight.Fill(20000);

    AbortOnCall never;
    ProgressLog log;
    ApplyTileVignette(settings, whole, image, &height, never, &log);
    ASSERT_FALSE(log.values.empty());
    EXPECT_DOUBLE_EQ(log.values.back(), 1.0);
    for (const Rect& cell : whole.SplitIntoCells(6)) {
        if (cell.IsEmpty())
            continue;
        // The views write into the pixels of tiled and tiledHeight, which is why those two are
        // compared after the loop.
        Image<T> view = tiled.View(cell);
        Image<unsigned short> heightView = tiledHeight.View(cell);
        // The rect passed is wider than the view by 3 on each side and overlaps its neighbours.
        // Only pixels of the view may be scaled, otherwise border pixels would be darkened twice.
        ApplyTileVignette(settings, cell.Inflated(3), view, &heightView, never, nullptr);
    }
    EXPECT_EQ(Elements(tiled), Elements(image));
    EXPECT_EQ(Elements(tiledHeight), Elements(height));
    // For 8 bits the corner comes out as 50, not 51: 1 - 0.8f is slightly below 0.2, so the
    // product stays just under 51 before it is cut.
    const auto alpha = Elements(image);
    // The corner is fully outside: factor 1 - 0.8 in single precision, truncated.
    EXPECT_EQ(alpha[3], T(float(maximum) * (1.0f + (0.0f - 1.0f) * 0.8f)));
    // Pixel (25, 17) is the centre of the 50 x 34 image, and its alpha is element (17 * 50 + 25) *
    // 4 + 3 = 3503.
    EXPECT_EQ(alpha[(17 * 50 + 25) * 4 + 3], T(maximum));  // the centre
    EXPECT_EQ(alpha[(17 * 50 + 25) * 4 + 0], T(maximum));  // colour untouched
}

TEST(TileVignetteTest, TilesGiveTheBytesOfTheWhole) {
    ExpectTiledVignetteMatchesTheWhole<unsigned char>(255);
    ExpectTiledVignetteMatchesTheWhole<unsigned short>(32768);
}

// Distortion is set, yet zero opacity alone must switch everything off. The call also has to
// accept a null height map and null progress.
TEST(TileVignetteTest, ZeroOpacityLeavesTheTile) {
    const Rect r(0, 0, 6, 4);
    const auto settings =
        VignetteSettings::FromParameters(VignetteParameters(0, 0, 0, 50, 4), r, r, r, 1.0);
    Image<unsigned char> image(PixelFormat::RGBA(), r);
    FillRamp(image, 1);
    const auto before = Elements(image);
    AbortOnCall never;
    ApplyTileVignette(settings, r, image, nullptr, never, nullptr);
    EXPECT_EQ(Elements(image), before);
    // The early return comes before the first abort check, so a disabled vignette never asks
    // whether to stop.
    EXPECT_EQ(never.Calls(), 0);
}

}  // namespace
}  // namespace pigmora
