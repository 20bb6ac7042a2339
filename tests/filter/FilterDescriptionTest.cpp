// The filter description: the base filter's defaults and previous-version reader, and the
// product filter's names, titles, input area and import of previous-version settings.
#include <gtest/gtest.h>

#include <climits>

#include <QLocale>
#include <QTemporaryDir>

#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "support/FakeHostAdapter.h"
#include "support/ScopedEnvironment.h"

namespace pigmora {
namespace {

// A filter that keeps every behaviour of the base.
class BaseFilter : public Filter {
public:
    BaseFilter() : Filter(0) {}
    void InitParameters() override {}
    QString GetFilterID() const override { return "Base"; }
    QString GetScopeName() const override { return "Base"; }
    QString GetPreviousVersionSettingsFolder(const QString&) const override { return {}; }
};

using test::ScopedEnvironment;

// A previous-version setting text around the given parameter elements.
QString OldSetting(const QString& params, const QString& settingAttributes =
                                              R"(kvxml_version="1.5" name="N" category="C")") {
    // Both markers are filled in a single arg() call, so a percent sign inside params is left
    // alone and not taken for a marker.
    return QStringLiteral(R"(<?xml version="1.0"?><setting %1><languages/>)"
                          R"(<parameters>%2</parameters></setting>)")
        .arg(settingAttributes, params);
}

// The key goes in first and is a plain number, so it cannot bring in a %2 of its own. The value is
// not escaped, so it must be free of markup characters.
QString Param(ParameterKey key, const QString& value) {
    return QStringLiteral(R"(<param keyid="%1">%2</param>)").arg(key).arg(value);
}

// Builds the shape in which localized names, categories and descriptions are kept: locale to text.
// A locale given twice keeps the later text, because insert() replaces.
QVariantMap LocaleMap(std::initializer_list<std::pair<QString, QString>> entries) {
    QVariantMap m;
    for (const auto& [locale, text] : entries)
        m.insert(locale, text);
    return m;
}

// SetUp has the product set up its parameters before asking for their defaults. The tests copy
// defaults before changing anything, so a test that loops over several cases starts each one from
// the same values.
class FilterDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        product.InitParameters();
        product.ResetParameters(defaults);
    }
    PigmoraFilterDescription product;
    ParameterMap defaults;
};

// Sets the product beside a filter without overrides, so what it overrides shows as a difference:
// zoom mode and output intensity agree, while the new-layer mode (0 against 4) and the in-preview
// tool do not.
TEST_F(FilterDescriptionTest, BaseAndProductAnswers) {
    BaseFilter base;
    EXPECT_EQ(base.GetInitialZoomMode(), 3);
    EXPECT_EQ(base.NewLayerMode(), 0);
    EXPECT_EQ(base.HasOutputIntensity(), 0);
    EXPECT_FALSE(base.HasInPreviewTool());
    EXPECT_EQ(base.GetFilterNames(), QStringList{"Base"});

    EXPECT_EQ(product.GetInitialZoomMode(), 3);
    EXPECT_EQ(product.NewLayerMode(), 4);
    EXPECT_EQ(product.HasOutputIntensity(), 0);
    EXPECT_TRUE(product.HasInPreviewTool());
    EXPECT_EQ(product.GetScopeName(), "Corvane Pigmora 3");
    EXPECT_EQ(product.GetFilterID(), "Pigmora");
    // The order counts in this comparison. The same ten names are the previous-version names that
    // AdaptImportedSetting turns into a medium further down.
    EXPECT_EQ(product.GetFilterNames(),
              (QStringList{"ColorPencil", "Comics", "Impasto", "Ink", "Paint", "Pastel",
                           "PencilSketch", "Pointillism", "Stylize", "Watercolor"}));
}

TEST_F(FilterDescriptionTest, RequiredInputRect) {
    ParameterMap anything;
    anything.insert("FiMO"_key, int("FiST"_key));
    // Starts with other numbers, so the first check fails if the call leaves the result untouched.
    Rect result(1, 2, 3, 4);
    BaseFilter().GetRequiredInputRect(Rect(10, 20, 30, 40), anything, result);
    EXPECT_EQ(result, Rect(10, 20, 30, 40));
    product.GetRequiredInputRect(Rect(10, 20, 30, 40), anything, result);
    // The product widens the area by 1000000 on every side: 10 becomes -999990 and 30 becomes
    // 1000030. The last two numbers are right and bottom edges; a width would have to grow by
    // 2000000.
    EXPECT_EQ(result, Rect(10 - 1000000, 20 - 1000000, 30 + 1000000, 40 + 1000000));
}

