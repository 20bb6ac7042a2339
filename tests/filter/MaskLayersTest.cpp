/*
 * Tests how LayerSet and BrushMask turn their state into blank-separated texts and back, and how a
 * set's three slots behave when layers are added, removed, swapped or copied. A set text carries
 * the layer count, the current index and one parameter record per layer, while each mask has its
 * own text, which reaches its slot through SetMaskString. The slots hold shared pointers, so many
 * tests check object identity as well as content: some operations refill a mask in place, others
 * put a new object in the slot. Malformed and truncated texts get as much attention as good ones,
 * with kMaxMissingTokens as the limit on what a reader fills in. Small helpers build known sets
 * and compare strokes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "filter/BrushMask.h"
#include "filter/LayerSet.h"
#include "filter/MaskBrushStroke.h"
#include "filter/MaskText.h"
#include "filter/ParameterMap.h"
#include "filter/ParameterRegistry.h"

namespace pigmora {
namespace {

// Layout: layer count 1, current layer 0, then a record of 7 entries, each a key number, a count
// of blank-separated parts and the value. A key number is its four characters packed as bytes,
// first one highest: 'BEbs' is 0x42456273, or 1111843443. Entries stand in ascending key order,
// which differs from the order DefaultLayerMap inserts them in.
const QString kDefaultLayerText =
    "1 0 7 1111843436 1 0 1111843443 1 0 1111843444 1 0 1111843702 1 0 1111847026 1 0 "
    "1111847781 1 error 1111847785 1 0";

// The values that kDefaultLayerText spells out, with six of them as integers. Reading the text
// back gives strings instead, so a test that compares the read map with this one has to allow for
// the type.
ParameterMap DefaultLayerMap() {
    ParameterMap map;
    for (ParameterKey key :
         {"BEbs"_key, "BEsi"_key, "BEpr"_key, "BEbt"_key, "BEbl"_key, "BEcv"_key})
        map.insert(key, 0);
    map.insert("BEse"_key, QStringLiteral("error"));
    return map;
}

// The state shared by a new set, a set after Reset and one that was given an unusable text. All
// three slots exist even though no layer is active, so callers can index them without a null
// check. The ASSERT lines protect the loop below from short vectors, but they leave this helper
// only; the calling test carries on.
void ExpectFreshSet(const LayerSet& set) {
    EXPECT_EQ(set.layerCount, 0);
    EXPECT_EQ(set.currentLayer, -1);
    ASSERT_EQ(set.masks.size(), 3u);
    ASSERT_EQ(set.layerParameters.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(set.masks[i]->disabled) << i;
        EXPECT_TRUE(set.masks[i]->strokes.empty()) << i;
        EXPECT_TRUE(set.layerParameters[i]->parameters.isEmpty()) << i;
    }
}

// Plain expected values for one stroke. The numbers are floats because the text readers produce
// floats, which lets size, feather and flow be compared exactly.
struct StrokeValues {
    float size, feather, flow;
    std::vector<QPointF> points;
};

void ExpectStrokes(const BrushMask& mask, const std::vector<StrokeValues>& expected,
                   const QString& label) {
    // A differing stroke count has to end the helper here, since the loop indexes mask.strokes by
    // the expected size.
    ASSERT_EQ(mask.strokes.size(), expected.size()) << label.toStdString();
    for (std::size_t s = 0; s < expected.size(); ++s) {
        const MaskBrushStroke& stroke = *mask.strokes[s];
        EXPECT_EQ(stroke.size, expected[s].size) << label.toStdString() << " stroke " << s;
        EXPECT_EQ(stroke.feather, expected[s].feather) << label.toStdString() << " stroke " << s;
        EXPECT_EQ(stroke.flow, expected[s].flow) << label.toStdString() << " stroke " << s;
        EXPECT_EQ(stroke.points, expected[s].points) << label.toStdString() << " stroke " << s;
    }
}

// --- LayerSet ---

TEST(LayerSet, NewSetHasNoActiveLayerAndTheSixOverlayColours) {
    const LayerSet set;
    ExpectFreshSet(set);
    // With no layers the text is the count alone; the current index of -1 is not written.
    EXPECT_EQ(set.ToString(), "0");
    const std::vector<QColor> colours = {QColor(255, 0, 255), QColor(0, 255, 255),
                                         QColor(255, 255, 0), QColor(255, 0, 0),
                                         QColor(0, 255, 0),   QColor(0, 0, 255)};
    EXPECT_EQ(set.overlayColors, colours);
}

TEST(LayerSet, DefaultLayerTextIsWrittenAndReadBackExactly) {
    LayerSet set;
    set.AddLayer(DefaultLayerMap());
    EXPECT_EQ(set.layerCount, 1);
    EXPECT_EQ(set.currentLayer, 0);
    EXPECT_FALSE(set.masks[0]->disabled);
    EXPECT_EQ(set.ToString(), kDefaultLayerText);

    LayerSet read;
    read.FromString(kDefaultLayerText);
    EXPECT_EQ(read.layerCount, 1);
    EXPECT_EQ(read.currentLayer, 0);
    EXPECT_EQ(read.ToString(), kDefaultLayerText);
    // Read back, every value is a string, integers included.
    const ParameterMap& map = read.layerParameters[0]->parameters;
    // Six zeros and 'BEse' make seven entries. The size is asserted so that a stray extra key
    // would be noticed, which the lookups below would not do.
    ASSERT_EQ(map.size(), 7);
    EXPECT_EQ(map.value("BEbs"_key).typeId(), QMetaType::QString);
    EXPECT_EQ(map.value("BEbs"_key).toString(), "0");
    EXPECT_EQ(map.value("BEse"_key).toString(), "error");
    // The inactive layers start from the last record read.
    EXPECT_EQ(read.layerParameters[1]->parameters, map);
    EXPECT_EQ(read.layerParameters[2]->parameters, map);
}

// A value is stored as its blank-separated parts preceded by their number, so the part count is
// the number of blanks plus one. " lead" splits into an empty part and "lead", giving "2  lead"
// with two blanks, and an empty value is one empty part, giving "1 " with a trailing blank.
// Collapsing or trimming blanks anywhere would lose such values. The "%1 %2" case would be altered
// if the value passed through QString::arg substitution as part of a template.
TEST(LayerSet, ValuesWithBlanksEmptyValuesAndPercentSignsRoundTrip) {
    struct Case {
        QString value;
        QString record;  // the text's layer record, after "1 0 "
    } cases[] = {
        {"Factory: Detail Brush", "1 1111847781 3 Factory: Detail Brush"},
        {"", "1 1111847781 1 "},
        {" lead", "1 1111847781 2  lead"},
        {"trail ", "1 1111847781 2 trail "},
        {"50%1 %2", "1 1111847781 2 50%1 %2"},
    };
    for (const Case& c : cases) {
        ParameterMap map;
        map.insert("BEse"_key, c.value);
        LayerSet set;
        set.AddLayer(map);
        const QString text = set.ToString();
        EXPECT_EQ(text, "1 0 " + c.record) << c.value.toStdString();

        LayerSet read;
        read.FromString(text);
        EXPECT_EQ(read.layerParameters[0]->parameters.value("BEse"_key).toString(), c.value)
            << c.value.toStdString();
        EXPECT_EQ(read.ToString(), text) << c.value.toStdString();
    }
}

TEST(LayerSet, IntegerValueComesBackAsText) {
    ParameterMap map;
    map.insert("BEbs"_key, 30);
    LayerSet set;
    set.AddLayer(map);
    set.AddLayer(map);
    // Reads as 2 layers, current layer 1, then for each layer 1 entry: the key, 1 part, "30". The
    // second AddLayer moved currentLayer to the layer it added.
    EXPECT_EQ(set.ToString(), "2 1 1 1111843443 1 30 1 1111843443 1 30");
    LayerSet read;
    read.FromString(set.ToString());
    const QVariant value = read.layerParameters[1]->parameters.value("BEbs"_key);
    EXPECT_EQ(value.typeId(), QMetaType::QString);
    EXPECT_EQ(value.toString(), "30");
}

// The count has to parse as a whole integer: "1.5" is not taken as 1, unlike a stroke's point
// count, where 2.9 reads as 2. Each set is filled first, so a FromString that merely returned
// early would fail.
TEST(LayerSet, TextsWithoutAPositiveLayerCountResetTheSet) {
    for (const QString& text : {QString(""), QString("0"), QString("-1"), QString("abc"),
                                QString("x 1 0"), QString("1.5 0 0")}) {
        LayerSet set;
        set.AddLayer(DefaultLayerMap());
        set.masks[0]->strokes.push_back(std::make_shared<MaskBrushStroke>(0.5f, 0.5f, 0.5f));
        // Holding the old mask keeps its memory in use, so the new mask cannot be given the same
        // address and the pointer comparison below means something.
        const std::shared_ptr<BrushMask> oldMask = set.masks[0];
        set.FromString(text);
        ExpectFreshSet(set);
        EXPECT_NE(set.masks[0], oldMask) << text.toStdString();
        // The old mask was released, not cleared.
        EXPECT_EQ(oldMask->strokes.size(), 1u) << text.toStdString();
    }
}

// Covers how both header numbers are brought into range and where layers without a record get
// their values. The layer count is cut to 3 and the current index to 0..count-1, so "4 3" becomes
// 3 and 2, and "1 -3" becomes 1 and 0. A slot with no record copies the last one read: in the
// first case a single record with 30 serves all three slots. With no record at all the maps stay
// empty.
TEST(LayerSet, FromStringReadsCountsAndFillsMissingLayers) {
    struct Case {
        QString text;
        int layerCount, currentLayer;
        QStringList bebs;  // 'BEbs' of layers 0, 1, 2; "-" where the map is empty
    } cases[] = {
        {"2 5 1 1111843443 1 30", 2, 1, {"30", "30", "30"}},
        {"1 -3 0", 1, 0, {"-", "-", "-"}},
        {"1 0", 1, 0, {"-", "-", "-"}},
        {"2 0 1 1111843443 1 7 1 1111843443 1 8", 2, 0, {"7", "8", "8"}},
        // More than three layers: clamped to three, the fourth record is never read.
        {"4 3 1 1111843443 1 1 1 1111843443 1 2 1 1111843443 1 3 1 1111843443 1 4",
         3,
         2,
         {"1", "2", "3"}},
        {"2000000000 7 1 1111843443 1 9", 3, 2, {"9", "9", "9"}},
    };
    for (const Case& c : cases) {
        LayerSet set;
        set.FromString(c.text);
        EXPECT_EQ(set.layerCount, c.layerCount) << c.text.toStdString();
        EXPECT_EQ(set.currentLayer, c.currentLayer) << c.text.toStdString();
        for (int i = 0; i < 3; ++i) {
            const ParameterMap& map = set.layerParameters[i]->parameters;
            // "-" asks for an empty map, which is stricter than a missing 'BEbs': a lookup of an
            // absent key would also give an empty string.
            if (c.bebs[i] == "-") {
                EXPECT_TRUE(map.isEmpty()) << c.text.toStdString() << " layer " << i;
            } else {
                EXPECT_EQ(map.value("BEbs"_key).toString(), c.bebs[i])
                    << c.text.toStdString() << " layer " << i;
            }
        }
        // Each layer holds its own parameter object.
        EXPECT_NE(set.layerParameters[1], set.layerParameters[2]) << c.text.toStdString();
    }
}

// Entries declared beyond the tokens present read as key 0 with an empty value, and value
// parts beyond them as empty parts.
TEST(LayerSet, ShortRecordsAreFilledWithEmptyTokens) {
    // The largest filling still accepted. A value declared with kMaxMissingTokens + 1 parts of
    // which one is present lacks exactly kMaxMissingTokens, and joining all its parts gives that
    // many blanks after "a".
    const QString blanks = QString(" ").repeated(kMaxMissingTokens);
    // In the fourth case 'BEse' claims 3 parts and so swallows the next key number, giving "a b
    // 1111843443". The second entry then starts at the leftover "1 30": key 1 with 30 parts, none
    // present, which join to 29 blanks. In the second case a billion declared entries still end as
    // one extra key, because every missing entry has key 0 and a map holds a key once.
    struct Case {
        QString text;
        int layerCount;
        std::vector<ParameterMap> layers;
    } cases[] = {
        {"1 0 2 1111843443 1 30", 1, {{{"BEbs"_key, "30"}, {0, ""}}}},
        {"1 0 1000000000 1111843443 1 30", 1, {{{"BEbs"_key, "30"}, {0, ""}}}},
        {"1 0 1 1111847781 3 a", 1, {{{"BEse"_key, "a  "}}}},
        {"1 0 2 1111847781 3 a b 1111843443 1 30",
         1,
         {{{"BEse"_key, "a b 1111843443"}, {1, QString(29, ' ')}}}},
        // Layer 1's record is cut short too; layer 2 starts from it.
        {"2 0 1 1111843443 1 30 5", 2, {{{"BEbs"_key, "30"}}, {{0, ""}}, {{0, ""}}}},
        {QString("1 0 1 1111847781 %1 a").arg(kMaxMissingTokens + 1),
         1,
         {{{"BEse"_key, "a" + blanks}}}},
    };
    for (const Case& c : cases) {
        LayerSet set;
        set.FromString(c.text);
        EXPECT_EQ(set.layerCount, c.layerCount) << c.text.left(60).toStdString();
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            // Comparing inside EXPECT_TRUE keeps the maps out of a failure message; one of them
            // holds a value of kMaxMissingTokens blanks.
            EXPECT_TRUE(set.layerParameters[i]->parameters == c.layers[i])
                << c.text.left(60).toStdString() << " layer " << i;
        }
    }
}

// A value whose missing parts would pass the bound resets the set.
TEST(LayerSet, PartCountsFarBeyondTheTokensResetTheSet) {
    // The second text is one part past the largest accepted case of the previous test:
    // kMaxMissingTokens + 2 parts with one present lack kMaxMissingTokens + 1.
    for (const QString& text : {
             QString("1 0 1 1111847781 1000000000 x"),
             QString("1 0 1 1111847781 %1 a").arg(kMaxMissingTokens + 2),
         }) {
        LayerSet set;
        // Gives the reset something to undo; on a new set, a reader that ignored the text would
        // pass as well.
        set.AddLayer(DefaultLayerMap());
        set.FromString(text);
        ExpectFreshSet(set);
    }
}

// A set text with a positive count replaces the counts and parameters but leaves the mask objects
// and their strokes alone. This differs from a text without a usable count, which replaces the
// masks too.
TEST(LayerSet, FromStringKeepsTheMasks) {
    LayerSet set;
    set.SetMaskString(0, "1 0.5 0.5 0.5 0");
    const std::shared_ptr<BrushMask> mask = set.masks[0];
    set.FromString(kDefaultLayerText);
    EXPECT_EQ(set.masks[0], mask);
    EXPECT_EQ(set.masks[0]->strokes.size(), 1u);
    EXPECT_FALSE(set.masks[0]->disabled);
}

// The steps run on one set, so each starts from the state the previous one left and their order
// matters. A text that enables layer n raises the count to n + 1 if it was lower, and "-1" lowers
// it to n if it was higher: enabling layer 2 gives 3, and disabling layer 1 then gives 1.
// currentLayer is pulled down to stay below the count but is not raised again, which is why the
// last step ends with one layer and a current index of -1.
TEST(LayerSet, SetMaskStringAdjustsTheActiveCount) {
    struct Step {
        int layer;
        QString text;
        int layerCount, currentLayer;
        bool disabled;
        std::size_t strokes;
    } steps[] = {
        {2, "0", 3, 0, false, 0},
        {1, "-1", 1, 0, true, 0},
        {2, "1 0.5 0.5 0.5 0", 3, 0, false, 1},
        // "-1" disables but keeps the strokes in place.
        {2, "-1", 2, 0, true, 1},
        {0, "-1", 0, -1, true, 0},
        {0, "", 1, -1, false, 0},
    };
    LayerSet set;
    set.AddLayer(DefaultLayerMap());
    for (const Step& s : steps) {
        set.SetMaskString(s.layer, s.text);
        const std::string label = std::to_string(s.layer) + " '" + s.text.toStdString() + "'";
        EXPECT_EQ(set.layerCount, s.layerCount) << label;
        EXPECT_EQ(set.currentLayer, s.currentLayer) << label;
        EXPECT_EQ(set.masks[s.layer]->disabled, s.disabled) << label;
        EXPECT_EQ(set.masks[s.layer]->strokes.size(), s.strokes) << label;
    }
}

// Copying a set copies its shared pointers, not the masks and parameters behind them. A change
// made inside a mask therefore shows in both sets, while Reset puts new objects into its own slots
// and leaves the copy with the old ones.
TEST(LayerSet, CopiesShareObjectsAndResetReleasesThem) {
    LayerSet set;
    set.AddLayer(DefaultLayerMap());
    set.SetMaskString(0, "1 0.5 0.5 0.5 0");
    set.currentLayer = 0;

    LayerSet copy(set);
    EXPECT_EQ(copy.layerCount, 1);
    EXPECT_EQ(copy.currentLayer, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.masks[i], set.masks[i]);
        EXPECT_EQ(copy.layerParameters[i], set.layerParameters[i]);
    }
    // Refilling a mask in place is seen through the copy.
    set.SetMaskString(0, "2 0.1 0.1 0.1 0 0.2 0.2 0.2 0");
    EXPECT_EQ(copy.masks[0]->strokes.size(), 2u);

    set.Reset();
    ExpectFreshSet(set);
    EXPECT_EQ(copy.masks[0]->strokes.size(), 2u);
    EXPECT_FALSE(copy.masks[0]->disabled);
    EXPECT_EQ(copy.layerParameters[0]->parameters, DefaultLayerMap());
    EXPECT_EQ(copy.overlayColors.size(), 6u);
}

TEST(LayerSet, AddLayerEmptiesTheMaskInPlaceAndStopsAtThree) {
    LayerSet set;
    set.SetMaskString(1, "1 0.5 0.5 0.5 0");
    // SetMaskString on layer 1 raised the count past it. Setting it back to 1 makes slot 1 the
    // next one AddLayer fills, now with old strokes in it.
    set.layerCount = 1;
    const std::shared_ptr<BrushMask> mask = set.masks[1];
    // Disabled by hand so that the check below can show AddLayer enabling the mask again.
    mask->disabled = true;
    set.AddLayer(DefaultLayerMap());
    EXPECT_EQ(set.masks[1], mask);
    EXPECT_TRUE(mask->strokes.empty());
    EXPECT_FALSE(mask->disabled);
    EXPECT_EQ(set.layerCount, 2);
    EXPECT_EQ(set.currentLayer, 1);

    // The first of these calls fills the last slot. The second finds three layers and changes
    // nothing.
    set.AddLayer(ParameterMap());
    set.AddLayer(ParameterMap());
    EXPECT_EQ(set.layerCount, 3);
    EXPECT_EQ(set.currentLayer, 2);
    // Layer 0 was never given parameters; layer 2 got an empty map.
    EXPECT_EQ(set.ToString(), "3 2 0 " + kDefaultLayerText.mid(4) + " 0");
}

// --- Mask texts ---

TEST(BrushMask, WritesStrokesWithSixSignificantDigits) {
    // A new mask is disabled and writes "-1"; an enabled mask without strokes writes "0". The two
    // texts must stay distinct, because SetMaskString adjusts the layer count by them.
    BrushMask mask;
    EXPECT_EQ(mask.ToString(), "-1");
    mask.disabled = false;
    EXPECT_EQ(mask.ToString(), "0");

    auto stroke = std::make_shared<MaskBrushStroke>(0.25f, 0.5f, 0.8f);
    stroke->points = {QPointF(0.1, 0.2), QPointF(0.15, 0.25)};
    mask.strokes.push_back(stroke);
    EXPECT_EQ(mask.ToString(), "1 0.25 0.5 0.8 2 0.1 0.2 0.15 0.25");
    QStringList parts;
    mask.ToStringList(parts);
    // The list form has the stroke count first, then one item per stroke head (size, feather,
    // flow, point count) and one per point. Joined with blanks, these items give the ToString
    // text.
    EXPECT_EQ(parts, QStringList({"1", "0.25 0.5 0.8 2", "0.1 0.2", "0.15 0.25"}));

    // Exercises both exponent forms and rounding at six digits: 1234567 is written as 1.23457e+06,
    // so large or finely graded numbers do not survive a round trip unchanged.
    auto small = std::make_shared<MaskBrushStroke>(0.00001f, 0.123456789f, -1.0f);
    small->points = {QPointF(0.123456789, 1e-5), QPointF(1234567.0, -0.5)};
    mask.strokes = {small};
    EXPECT_EQ(mask.ToString(), "1 1e-05 0.123457 -1 2 0.123457 1e-05 1.23457e+06 -0.5");

    // The flag alone decides.
    mask.disabled = true;
    EXPECT_EQ(mask.ToString(), "-1");
}

// Only the stroke count "-1" disables a mask here; "-5", an empty text and words give an enabled
// mask with no strokes. Every blank separates two tokens, so the double blank in the last case
// makes an empty token that reads as 0 for the second stroke's size, and its feather and flow then
// take 0.5 and 0.5. In the case before it, 1e50 is beyond the float range and becomes 0 like "nan"
// and "x".
TEST(BrushMask, ReadsTextsByTheTokenRules) {
    struct Case {
        QString text;
        bool disabled;
        std::vector<StrokeValues> strokes;
    } cases[] = {
        {"-1", true, {}},
        {"0", false, {}},
        {"", false, {}},
        {"-5", false, {}},
        {"garbage", false, {}},
        {"1 0.25 0.5 0.8 2 0.1 0.2 0.15 0.25",
         false,
         {{0.25f, 0.5f, 0.8f, {QPointF(0.1f, 0.2f), QPointF(0.15f, 0.25f)}}}},
        // Clamped by the stroke: flow -2 erases at -1, size 1.7 is 1.
        {"1 1.7 -0.5 -2 0", false, {{1.0f, 0.0f, -1.0f, {}}}},
        // A point count of 2.9 is 2; a negative one is none.
        {"1 0.5 0.5 0.5 2.9 1 2 3 4", false, {{0.5f, 0.5f, 0.5f, {QPointF(1, 2), QPointF(3, 4)}}}},
        {"1 0.5 0.5 0.5 -3 1 2", false, {{0.5f, 0.5f, 0.5f, {}}}},
        // Tokens that are not finite numbers read as 0; trailing tokens are ignored.
        {"1 nan inf x 1 1e50 -inf 7 8", false, {{0.0f, 0.0f, 0.0f, {QPointF(0, 0)}}}},
        {"2 0.5 0.5 0.5 0  0.5 0.5 0", false, {{0.5f, 0.5f, 0.5f, {}}, {0.0f, 0.5f, 0.5f, {}}}},
    };
    for (const Case& c : cases) {
        const BrushMask mask(c.text);
        EXPECT_EQ(mask.disabled, c.disabled) << c.text.toStdString();
        ExpectStrokes(mask, c.strokes, c.text);
    }
}

// Counts come from setting files and plug-ins: the strokes and points they declare beyond the
// tokens present are made of zeros.
TEST(BrushMask, ShortTextsAreFilledWithZeros) {
    // A stroke read entirely from missing tokens: three zero numbers and a point count of zero.
    const StrokeValues zero{0.0f, 0.0f, 0.0f, {}};
    struct Case {
        QString text;
        std::vector<StrokeValues> strokes;
    } cases[] = {
        {"3 0.5", {{0.5f, 0.0f, 0.0f, {}}, zero, zero}},
        {"1 0.5 0.5", {{0.5f, 0.5f, 0.0f, {}}}},
        {"1 0.5 0.5 0.5 3 0.1 0.2 0.3 0.4 0.5",
         {{0.5f, 0.5f, 0.5f, {QPointF(0.1f, 0.2f), QPointF(0.3f, 0.4f), QPointF(0.5f, 0.0f)}}}},
        // The first stroke's points take the tokens; the second is all zeros.
        {"2 0.5 0.5 0.5 2 0.1 0.2 0.3 0.4",
         {{0.5f, 0.5f, 0.5f, {QPointF(0.1f, 0.2f), QPointF(0.3f, 0.4f)}}, zero}},
        {"2 0.5 0.5 0.5 2 0.1", {{0.5f, 0.5f, 0.5f, {QPointF(0.1f, 0), QPointF(0, 0)}}, zero}},
    };
    for (const Case& c : cases) {
        const BrushMask mask(c.text);
        EXPECT_FALSE(mask.disabled) << c.text.toStdString();
        ExpectStrokes(mask, c.strokes, c.text);
    }
    // As many zeros as the bound allows are still filled in.
    EXPECT_EQ(BrushMask(QString::number(kMaxMissingTokens / 4)).strokes.size(),
              std::size_t(kMaxMissingTokens / 4));
    // A point takes two tokens, so kMaxMissingTokens / 2 missing points reach the bound, just as
    // kMaxMissingTokens / 4 strokes of four tokens each do above.
    const BrushMask points(QString("1 0.5 0.5 0.5 %1").arg(kMaxMissingTokens / 2));
    ASSERT_EQ(points.strokes.size(), 1u);
    EXPECT_EQ(points.strokes[0]->points.size(), std::size_t(kMaxMissingTokens / 2));
}

// A count whose zeros would pass the bound asks for memory no text carries: the whole text is
// an empty, enabled mask, and nothing is allocated from it.
TEST(BrushMask, CountsFarBeyondTheTokensReadAsAnEmptyMask) {
    // The bound covers the text as a whole. In the last case the points lack about
    // kMaxMissingTokens - 2 tokens, which would pass alone, but two more strokes of four tokens
    // each bring the total to about kMaxMissingTokens + 6. The 1e30 case needs its check before
    // any conversion, as that value does not fit an int.
    for (const QString& text : {
             QString("2000000000 0.5"),
             QString::number(kMaxMissingTokens / 4 + 1),
             QString("1 0.5 0.5 0.5 1000000000 0.1 0.2 0.3 0.4"),
             QString("1 0.5 0.5 0.5 1e30 0.1 0.2 0.3 0.4"),
             QString("1 0.5 0.5 0.5 %1").arg(kMaxMissingTokens / 2 + 1),
             // The first stroke's points stay within the bound, the strokes after them do not.
             QString("3 0.5 0.5 0.5 %1").arg(kMaxMissingTokens / 2 - 1),
         }) {
        BrushMask mask(text);
        EXPECT_FALSE(mask.disabled) << text.toStdString();
        EXPECT_TRUE(mask.strokes.empty()) << text.toStdString();

        // Reading a malformed text into a mask drops what it held.
        LayerSet set;
        set.SetMaskString(0, "1 0.5 0.5 0.5 0");
        set.SetMaskString(0, text);
        EXPECT_TRUE(set.masks[0]->strokes.empty()) << text.toStdString();
        EXPECT_FALSE(set.masks[0]->disabled) << text.toStdString();
        // An oversized text still counts as one that enables its layer, so the layer stays active
        // with an empty mask.
        EXPECT_EQ(set.layerCount, 1) << text.toStdString();
    }
}

// The text constructor reads the text in place; FromStringList reads a token list and leaves
// what its strokes did not take. Both read the same strokes.
TEST(BrushMask, TextAndTokenListReadTheSameStrokes) {
    for (const QString& text : {
             QString(""),
             QString("0"),
             QString(" "),
             QString("x"),
             QString("3 0.5"),
             QString("1 0.25 0.5 0.8 2 0.1 0.2 0.15 0.25"),
             QString("2 0.5  0.5 0 1 0.1  0.3 0.5 0.5 0 "),
             QString("1 nan 1e50 -2 2.9 1 2 3 4 5 6"),
             QString("2 0.5 0.5 0.5 2 0.1"),
             QString("2000000000 0.5"),
         }) {
        BrushMask fromList;
        // split keeps empty parts by default, so an empty text gives one empty token and a double
        // blank gives one between its neighbours. The text constructor has to find the same token
        // borders for the two readers to agree.
        QStringList tokens = text.split(QLatin1Char(' '));
        fromList.FromStringList(tokens);
        const BrushMask fromText(text);
        ASSERT_EQ(fromText.strokes.size(), fromList.strokes.size()) << text.toStdString();
        for (std::size_t i = 0; i < fromList.strokes.size(); ++i) {
            const MaskBrushStroke& a = *fromText.strokes[i];
            const MaskBrushStroke& b = *fromList.strokes[i];
            EXPECT_TRUE(a.size == b.size && a.feather == b.feather && a.flow == b.flow &&
                        a.points == b.points)
                << text.toStdString() << " stroke " << i;
        }
    }
    // One stroke with one point uses 1 + 4 + 2 = 7 tokens, and FromStringList removes them from
    // the caller's list. Whatever follows the mask stays at the front for the next reader.
    QStringList tokens = {"1", "0.5", "0.5", "0.5", "1", "0.1", "0.2", "rest", "more"};
    BrushMask mask;
    mask.FromStringList(tokens);
    EXPECT_EQ(tokens, QStringList({"rest", "more"}));
}

// Holds because these numbers are already in the written six-digit form and within the stroke's
// limits. The last text is a stroke with one point followed by a stroke of size 1, feather 0 and
// flow 0 with three points.
TEST(BrushMask, WrittenTextsReadBackUnchanged) {
    for (const QString& text : {
             QString("-1"),
             QString("0"),
             QString("1 0.25 0.5 0.8 2 0.1 0.2 0.15 0.25"),
             QString("2 1e-05 0.123457 -1 1 0.5 0.5 1 0 0 3 0 0 0.25 0.25 1 1"),
         }) {
        EXPECT_EQ(BrushMask(text).ToString(), text);
    }
}

TEST(MaskText, TokenHelpers) {
    // An exhausted list and an empty token both yield "", so a caller that must tell them apart
    // has to test the list itself.
    QStringList tokens = {"a", "", "b"};
    EXPECT_EQ(TakeFirstToken(tokens), "a");
    EXPECT_EQ(TakeFirstToken(tokens), "");
    EXPECT_EQ(TakeFirstToken(tokens), "b");
    EXPECT_TRUE(tokens.isEmpty());
    EXPECT_EQ(TakeFirstToken(tokens), "");

    // MaskTextStrokes returns what follows the first blank, whatever the count says: "x 1 2"
    // counts as 0 but still yields "1 2". One blank is dropped and no more, so "2  a" keeps a
    // leading blank that stands for an empty first token.
    struct Case {
        QString text;
        int count;
        QString strokes;
    } cases[] = {
        {"-1", -1, ""},
        {"0", 0, ""},
        {"", 0, ""},
        {"x 1 2", 0, "1 2"},
        {"1 0.25 0.5 0.8 0", 1, "0.25 0.5 0.8 0"},
        {"12 a", 12, "a"},
        {"2  a", 2, " a"},
        {"3 ", 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskTextStrokeCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(MaskTextStrokes(c.text), c.strokes) << c.text.toStdString();
    }
}

// The plain decimal forms take a path of their own; every token reads as QString::toFloat
// reads it (0 for what is no finite float).
TEST(MaskText, FloatTokensReadAsQtReadsThem) {
    // The finiteness test is needed besides ok, because toFloat accepts the words "nan" and "inf"
    // as valid input.
    const auto reference = [](const QString& token) {
        bool ok = false;
        const float v = token.toFloat(&ok);
        return ok && std::isfinite(v) ? v : 0.0f;
    };
    // Hand-picked edges: signed zero, values around the largest float (3.4028235e38 fits, 3.5e38
    // does not), 7e-46 just under half the smallest positive float, long digit strings, and forms
    // with missing digits, extra signs or surrounding whitespace. No results are listed, since the
    // reference lambda supplies them.
    QStringList tokens = {"0",
                          "-0",
                          "1",
                          "0.5",
                          "-0.25",
                          "1e-05",
                          "1E5",
                          "2.5e+3",
                          "7e-46",
                          "1e-400",
                          "3.4028235e38",
                          "3.4028236e38",
                          "3.5e38",
                          "-1e39",
                          "1e400",
                          "00012.50",
                          "0.1000000000000000055511151231257827",
                          "1.",
                          ".5",
                          "+1",
                          "1e",
                          "e5",
                          "--1",
                          "1.2.3",
                          "0x10",
                          "nan",
                          "inf",
                          "-inf",
                          " 5",
                          "5 ",
                          "\t5",
                          "",
                          "1,5",
                          "12345678901234567890123456789012345678901234567890"
                          "12345678901234567890"};
    // Values as the texts write them (6 digits) and at full precision, from a seeded sweep.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 2^32, so the sequence is well defined and the same on each
        // run, and a failing token can be reproduced.
        state = state * 1664525u + 1013904223u;
        // Maps the state to a fraction in [-0.5, 0.5) scaled by a power of two from -60 to 59. For
        // example, 3221225472 gives 0.75 - 0.5 = 0.25, and its remainder by 120 is 72, so the
        // exponent is 12 and the value 1024.
        const double v = std::ldexp(double(state) / 4294967296.0 - 0.5, int(state % 120) - 60);
        tokens << MaskNumberText(v) << QString::number(v, 'g', 17);
    }
    for (const QString& t : tokens) {
        const float expected = reference(t);
        const float actual = ReadFloatToken(t);
        // Comparing the bytes tells -0 from 0, which == would treat as equal. ASSERT stops at the
        // first mismatch instead of reporting thousands of tokens.
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(float)), 0)
            << t.toStdString() << ": " << expected << " vs " << actual;
    }
}

}  // namespace
}  // namespace pigmora

namespace pigmora {
namespace {

// Three layers whose masks and values tell them apart: layer i has i + 1 strokes and 'BEsi' i.
LayerSet ThreeLayers() {
    LayerSet set;
    for (int i = 0; i < 3; ++i) {
        ParameterMap values;
        values.insert("BEsi"_key, QString::number(i));
        // AddLayer has to come before the strokes are pushed, since it empties the mask of the
        // slot it takes. After the third call currentLayer is 2.
        set.AddLayer(values);
        for (int s = 0; s <= i; ++s)
            set.masks[i]->strokes.push_back(std::make_shared<MaskBrushStroke>(0.1f, 0.1f, 0.1f));
    }
    return set;
}

int StrokesOf(const LayerSet& set, int i) {
    return int(set.masks[i]->strokes.size());
}

QString ValueOf(const LayerSet& set, int i) {
    return set.layerParameters[i]->parameters.value("BEsi"_key).toString();
}

// Stroke counts 1, 2 and 3 identify the layers, so {2, 3} after removing layer 0 shows that both
// upper layers moved down. The current index follows its layer when a lower one goes (2 becomes
// 1), keeps its position when its own layer goes and another moves in, and drops to the new last
// layer when the top one is removed.
TEST(LayerSet, RemoveLayerMovesTheLayersAboveDown) {
    struct Case {
        int remove;
        int current;
        int count;
        std::vector<int> strokes;  // of the active layers after the removal
        int currentAfter;
    } cases[] = {
        {0, 2, 2, {2, 3}, 1},     {1, 1, 2, {1, 3}, 1},
        {2, 2, 2, {1, 2}, 1},     {3, 2, 3, {1, 2, 3}, 2},  // outside: ignored
        {-1, 0, 3, {1, 2, 3}, 0},                           // outside: ignored
    };
    for (const Case& c : cases) {
        LayerSet set = ThreeLayers();
        set.currentLayer = c.current;
        set.RemoveLayer(c.remove);
        EXPECT_EQ(set.layerCount, c.count) << c.remove;
        EXPECT_EQ(set.currentLayer, c.currentAfter) << c.remove;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(StrokesOf(set, i), c.strokes[i]) << c.remove << " layer " << i;
        // The vacated top slot must get a mask of its own. If it kept the pointer that moved down,
        // strokes added there later would also appear in layer 1.
        if (c.count == 2) {
            EXPECT_TRUE(set.masks[2]->disabled);
            EXPECT_TRUE(set.masks[2]->strokes.empty());
            EXPECT_NE(set.masks[2], set.masks[1]) << "the freed slot shares nothing";
        }
    }
}

// Colours belong to slot positions, not to layers, so they stay put while masks and parameters
// trade places. In both valid swaps the second index ends up as the current layer.
TEST(LayerSet, SwapLayersExchangesMasksAndValuesButNotColours) {
    LayerSet set = ThreeLayers();
    const std::vector<QColor> colours = {set.OverlayColour(0), set.OverlayColour(1),
                                         set.OverlayColour(2)};
    set.SwapLayers(0, 2);
    EXPECT_EQ(StrokesOf(set, 0), 3);
    EXPECT_EQ(StrokesOf(set, 2), 1);
    EXPECT_EQ(ValueOf(set, 0), "2");
    EXPECT_EQ(ValueOf(set, 2), "0");
    EXPECT_EQ(set.currentLayer, 2);
    EXPECT_EQ(set.OverlayColour(0), colours[0]);
    EXPECT_EQ(set.OverlayColour(2), QColor(255, 255, 0));

    // Moves the current index away first, so that the swap of layer 1 with itself visibly selects
    // it although nothing is exchanged.
    set.currentLayer = 0;
    set.SwapLayers(1, 1);
    EXPECT_EQ(set.currentLayer, 1);
    EXPECT_EQ(StrokesOf(set, 1), 2);
    // One index outside the layers is enough for the call to be ignored, including the change of
    // current layer.
    for (auto [a, b] : {std::pair{0, 3}, std::pair{-1, 1}}) {
        set.SwapLayers(a, b);
        EXPECT_EQ(set.currentLayer, 1) << a << " " << b;
        EXPECT_EQ(StrokesOf(set, 0), 3);
    }
    LayerSet one;
    one.AddLayer({});
    one.SwapLayers(0, 0);
    EXPECT_EQ(one.currentLayer, 0);
}

// The two lookups treat bad indices differently. CurrentMask clamps, so -1 gives slot 0 and 7
// gives slot 2, and a set without layers still returns a mask. OverlayColour wraps around the six
// colours, so 6 gives the first and -1 the last; a bare % would not do for the latter, as -1 % 6
// is -1 in C++.
TEST(LayerSet, CurrentMaskAndOverlayColourStayInRange) {
    LayerSet set = ThreeLayers();
    set.currentLayer = 1;
    EXPECT_EQ(set.CurrentMask(), set.masks[1]);
    set.currentLayer = -1;
    EXPECT_EQ(set.CurrentMask(), set.masks[0]);
    set.currentLayer = 7;
    EXPECT_EQ(set.CurrentMask(), set.masks[2]);
    const LayerSet empty;
    EXPECT_EQ(empty.CurrentMask(), empty.masks[0]);
    EXPECT_EQ(set.OverlayColour(6), set.OverlayColour(0));
    EXPECT_EQ(set.OverlayColour(-1), QColor(0, 0, 255));
}

}  // namespace
}  // namespace pigmora
