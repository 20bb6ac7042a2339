/*
 * Pins down how loosely typed parameters become numbers, how StyleSettings derives brush and
 * working sizes from an image, and when a ParameterSnapshot counts as unchanged. The settings are
 * either set up through InitFromRect or Init, or have their parameters filled directly, since the
 * getters read the stored map when called. The snapshot tests register keys of their own, because
 * Matches compares values by their registered type.
 */
#include <gtest/gtest.h>

#include <QVariantMap>

#include "filter/ParameterRegistry.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"

namespace pigmora {
namespace {

// Oil paint's constants, the ones the worked examples use.
constexpr double kA = 0.00425;
// The brush factor runs from kA at brush size 0 towards kB at 100. At 25 it is 0.00425 + 0.25 *
// (0.051 - 0.00425) = 0.0159375, and it multiplies the mean of the image's two sides.
constexpr double kB = 0.051;
// The working image's long side is a fifth of the image's, held between kN and 2 * kN, but not
// larger than the image itself.
constexpr int kN = 500;

ParameterMap WithBrushSize(int brushSize) {
    ParameterMap map;
    map.insert("PTbs"_key, brushSize);
    return map;
}

// Text is parsed as a number and a bool counts as 0 or 1. A map, an invalid variant, unreadable
// text and the absent 'Ai99' give 0, so a caller cannot tell them from a stored 0.
TEST(ParameterReaders, IntReaderConvertsOrFallsBackToZero) {
    ParameterMap map;
    map.insert("Ai00"_key, 7);
    map.insert("Ai01"_key, QStringLiteral("42"));
    map.insert("Ai02"_key, QStringLiteral("-5"));
    map.insert("Ai03"_key, QStringLiteral("abc"));
    map.insert("Ai04"_key, true);
    map.insert("Ai05"_key, false);
    map.insert("Ai06"_key, QVariantMap{{"en", "x"}});
    map.insert("Ai07"_key, QVariant());
    const struct {
        ParameterKey key;
        int expected;
    } cases[] = {{"Ai00"_key, 7}, {"Ai01"_key, 42}, {"Ai02"_key, -5},
                 {"Ai03"_key, 0}, {"Ai04"_key, 1},  {"Ai05"_key, 0},
                 {"Ai06"_key, 0}, {"Ai07"_key, 0},  {"Ai99"_key, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetIntParameter(map, c.key), c.expected) << KeyToText(c.key).toStdString();
}

TEST(ParameterReaders, BoolReaderConvertsOrFallsBackToFalse) {
    ParameterMap map;
    map.insert("Ab00"_key, true);
    map.insert("Ab01"_key, false);
    map.insert("Ab02"_key, 1);
    map.insert("Ab03"_key, 0);
    map.insert("Ab04"_key, QStringLiteral("true"));
    // The text "false" has to read as false although it is not empty.
    map.insert("Ab05"_key, QStringLiteral("false"));
    map.insert("Ab06"_key, QVariantMap{{"en", "x"}});
    const struct {
        ParameterKey key;
        bool expected;
    } cases[] = {{"Ab00"_key, true}, {"Ab01"_key, false}, {"Ab02"_key, true},  {"Ab03"_key, false},
                 {"Ab04"_key, true}, {"Ab05"_key, false}, {"Ab06"_key, false}, {"Ab99"_key, false}};
    for (const auto& c : cases)
        EXPECT_EQ(GetBoolParameter(map, c.key), c.expected) << KeyToText(c.key).toStdString();
}

TEST(ParameterReaders, StringReaderGivesTextOrEmpty) {
    ParameterMap map;
    map.insert("As00"_key, QStringLiteral("1 0 3"));
    map.insert("As01"_key, 25);
    map.insert("As02"_key, QVariantMap{{"en", "x"}});
    EXPECT_EQ(GetStringParameter(map, "As00"_key), "1 0 3");
    EXPECT_EQ(GetStringParameter(map, "As01"_key), "25");
    EXPECT_EQ(GetStringParameter(map, "As02"_key), "");
    EXPECT_EQ(GetStringParameter(map, "As99"_key), "");
}

// The brush sizes are positive before any image is known, but the working rect is empty, so
// initialised is what tells a default object from one that has been set up.
TEST(StyleSettings, DefaultsBeforeInit) {
    const StyleSettings s;
    EXPECT_FALSE(s.initialised);
    EXPECT_EQ(s.brushSize, 10.0f);
    EXPECT_EQ(s.blurFactor, 0.15);
    EXPECT_EQ(s.minBrushSize, 5.0f);
    EXPECT_EQ(s.seed, 0);
    EXPECT_EQ(s.workRect, Rect());
    EXPECT_FALSE(s.firstStyleFlag);
    EXPECT_FALSE(s.secondStyleFlag);
}

// One image and brush setting with the results expected from them. expectedBrushSize is in image
// pixels, after the divisor and the minimum; expectedWorkBrushSize is in pixels of the working
// image and takes neither.
struct InitCase {
    const char* name;
    Rect image;
    int brushSize;  // 'PTbs'
    double divisor;
    Rect workRect;
    float expectedBrushSize;
    float expectedWorkBrushSize;
};

// For 4000 x 3000 at 25 the mean side is 3500, so the brush is 3500 * 0.0159375 = 55.78125. The
// working image is a fifth of that size, and so is its brush: 11.15625.
TEST(StyleSettings, InitDerivesSizesFromTheImageGeometry) {
    // 2000 / 5 = 400 is raised to 500, and 6000 / 5 = 1200 is lowered to 1000. Scaling the 2000 x
    // 10 strip to 500 would leave 2.5 pixels of height, so its scale goes back to 1 to keep 10. In
    // the capped case the working brush is 21.25 / 6 = 3.5416667, from the exact scale; the
    // truncated height 666 would give 3.54025.
    const InitCase cases[] = {
        {"large image, working side L / 5",
         {0, 0, 4000, 3000},
         25,
         1.0,
         {0, 0, 800, 600},
         55.78125f,
         11.15625f},
        {"small image analysed at its own size",
         {0, 0, 400, 300},
         25,
         1.0,
         {0, 0, 400, 300},
         5.578125f,
         5.578125f},
        {"brush size held at the minimum",
         {0, 0, 400, 300},
         0,
         1.0,
         {0, 0, 400, 300},
         5.0f,
         1.4875f},
        {"divisor scales only the render brush",
         {0, 0, 4000, 3000},
         25,
         4.0,
         {0, 0, 800, 600},
         55.78125f / 4,
         11.15625f},
        {"working side n below 5 n",
         {0, 0, 2000, 1500},
         25,
         1.0,
         {0, 0, 500, 375},
         27.890625f,
         6.97265625f},
        {"portrait keeps its proportions",
         {0, 0, 1500, 2000},
         25,
         1.0,
         {0, 0, 375, 500},
         27.890625f,
         6.97265625f},
        {"working side capped at 2 n",
         {0, 0, 6000, 4000},
         0,
         1.0,
         {0, 0, 1000, 666},
         21.25f,
         3.5416667f},
        {"thin strip grown to 10 pixels",
         {0, 0, 2000, 10},
         0,
         1.0,
         {0, 0, 2000, 10},
         5.0f,
         4.27125f},
        {"tall strip grown to 10 pixels",
         {0, 0, 10, 2000},
         0,
         1.0,
         {0, 0, 10, 2000},
         5.0f,
         4.27125f},
        {"anchored at the image corner",
         {100, 50, 2100, 1550},
         25,
         1.0,
         {100, 50, 600, 425},
         27.890625f,
         6.97265625f},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = WithBrushSize(c.brushSize);
        map.insert("RndS"_key, 17);
        StyleSettings s;
        s.InitFromRect(map, kA, kB, kN, c.image, 5.0f, c.divisor);
        EXPECT_TRUE(s.initialised);
        EXPECT_EQ(s.imageRect, c.image);
        EXPECT_EQ(s.workRect, c.workRect);
        EXPECT_FLOAT_EQ(s.brushSize, c.expectedBrushSize);
        EXPECT_FLOAT_EQ(s.workBrushSize, c.expectedWorkBrushSize);
        EXPECT_EQ(s.seed, 17);
        EXPECT_EQ(s.minBrushSize, 5.0f);
        EXPECT_EQ(s.brushSizeFraction, float(c.brushSize) * 0.01f);
        EXPECT_EQ(s.parameters, map);
    }
}

TEST(StyleSettings, InitReadsTheRunRecordsImageRect) {
    StageRunInfo<unsigned short> info;
    info.imageRect = Rect(0, 0, 4000, 3000);
    // If Init used this rect instead of imageRect, 1000 / 5 = 200 would be raised to 500 and the
    // working rect would be 500 x 375.
    info.scaledImageRect = Rect(0, 0, 1000, 750);
    StyleSettings s;
    s.Init(WithBrushSize(25), kA, kB, kN, &info, 5.0f, 1.0);
    EXPECT_EQ(s.imageRect, info.imageRect);
    EXPECT_EQ(s.workRect, Rect(0, 0, 800, 600));
}

TEST(StyleSettings, PercentGettersReadTheirOwnKeys) {
    const struct {
        ParameterKey key;
        float (StyleSettings::*getter)() const;
    } getters[] = {
        {"PTet"_key, &StyleSettings::GetPhotorealism},
        {"PTco"_key, &StyleSettings::GetCoverage},
        {"COcv"_key, &StyleSettings::GetColorVariation},
        {"PTth"_key, &StyleSettings::GetPaintThickness},
        {"CVpa"_key, &StyleSettings::GetCanvasThickness},
        {"CObb"_key, &StyleSettings::GetBrightness},
        {"COcb"_key, &StyleSettings::GetContrast},
        {"PSrc"_key, &StyleSettings::GetRedChannelStrength},
        {"PSgc"_key, &StyleSettings::GetGreenChannelStrength},
        {"PSbc"_key, &StyleSettings::GetBlueChannelStrength},
        {"STtr"_key, &StyleSettings::GetComicsShadingAmount},
        {"COss"_key, &StyleSettings::GetShadingScale},
    };
    ParameterMap map;
    // The keys get different values, 11 to 22 in table order, so a getter that reads another
    // getter's key fails.
    int value = 11;
    for (const auto& g : getters)
        map.insert(g.key, value++);
    // Values that travelled as text read the same.
    map.insert("PSbc"_key, QStringLiteral("20"));
    StyleSettings s;
    s.InitFromRect(map, kA, kB, kN, Rect(0, 0, 100, 100), 5.0f, 1.0);
    // Counting restarts at 11 and follows the same order. 'PSbc' is tenth, so its expected value
    // is 20, the number that replaced it as text.
    value = 11;
    for (const auto& g : getters) {
        EXPECT_EQ((s.*g.getter)(), float(value) * 0.01f) << KeyToText(g.key).toStdString();
        ++value;
    }
    EXPECT_EQ(StyleSettings().GetCoverage(), 0.0f);
}

// The comics mode decides the halftone's strength: black and white prints its dots at 0.6.
TEST(StyleSettings, ComicsModeAndHalftoneStrength) {
    // A thickness of 50 gives 0.5 in colour and 0.5 * 0.6 = 0.3 otherwise. The mode is the key's
    // integer value, which also reads from decimal text; a missing mode counts as black and white.
    const struct {
        QVariant mode;
        bool colour;
        float strength;
    } cases[] = {
        {int("COcm"_key), true, 0.5f},
        {int("CObm"_key), false, 0.5f * 0.6f},
        {QVariant(), false, 0.5f * 0.6f},
        {QString::number(int("COcm"_key)), true, 0.5f},
    };
    for (const auto& c : cases) {
        StyleSettings s;
        s.parameters.insert("PTth"_key, 50);
        if (c.mode.isValid())
            s.parameters.insert("COsm"_key, c.mode);
        EXPECT_EQ(s.IsColorComics(), c.colour) << c.mode.toString().toStdString();
        EXPECT_EQ(s.GetHalftoneStrength(), c.strength) << c.mode.toString().toStdString();
    }
}

TEST(StyleSettings, AutomaticColorConversionIsABool) {
    StyleSettings s;
    EXPECT_FALSE(s.GetAutomaticColorConversion());
    s.parameters.insert("PSau"_key, true);
    EXPECT_TRUE(s.GetAutomaticColorConversion());
    s.parameters.insert("PSau"_key, QStringLiteral("false"));
    EXPECT_FALSE(s.GetAutomaticColorConversion());
}

// The percentage is clamped to 0..1 before use. The curvature scales it by 0.8, but the squared
// getter does not: 50 gives 0.5 * 0.8 = 0.4 and 0.5 * 0.5 = 0.25, not 0.16.
TEST(StyleSettings, StrokeCurvatureIsClamped) {
    const struct {
        int value;
        float curvature;
        float squared;
    } cases[] = {{150, 0.8f, 1.0f}, {-20, 0.0f, 0.0f}, {50, 0.4f, 0.25f}, {100, 0.8f, 1.0f}};
    for (const auto& c : cases) {
        StyleSettings s;
        s.parameters.insert("PTsc"_key, c.value);
        EXPECT_FLOAT_EQ(s.GetStrokeCurvature(), c.curvature) << c.value;
        EXPECT_FLOAT_EQ(s.GetStrokeCurvatureSquared(), c.squared) << c.value;
    }
}

TEST(StyleSettings, StrokeDirectionUsesTheNineDigitDegreeFactor) {
    // 90 degrees times the factor falls 4.679e-8 short of pi / 2.
    const struct {
        // x is the cosine and y the sine of (90 - degrees) times the factor. 90 degrees therefore
        // gives exactly (1, 0) with no tolerance, while 0 and 180 give the same small x and
        // opposite y.
        int degrees;
        double x;
        double y;
        double tolerance;
    } cases[] = {{90, 1.0, 0.0, 0.0},
                 {45, 0.7071068, 0.7071068, 1e-7},
                 {0, 4.67948966e-8, 1.0, 1e-13},
                 {180, 4.67948966e-8, -1.0, 1e-13}};
    for (const auto& c : cases) {
        StyleSettings s;
        s.parameters.insert("PIsd"_key, c.degrees);
        const DoublePoint d = s.GetStrokeDirection();
        // The 1e-13 tolerance is tight enough to reject an exact pi / 180, which would give an x
        // near 6e-17 instead of 4.679e-8.
        EXPECT_NEAR(d.x, c.x, c.tolerance) << c.degrees;
        EXPECT_NEAR(d.y, c.y, c.tolerance) << c.degrees;
        EXPECT_NEAR(d.x * d.x + d.y * d.y, 1.0, 1e-15) << c.degrees;
    }
}

class ParameterSnapshotTest : public ::testing::Test {
protected:
    // Test-only keys, so the product's registrations stay untouched.
    static constexpr ParameterKey kIntKey = "XTin"_key;
    static constexpr ParameterKey kBoolKey = "XTbo"_key;
    static constexpr ParameterKey kTextKey = "XTst"_key;

    static void SetUpTestSuite() {
        ParameterRegistry& registry = ParameterRegistry::Instance();
        registry.Add(kIntKey, kParameterInt, 0, QStringLiteral("Test Int"));
        registry.Add(kBoolKey, kParameterBool, false, QStringLiteral("Test Bool"));
        registry.Add(kTextKey, kParameterString, QString(), QStringLiteral("Test Text"));
    }

    ParameterMap Stored() const {
        ParameterMap map;
        map.insert(kIntKey, 30);
        map.insert(kBoolKey, true);
        map.insert(kTextKey, QStringLiteral("0"));
        return map;
    }
};

// An empty snapshot is not the same as a stored empty map: it matches nothing, not even a map
// without keys, so the first comparison reports a change.
TEST_F(ParameterSnapshotTest, FreshSnapshotMatchesNothingAndReportsEveryKeyChanged) {
    const ParameterSnapshot snapshot;
    EXPECT_TRUE(snapshot.empty);
    EXPECT_FALSE(snapshot.Matches(ParameterMap()));
    EXPECT_FALSE(snapshot.Matches(Stored()));
    EXPECT_TRUE(snapshot.KeyChanged(ParameterMap(), kIntKey));
    EXPECT_TRUE(snapshot.KeyChanged(Stored(), "Zzzz"_key));
}

TEST_F(ParameterSnapshotTest, MatchesExactlyTheStoredKeysAndValues) {
    ParameterSnapshot snapshot;
    // The scale is kept beside the parameters. Matches takes only a map, so a caller that depends
    // on the scale has to compare inverseScale itself.
    snapshot.Store(Stored(), 2.0);
    EXPECT_FALSE(snapshot.empty);
    EXPECT_EQ(snapshot.inverseScale, 2.0);
    EXPECT_TRUE(snapshot.Matches(Stored()));

    ParameterMap added = Stored();
    added.insert("PTbs"_key, 25);
    ParameterMap removed = Stored();
    removed.remove(kBoolKey);
    ParameterMap changed = Stored();
    changed.insert(kIntKey, 31);
    ParameterMap changedText = Stored();
    // "00" and "0" are equal as integers, so this key has to be compared as text.
    changedText.insert(kTextKey, QStringLiteral("00"));
    EXPECT_FALSE(snapshot.Matches(added));
    EXPECT_FALSE(snapshot.Matches(removed));
    EXPECT_FALSE(snapshot.Matches(changed));
    EXPECT_FALSE(snapshot.Matches(changedText));
}

TEST_F(ParameterSnapshotTest, ValuesCompareAsTheRegisteredType) {
    ParameterSnapshot snapshot;
    snapshot.Store(Stored(), 1.0);
    // The same parameters after a trip through a setting file: every value a text.
    ParameterMap asText;
    asText.insert(kIntKey, QStringLiteral("30"));
    // An integer reading of "true" would be 0 and differ from the stored true, so the registered
    // bool type must decide.
    asText.insert(kBoolKey, QStringLiteral("true"));
    asText.insert(kTextKey, QStringLiteral("0"));
    EXPECT_TRUE(snapshot.Matches(asText));
    asText.insert(kBoolKey, QStringLiteral("false"));
    EXPECT_FALSE(snapshot.Matches(asText));
}

TEST_F(ParameterSnapshotTest, KeyChangedComparesIntegerReadings) {
    ParameterMap stored = Stored();
    // A stored 0 and a missing key are no change to KeyChanged, whereas Matches also compares
    // which keys are present and would reject the pair.
    stored.insert("PTbs"_key, 0);
    ParameterSnapshot snapshot;
    snapshot.Store(stored, 1.0);

    ParameterMap map;
    map.insert(kIntKey, QStringLiteral("30"));
    EXPECT_FALSE(snapshot.KeyChanged(map, kIntKey));
    EXPECT_FALSE(snapshot.KeyChanged(map, "Zzzz"_key)) << "absent on both sides";
    EXPECT_FALSE(snapshot.KeyChanged(map, "PTbs"_key)) << "0 and absent both read 0";
    map.insert(kIntKey, 29);
    EXPECT_TRUE(snapshot.KeyChanged(map, kIntKey));
    EXPECT_TRUE(snapshot.KeyChanged(ParameterMap(), kBoolKey)) << "true reads 1";
}

TEST_F(ParameterSnapshotTest, ClearForgetsTheStoredSetup) {
    ParameterSnapshot snapshot;
    snapshot.Store(Stored(), 4.0);
    // After Clear even the map that was just stored counts as changed, as it does for a new
    // snapshot.
    snapshot.Clear();
    EXPECT_TRUE(snapshot.empty);
    EXPECT_TRUE(snapshot.parameters.isEmpty());
    EXPECT_EQ(snapshot.inverseScale, 0.0);
    EXPECT_FALSE(snapshot.Matches(Stored()));
    EXPECT_TRUE(snapshot.KeyChanged(Stored(), kIntKey));
}

}  // namespace
}  // namespace pigmora
