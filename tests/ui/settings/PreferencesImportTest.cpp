// The import of the previous version's user settings over a fabricated previous-version
// folder: what is written, what is skipped, and the report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

#include <sys/stat.h>

#include "filter/SettingFile.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/PreferencesDialog.h"

namespace pigmora {
namespace {

// Closes the import's report box from the event loop, keeping the reports it showed.
class ReportReader {
public:
    // Polls from a timer because the report box blocks: doUpdate() does not return to the test
    // while the box is open, but the event loop that serves the box still fires this timer.
    ReportReader() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* text = w->findChild<QTextEdit*>("importReport", Qt::FindDirectChildrenOnly);
                if (!w->isVisible() || !text || w->property("answered").toBool())
                    continue;
                // The box stays visible until the queued accept() below has run, so a later tick
                // could meet it again. Without this mark its text would be appended twice and the
                // one-report check in Import() would fail.
                w->setProperty("answered", true);
                reports.append(text->toPlainText());
                // Closing is put off until this slot has returned. Passing w as the context drops
                // the call if the box is destroyed first.
                QTimer::singleShot(0, w, [w] { qobject_cast<QDialog*>(w)->accept(); });
            }
        });
        timer_.start(5);
    }
    QStringList reports;

private:
    QTimer timer_;
};

// Builds the smallest setting the tests need: a header and one parameter, whose key is written as
// a decimal number. Name and category go into the XML unescaped, so callers must pass text without
// quotes, ampersands or angle brackets.
QString OldSetting(const QString& name, const QString& category, int brushSize) {
    return QStringLiteral(R"(<?xml version="1.0"?><setting name="%1" category="%2">)"
                          R"(<parameters><param keyid="%3">%4</param></parameters></setting>)")
        .arg(name, category)
        .arg(uint("BEsi"_key))
        .arg(brushSize);
}

class PreferencesImportTest : public ::testing::Test, public test::SettingsFixture {
protected:
    // The fixture's constructor creates the filter but cannot use ASSERT itself. A fatal failure
    // here keeps the test body from running with a null filter.
    void SetUp() override { ASSERT_NE(general, nullptr); }

