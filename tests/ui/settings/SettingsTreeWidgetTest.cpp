// The settings trees: filled from a folder of setting files, selecting with and without
// loading, deferred selection, moving through the settings, and saving the current
// parameters as a user setting (names, overwrite question, cancel).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

#include "filter/SettingFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {
namespace {

using test::ProcessUntil;

class SettingsTreeWidgetTest : public ::testing::Test, public test::SettingsFixture {
protected:
    void SetUp() override {
        ASSERT_NE(general, nullptr);
        WriteSetting(factoryFolder, "Portraits", "Soft", 11, {{"de_DE", "Weich"}});
        WriteSetting(factoryFolder, "Portraits", "Hard", 22);
        WriteSetting(factoryFolder, "Landscapes", "Sky", 33);
        WriteSetting(factoryFolder, "", "Factory Default", 44);
        factory.SetSettingsFolder("Pigmora");
        users.SetSettingsFolder("Pigmora");
    }
    int BrushSize() const { return Global()->parameters.value("BEsi"_key).toInt(); }
    QString CurrentName(const SettingsTreeWidget& tree) const {
        return tree.currentItem() ? tree.currentItem()->text(0) : QString();
    }

    SettingsTreeWidget factory{false};
    SettingsTreeWidget users{true};
};

TEST_F(SettingsTreeWidgetTest, ShowsCategoriesAsTopItemsAndTheirSettingsBelow) {
    EXPECT_EQ(factory.SettingsFolder(), factoryFolder);
    ASSERT_EQ(factory.topLevelItemCount(), 3);
    EXPECT_EQ(factory.topLevelItem(0)->text(0), "Factory Default");
    EXPECT_EQ(factory.topLevelItem(1)->text(0), "Landscapes");
    EXPECT_EQ(factory.topLevelItem(2)->text(0), "Portraits");
    EXPECT_EQ(factory.topLevelItem(2)->childCount(), 2);
    EXPECT_EQ(factory.Categories(), (QStringList{"Landscapes", "Portraits"}));
    EXPECT_EQ(users.topLevelItemCount(), 0);

    const struct {
        const char* category;
        const char* name;
        bool held;
    } cases[] = {
        {"Portraits", "Soft", true},   {"Portraits", "Sky", false},
        {"", "Factory Default", true}, {"Landscapes", "Landscapes", false},
        {"", "Soft", false},           {"Portraits", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(factory.HasSetting(c.category, c.name), c.held) << c.category << "/" << c.name;
}

TEST_F(SettingsTreeWidgetTest, FilesOfOtherFiltersOrBrokenFilesAreLeftOut) {
    QFile broken(factoryFolder + "/Broken.f1s");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<setting");
    broken.close();
    ParameterMap other = EmptySettingMap();
    other.insert("SEls"_key, QVariantMap{{"en_US", "Alien"}});
    SettingFile().Write(factoryFolder + "/Alien.f1s", other, "SomeOtherFilter");
    factory.PopulateList();
    EXPECT_FALSE(factory.HasSetting("", "Alien"));
    EXPECT_TRUE(factory.HasSetting("Portraits", "Soft"));
}

TEST_F(SettingsTreeWidgetTest, SelectingLoadsTheSettingAndAsksForAnUndoStep) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    QSignalSpy loaded(Global(), &GeneralFilter::newSettingLoaded);
    Global()->parameters.insert("SEmo"_key, true);
    factory.SelectSetting("Portraits", "Soft", true, false, false);
    EXPECT_EQ(CurrentName(factory), "Soft");
    EXPECT_EQ(BrushSize(), 11);
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Soft");
    EXPECT_FALSE(Global()->parameters.value("SEus"_key).toBool());
    EXPECT_FALSE(Global()->parameters.value("SEmo"_key).toBool());
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(loaded.count(), 1);

    // Selecting the current setting again loads it again (the user's edits are dropped).
    Global()->parameters.insert("BEsi"_key, 5);
    factory.SelectSetting("Portraits", "Soft", true, false, false);
    EXPECT_EQ(BrushSize(), 11);
    EXPECT_EQ(undo.count(), 2);
}

TEST_F(SettingsTreeWidgetTest, SelectingWithoutLoadOnlyNamesTheSetting) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    Global()->parameters.insert("BEsi"_key, 5);
    factory.SelectSetting("Portraits", "Hard", false, false, false);
    EXPECT_EQ(CurrentName(factory), "Hard");
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Hard");
    EXPECT_EQ(Global()->parameters.value("SEca"_key).toString(), "Portraits");
    EXPECT_EQ(BrushSize(), 5);
    EXPECT_EQ(undo.count(), 0);

    // The user's next pick loads as usual.
    factory.setCurrentItem(factory.FindSetting("Landscapes", "Sky"));
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(SettingsTreeWidgetTest, ClearingAfterwardsLeavesNoCurrentItem) {
    factory.SelectSetting("Landscapes", "Sky", true, true, false);
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_TRUE(factory.selectedItems().isEmpty());
}

// A view gaining the keyboard focus would make its first item current, and so load it over
// the setting in use.
TEST_F(SettingsTreeWidgetTest, GainingTheFocusLoadsNothing) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    Global()->parameters.insert("BEsi"_key, 5);
    for (Qt::FocusReason reason :
         {Qt::TabFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QApplication::sendEvent(&factory, &focusOut);
        QFocusEvent focusIn(QEvent::FocusIn, reason);
        QApplication::sendEvent(&factory, &focusIn);
    }
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_EQ(BrushSize(), 5);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(SettingsTreeWidgetTest, AnUnknownSettingSelectsNothing) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    factory.SelectSetting("Portraits", "Soft", true, false, false);
    factory.SelectSetting("Portraits", "Missing", true, false, false);
    EXPECT_EQ(CurrentName(factory), "Soft");
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(SettingsTreeWidgetTest, ADeferredSelectionHappensLaterWithTheLastArguments) {
    factory.SelectSetting("Portraits", "Soft", true, false, true);
    factory.SelectSetting("Portraits", "Hard", true, false, true);
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_NE(BrushSize(), 22);
    EXPECT_TRUE(ProcessUntil([&] { return CurrentName(factory) == "Hard"; }, 2000));
    EXPECT_EQ(BrushSize(), 22);
}

TEST_F(SettingsTreeWidgetTest, MovingThroughTheSettingsLoadsEachAndStopsAtTheEnds) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    const QStringList order{"Factory Default", "Sky", "Hard", "Soft", "Soft"};
    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        factory.movetoNextSetting();
        seen.append(CurrentName(factory));
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(undo.count(), 4);
    EXPECT_EQ(BrushSize(), 11);
    factory.movetoPreviousSetting();
    EXPECT_EQ(CurrentName(factory), "Hard");
    EXPECT_EQ(BrushSize(), 22);
}

class SavingTest : public SettingsTreeWidgetTest {
protected:
    // Saves through the dialog, filled with these texts, answering boxes with boxAnswer.
    bool Save(const QString& name, const QString& category, const QString& description = {}) {
        answerer.editDialog = [=](EditSettingsDlg* dialog) {
            dialog->NameEdit()->setText(name);
            dialog->SetCategory(category);
            dialog->DescriptionEdit()->setPlainText(description);
            dialog->accept();
        };
        return users.onSaveCurrentSetting();
    }
    QString SavedPath(const QString& name, const QString& category) const {
        return MakeSettingFilePath(name, category, userRoot, "Pigmora");
    }
    ParameterMap ReadBack(const QString& path) const {
        ParameterMap map = EmptySettingMap();
        EXPECT_TRUE(SettingFile().Read(path, map));
        return map;
    }
    test::DialogAnswerer answerer;
};

TEST_F(SavingTest, WritesAUserSettingUnderItsOwnNameOnly) {
    factory.SelectSetting("Portraits", "Soft", true, false, false);
    Global()->parameters.insert("BEsi"_key, 7);
    Global()->parameters.insert("SEmo"_key, true);

    QSignalSpy written(&users, &SettingsTreeWidget::SettingWritten);
    ASSERT_TRUE(Save("Mine", "Portraits", "my own"));
    EXPECT_EQ(written.count(), 1);
    const QString path = SavedPath("Mine", "Portraits");
    ASSERT_TRUE(QFile::exists(path));
    const ParameterMap saved = ReadBack(path);
    EXPECT_EQ(saved.value("BEsi"_key).toInt(), 7);
    EXPECT_EQ(saved.value("SEna"_key).toString(), "Mine");
    EXPECT_EQ(saved.value("SEde"_key).toString(), "my own");
    // The loaded setting's other languages do not travel into the new file.
    EXPECT_EQ(saved.value("SEls"_key).toMap().size(), 1);

    const ParameterMap& now = Global()->parameters;
    EXPECT_EQ(now.value("SEna"_key).toString(), "Mine");
    EXPECT_EQ(now.value("SEca"_key).toString(), "Portraits");
    EXPECT_TRUE(now.value("SEus"_key).toBool());
    EXPECT_FALSE(now.value("SEmo"_key).toBool());
    EXPECT_TRUE(users.HasSetting("Portraits", "Mine"));
    EXPECT_EQ(CurrentName(users), "Mine");
    EXPECT_EQ(BrushSize(), 7);  // marking the new item does not load anything
}

TEST_F(SavingTest, AnExistingSettingIsReplacedOnlyWhenTheUserAgrees) {
    Global()->parameters.insert("BEsi"_key, 7);
    ASSERT_TRUE(Save("Mine", ""));
    const QString path = SavedPath("Mine", "");
    const QByteArray first = test::FileBytes(path);
    EXPECT_TRUE(answerer.boxTexts.isEmpty());

    Global()->parameters.insert("BEsi"_key, 8);
    answerer.boxAnswer = QMessageBox::No;
    EXPECT_FALSE(Save("Mine", ""));
    ASSERT_EQ(answerer.boxTexts.size(), 1);
    EXPECT_EQ(answerer.boxTexts[0],
              " 'Mine' already exists. Would you like to replace it? This operation cannot be "
              "undone");
    EXPECT_EQ(test::FileBytes(path), first);

    answerer.boxAnswer = QMessageBox::Yes;
    EXPECT_TRUE(Save("Mine", ""));
    EXPECT_EQ(ReadBack(path).value("BEsi"_key).toInt(), 8);
}

TEST_F(SavingTest, ACancelledDialogWritesNothing) {
    Global()->parameters.insert("SEna"_key, "Before");
    answerer.editDialog = [](EditSettingsDlg* dialog) { dialog->reject(); };
    QSignalSpy written(&users, &SettingsTreeWidget::SettingWritten);
    EXPECT_FALSE(users.onSaveCurrentSetting());
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(answerer.editDialogs, 1);
    EXPECT_TRUE(QDir(userFolder).entryList({"*.f1s"}, QDir::Files).isEmpty());
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Before");
}

TEST_F(SavingTest, TheDialogOffersTheCurrentNamesAndTheTreesCategories) {
    WriteSetting(userFolder, "Mine", "Old", 1);
    users.PopulateList();
    Global()->parameters.insert("SEna"_key, "Soft");
    Global()->parameters.insert("SEca"_key, "Portraits");
    QString offeredName, offeredCategory;
    QStringList categories;
    answerer.editDialog = [&](EditSettingsDlg* dialog) {
        offeredName = dialog->Name();
        offeredCategory = dialog->Category();
        for (int i = 0; i < dialog->CategoryBox()->count(); ++i)
            categories.append(dialog->CategoryBox()->itemText(i));
        dialog->reject();
    };
    users.onSaveCurrentSetting();
    EXPECT_EQ(offeredName, "Soft");
    EXPECT_EQ(offeredCategory, "Portraits");
    EXPECT_EQ(categories, (QStringList{"Mine"}));
}

}  // namespace
}  // namespace pigmora
