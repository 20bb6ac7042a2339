/*
 * Checks the XML setting files: what is written, how each value is read back by its registered
 * type and range, how the language is chosen, and what a failure leaves behind. A map goes out
 * through Write or WriteToString and comes in through Read or ReadFromString, while ReadHeader
 * fetches only the names and checks product and filter. Reading merges into the map it is given,
 * so values and languages already held matter. The fixture registers the parameters first, since
 * types, display names and ranges come from the registry, and it fixes the locale, on which the
 * chosen language depends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>
#include <climits>

#include <sys/stat.h>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"

namespace pigmora {
namespace {

// Builds the map from locale to text that SEls, SElc and SEld hold.
QVariantMap Locales(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QVariantMap m;
    for (const auto& [locale, text] : entries)
        m.insert(locale, QString::fromUtf8(text));
    return m;
}

class SettingFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A temporary filter is enough, because the registrations outlive it in the shared
        // registry.
        PigmoraFilterDescription().InitParameters();
        ASSERT_TRUE(dir.isValid());
        // The default locale applies to the whole process: it is fixed here so that results do not
        // depend on the machine, and put back in TearDown.
        QLocale::setDefault(QLocale("en_US"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    static QString Slurp(const QString& path) {
        QFile f(path);
        // A file that does not open reads as empty text here, so a missing file shows up as a
        // failed comparison in the test.
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    static void Spit(const QString& path, const QString& text) {
        // The file is closed, and thereby flushed, when f goes out of scope, so it can be read as
        // soon as this returns.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    static QString Document(const QString& params, const QString& version = "1",
                            const QString& languages =
                                "<lang locale=\"en_US\" name=\"N\" category=\"C\" desc=\"D\"/>") {
        // The arguments are inserted as raw XML without escaping, which lets tests pass broken or
        // odd markup. Without further arguments the result has a version that is accepted and one
        // en_US language with name N, category C and description D.
        return "<?xml version=\"1.0\"?><setting set=\"Pigmora 3\" filter=\"Pigmora\" "
               "kvxml_version=\"" +
               version + "\"><languages>" + languages + "</languages><parameters>" + params +
               "</parameters></setting>";
    }

    QTemporaryDir dir;
};

TEST_F(SettingFileFixture, WritesTheDocumentLayout) {
    ParameterMap map;
    // Inserted before CVct but written after it: parameters leave in key order, and 1129735028 is
    // below 1347707507.
    map.insert("PTbs"_key, 25);
    map.insert("CVct"_key, QString("RGB: 255 255 255 "));
    map.insert("SEls"_key, Locales({{"en_US", "Soft & <Warm>"}}));
    map.insert("SElc"_key, Locales({{"en_US", "Portraits"}}));
    // SEna is taken from the languages when reading, so it is not stored as a parameter; SEus is
    // left out of files too.
    map.insert("SEna"_key, QString("never written"));
    map.insert("SEus"_key, true);
    ASSERT_TRUE(SettingFile().Write(Path("a.f1s"), map, "Pigmora"));
    // The last expected line is empty because the document ends with a newline. The desc attribute
    // is empty as the map has no SEld, and the blank at the end of the color text has to survive.
    const QStringList lines = Slurp(Path("a.f1s")).split('\n');
    const QStringList expected = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<setting set=\"Pigmora 3\" filter=\"Pigmora\" kvxml_version=\"1\">",
        "    <languages>",
        "        <lang locale=\"en_US\" name=\"Soft &amp; &lt;Warm&gt;\" category=\"Portraits\" "
        "desc=\"\"/>",
        "    </languages>",
        "    <parameters>",
        "        <!--Canvas Color-->",
        "        <param keyid=\"1129735028\">RGB: 255 255 255 </param>",
        "        <!--Brush Size-->",
        "        <param keyid=\"1347707507\">25</param>",
        "    </parameters>",
        "</setting>",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(SettingFileFixture, DefaultsRoundTripThroughFilesAndText) {
    ParameterMap defaults;
    PigmoraFilterDescription().ResetParameters(defaults);
    // A file without any language is reported as failed, so the defaults, whose locale maps are
    // empty, need a name before they can make the trip.
    defaults.insert("SEls"_key, Locales({{"en_US", "Look"}, {"de_DE", "Aussehen"}}));
    defaults.insert("SEus"_key, true);
    defaults.insert("SEmo"_key, true);
    defaults.insert("PBm1"_key, QString("1 0.25 0.5 0.8 2 0.1 0.2 0.15 0.25"));
    ASSERT_TRUE(SettingFile().Write(Path("d.f1s"), defaults, "Pigmora"));

    ParameterMap fromFile;
    ASSERT_TRUE(SettingFile().Read(Path("d.f1s"), fromFile));
    // SEna was not in the file as a parameter; reading fills it from the en_US name.
    EXPECT_EQ(fromFile.value("SEna"_key).toString(), "Look");
    EXPECT_FALSE(fromFile.contains("SEus"_key)) << "files never carry the user flag";
    const ParameterRegistry& r = ParameterRegistry::Instance();
    // Writing filters by the style in the map, so the same style decides here which keys to expect
    // back.
    const int style = defaults.value("FiMO"_key).toInt();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const ParameterKey k = it.key();
        if (!r.AppliesToStyle(k, style) || r.GetType(k) == kParameterLocaleMap)
            continue;
        // These four are not plain stored values: SEna and SEca follow from the chosen language,
        // and the two flags are checked on their own.
        if (k == "SEus"_key || k == "SEmo"_key || k == "SEna"_key || k == "SEca"_key)
            continue;
        if (it.value().toString().isEmpty())
            continue;  // empty texts are not restored
        ASSERT_TRUE(fromFile.contains(k)) << KeyToText(k).toStdString();
        EXPECT_EQ(fromFile.value(k), it.value()) << KeyToText(k).toStdString();
        // The file holds nothing but text, so the type has to be rebuilt from the registry.
        // Without this check an int that came back as another numeric type could pass as equal.
        EXPECT_EQ(fromFile.value(k).typeId(), it.value().typeId());
    }
    EXPECT_FALSE(fromFile.contains("BEps"_key)) << "does not apply to oil paint";

    QString text;
    // The text form is a QString, already decoded, so an encoding in its XML header would mean
    // nothing. Unlike the file, it brings SEus back.
    ASSERT_TRUE(SettingFile().WriteToString(text, defaults));
    EXPECT_FALSE(text.contains("encoding")) << "text carries no encoding";
    ParameterMap fromText;
    ASSERT_TRUE(SettingFile().ReadFromString(text, fromText));
    EXPECT_EQ(fromText.value("SEus"_key), QVariant(true));
    EXPECT_EQ(fromText.value("SEmo"_key), QVariant(true));
}

TEST_F(SettingFileFixture, WritesOnlyWhatAppliesToTheStyle) {
    ParameterMap map;
    // COsm applies to FiCO and is written; STsm does not and is left out, although both are in the
    // map.
    map.insert("FiMO"_key, int("FiCO"_key));
    map.insert("STsm"_key, 1);
    map.insert("COsm"_key, 2);
    map.insert("DEs1"_key, 3);
    QString comics;
    SettingFile().WriteToString(comics, map);
    EXPECT_FALSE(comics.contains(QString::number("STsm"_key)));
    EXPECT_TRUE(comics.contains(QString::number("COsm"_key)));
    // With no style in the map there is nothing to filter by, so STsm is now written. DEs1 stays
    // out all the same.
    map.remove("FiMO"_key);
    QString preset;
    SettingFile().WriteToString(preset, map);
    EXPECT_TRUE(preset.contains(QString::number("STsm"_key)));
    EXPECT_FALSE(preset.contains(QString::number("DEs1"_key)));
}

TEST_F(SettingFileFixture, ConvertsValuesByRegisteredType) {
    // Numbers for int parameters lose their fraction toward zero: 25.9 gives 25 and -3.5 gives -3.
    // Only the exact text "true" gives true, so "True" turns the flag off. The key without a
    // registration is ignored, not treated as an error.
    const QString params = QString(
                               "<param keyid=\"%1\">25.9</param><param keyid=\"%2\">-3.5</param>"
                               "<param keyid=\"%3\">lots</param><param keyid=\"%4\">True</param>"
                               "<param keyid=\"%5\"></param><param keyid=\"%6\">x</param>"
                               "<param keyid=\"%7\"><!--c--></param>")
                               .arg("PTbs"_key)
                               .arg("CObb"_key)
                               .arg("BKvs"_key)
                               .arg("CVpr"_key)
                               .arg("SEde"_key)
                               .arg("Qqqq"_key)
                               .arg("PTet"_key);
    ParameterMap map;
    // Values held beforehand show the difference between a parameter that is skipped, which leaves
    // them alone, and one that is read.
    map.insert("BKvs"_key, 77);
    map.insert("CVpr"_key, true);
    map.insert("SEde"_key, QString("kept"));
    map.insert("PTet"_key, 12);
    ASSERT_TRUE(SettingFile().ReadFromString(Document(params), map));
    EXPECT_EQ(map.value("PTbs"_key), QVariant(25));
    EXPECT_EQ(map.value("CObb"_key), QVariant(-3));
    EXPECT_EQ(map.value("BKvs"_key), QVariant(77)) << "no number: skipped";
    EXPECT_EQ(map.value("CVpr"_key), QVariant(false));
    EXPECT_EQ(map.value("SEde"_key).toString(), "D") << "the chosen language's description";
    EXPECT_FALSE(map.contains("Qqqq"_key));
    // An element with only a comment inside counts as empty, so the 12 from before stays.
    EXPECT_EQ(map.value("PTet"_key), QVariant(12));
}

// A setting's numbers are outside input: held to the range the control offers, so that no
// value can make a render run for ever or take gigabytes; never an undefined conversion.
TEST_F(SettingFileFixture, NumbersAreHeldToTheirControlsRanges) {
    // "nan" and "inf" do parse as numbers, so they are not skipped like "lots" but replaced by the
    // default: 25 for PTbs, 20 for COss. RndS has no range and saturates at the limits of int. For
    // the others the nearer end of the range wins, so STcl rises from 0 to 3.
    const struct {
        ParameterKey key;
        const char* text;
        int expected;
    } cases[] = {
        {"PTco"_key, "1000", 100},      {"PTet"_key, "-2147483648", 0},
        {"PTbs"_key, "100000", 100},    {"COss"_key, "100000", 100},
        {"PTbs"_key, "1e300", 100},     {"STcl"_key, "0", 3},
        {"BEsi"_key, "-500", -100},     {"PIsd"_key, "720", 360},
        {"BEsd"_key, "91", 90},         {"PTbp"_key, "9", 3},
        {"CObb"_key, "-3.9", -3},       {"PTbs"_key, "nan", 25},
        {"PTbs"_key, "inf", 25},        {"COss"_key, "-inf", 20},
        {"RndS"_key, "1e300", INT_MAX}, {"RndS"_key, "-1e300", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KeyToText(c.key).toStdString() + " " + c.text);
        // The map starts empty, so each expected value has to come from the document or the
        // default, not from an earlier entry.
        ParameterMap map;
        ASSERT_TRUE(SettingFile().ReadFromString(
            Document(QString("<param keyid=\"%1\">%2</param>").arg(c.key).arg(c.text)), map));
        EXPECT_EQ(map.value(c.key), QVariant(c.expected));
    }
}

// A FIFO or a device named as a setting or preset file is refused at once, never waited on.
TEST_F(SettingFileFixture, OnlyRegularFilesAreRead) {
    // Opening a FIFO for reading normally blocks until a writer appears, and no writer exists
    // here. Were the file type not checked beforehand, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.f1s")).constData(), 0600), 0);
    // The link has an ordinary name but leads to a device that never reaches its end, so the check
    // has to look at the target of the link.
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero.f1s")));
    for (const char* name : {"fifo.f1s", "zero.f1s"}) {
        ParameterMap map;
        QString n, c, d;
        EXPECT_FALSE(SettingFile().Read(Path(name), map)) << name;
        // ReadHeader opens files on its own path, so it needs the same refusal as the full read.
        EXPECT_FALSE(SettingFile().ReadHeader(Path(name), "Pigmora", n, c, d)) << name;
        EXPECT_TRUE(map.isEmpty());
    }
}

TEST_F(SettingFileFixture, FailedReadsLeaveTheMapAlone) {
    // In the keyid cases this valid parameter comes before the bad one. A reader that stored
    // values as it went would already have changed PTbs from 7 to 40, so values must be gathered
    // first and put into the map only once the document has proved good.
    const QString good = QString("<param keyid=\"%1\">40</param>").arg("PTbs"_key);
    // A keyid has to be a plain decimal number that fits a key: a sign, hex, an absent or empty
    // attribute and 99999999999, which exceeds 32 bits, each fail the whole document. So do
    // version 2, an empty version, and a document cut off after 150 characters.
    const QString cases[] = {
        Document(good + "<param keyid=\"-5\">1</param>"),
        Document(good + "<param keyid=\"0x10\">1</param>"),
        Document(good + "<param>1</param>"),
        Document(good + "<param keyid=\"\">1</param>"),
        Document(good + "<param keyid=\"99999999999\">1</param>"),
        Document(good, "2"),
        Document(good, ""),
        Document(good).left(150),
        QString(),
        QString("not xml at all"),
    };
    for (const QString& text : cases) {
        ParameterMap map;
        map.insert("PTbs"_key, 7);
        map.insert("CVpa"_key, 8);
        EXPECT_FALSE(SettingFile().ReadFromString(text, map)) << text.toStdString();
        // The size shows that nothing was added either, such as the names taken from the language
        // entry.
        EXPECT_EQ(map.size(), 2) << text.toStdString();
        EXPECT_EQ(map.value("PTbs"_key), QVariant(7)) << text.toStdString();
    }
    ParameterMap untouched;
    untouched.insert("PTbs"_key, 7);
    EXPECT_FALSE(SettingFile().Read(Path("missing.f1s"), untouched));
    EXPECT_EQ(untouched.size(), 1);

    ParameterMap map;
    // The version is judged by its value and not by its spelling, so "1.0" passes where "2" and an
    // empty text do not.
    EXPECT_TRUE(SettingFile().ReadFromString(Document(good, "1.0"), map)) << "1.0 is version 1";
}

TEST_F(SettingFileFixture, WithoutLanguageKeepsValuesButFails) {
    ParameterMap map;
    const QString params = QString("<param keyid=\"%1\">40</param>").arg("PTbs"_key);
    // Here false does not mean an unchanged map: the parameters are stored and only the name is
    // lacking. A caller that must keep its old values on failure has to read into a copy.
    EXPECT_FALSE(SettingFile().ReadFromString(Document(params, "1", ""), map));
    EXPECT_EQ(map.value("PTbs"_key), QVariant(40));
    EXPECT_EQ(map.value("SEna"_key).toString(), "");
}

TEST_F(SettingFileFixture, ChoosesTheLanguage) {
    // The two entries at the end are incomplete, one without a locale and one with an empty name,
    // and neither may reach the map.
    const QString languages =
        "<lang locale=\"fr_FR\" name=\"Doux\" category=\"Cat-fr\" desc=\"\"/>"
        "<lang locale=\"de_DE\" name=\"Weich\" category=\"Kat\" desc=\"Beschreibung\"/>"
        "<lang locale=\"\" name=\"ignored\"/><lang locale=\"it_IT\" name=\"\"/>";
    // The locale's own language comes first, then en_US. With neither present de_DE is taken,
    // although fr_FR stands before it in the document.
    struct Case {
        const char* system;
        const char* extra;
        const char* name;
    } cases[] = {
        {"ja_JP", "", "Weich"},
        {"fr_FR", "", "Doux"},
        {"ja_JP", "<lang locale=\"en_US\" name=\"Soft\" category=\"Cat\" desc=\"\"/>", "Soft"},
    };
    for (const Case& c : cases) {
        // Stands in for the system language; the fixture's TearDown puts the real one back.
        QLocale::setDefault(QLocale(c.system));
        ParameterMap map;
        // A language left from another setting stays in the map, but its name must not be chosen
        // for this one.
        map.insert("SEls"_key, Locales({{"zz_ZZ", "Other setting"}}));
        ASSERT_TRUE(SettingFile().ReadFromString(Document("", "1", languages + c.extra), map));
        EXPECT_EQ(map.value("SEna"_key).toString(), c.name) << c.system;
        const QVariantMap names = map.value("SEls"_key).toMap();
        EXPECT_TRUE(names.contains("zz_ZZ")) << "languages already held stay";
        EXPECT_FALSE(names.contains("it_IT"));
        EXPECT_FALSE(names.contains(""));
    }
}

// Reading keeps languages a map already holds, so a setting starts from the fresh map.
TEST_F(SettingFileFixture, AFreshSettingMapHoldsOnlyTheFilesLanguages) {
    const ParameterMap fresh = EmptySettingMap();
    ASSERT_EQ(fresh.size(), 3);
    for (ParameterKey key : {"SEls"_key, "SElc"_key, "SEld"_key}) {
        // toMap() gives an empty map for an invalid variant too, so the type check is what shows
        // that the entry really holds a map.
        EXPECT_EQ(fresh.value(key).typeId(), QMetaType::QVariantMap)
            << KeyToText(key).toStdString();
        EXPECT_TRUE(fresh.value(key).toMap().isEmpty());
    }
    ParameterMap map = fresh;
    ASSERT_TRUE(SettingFile().ReadFromString(Document(""), map));
    // Equality with a map of one entry shows that starting from the empty setting leaves no other
    // language behind.
    EXPECT_EQ(map.value("SEls"_key).toMap(), Locales({{"en_US", "N"}}));
    EXPECT_EQ(map.value("SElc"_key).toMap(), Locales({{"en_US", "C"}}));
    EXPECT_EQ(map.value("SEld"_key).toMap(), Locales({{"en_US", "D"}}));
}

TEST_F(SettingFileFixture, HeaderBelongsToProductAndFilter) {
    Spit(Path("ok.f1s"), Document(""));
    QString other = Document("");
    // Changes only the set attribute, so the file differs from the good one in its product and
    // nothing else.
    other.replace("Pigmora 3", "Pigmora 2");
    Spit(Path("old.f1s"), other);
    // The outputs start with text in them, so that success has to overwrite it.
    QString name = "x", category = "y", description;
    EXPECT_TRUE(SettingFile().ReadHeader(Path("ok.f1s"), "Pigmora", name, category, description));
    EXPECT_EQ(name, "N");
    EXPECT_EQ(category, "C");
    EXPECT_EQ(description, "D");
    // The header is sound but belongs to another filter. The name still holds "N" from the call
    // before, so the refusal has to clear it.
    EXPECT_FALSE(SettingFile().ReadHeader(Path("ok.f1s"), "Colors", name, category, description));
    EXPECT_TRUE(name.isEmpty());
    // Filled again, because the previous refusal left it empty and clearing could not be seen
    // otherwise.
    name = "x";
    EXPECT_FALSE(SettingFile().ReadHeader(Path("old.f1s"), "Pigmora", name, category, description));
    EXPECT_TRUE(name.isEmpty());
    ParameterMap map;
    // A setting saved under another product name can therefore still be loaded; only ReadHeader
    // tells them apart.
    EXPECT_TRUE(SettingFile().Read(Path("old.f1s"), map))
        << "a full read does not check the product";
}

TEST_F(SettingFileFixture, FailedWriteKeepsTheOldFile) {
    ParameterMap map;
    map.insert("PTbs"_key, 25);
    map.insert("SEls"_key, Locales({{"en_US", "Old"}}));
    ASSERT_TRUE(SettingFile().Write(Path("keep.f1s"), map, "Pigmora"));
    const QString before = Slurp(Path("keep.f1s"));
    // A setting file path that names a folder cannot be replaced.
    QDir(dir.path()).mkdir("folder.f1s");
    EXPECT_FALSE(SettingFile().Write(Path("folder.f1s"), map, "Pigmora"));
    // Missing parent folders are not created by Write, so a caller has to make them first.
    EXPECT_FALSE(SettingFile().Write(Path("no/such/dir/x.f1s"), map, "Pigmora"));
    // A changed value makes the new content differ from the old, so the comparison below proves
    // that the existing file was replaced.
    map.insert("PTbs"_key, 30);
    ASSERT_TRUE(SettingFile().Write(Path("keep.f1s"), map, "Pigmora"));
    EXPECT_NE(Slurp(Path("keep.f1s")), before);
    // The listing takes in files only, so folder.f1s is not counted. It comes after both failed
    // writes and the successful ones, so it covers the leftovers of either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.f1s"})
        << "no temporary files are left behind";
}

}  // namespace
}  // namespace pigmora
