/*
 * Checks the settings derived for each painting medium and the stroke margin, the distance in
 * render pixels that strokes may reach. Parameter maps are built from the product's defaults plus
 * sizes, layer effects and mask texts, then passed to InitStyleSettings or GetStrokeMargin with an
 * image rect and an inverse scale. Lengths are worked out on a small work rect and scaled back:
 * 2000 by 1500 on 500 by 375 gives 4 render pixels per working pixel. In the margin tables, layers
 * in use can raise the result above that of the base brush but do not lower it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QStringList>

#include "filter/LayerSet.h"
#include "filter/PigmoraParameters.h"
#include "render/Media.h"

namespace pigmora {
namespace {

ParameterMap ProductDefaults() {
    PigmoraFilterDescription description;
    description.InitParameters();
    ParameterMap map;
    description.ResetParameters(map);
    return map;
}

// Both values are offsets from -100 to 100 relative to the base settings, not absolute sizes: a
// size of 50 makes the brush 1.5 times as wide.
ParameterMap LayerEffects(int size, int strokeLength) {
    ParameterMap layer;
    layer.insert("BEsi"_key, size);
    layer.insert("BEbl"_key, strokeLength);
    return layer;
}

// The 'PBco' text of the given layers; their values read back as texts, as in a render.
QString LayerText(const QList<ParameterMap>& layers) {
    LayerSet set;
    for (const ParameterMap& layer : layers)
        set.AddLayer(layer);
    return set.ToString();
}

// The product's defaults with the given sizes, layers and mask texts.
ParameterMap Parameters(int brushSize, int strokeLength, const QList<ParameterMap>& layers,
                        const QStringList& masks = {"0", "-1", "-1"}) {
    // Starts from the complete defaults so that a case differs from the product's state just in
    // the values it names. The default masks switch on layer 0 with an empty mask, which already
    // counts as in use.
    ParameterMap map = ProductDefaults();
    map.insert("PTbs"_key, brushSize);
    map.insert("PTma"_key, strokeLength);
    map.insert("PBco"_key, LayerText(layers));
    map.insert("PBm1"_key, masks[0]);
    map.insert("PBm2"_key, masks[1]);
    map.insert("PBm3"_key, masks[2]);
    return map;
}

// With all three layers off, layer effects must have no influence and the base brush alone
// decides.
const QStringList kNoMasks = {"-1", "-1", "-1"};
const Rect k2000x1500(0, 0, 2000, 1500);

TEST(MediaSettings, EachMediumHasItsOwnConstants) {
    const struct {
        ParameterKey medium;
        float brushSize;
        Rect workRect;
        float minBrushSize;
        double blurFactor;
        bool secondStyleFlag;  // the pencil sketch's; the first is set by no medium
    } cases[] = {
        {"FiOP"_key, 27.890625f, {0, 0, 500, 375}, 5.0f, 0.11999999731779099, false},
        {"FiIM"_key, 20.453125f, {0, 0, 400, 300}, 6.0f, 0.15000000596046448, false},
        {"FiPA"_key, 20.453125f, {0, 0, 500, 375}, 5.0f, 0.11999999731779099, false},
        {"FiPS"_key, 8.925f, {0, 0, 400, 300}, 3.0f, 0.15000000596046448, true},
        {"FiIN"_key, 14.875f, {0, 0, 400, 300}, 5.0f, 0.16249999403953552, false},
        {"FiCP"_key, 8.925f, {0, 0, 400, 300}, 3.0f, 0.20000000298023224, false},
        {"FiCO"_key, 29.75f, {0, 0, 400, 300}, 1.0f, 0.5, false},
        {"FiWA"_key, 33.840625f, {0, 0, 400, 300}, 5.0f, 0.20000000298023224, false},
        {"FiPO"_key, 22.3125f, {0, 0, 400, 300}, 5.0f, 0.15000000596046448, false},
        {"FiST"_key, 27.890625f, {0, 0, 400, 300}, 5.0f, 0.20000000298023224, false},
    };
    // The brush size feeds the brushSize column. PTet is there for ink, whose blur factor depends
    // on it: 0.1 + 25 / 400 = 0.1625.
    ParameterMap map;
    map.insert("PTbs"_key, 25);
    map.insert("PTet"_key, 25);
    for (const auto& c : cases) {
        SCOPED_TRACE(KeyToText(c.medium).toStdString());
        StyleSettings s;
        ASSERT_TRUE(InitStyleSettings(c.medium, s, map, k2000x1500, 1.0));
        EXPECT_TRUE(s.initialised);
        EXPECT_FLOAT_EQ(s.brushSize, c.brushSize);
        EXPECT_EQ(s.workRect, c.workRect);
        EXPECT_EQ(s.minBrushSize, c.minBrushSize);
        // Compared exactly. The expected numbers are single-precision values widened to double, so
        // 0.12 computed in double would differ from 0.11999999731779099.
        EXPECT_EQ(s.blurFactor, c.blurFactor);
        EXPECT_FALSE(s.firstStyleFlag);
        EXPECT_EQ(s.secondStyleFlag, c.secondStyleFlag);
        ASSERT_NE(FindMediumConstants(c.medium), nullptr);
    }
}

// The two constants lie one representable double beside 0.00595 and 0.0595, the first below and
// the second above. Writing the round values instead would fail here.
TEST(MediaSettings, WatercolorFractionsAreTheNeighboursOfTheRoundValues) {
    const MediumConstants* c = FindMediumConstants("FiWA"_key);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a, std::nextafter(0.00595, 0.0));
    EXPECT_EQ(c->b, std::nextafter(0.0595, 1.0));
}

// The factor is 0.1 + value / 400, so 50 gives 0.225 and 100 gives 0.35. A missing value acts like
// 0, and a number stored as text is accepted.
TEST(MediaSettings, InkBlurFactorFollowsPhotorealismInSinglePrecision) {
    const struct {
        QVariant photorealism;
        double blurFactor;
    } cases[] = {{QVariant(), 0.10000000149011612},
                 {25, 0.16249999403953552},
                 {QStringLiteral("50"), 0.22499999403953552},
                 {100, 0.34999999403953552}};
    for (const auto& c : cases) {
        ParameterMap map;
        if (c.photorealism.isValid())
            map.insert("PTet"_key, c.photorealism);
        StyleSettings s;
        ASSERT_TRUE(InitStyleSettings("FiIN"_key, s, map, k2000x1500, 1.0));
        EXPECT_EQ(s.blurFactor, c.blurFactor) << c.photorealism.toString().toStdString();
    }
}

// The inverse scale of 2 halves the brush in render pixels. The working brush stays at 27.890625 /
// 4 = 6.97265625, because the work rect does not depend on the render scale.
TEST(MediaSettings, RunRecordSuppliesImageAndScale) {
    StageRunInfo<unsigned char> info;
    info.imageRect = k2000x1500;
    info.inverseScale = 2.0;
    ParameterMap map;
    map.insert("PTbs"_key, 25);
    StyleSettings s;
    ASSERT_TRUE(InitStyleSettings("FiOP"_key, s, map, &info));
    EXPECT_FLOAT_EQ(s.brushSize, 27.890625f / 2);
    EXPECT_FLOAT_EQ(s.workBrushSize, 6.97265625f);
}

// A failed lookup must leave the settings at their initial state, here a brush size of 10, and
// give a margin of 0 instead of an error.
TEST(MediaSettings, UnknownCodeIsNoMedium) {
    const ParameterKey unknown = "FiXX"_key;
    EXPECT_EQ(FindMediumConstants(unknown), nullptr);
    StyleSettings s;
    EXPECT_FALSE(InitStyleSettings(unknown, s, ProductDefaults(), k2000x1500, 1.0));
    EXPECT_FALSE(s.initialised);
    EXPECT_EQ(s.brushSize, 10.0f);
    EXPECT_EQ(GetStrokeMargin(unknown, ProductDefaults(), k2000x1500, 1.0), 0.0f);
}

// The image rect is given at full size, while expected is in render pixels, so an inverse scale of
// 2 halves it.
struct MarginCase {
    const char* name;
    ParameterKey medium;
    Rect image;
    ParameterMap parameters;
    double inverseScale;
    float expected;
};

void ExpectMargins(const std::vector<MarginCase>& cases) {
    for (const MarginCase& c : cases) {
        const float margin = GetStrokeMargin(c.medium, c.parameters, c.image, c.inverseScale);
        EXPECT_NEAR(margin, c.expected, 1e-3)
            << KeyToText(c.medium).toStdString() << ": " << c.name;
    }
}

// At length 50 the oil brush reaches 27.890625 * 1.65 = 46.01953. Layers narrower than the
// medium's minimum are raised first: impasto's 20.453125 / 5 = 4.09 working pixels become 6, which
// is 30 render pixels, and times 2.1 that gives 63.
TEST(MediaStrokeMargin, PaintLikeMediaReachTheLongestStroke) {
    ExpectMargins({
        {"oil paint defaults", "FiOP"_key, k2000x1500, ProductDefaults(), 1.0, 46.01953f},
        // size 1.5 x 6.97 working pixels, length 100 %, 2 render pixels per working pixel
        {"oil paint wide long layer at half scale", "FiOP"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(50, 100)}), 2.0, 62.75391f},
        {"oil paint layer whose mask is off", "FiOP"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(100, 100)}, kNoMasks), 1.0, 46.01953f},
        {"oil paint short thin layer", "FiOP"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(-100, -100)}), 1.0, 46.01953f},
        {"impasto", "FiIM"_key, k2000x1500, Parameters(50, 50, {LayerEffects(0, 0)}), 1.0,
         70.284375f},
        {"impasto layer at the minimum brush", "FiIM"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(0, 0)}), 1.0, 63.0f},
        {"pastel", "FiPA"_key, k2000x1500, Parameters(25, 50, {LayerEffects(0, 0)}), 1.0,
         36.815625f},
        {"pencil sketch",
         "FiPS"_key,
         {0, 0, 4000, 3000},
         Parameters(50, 50, {LayerEffects(0, 0)}),
         1.0,
         64.26f},
        {"pencil sketch layer at the minimum brush", "FiPS"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(0, 0)}), 1.0, 36.0f},
    });
}

// The base width of 14.875 is multiplied by 0.6 + 2.4 * length / 100: 0.6 without length gives
// 8.925, 1.8 at 50 gives 26.775 and 3 at 100 gives 44.625. A layer's size offset changes nothing.
TEST(MediaStrokeMargin, InkFollowsStrokeLengthOnly) {
    ExpectMargins({
        {"defaults", "FiIN"_key, k2000x1500, ProductDefaults(), 1.0, 26.775f},
        {"longest layer", "FiIN"_key, k2000x1500, Parameters(25, 50, {LayerEffects(-100, 100)}),
         1.0, 44.625f},
        {"shorter layer", "FiIN"_key, k2000x1500, Parameters(25, 50, {LayerEffects(100, -100)}),
         1.0, 26.775f},
        {"longest layer at half scale", "FiIN"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(0, 100)}), 2.0, 22.3125f},
        {"no stroke length", "FiIN"_key, k2000x1500, Parameters(25, 0, {LayerEffects(0, 0)}), 1.0,
         8.925f},
    });
}

// Twice 8.925 is 17.85. An offset of 150 counts as 100 and doubles that to 35.7. The minimum brush
// of 3 working pixels is not applied here; it would raise the first case to 30.
TEST(MediaStrokeMargin, ColorPencilIsTwiceTheWidestBrush) {
    ExpectMargins({
        {"defaults", "FiCP"_key, k2000x1500, ProductDefaults(), 1.0, 17.85f},
        {"wider layer", "FiCP"_key, k2000x1500, Parameters(25, 100, {LayerEffects(50, 100)}), 1.0,
         26.775f},
        {"size offset clamped", "FiCP"_key, k2000x1500, Parameters(25, 50, {LayerEffects(150, 0)}),
         1.0, 35.7f},
        {"narrower layer", "FiCP"_key, k2000x1500, Parameters(25, 50, {LayerEffects(-50, 0)}), 1.0,
         17.85f},
        {"wider layer at half scale", "FiCP"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(50, 0)}), 2.0, 13.3875f},
    });
}

// The margin grows with the layer's size offset: 42.5 becomes 63.75 at 50 and 85 at 100. Stroke
// length is the same in all cases. The 100 by 100 image with brush size 0 tests the lower bound.
TEST(MediaStrokeMargin, ComicsAndStylizeReachTheWidestPen) {
    const Rect comicsImage(0, 0, 3000, 2000);
    const Rect stylizeImage(0, 0, 1200, 800);
    ExpectMargins({
        {"no layer in use", "FiCO"_key, comicsImage,
         Parameters(25, 50, {LayerEffects(100, 0)}, kNoMasks), 1.0, 42.5f},
        {"wider layer", "FiCO"_key, comicsImage, Parameters(25, 50, {LayerEffects(50, 0)}), 1.0,
         63.75f},
        {"narrowest layer", "FiCO"_key, comicsImage, Parameters(25, 50, {LayerEffects(-100, 0)}),
         1.0, 42.5f},
        // Layer 0's effects count while a mask above it keeps it in use.
        {"layer in use below an active mask", "FiCO"_key, comicsImage,
         Parameters(25, 50, {LayerEffects(100, 0), LayerEffects(0, 0)}, {"-1", "0", "-1"}), 1.0,
         85.0f},
        {"a layer reaches at least 2 pixels",
         "FiCO"_key,
         {0, 0, 100, 100},
         Parameters(0, 50, {LayerEffects(0, 0)}),
         1.0,
         2.0f},
        {"no layer in use", "FiST"_key, stylizeImage,
         Parameters(25, 50, {LayerEffects(100, 0)}, kNoMasks), 1.0, 15.9375f},
        {"doubled pen", "FiST"_key, stylizeImage, Parameters(25, 50, {LayerEffects(100, 0)}), 1.0,
         31.875f},
        {"doubled pen at half scale", "FiST"_key, stylizeImage,
         Parameters(25, 50, {LayerEffects(100, 0)}), 2.0, 15.9375f},
    });
}

// The reach is four brushes times 0.25 + 0.0075 * length, but at least two brushes. Length 50
// gives 2.5 * 33.840625 = 84.6015625; length 0 would give a single brush and is raised to
// 67.68125.
TEST(MediaStrokeMargin, WatercolorReachesAtLeastTwoBrushes) {
    // Without 'PBco' and mask texts all three fresh layers are in use.
    ParameterMap bare;
    // Built without the defaults on purpose, so that the missing keys are really missing.
    bare.insert("PTbs"_key, 0);
    bare.insert("PTma"_key, 50);
    ExpectMargins({
        {"defaults", "FiWA"_key, k2000x1500, ProductDefaults(), 1.0, 84.6015625f},
        {"no stroke length", "FiWA"_key, k2000x1500, Parameters(25, 0, {LayerEffects(0, 0)}), 1.0,
         67.68125f},
        // 5 working pixels x 2.5 render pixels each, factor 0.625, times 4
        {"fresh layers at the minimum brush, half scale", "FiWA"_key, k2000x1500, bare, 2.0,
         31.25f},
        {"long wide layer", "FiWA"_key, k2000x1500, Parameters(25, 50, {LayerEffects(100, 100)}),
         1.0, 270.725f},
    });
}

TEST(MediaStrokeMargin, PointillismUsesTheFactorJustBelowAFortieth) {
    const ParameterMap defaults = ProductDefaults();
    // The layer's 4.46 working pixels are raised to 5, 5 render pixels each.
    const float margin = GetStrokeMargin("FiPO"_key, defaults, k2000x1500, 1.0);
    // These two checks belong together: the result is close to 25 * 3.5 = 87.5 and yet strictly
    // below it, so a rounded factor could pass the first and fail the second.
    EXPECT_NEAR(margin, 87.5f, 1e-4);
    EXPECT_LT(margin, 87.5f);
    // At length 0 the length factor drops out, leaving exactly one base brush, so equality can be
    // demanded.
    EXPECT_EQ(GetStrokeMargin("FiPO"_key, Parameters(25, 0, {LayerEffects(0, 0)}, kNoMasks),
                              k2000x1500, 1.0),
              22.3125f);
    // A doubled brush of 44.625 at full length reaches 6 widths, 267.75. The short layer falls
    // behind the base brush, whose 11.15625 * 3.5 = 39.046875 decides.
    ExpectMargins({
        {"long wide layer", "FiPO"_key, k2000x1500, Parameters(25, 50, {LayerEffects(100, 100)}),
         1.0, 267.75f},
        {"short layer at half scale", "FiPO"_key, k2000x1500,
         Parameters(25, 50, {LayerEffects(0, -100)}), 2.0, 39.046875f},
    });
}

// Exact equality is meant: the overload should just take the image rect and inverse scale from the
// record. The channel type has no influence on the margin.
TEST(MediaStrokeMargin, RunRecordOverloadAgrees) {
    StageRunInfo<unsigned short> info;
    info.imageRect = k2000x1500;
    info.inverseScale = 2.0;
    const ParameterMap map = Parameters(25, 50, {LayerEffects(50, 100)});
    EXPECT_EQ(GetStrokeMargin("FiOP"_key, map, &info),
              GetStrokeMargin("FiOP"_key, map, k2000x1500, 2.0));
}

}  // namespace
}  // namespace pigmora