    // The file name is independent of the setting's name, which lets a test store two settings of
    // one name in a folder. A failed ASSERT leaves just this helper, not the calling test.
    void WriteOld(const QString& style, const QString& file, const QString& text) {
        const QString folder = user.path() + "/Corvane/Pigmora 2/" + style;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile out(folder + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    // Puts the store in the state a finished import leaves. Later runs then use the repeat
    // wording, "were upgraded successfully" instead of "were automatically upgraded", and also
    // list the folders in which nothing new was found.
    void MarkImported() { QSettings().setValue("FilterDialog/User Settings Imported", true); }
    // Runs the import as the button does; the signal's count goes to `added`.
    QString Import(int* added = nullptr) {
        PreferencesDialog dialog;
        QSignalSpy spy(&dialog, &PreferencesDialog::newUserSettingsAdded);
        // Must exist before doUpdate(), which comes back after the report box has been closed.
        ReportReader reader;
        dialog.doUpdate();
        if (added)
            *added = spy.count();
        EXPECT_LE(reader.reports.size(), 1);
        // With no box shown the list is empty and value(0) gives a null string, which compares
        // equal to "". This is how a test checks that there was no report.
        return reader.reports.value(0);
    }
    QStringList UserFiles() const {
        return QDir(userFolder).entryList({"*.f1s"}, QDir::Files, QDir::Name);
    }
    // Reads through SettingFile, so the number is what the program would see, which can differ
    // from the text in the file. A failed read is recorded as a test failure but does not stop the
    // test.
    int BrushSizeIn(const QString& file) const {
        ParameterMap map;
        EXPECT_TRUE(SettingFile().Read(userFolder + "/" + file, map));
        return map.value("BEsi"_key).toInt();
    }

    // Built after the SettingsFixture base, so the store is emptied once the general filter
    // already exists, and emptied again before that filter is deleted.
    test::ScopedEmptyStore store;
    test::ScopedLocale locale{"en_US"};
};

TEST_F(PreferencesImportTest, AFirstStartWithoutAPreviousVersionOnlyRecordsTheRun) {
    // Starts at a value the signal count cannot have, so the 0 expected below must come from
    // Import().
    int added = -1;
    EXPECT_EQ(Import(&added), "") << "no report";
    EXPECT_EQ(added, 0);
    // Comparing the whole key list shows that the run stored nothing besides its own flag.
    EXPECT_EQ(QSettings().allKeys(), QStringList{"FilterDialog/User Settings Imported"});
    EXPECT_TRUE(QSettings().value("FilterDialog/User Settings Imported").toBool());
    EXPECT_TRUE(UserFiles().isEmpty());
}

TEST_F(PreferencesImportTest, TheButtonReportsEveryStyleFolder) {
    MarkImported();
    const QString report = Import();
    const QStringList styles = Global()->filter->GetFilterNames();
    ASSERT_EQ(styles.size(), 10);
    // Position of the last match. Searching from here makes the folders appear in the order of
    // GetFilterNames().
    qsizetype at = 0;
    for (const QString& style : styles) {
        const QString part =
            QString("Results for folder \"%1\":\nNo new settings were found.").arg(style);
        const qsizetype found = report.indexOf(part, at);
        EXPECT_GE(found, at) << style.toStdString() << " in\n" << report.toStdString();
        // A missing folder gives -1, which fails the check above. Taking the maximum keeps the old
        // position, so the remaining styles are still searched from there: with at = 60 and found
        // = -1, at stays 60.
        at = std::max(at, found);
    }
    // The loop would accept extra sections between the expected ones; the exact count rules out
    // another folder reported as empty.
    EXPECT_EQ(report.count("No new settings were found."), 10);
}

// Three old files give two new ones: a.f1s and c.f1s are imported, while b.f1s carries the name
// that a.f1s has already taken.
TEST_F(PreferencesImportTest, APaintSettingLandsInOilPaintOnceAndTwinsAreSkipped) {
    WriteOld("Paint", "a.f1s", OldSetting("Sunset", "", 17));
    // Name order decides which of two settings of one name is kept.
    WriteOld("Paint", "b.f1s", OldSetting("Sunset", "", 99));
    WriteOld("Paint", "c.f1s", OldSetting("Dusk", "Evening", 23));
    int added = 0;
    const QString first = Import(&added);
    // Two settings were added but the signal came once, so it stands for the run and not for a
    // single setting.
    EXPECT_EQ(added, 1);
    // The style becomes the category and an old category moves into the name. "Dusk" in "Evening"
    // turns into "Evening: Dusk" in "Oil Paint", and the colon is escaped as -2- in the file name.
    EXPECT_EQ(UserFiles(),
              (QStringList{"Oil Paint__Evening-2- Dusk.f1s", "Oil Paint__Sunset.f1s"}));
    // 17 comes from a.f1s; 99 would mean that b.f1s had replaced it.
    EXPECT_EQ(BrushSizeIn("Oil Paint__Sunset.f1s"), 17);
    QString name, category, description;
    ASSERT_TRUE(SettingFile().ReadHeader(userFolder + "/Oil Paint__Sunset.f1s", "Pigmora", name,
                                         category, description));
    EXPECT_EQ(name, "Sunset");
    EXPECT_EQ(category, "Oil Paint");
    EXPECT_TRUE(
        first.contains("The following settings were automatically upgraded:\n\na.f1s\n"
                       "c.f1s\n"))
        << first.toStdString();
    EXPECT_FALSE(first.contains("b.f1s")) << "a skipped setting is not reported";
    EXPECT_FALSE(first.contains("failed"));

    // A second run finds nothing new and leaves the files as they were.
    const QByteArray before = [&] {
        QFile file(userFolder + "/Oil Paint__Sunset.f1s");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The first run has set the flag, so this one counts as a repeat and names the folder even
    // though all three old settings are skipped.
    const QString second = Import(&added);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(second.contains("Results for folder \"Paint\":\nNo new settings were found."));
    QFile after(userFolder + "/Oil Paint__Sunset.f1s");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(PreferencesImportTest, AFolderWithFailuresAndUpgradesReportsBothWithItsNamesAsText) {
    MarkImported();
    // The XML breaks off inside the param element, so it cannot be parsed. The file name looks
    // like markup: if the report were shown as HTML, the tags would be missing from its plain
    // text.
    WriteOld("Ink", "<b>broken<i> & co.f1s", "<setting><parameters><param keyid=\"x\">");
    WriteOld("Ink", "fine.f1s", OldSetting("Line", "", 8));
    const QString report = Import();
    // A folder with both outcomes gets two sections under the same heading, failures first, with
    // two blank lines between them.
    const QString expected =
        "Results for folder \"Ink\":\n"
        "The following settings could not be upgraded:\n"
        "\n"
        "<b>broken<i> & co.f1s\n"
        "\n"
        "\n"
        "Results for folder \"Ink\":\n"
        "The following settings were upgraded successfully:\n"
        "\n"
        "fine.f1s\n";
    EXPECT_TRUE(report.contains(expected)) << report.toStdString();
    EXPECT_EQ(UserFiles(), QStringList{"Pen & Ink__Line.f1s"});
}

// Among the old settings a link to /dev/zero, a FIFO and a file larger than any setting are
// skipped and reported, never read whole or waited on; the others are imported with their
// numbers held to the controls' ranges, and the run is recorded, so the next start is clean.
TEST_F(PreferencesImportTest, BadFilesAreReportedAndTheRestIsImported) {
    const QString folder = user.path() + "/Corvane/Pigmora 2/Paint";
    // Comes first because WriteOld() creates the folder that the link and the FIFO below are
    // placed in.
    WriteOld("Paint", "good.f1s", OldSetting("Big", "", 1000));
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/zero.f1s"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.f1s").constData(), 0600), 0);
    // The padding is an XML comment of 1 << 20 = 1,048,576 characters, so the file stays
    // well-formed and its size is the reason for the refusal.
    WriteOld("Paint", "huge.f1s",
             OldSetting("Huge", "", 5)
                 .replace("<parameters>", "<parameters><!--" + QString(1 << 20, 'x') + "-->"));
    const QString report = Import();
    // The store was empty, so this is a first run with its own wording for failures. The names
    // come in alphabetical order, not in the order of creation.
    EXPECT_TRUE(
        report.contains("The automated settings upgrader failed on the following "
                        "settings:\n\nfifo.f1s\nhuge.f1s\nzero.f1s\n"))
        << report.toStdString();
    EXPECT_EQ(UserFiles(), QStringList{"Oil Paint__Big.f1s"});
    // As written, not as a later read would hold it.
    QFile written(userFolder + "/Oil Paint__Big.f1s");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The old value 1000 must already be 100 in the file's text. Going through BrushSizeIn() would
    // not tell whether the import or the reading had limited it.
    EXPECT_TRUE(written.readAll().contains(
        QString("<param keyid=\"%1\">100</param>").arg(uint("BEsi"_key)).toUtf8()));
    EXPECT_TRUE(QSettings().value("FilterDialog/User Settings Imported").toBool());
}

}  // namespace
}  // namespace pigmora
