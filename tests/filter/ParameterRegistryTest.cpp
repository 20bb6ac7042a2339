/*
 * Checks the parameter registry: four-character keys, the defaults a reset gives, lookups,
 * comparison by type and the clamping of values. A filter's InitParameters fills one shared
 * registry; resets and lookups then draw on it, so the fixture registers before each of its tests.
 * Two clampings are covered that treat the same input differently: HoldToRanges yields ints and
 * replaces what is no number by the default, while HoldLayerValues yields texts and drops NaN and
 * infinity.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"

namespace pigmora {
namespace {

class RegistryFixture : public ::testing::Test {
protected:
    // Registration must come first, because the tests read the registry through Instance() and not
    // through this filter. It runs again for each test in the same process, which works only
    // because repeated registration changes nothing.
    void SetUp() override { filter.InitParameters(); }
    PigmoraFilterDescription filter;
};

TEST(ParameterKey, FourCharactersMostSignificantFirst) {
    // The first character lands in the top byte: F, i, M, O are 0x46, 0x69, 0x4D, 0x4F. The
    // decimal forms below are the same packing as it appears in setting files, for instance
    // 1347707507 for PTbs.
    EXPECT_EQ("FiMO"_key, 0x46694D4F);
    EXPECT_EQ("BEbl"_key, 1111843436);
    EXPECT_EQ("PTbs"_key, 1347707507);
    EXPECT_EQ("CVct"_key, 1129735028);
    // The trailing blank is part of the key; a key has four characters, so "Clr" is padded.
    EXPECT_EQ(MakeKey("Clr "), "Clr "_key);
    EXPECT_EQ(KeyToText("BEse"_key), "BEse");
}

TEST_F(RegistryFixture, ResetGivesExactlyTheRegisteredDefaults) {
    ParameterMap map;
    // A key that is not registered, put in first to show that this filter's reset clears the map
    // instead of only overwriting it.
    map.insert("Zzzz"_key, 5);
    filter.ResetParameters(map);
    const QList<int> expected = {
        "FiMO"_key, "FOst"_key, "PBco"_key, "PBm1"_key, "PBm2"_key, "PBm3"_key, "BEse"_key,
        "BEbs"_key, "BEps"_key, "BEpr"_key, "BEsi"_key, "BEbt"_key, "BEbl"_key, "BEsd"_key,
        "BEcu"_key, "BEco"_key, "BEcv"_key, "BEla"_key, "PTbp"_key, "PTbs"_key, "PTet"_key,
        "PTth"_key, "PTco"_key, "PTma"_key, "PIsd"_key, "PTsc"_key, "COcv"_key, "RndS"_key,
        "COsm"_key, "STtr"_key, "COss"_key, "STcl"_key, "BEpe"_key, "STsm"_key, "STnl"_key,
        "STpw"_key, "STec"_key, "STss"_key, "STpa"_key, "PTst"_key, "PRco"_key, "COsb"_key,
        "COcb"_key, "CObb"_key, "COwa"_key, "PRto"_key, "PSau"_key, "PSrc"_key, "PSgc"_key,
        "PSbc"_key, "PRca"_key, "CVpt"_key, "CVpa"_key, "CVcs"_key, "CVct"_key, "CVpr"_key,
        "PRvi"_key, "BKva"_key, "BKvs"_key, "BKvf"_key, "BKda"_key, "PRli"_key, "Brgh"_key,
        "Shrp"_key, "Drct"_key, "INcl"_key, "Clr "_key, "DEc1"_key, "DEc2"_key, "DEc3"_key,
        "DEc4"_key, "DEs1"_key, "DEs2"_key, "DEs3"_key, "NLnl"_key, "SEna"_key, "SEca"_key,
        "SEde"_key, "SEus"_key, "SEmo"_key, "SEls"_key, "SElc"_key, "SEld"_key,
    };
    QList<int> keys = map.keys();
    QList<int> sorted = expected;
    // The list above is in no sorted order, while the map hands out its keys ascending, so the
    // copy is sorted before the two are compared. A parameter added to the filter has to be added
    // to the list as well.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    EXPECT_FALSE(map.contains("Intn"_key));
    // The default of a style parameter is itself a four-character code, stored as an int.
    EXPECT_EQ(map.value("FiMO"_key), QVariant(int("FiOP"_key)));
    EXPECT_EQ(map.value("COsm"_key), QVariant(int("COcm"_key)));
    // PBm1 and PBm2 differ in their defaults: "0" for the first, "-1" for the second.
    EXPECT_EQ(map.value("PBm1"_key).toString(), "0");
    EXPECT_EQ(map.value("PBm2"_key).toString(), "-1");
    // The type is checked apart from the content, since toMap() on a variant of another type also
    // gives an empty map.
    EXPECT_EQ(map.value("SEls"_key).typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(map.value("SEls"_key).toMap().isEmpty());
    EXPECT_EQ(map.value("BEse"_key).toString(), "Factory: Detail Brush");
    EXPECT_EQ(map.value("BEpe"_key).toString(), "Factory: Default");
    EXPECT_EQ(map.value("STec"_key).toString(), "RGB: 0 0 0 ");
    EXPECT_EQ(map.value("Clr "_key).toString(), "RGB: 255 255 255 ");
    EXPECT_EQ(map.value("PSau"_key).typeId(), QMetaType::Bool);
    // After the 7 come seven groups of key, 1 and value, with keys ascending: 1111843436 is BEbl
    // with value 0, and 1111847781 is BEse, whose value here is the text "error".
    EXPECT_EQ(map.value("PBco"_key).toString(),
              "1 0 7 1111843436 1 0 1111843443 1 0 1111843444 1 0 1111843702 1 0 1111847026 1 "
              "0 1111847781 1 error 1111847785 1 0");
}

// A filter of the base kind, which keeps keys it does not know.
class PlainFilter : public Filter {
public:
    PlainFilter() : Filter(0) {}
    // Registers nothing, so the defaults this filter resets to can only be those the fixture's
    // filter has put into the shared registry.
    void InitParameters() override {}
    QString GetFilterID() const override { return "Plain"; }
    QString GetScopeName() const override { return "Plain"; }
    QString GetPreviousVersionSettingsFolder(const QString&) const override { return {}; }
};

TEST_F(RegistryFixture, BaseResetKeepsUnknownKeysAndOverwritesKnownOnes) {
    ParameterMap map;
    map.insert("Zzzz"_key, 5);
    // A registered key with a value other than its default: the reset must turn 99 into 25, while
    // the unregistered key beside it keeps its 5.
    map.insert("PTbs"_key, 99);
    PlainFilter().ResetParameters(map);
    EXPECT_EQ(map.value("Zzzz"_key).toInt(), 5);
    EXPECT_EQ(map.value("PTbs"_key).toInt(), 25);
}

TEST_F(RegistryFixture, Queries) {
    const ParameterRegistry& r = ParameterRegistry::Instance();
    const ParameterKey unknown = "Qqqq"_key;
    // An unknown key gets neutral answers instead of a failure: type 0, no name, no debug flag.
    // For styles the answer is permissive, so such a key counts as applying to FiOP.
    EXPECT_EQ(r.GetType(unknown), 0);
    EXPECT_TRUE(r.GetDisplayName(unknown).isEmpty());
    EXPECT_FALSE(r.IsDebugParameter(unknown));
    EXPECT_TRUE(r.AppliesToStyle(unknown, "FiOP"_key));
    // Has to follow the lookups above, as it shows that none of them left an entry behind, the way
    // a non-const operator[] on a QMap would.
    EXPECT_FALSE(r.IsRegistered(unknown)) << "a lookup adds nothing";

    EXPECT_TRUE(r.AppliesToStyle("COsm"_key, "FiCO"_key));
    EXPECT_FALSE(r.AppliesToStyle("COsm"_key, "FiOP"_key));
    // BEla applies to none of the media, so the whole list is walked instead of testing one code.
    for (const MediumInfo& m : Media())
        EXPECT_FALSE(r.AppliesToStyle("BEla"_key, m.code));
    EXPECT_TRUE(r.AppliesToStyle("BEps"_key, "FiST"_key));
    EXPECT_FALSE(r.AppliesToStyle("BEps"_key, "FiWA"_key));
    EXPECT_FALSE(r.AppliesToStyle("BEsd"_key, "FiOP"_key));
    EXPECT_TRUE(r.AppliesToStyle("BEsd"_key, "FiCP"_key));

    for (ParameterKey k : {"NLnl"_key, "BEla"_key, "DEs2"_key, "DEc4"_key}) {
        EXPECT_TRUE(r.IsDebugParameter(k)) << KeyToText(k).toStdString();
    }
    EXPECT_FALSE(r.IsDebugParameter("FiMO"_key));
    EXPECT_EQ(r.GetType("SEld"_key), kParameterLocaleMap);
    EXPECT_EQ(r.GetType("CVpr"_key), kParameterBool);
    EXPECT_EQ(r.GetDisplayName("Clr "_key), "Highlight Color");
    // StyleCodes is compared as a list, so order and repetition count too: a code registered twice
    // would fail here.
    EXPECT_EQ(r.StyleCodes("BEco"_key), (QList<int>{"FiOP"_key, "FiPA"_key}));
}

TEST_F(RegistryFixture, EnteringAgainChangesNothing) {
    const ParameterRegistry& r = ParameterRegistry::Instance();
    // Each record is flattened to one text of type, default, name and style codes, so that two
    // states of the registry can be compared as maps. A default that is a locale map has an empty
    // toString(), so for those only the other three fields take part.
    QMap<int, QString> before;
    for (auto it = r.Records().cbegin(); it != r.Records().cend(); ++it) {
        QStringList codes;
        for (int c : r.StyleCodes(it.key()))
            codes << QString::number(c);
        before.insert(it.key(), QString::number(it->type) + "|" + it->defaultValue.toString() +
                                    "|" + it->displayName + "|" + codes.join(","));
    }
    PigmoraFilterDescription second;
    // A second filter object enters the same parameters into the same registry. Were style codes
    // appended instead of set, "a,b" would become "a,b,a,b" and the maps would differ.
    second.InitParameters();
    QMap<int, QString> after;
    for (auto it = r.Records().cbegin(); it != r.Records().cend(); ++it) {
        QStringList codes;
        for (int c : r.StyleCodes(it.key()))
            codes << QString::number(c);
        after.insert(it.key(), QString::number(it->type) + "|" + it->defaultValue.toString() + "|" +
                                   it->displayName + "|" + codes.join(","));
    }
    EXPECT_EQ(before, after);
}

TEST_F(RegistryFixture, ValuesCompareByTheRegisteredType) {
    // The key decides how both sides are read. For the int PTbs, 30, "30" and 30.0 are equal; for
    // the bool CVpr, the text "1" is not true; for the text BEse, the int 30 equals "30". An
    // unregistered key still finds 30 and "30" equal.
    struct Case {
        ParameterKey key;
        QVariant a, b;
        bool equal;
    } cases[] = {
        {"PTbs"_key, 30, QString("30"), true},
        {"PTbs"_key, 30, QString("31"), false},
        {"PTbs"_key, 30, 30.0, true},
        {"CVpr"_key, true, QString("true"), true},
        {"CVpr"_key, false, QString("True"), true},  // only "true" reads as true
        {"CVpr"_key, true, QString("1"), false},
        {"BEse"_key, QString("Factory: A"), QString("Factory: A"), true},
        {"BEse"_key, QString("30"), 30, true},
        {"Qqqq"_key, 30, QString("30"), true},
        {"Qqqq"_key, 30, 31, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterValuesEqual(c.key, c.a, c.b), c.equal)
            << KeyToText(c.key).toStdString() << " " << c.a.toString().toStdString() << " vs "
            << c.b.toString().toStdString();
    }
}

// Maps from outside (the plug-in's blob and scripting descriptor) hold ints, doubles and
// texts: every int parameter is held to its range, everything else is left alone.
TEST_F(RegistryFixture, HoldToRangesTouchesOnlyIntParameters) {
    ParameterRegistry& r = ParameterRegistry::Instance();
    // GetRange reports through these two arguments and returns whether the parameter has a range
    // at all; they are read only after it returned true.
    int minimum = 0, maximum = 0;
    ASSERT_TRUE(r.GetRange("PTbs"_key, minimum, maximum));
    EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(0, 100));
    EXPECT_FALSE(r.GetRange("RndS"_key, minimum, maximum)) << "a seed is any number";
    EXPECT_FALSE(r.GetRange("FiMO"_key, minimum, maximum)) << "codes are no range";

    ParameterMap map;
    // The inputs cover both sides of the range, numbers given as text, text that is no number, a
    // double far beyond int, and NaN. The last two need care before any cast, because converting
    // them to int is undefined in C++.
    map.insert("PTco"_key, 1000);
    map.insert("BEsi"_key, QString("-500"));
    map.insert("PTbs"_key, QString("lots"));
    map.insert("COss"_key, 1e12);
    map.insert("PTet"_key, std::nan(""));
    map.insert("RndS"_key, 123456789);
    map.insert("FiMO"_key, int("Zzzz"_key));
    map.insert("STec"_key, QString("#123456"));
    map.insert("Qqqq"_key, 1000);
    r.HoldToRanges(map);
    EXPECT_EQ(map.value("PTco"_key), QVariant(100));
    // The text "-500" comes back as the int -100, so the stored type is mended along with the
    // value.
    EXPECT_EQ(map.value("BEsi"_key), QVariant(-100));
    EXPECT_EQ(map.value("PTbs"_key), QVariant(25)) << "no number: the default";
    EXPECT_EQ(map.value("COss"_key), QVariant(100));
    EXPECT_EQ(map.value("PTet"_key), QVariant(25));
    EXPECT_EQ(map.value("RndS"_key), QVariant(123456789));
    // A style code that names no style passes unchanged; code using FiMO after this call cannot
    // count on a known style.
    EXPECT_EQ(map.value("FiMO"_key), QVariant(int("Zzzz"_key)));
    EXPECT_EQ(map.value("STec"_key), QVariant(QString("#123456")));
    EXPECT_EQ(map.value("Qqqq"_key), QVariant(1000));

    // RndS has no range, but the comparison still reads it as an int, so a huge number saturates:
    // 1e300 equals INT_MAX and -1e300 equals INT_MIN.
    EXPECT_TRUE(ParameterValuesEqual("RndS"_key, QString("1e300"), INT_MAX));
    EXPECT_TRUE(ParameterValuesEqual("RndS"_key, QString("-1e300"), INT_MIN));
}

// A layer's values arrive as the texts of its 'PBco' record: what lies beyond a control is held
// to it, a NaN or infinity is dropped, and what the window could have written stays verbatim.
TEST(LayerValues, AreHeldToTheirControlsAsTexts) {
    // "1e300" is a finite double and is clamped, while "1e400" overflows to infinity and is
    // dropped. A number within its limits keeps its text and its fraction, as "12.5" does, and a
    // clamped double such as 1e6 comes back as the text "90". Unknown keys pass unchanged.
    const struct {
        ParameterKey key;
        QVariant value;
        QVariant held;  // invalid: the entry is dropped
    } cases[] = {
        {"BEsi"_key, QString("1e10"), QString("100")},
        {"BEsi"_key, QString("2147483648"), QString("100")},
        {"BEpr"_key, QString("-1e300"), QString("-100")},
        {"BEbs"_key, QString("7"), QString("3")},
        {"BEsd"_key, 1e6, QString("90")},
        {"BEsi"_key, QString("nan"), QVariant()},
        {"BEbt"_key, QString("-inf"), QVariant()},
        {"BEbl"_key, QString("1e400"), QVariant()},
        {"BEcv"_key, std::nan(""), QVariant()},
        {"BEsi"_key, QString("12.5"), QString("12.5")},
        {"BEsi"_key, QString("-100"), QString("-100")},
        {"BEco"_key, QString("lots"), QString("lots")},
        {"Qqqq"_key, QString("1e10"), QString("1e10")},
    };
    for (const auto& c : cases) {
        ParameterMap map;
        map.insert(c.key, c.value);
        // A text entry beside the tested one, which must survive whether that one is clamped, kept
        // or dropped.
        map.insert("BEse"_key, QString("Factory: Detail Brush"));
        HoldLayerValues(map);
        const std::string label =
            KeyToText(c.key).toStdString() + " " + c.value.toString().toStdString();
        EXPECT_EQ(map.value("BEse"_key), QVariant(QString("Factory: Detail Brush"))) << label;
        if (c.held.isValid()) {
            EXPECT_EQ(map.value(c.key), c.held) << label;
        } else {
            EXPECT_FALSE(map.contains(c.key)) << label;
        }
    }
}

}  // namespace
}  // namespace pigmora