TEST_F(FilterDescriptionTest, PreviousVersionSettingsFolder) {
    QTemporaryDir user;
    // Declared after the folder, so it is destroyed before the folder is removed.
    ScopedEnvironment env("PIGMORA_USER_APPDATA", user.path().toUtf8());
    EXPECT_EQ(product.GetPreviousVersionSettingsFolder("PencilSketch"),
              user.path() + "/Corvane/Pigmora 2/PencilSketch/");
}

// --- Reading a previous-version setting (base) ------------------------------------------

TEST_F(FilterDescriptionTest, SettingVersionDecidesWhetherNameAndCategoryAreStored) {
    const QString locale = QLocale().name();
    // An entry for another locale, which must survive in every case: the reader adds to the map
    // and does not replace it.
    const QVariantMap prepared = LocaleMap({{"xx_XX", "kept"}});
    struct Case {
        const char* attributes;
        bool stored;
    };
    // A version that is missing or is no number counts as 0, and then the name and category
    // attributes are stored under the current locale. With 1.5 they are ignored; such files carry
    // their texts in lang elements, as the next test shows.
    const Case cases[] = {
        {R"(kvxml_version="1.5" name="Old" category="Cat")", false},
        {R"(kvxml_version="0" name="Old" category="Cat")", true},
        {R"(kvxml_version="abc" name="Old" category="Cat")", true},
        {R"(name="Old" category="Cat")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ParameterMap map = defaults;
        map.insert("SEls"_key, prepared);
        map.insert("SElc"_key, prepared);
        QString log;
        EXPECT_EQ(BaseFilter().UpgradeOldSetting(OldSetting("", c.attributes), map, log), 1);
        EXPECT_EQ(log, "");
        // The expectation starts from the prepared map, so a stored case must end with two
        // entries, "kept" for xx_XX and "Old" for the current locale, and the others with just the
        // first.
        QVariantMap names = prepared, categories = prepared;
        if (c.stored) {
            names.insert(locale, "Old");
            categories.insert(locale, "Cat");
        }
        EXPECT_EQ(map.value("SEls"_key).toMap(), names);
        EXPECT_EQ(map.value("SElc"_key).toMap(), categories);
    }
}

// Of the three lang elements only the first counts. An empty name drops the whole element,
// including its category and description, and so does an empty locale.
TEST_F(FilterDescriptionTest, LanguageElementsStoreTheirLocale) {
    const QString text =
        QStringLiteral(R"(<setting kvxml_version="1"><languages>)"
                       R"(<lang locale="de_DE" name="Alt" category="Kat" desc="Besch"/>)"
                       R"(<lang locale="fr_FR" name="" category="ignored" desc="ignored"/>)"
                       R"(<lang locale="" name="ignored" category="ignored" desc="ignored"/>)"
                       R"(</languages></setting>)");
    ParameterMap map = defaults;
    map.insert("SEls"_key, LocaleMap({{"en_US", "Old"}}));
    QString log;
    EXPECT_EQ(BaseFilter().UpgradeOldSetting(text, map, log), 1);
    // The en_US entry was there before the reading and stays beside the new one.
    EXPECT_EQ(map.value("SEls"_key).toMap(), LocaleMap({{"en_US", "Old"}, {"de_DE", "Alt"}}));
    EXPECT_EQ(map.value("SElc"_key).toMap(), LocaleMap({{"de_DE", "Kat"}}));
    EXPECT_EQ(map.value("SEld"_key).toMap(), LocaleMap({{"de_DE", "Besch"}}));
}

// The type of the value already in the map decides how the text is read, not the key: every case
// uses the same key with a differently typed start value.
TEST_F(FilterDescriptionTest, ValuesAreConvertedToTheTypeOfThePreparedValue) {
    struct Case {
        QVariant prepared;
        const char* text;
        QVariant expected;
    };
    // Integers are read as floating point and cut toward zero, so "7.9" gives 7, "-7.9" gives -7
    // and "1e3" gives 1000. Text keeps its spaces. For a bool, "0" and "false" in either case
    // shown are false, while "1" and "yes" are true. A prepared map is left as it was.
    const Case cases[] = {
        {0, "12", 12},
        {0, "7.9", 7},
        {0, "-7.9", -7},
        {0, "1e3", 1000},
        {0.0, "2.5", 2.5},
        {QString("old"), " as is ", QString(" as is ")},
        {true, "FALSE", false},
        {true, "0", false},
        {false, "1", true},
        {false, "yes", true},
        {false, "False", false},
        {LocaleMap({{"en_US", "x"}}), "text", LocaleMap({{"en_US", "x"}})},
        // Never an undefined conversion; NaN keeps the value the import started from.
        {0, "1e300", INT_MAX},
        {0, "-1e300", INT_MIN},
        {5, "nan", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParameterMap map;
        map.insert("PTbs"_key, c.prepared);
        QString log;
        EXPECT_EQ(BaseFilter().UpgradeOldSetting(OldSetting(Param("PTbs"_key, c.text)), map, log),
                  1);
        EXPECT_EQ(log, "");
        EXPECT_EQ(map.value("PTbs"_key), c.expected);
        // Checked on its own because QVariant compares numbers of different types by value, so an
        // int 12 would equal a double 12.0.
        EXPECT_EQ(map.value("PTbs"_key).typeId(), c.expected.typeId());
    }
}

TEST_F(FilterDescriptionTest, FatalProblemsEndTheReadingWithOneMessage) {
    const int bs = "PTbs"_key, th = "PTth"_key;
    struct Case {
        QString text;
        QString log;
    };
    // Each text sets PTbs to 40, then has one problem, then tries to set PTth to 60. The problems
    // are a key that is no number, a negative key, an element without text, text that is no
    // number, and an attribute without quotes, which breaks the XML itself.
    const Case cases[] = {
        {OldSetting(Param(bs, "40") + R"(<param keyid="abc">5</param>)" + Param(th, "60")),
         "keyid \"abc\" was not a number\n"},
        {OldSetting(Param(bs, "40") + R"(<param keyid="-5">5</param>)" + Param(th, "60")),
         "keyid \"-5\" was not a number\n"},
        {OldSetting(Param(bs, "40") + QString(R"(<param keyid="%1"/>)").arg(th) + Param(th, "60")),
         QString("There were no characters for keyid \"%1\" \n").arg(th)},
        {OldSetting(Param(bs, "40") + Param(th, "many") + Param(th, "60")),
         QString("could not convert \"many\" to int for key %1\n").arg(th)},
        {OldSetting(Param(bs, "40") + QString("<param keyid=%1>6</param>").arg(th) +
                    Param(th, "60")),
         "Error found while trying to read setting\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ParameterMap map = defaults;
        // Text already in the log must stay in front: the reader appends its message.
        QString log = "before\n";
        EXPECT_EQ(BaseFilter().UpgradeOldSetting(c.text, map, log), 0);
        EXPECT_EQ(log, "before\n" + c.log);
        // What was read before the problem stays; nothing after it is read.
        EXPECT_EQ(map.value("PTbs"_key).toInt(), 40);
        // 50 is the default of PTth. A 60 here would mean that the reader went on past the
        // problem.
        EXPECT_EQ(map.value("PTth"_key).toInt(), 50);
    }

    ParameterMap map;
    // The prepared 0.0 selects the floating-point reading, which has its own message.
    map.insert("PTbs"_key, 0.0);
    QString log;
    EXPECT_EQ(BaseFilter().UpgradeOldSetting(OldSetting(Param("PTbs"_key, "x")), map, log), 0);
    EXPECT_EQ(log, QString("could not convert \"x\" to double for key %1\n").arg("PTbs"_key));
}

// Unlike the fatal problems above, a well-formed key that the map does not hold is skipped, and
// the call still returns 1.
TEST_F(FilterDescriptionTest, UnknownKeyCostsALogLineAndReadingGoesOn) {
    ParameterMap map = defaults;
    QString log;
    // 4294967295 is the largest unsigned 32-bit number and appears in the log as -1. Written as
    // "-1" it would be no valid key, just as "-5" was rejected above.
    const QString text = OldSetting(R"(<param keyid="4294967295">1</param>)" +
                                    Param("Zzzz"_key, "3") + Param("PTbs"_key, "44"));
    EXPECT_EQ(BaseFilter().UpgradeOldSetting(text, map, log), 1);
    // Keys are written as signed numbers.
    EXPECT_EQ(log, QString("keyid -1 does not exist in the new settings\n"
                           "keyid %1 does not exist in the new settings\n")
                       .arg("Zzzz"_key));
    EXPECT_EQ(map.value("PTbs"_key).toInt(), 44);
    // The map's own keys decide what may be imported, so an unknown key must not slip in with its
    // value.
    EXPECT_FALSE(map.contains(-1));
    EXPECT_FALSE(map.contains("Zzzz"_key));
}

// --- The product filter's upgrade and adaptation ----------------------------------------

TEST_F(FilterDescriptionTest, UpgradeAcceptsTheOldStrokeLength) {
    ParameterMap map = defaults;
    QString log;
    EXPECT_EQ(product.UpgradeOldSetting(OldSetting(""), map, log), 1);
    // The file has no stroke length, so this 50 does not come from it. AdaptImportedSetting later
    // relies on the entry.
    EXPECT_EQ(map.value("StrL"_key), QVariant(50));

    map = defaults;
    EXPECT_EQ(product.UpgradeOldSetting(OldSetting(Param("StrL"_key, "70")), map, log), 1);
    // An empty log shows that the product had put the key into the map before the base reader met
    // it; otherwise the reader would have logged it as unknown.
    EXPECT_EQ(log, "");
    EXPECT_EQ(map.value("StrL"_key), QVariant(70));
}

TEST_F(FilterDescriptionTest, UpgradeMapsTheOldCanvasIndex) {
    // The old index is no offset into the codes: 2 becomes CVp7 and 6 becomes CVp8. An index
    // outside 0 to 14, here 15 and -1, falls back to CVp1. "2.7" is first cut to 2 by the reader
    // and so gives CVp7.
    const std::pair<const char*, ParameterKey> cases[] = {
        {"0", "CVp0"_key},  {"1", "CVp1"_key},   {"2", "CVp7"_key},  {"3", "CVp3"_key},
        {"4", "CVp4"_key},  {"5", "CVp5"_key},   {"6", "CVp8"_key},  {"7", "CVp9"_key},
        {"8", "CVpA"_key},  {"9", "CVpB"_key},   {"10", "CVpC"_key}, {"11", "CVpD"_key},
        {"12", "CVpE"_key}, {"13", "CVpF"_key},  {"14", "CVpG"_key}, {"15", "CVp1"_key},
        {"-1", "CVp1"_key}, {"2.7", "CVp7"_key},
    };
    for (const auto& [index, code] : cases) {
        SCOPED_TRACE(index);
        ParameterMap map = defaults;
        QString log;
        EXPECT_EQ(product.UpgradeOldSetting(OldSetting(Param("CVpt"_key, index)), map, log), 1);
        EXPECT_EQ(map.value("CVpt"_key), QVariant(code));
    }

    // The mapping also runs after a failed reading.
    ParameterMap map = defaults;
    QString log;
    const QString text = OldSetting(Param("CVpt"_key, "2") + R"(<param keyid="bad">1</param>)");
    // Index 2 was read before the bad key ended the reading. Without the mapping, the map would
    // keep the bare 2 where a texture code belongs.
    EXPECT_EQ(product.UpgradeOldSetting(text, map, log), 0);
    EXPECT_EQ(map.value("CVpt"_key), QVariant(int("CVp7"_key)));

    // A map without a canvas texture gets none.
    ParameterMap bare;
    // The log still holds the message of the failed reading, so it is not compared here.
    EXPECT_EQ(product.UpgradeOldSetting(OldSetting(""), bare, log), 1);
    EXPECT_FALSE(bare.contains("CVpt"_key));
}

TEST_F(FilterDescriptionTest, AdaptFilesTheSettingUnderItsMedium) {
    const QString locale = QLocale().name();
    struct Case {
        const char* previousName;
        const char* medium;
        ParameterKey code;
    };
    // The old filter name gives both the new category text and the medium code, and the two can
    // differ from it: "Ink" becomes "Pen & Ink", "Paint" becomes "Oil Paint". "Mosaic" is none of
    // the product's names; it serves as its own category and ends with the Stylize code.
    const Case cases[] = {
        {"ColorPencil", "Color Pencil", "FiCP"_key},
        {"Comics", "Comics", "FiCO"_key},
        {"Impasto", "Impasto", "FiIM"_key},
        {"Ink", "Pen & Ink", "FiIN"_key},
        {"Paint", "Oil Paint", "FiOP"_key},
        {"Pastel", "Pastel", "FiPA"_key},
        {"PencilSketch", "Pencil Sketch", "FiPS"_key},
        {"Pointillism", "Pointillism", "FiPO"_key},
        {"Stylize", "Stylize", "FiST"_key},
        {"Watercolor", "Watercolor", "FiWA"_key},
        {"Mosaic", "Mosaic", "FiST"_key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previousName);
        ParameterMap map = defaults;
        map.insert("FiMO"_key, int("FiST"_key));
        map.insert("SEls"_key, LocaleMap({{locale, "Sunset"}, {"de_DE", "Abend"}}));
        map.insert("SElc"_key, LocaleMap({{locale, "Warm"}, {"de_DE", "Warm-de"}}));
        product.AdaptImportedSetting(map, c.previousName);
        EXPECT_EQ(map.value("SElc"_key).toMap(),
                  LocaleMap({{locale, c.medium}, {"de_DE", "Warm-de"}}));
        // The category's place is taken by the medium, so the old category moves in front of the
        // name: "Warm" and "Sunset" give "Warm: Sunset". Just the current locale is rewritten; the
        // de_DE texts stay.
        EXPECT_EQ(map.value("SEls"_key).toMap(),
                  LocaleMap({{locale, "Warm: Sunset"}, {"de_DE", "Abend"}}));
        EXPECT_EQ(map.value("FiMO"_key), QVariant(int(c.code)));
    }
}

// With no old category the name gets no prefix, and a map without a medium key is not given one.
// The new category is written all the same.
TEST_F(FilterDescriptionTest, AdaptWithoutOldCategoryOrMedium) {
    const QString locale = QLocale().name();
    ParameterMap map;
    map.insert("SEls"_key, LocaleMap({{locale, "Sunset"}}));
    product.AdaptImportedSetting(map, "Paint");
    EXPECT_EQ(map.value("SEls"_key).toMap(), LocaleMap({{locale, "Sunset"}}));
    EXPECT_EQ(map.value("SElc"_key).toMap(), LocaleMap({{locale, "Oil Paint"}}));
    EXPECT_FALSE(map.contains("FiMO"_key));
}

TEST_F(FilterDescriptionTest, AdaptMovesTheOldStrokeLength) {
    struct Case {
        const char* previousName;
        const char* file;
        int strokeLength;
    };
    // PTma starts at 10. Watercolor takes over the old stroke length, 80 from the file or the 50
    // that the upgrade supplies; Paint and Impasto keep the 10.
    const Case cases[] = {
        {"Watercolor", "", 50},
        {"Watercolor", "80", 80},
        {"Paint", "80", 10},
        {"Impasto", "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.previousName) + " " + c.file);
        ParameterMap map = defaults;
        map.insert("PTma"_key, 10);
        const QString params = *c.file ? Param("StrL"_key, c.file) : QString();
        QString log;
        // The upgrade has to come first, since it puts the stroke length into the map and the
        // adaptation then takes it out again, for every medium.
        ASSERT_EQ(product.UpgradeOldSetting(OldSetting(params), map, log), 1);
        product.AdaptImportedSetting(map, c.previousName);
        EXPECT_EQ(map.value("PTma"_key), QVariant(c.strokeLength));
        EXPECT_FALSE(map.contains("StrL"_key));
    }
}

TEST_F(FilterDescriptionTest, AdaptComicsModeAndInkBrushStyle) {
    ParameterMap map = defaults;
    map.insert("STsm"_key, int("STxx"_key));
    product.AdaptImportedSetting(map, "Comics");
    // The mode found under STsm moves to COsm, and STsm itself ends as STcm.
    EXPECT_EQ(map.value("COsm"_key), QVariant(int("STxx"_key)));
    EXPECT_EQ(map.value("STsm"_key), QVariant(int("STcm"_key)));

    // Both keys are needed.
    map = defaults;
    map.insert("STsm"_key, int("STxx"_key));
    map.remove("COsm"_key);
    product.AdaptImportedSetting(map, "Comics");
    EXPECT_EQ(map.value("STsm"_key), QVariant(int("STxx"_key)));
    EXPECT_FALSE(map.contains("COsm"_key));

    // Only the comics medium swaps.
    map = defaults;
    map.insert("STsm"_key, int("STxx"_key));
    product.AdaptImportedSetting(map, "Stylize");
    EXPECT_EQ(map.value("STsm"_key), QVariant(int("STxx"_key)));

    // The two old codes become the indices 1 and 0. Other values pass through, so a number that is
    // already an index stays as it is.
    const std::pair<int, int> ink[] = {{"INb2"_key, 1}, {"INb1"_key, 0}, {3, 3}, {1, 1}};
    for (const auto& [old, adapted] : ink) {
        map = defaults;
        map.insert("PTbp"_key, old);
        product.AdaptImportedSetting(map, "Ink");
        EXPECT_EQ(map.value("PTbp"_key).toInt(), adapted) << old;
    }
    map = defaults;
    map.insert("PTbp"_key, int("INb2"_key));
    // The same old code under another medium is not translated.
    product.AdaptImportedSetting(map, "Pastel");
    EXPECT_EQ(map.value("PTbp"_key).toInt(), int("INb2"_key));
}

// --- Titles ------------------------------------------------------------------------------

class SettingTitleTest : public FilterDescriptionTest {
protected:
    // Static, because SetFilterMaker is given a plain function pointer. Any id but 0 yields no
    // filter.
    static std::shared_ptr<Filter> MakeDescription(int id) {
        return id == 0 ? std::make_shared<PigmoraFilterDescription>(id) : nullptr;
    }
    // The maker is installed before the general filter is created for id 0. The host is passed by
    // address and must outlive that filter, which TearDown sees to by deleting it while the
    // fixture's members still exist.
    void SetUp() override {
        FilterDescriptionTest::SetUp();
        SetFilterMaker(&MakeDescription);
        general = CreateGeneralFilter(&host, 0);
        ASSERT_NE(general, nullptr);
    }
    // Leaves no general filter behind; TitlesWithoutGeneralFilter depends on Instance() being null
    // again.
    void TearDown() override {
        DeleteGeneralFilter(general);
        SetFilterMaker(nullptr);
    }
    test::FakeHostAdapter host;
    IGeneralFilter* general = nullptr;
};

TEST_F(SettingTitleTest, ProductTitleFromTheCurrentImagesSetting) {
    struct Case {
        QVariant category;
        QVariant name;
        const char* title;
    };
    // An invalid QVariant stands for a key that is absent, and it gives the same title as an empty
    // text. A category alone keeps its separator, "Warm - ", while the filter's own name appears
    // when both parts are empty.
    const Case cases[] = {
        {"Warm", "Sunset", "Warm - Sunset"},
        {QVariant(), "Sunset", "Sunset"},
        {"", "Sunset", "Sunset"},
        {"Warm", QVariant(), "Warm - "},
        {"Warm", "", "Warm - "},
        {"", "", "Pigmora"},
        {QVariant(), QVariant(), "Pigmora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ParameterMap stored;
        if (c.category.isValid())
            stored.insert("SEca"_key, c.category);
        if (c.name.isValid())
            stored.insert("SEna"_key, c.name);
        host.SetImageParameters(host.GetCurrentImage(), stored);
        EXPECT_EQ(product.GetSettingTitle(), c.title);
        EXPECT_EQ(general->GetSettingTitle(), c.title);
    }
    // The global parameters play no part.
    GeneralFilter::Instance()->parameters.insert("SEna"_key, "Global");
    // The last case left the image with neither category nor name, so a title read from the global
    // map would show "Global" here.
    EXPECT_EQ(product.GetSettingTitle(), "Pigmora");
}

TEST_F(SettingTitleTest, BaseTitleFromTheGlobalParameters) {
    ParameterMap& parameters = GeneralFilter::Instance()->parameters;
    parameters.insert("NLnn"_key, "Layer");
    parameters.insert("SEna"_key, "Sunset");
    EXPECT_EQ(BaseFilter().GetSettingTitle(), "Layer - Sunset");
    parameters.remove("NLnn"_key);
    // A map converts to no text, so it counts as empty like the removed layer name, and just the
    // separator remains.
    parameters.insert("SEna"_key, LocaleMap({{"en_US", "not a text"}}));
    EXPECT_EQ(BaseFilter().GetSettingTitle(), " - ");
}

TEST_F(FilterDescriptionTest, TitlesWithoutGeneralFilter) {
    // A precondition: with a general filter left over from another test, the titles below would be
    // read from its parameters.
    ASSERT_EQ(GeneralFilter::Instance(), nullptr);
    EXPECT_EQ(product.GetSettingTitle(), "Pigmora");
    EXPECT_EQ(BaseFilter().GetSettingTitle(), " - ");
}

}  // namespace
}  // namespace pigmora
