// The user tree's commands: saving the current parameters, and the context menu's delete,
// export and edit, with their questions, and what a failed write must keep.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>

#include "filter/SettingFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {
namespace {

// Holds a factory tree with one setting, "Soft" in "Portraits", and a user tree that starts empty,
// both working on the same general filter. Tests that write user files themselves call
// PopulateList() afterwards to make the tree show them.
class SettingsCommandsTest : public ::testing::Test, public test::SettingsFixture {
protected:
    void SetUp() override {
        ASSERT_NE(general, nullptr);
        // Written before SetSettingsFolder(), which fills the tree from the folder. The German
        // name lets a test check that a save keeps other languages.
        WriteSetting(factoryFolder, "Portraits", "Soft", 11, {{"de_DE", "Weich"}});
        factory.SetSettingsFolder("Pigmora");
        users.SetSettingsFolder("Pigmora");
        // RunMenu() clicks at an item's place on screen, so the tree needs a size and must be
        // shown.
        users.resize(300, 400);
        users.show();
    }
    int BrushSize() const { return Global()->parameters.value("BEsi"_key).toInt(); }
    QString CurrentName(const SettingsTreeWidget& tree) const {
        return tree.currentItem() ? tree.currentItem()->text(0) : QString();
    }
    // Starts from userRoot and not from userFolder, since MakeSettingFilePath() adds the filter's
    // folder itself.
    QString UserPath(const QString& name, const QString& category) const {
        return MakeSettingFilePath(name, category, userRoot, "Pigmora");
    }
    ParameterMap ReadBack(const QString& path) const {
        ParameterMap map;
        EXPECT_TRUE(SettingFile().Read(path, map)) << path.toStdString();
        return map;
    }
    QStringList UserFiles() const {
        return QDir(userFolder).entryList({"*.f1s"}, QDir::Files, QDir::Name);
    }
    // Answers the edit dialog with these texts.
    void AnswerWith(const QString& name, const QString& category, const QString& description = {}) {
        // Captures copies, because the handler runs when the dialog opens, after this function has
        // returned. It stays in place for later dialogs until it is replaced.
        answerer.editDialog = [=](EditSettingsDlg* dialog) {
            dialog->NameEdit()->setText(name);
            dialog->SetCategory(category);
            dialog->DescriptionEdit()->setPlainText(description);
            dialog->accept();
        };
    }
    bool Save(const QString& name, const QString& category, const QString& description = {}) {
        AnswerWith(name, category, description);
        return users.onSaveCurrentSetting();
    }
    // Opens the context menu over the item as a right click does and picks the entry;
    // false when no menu came up.
    bool RunMenu(SettingsTreeWidget& tree, QTreeWidgetItem* item, const QString& entry) {
        bool shown = false;
        // Started before the event is sent, because an open menu holds up sendEvent() and has to
        // be operated from the event loop.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Records that a menu came up, not that it had the wanted entry. Tests have to check
            // the effect of the command as well.
            shown = true;
            for (QAction* action : menu->actions()) {
                if (action->text() == entry)
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The item's rectangle is in viewport coordinates, so the event goes to the viewport and
        // not to the tree.
        const QPoint at = tree.visualItemRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &event);
        // Without a menu sendEvent() returns at once. Waiting 100 ms lets the 50 ms timer fire
        // before this function ends, as its lambda refers to the local variable shown.
        QTest::qWait(100);
        return shown;
    }
    // Picks folder in the export's folder dialog once it shows.
    void ChooseFolder(const QString& folder) {
        // Has to be set up before the command that opens the dialog, which blocks the test. As a
        // child of the user tree the timer is deleted with it if no dialog appears.
        auto* poll = new QTimer(&users);
        QObject::connect(poll, &QTimer::timeout, [poll, folder] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    // The lambda runs inside the timer's own signal, so the timer cannot be
                    // deleted on the spot. Stopping it keeps a further tick from answering the
                    // dialog twice.
                    poll->deleteLater();
                    poll->stop();
                    // The typed name wins over the folder shown; a start folder that does
                    // not exist leaves one there.
                    dialog->selectFile(folder);
                    // Queued, so that the dialog closes after this slot has returned.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        poll->start(20);
    }

    // Declared before the trees, so the locale is already the default when they are built.
    test::ScopedLocale locale{"en_US"};
    SettingsTreeWidget factory{false};
    SettingsTreeWidget users{true};
    test::DialogAnswerer answerer;
};

TEST_F(SettingsCommandsTest, SavingWritesTheCurrentParametersAsAUserSetting) {
    // Loads the factory setting into the current parameters, which gives the save its suggested
    // name and category and the German name checked below.
    factory.SelectSetting("Portraits", "Soft", true, false, false);
    Global()->parameters.insert("BEsi"_key, 7);
    Global()->parameters.insert("SEmo"_key, true);
    QSignalSpy written(&users, &SettingsTreeWidget::SettingWritten);
    QSignalSpy loaded(Global(), &GeneralFilter::newSettingLoaded);
    // Stays empty if the edit dialog does not open, and the comparison below then fails.
    std::optional<QStringList> offered;
    answerer.editDialog = [&](EditSettingsDlg* dialog) {
        offered = QStringList{dialog->Name(), dialog->Category()};
        dialog->NameEdit()->setText("Mine");
        dialog->SetCategory("Travel");
        // The blanks and the line break around the text must be gone from the saved description.
        dialog->DescriptionEdit()->setPlainText("  my own \n");
        dialog->accept();
    };
    ASSERT_TRUE(users.onSaveCurrentSetting());
    EXPECT_EQ(offered, (QStringList{"Soft", "Portraits"}));
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(loaded.count(), 0) << "the saved map is merged silently";

    const ParameterMap saved = ReadBack(UserPath("Mine", "Travel"));
    EXPECT_EQ(saved.value("BEsi"_key).toInt(), 7);
    EXPECT_EQ(saved.value("SEna"_key).toString(), "Mine");
    EXPECT_EQ(saved.value("SEca"_key).toString(), "Travel");
    EXPECT_EQ(saved.value("SEde"_key).toString(), "my own");
    // The save replaces the name for the current language in this map and keeps the other entries.
    EXPECT_EQ(saved.value("SEls"_key).toMap().value("de_DE").toString(), "Weich")
        << "other languages stay";

    const ParameterMap& now = Global()->parameters;
    EXPECT_EQ(now.value("SEna"_key).toString(), "Mine");
    EXPECT_EQ(now.value("SEca"_key).toString(), "Travel");
    EXPECT_EQ(CurrentName(users), "Mine");
    // Selecting the new user setting must clear the selection in the factory tree.
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_TRUE(users.FindSettingItem("Mine", "Travel")->parent()->isExpanded());
    EXPECT_EQ(BrushSize(), 7);
}

TEST_F(SettingsCommandsTest, SavingOverAnExistingSettingAsksAndNoSavesNothing) {
    Global()->parameters.insert("BEsi"_key, 7);
    // The first save finds no file of that name, so it must pass without a question.
    ASSERT_TRUE(Save("Mine", ""));
    const QString path = UserPath("Mine", "");
    const QByteArray first = test::FileBytes(path);
    EXPECT_TRUE(answerer.boxTexts.isEmpty());

    // Changes the parameters, so that a write in spite of the answer No would alter the file's
    // bytes.
    Global()->parameters.insert("BEsi"_key, 8);
    answerer.boxAnswer = QMessageBox::No;
    EXPECT_FALSE(Save("Mine", ""));
    EXPECT_EQ(answerer.boxTexts,
              QStringList{" 'Mine' already exists. Would you like to replace it? This operation "
                          "cannot be undone"});
    EXPECT_EQ(test::FileBytes(path), first);

    answerer.boxAnswer = QMessageBox::Yes;
    EXPECT_TRUE(Save("Mine", ""));
    EXPECT_EQ(ReadBack(path).value("BEsi"_key).toInt(), 8);
    // Saving again under the same name must not leave a second item beside the first.
    EXPECT_EQ(users.topLevelItemCount(), 1) << "the replaced item went";

    answerer.editDialog = [](EditSettingsDlg* dialog) { dialog->reject(); };
    QSignalSpy written(&users, &SettingsTreeWidget::SettingWritten);
    // Cancelling the dialog counts as not saved: false is returned and SettingWritten is not sent.
    EXPECT_FALSE(users.onSaveCurrentSetting());
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(factory.onSaveCurrentSetting()) << "the factory tree saves nothing";
}

TEST_F(SettingsCommandsTest, AFailedSaveKeepsTheSettingItWasToReplace) {
    // With ".f1s" the name has 250 characters, which is within the usual limit of 255, but there
    // is no room for what a temporary file's name adds.
    const QString path = WriteSetting(userFolder, "", test::kUnwritableName, 3);
    users.PopulateList();
    const QByteArray before = test::FileBytes(path);
    // Guards the comparison at the end, since two empty results would be equal as well.
    ASSERT_FALSE(before.isEmpty());
    Global()->parameters.insert("BEsi"_key, 9);
    QSignalSpy written(&users, &SettingsTreeWidget::SettingWritten);
    EXPECT_FALSE(Save(test::kUnwritableName, ""));
    EXPECT_EQ(written.count(), 0);
    // Looks for the message among others, because the question about replacing the existing file
    // is in the list too.
    EXPECT_TRUE(answerer.boxTexts.contains("The file could not be written."));
    EXPECT_EQ(test::FileBytes(path), before);
    EXPECT_TRUE(users.HasSetting("", test::kUnwritableName));
}

TEST_F(SettingsCommandsTest, DeletingAsksAndTakesTheLastSettingsCategoryWithIt) {
    WriteSetting(userFolder, "Travel", "Trip", 1);
    WriteSetting(userFolder, "", "Keep", 2);
    users.PopulateList();
    answerer.boxAnswer = QMessageBox::No;
    // The result tells that the menu was shown; the declined deletion is checked through the
    // question and the file.
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem("Trip", "Travel"), "Delete"));
    EXPECT_EQ(answerer.boxTexts,
              QStringList{"Are you sure you want to delete 'Trip'? This operation cannot be "
                          "undone."});
    EXPECT_TRUE(QFile::exists(UserPath("Trip", "Travel")));

    answerer.boxAnswer = QMessageBox::Yes;
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem("Trip", "Travel"), "Delete"));
    EXPECT_FALSE(QFile::exists(UserPath("Trip", "Travel")));
    // "Trip" was the only setting in "Travel", so the category item goes as well and just "Keep"
    // is left at the top level.
    EXPECT_EQ(users.Categories(), QStringList{});
    EXPECT_EQ(users.topLevelItemCount(), 1);
}

TEST_F(SettingsCommandsTest, OnlyAUserSettingItemHasAMenu) {
    WriteSetting(userFolder, "Travel", "Trip", 1);
    users.PopulateList();
    // Categories are top-level items, which findItems() searches without a recursive flag. The
    // populated list guarantees that the first match exists.
    EXPECT_FALSE(RunMenu(users, users.findItems("Travel", Qt::MatchExactly)[0], "Delete"));
    // The factory tree is not shown by SetUp(). Without a size and a visible item, a missing menu
    // would prove nothing.
    factory.resize(300, 400);
    factory.show();
    EXPECT_FALSE(RunMenu(factory, factory.FindSettingItem("Soft", "Portraits"), "Delete"));
    EXPECT_TRUE(QFile::exists(factoryFolder + "/Portraits__Soft.f1s"));
}

TEST_F(SettingsCommandsTest, ExportCopiesAsksBeforeReplacingAndRemembersTheFolder) {
    const QString source = WriteSetting(userFolder, "Travel", "Trip", 1);
    users.PopulateList();
    QTemporaryDir out;
    ChooseFolder(out.path());
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem("Trip", "Travel"), "Export"));
    // The copy keeps the file name of the setting, category prefix included.
    const QString target = out.path() + "/Travel__Trip.f1s";
    EXPECT_EQ(test::FileBytes(target), test::FileBytes(source));
    EXPECT_EQ(answerer.boxTexts, QStringList{"The setting file was exported successfully."});

    // Declined: nothing is copied, but the folder is remembered all the same.
    QTemporaryDir other;
    QFile::copy(source, other.path() + "/Travel__Trip.f1s");
    // Cut to 3 bytes, so the size tells whether the file was replaced.
    QFile::resize(other.path() + "/Travel__Trip.f1s", 3);
    // Removes the message of the first export, so that the next comparison covers the second
    // export alone.
    answerer.boxTexts.clear();
    answerer.boxAnswer = QMessageBox::No;
    ChooseFolder(other.path());
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem("Trip", "Travel"), "Export"));
    EXPECT_EQ(answerer.boxTexts,
              QStringList{" 'Trip' already exists. Would you like to replace it? This operation "
                          "cannot be undone"});
    EXPECT_EQ(QFileInfo(other.path() + "/Travel__Trip.f1s").size(), 3);
    QSettings settings;
    EXPECT_EQ(settings.value("FilterDialog/Pigmora/Export Folder").toString(), other.path());
}

TEST_F(SettingsCommandsTest, ExportingIntoTheSettingsOwnFolderKeepsTheSetting) {
    const QString source = WriteSetting(userFolder, "", "Trip", 1);
    users.PopulateList();
    const QByteArray before = test::FileBytes(source);
    // Source and target are now the same file. An export that removed the target before copying
    // would destroy the setting.
    ChooseFolder(userFolder);
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem("Trip", ""), "Export"));
    EXPECT_EQ(test::FileBytes(source), before);
    // The success message alone: no question about replacing may appear, although the target
    // exists.
    EXPECT_EQ(answerer.boxTexts, QStringList{"The setting file was exported successfully."});
    EXPECT_TRUE(users.HasSetting("", "Trip"));
}

TEST_F(SettingsCommandsTest, EditingRenamesTheFileAndLoadsTheSettingFromIt) {
    WriteSetting(userFolder, "Travel", "Trip", 1);
    WriteSetting(userFolder, "", "Other", 2);
    users.PopulateList();
    // Created after the tree is filled, so it counts the load caused by the edit and nothing
    // earlier.
    QSignalSpy loaded(Global(), &GeneralFilter::newSettingLoaded);
    QString offeredDescription;
    answerer.editDialog = [&](EditSettingsDlg* dialog) {
        offeredDescription = dialog->Description();
        dialog->NameEdit()->setText("Journey");
        dialog->SetCategory("");
        dialog->DescriptionEdit()->setPlainText("far away");
        dialog->accept();
    };
    ASSERT_TRUE(
        RunMenu(users, users.FindSettingItem("Trip", "Travel"), "Edit Name, Category, or Comment"));
    // WriteSetting() gives a setting the description made of its name and " described".
    EXPECT_EQ(offeredDescription, "Trip described");
    EXPECT_FALSE(QFile::exists(UserPath("Trip", "Travel")));
    const ParameterMap edited = ReadBack(UserPath("Journey", ""));
    EXPECT_EQ(edited.value("SEna"_key).toString(), "Journey");
    EXPECT_EQ(edited.value("SEde"_key).toString(), "far away");
    // The setting moved to the top level and was the last one in "Travel", so the category
    // disappears as it does on deletion.
    EXPECT_EQ(users.Categories(), QStringList{});
    EXPECT_EQ(CurrentName(users), "Journey");
    EXPECT_EQ(users.currentItem()->toolTip(0), "far away");
    // Unlike a save, which merges silently, an edit loads the setting from the renamed file and
    // announces it once.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Journey");

    // Onto another setting's name: asked first, and No changes nothing.
    answerer.boxAnswer = QMessageBox::No;
    AnswerWith("Other", "");
    ASSERT_TRUE(
        RunMenu(users, users.FindSettingItem("Journey", ""), "Edit Name, Category, or Comment"));
    EXPECT_TRUE(QFile::exists(UserPath("Journey", "")));
    // WriteSetting() gave "Other" the brush size 2 and "Trip" 1, so a 1 here would mean that the
    // renamed setting had overwritten it.
    EXPECT_EQ(ReadBack(UserPath("Other", "")).value("BEsi"_key).toInt(), 2);
}

TEST_F(SettingsCommandsTest, AFailedEditKeepsTheOldFileAndItsItem) {
    const QString path = WriteSetting(userFolder, "", test::kUnwritableName, 3);
    users.PopulateList();
    const QByteArray before = test::FileBytes(path);
    // Name and category stay the same and just the description changes, so the edit has to write
    // to the path the setting already has.
    AnswerWith(test::kUnwritableName, "", "new words");
    ASSERT_TRUE(RunMenu(users, users.FindSettingItem(test::kUnwritableName, ""),
                        "Edit Name, Category, or Comment"));
    // The exact list shows that an edit under an unchanged name does not ask about replacing its
    // own file.
    EXPECT_EQ(answerer.boxTexts, QStringList{"The file could not be written."});
    EXPECT_EQ(test::FileBytes(path), before);
    // The item must survive together with the file, or the tree would no longer match the folder.
    EXPECT_TRUE(users.HasSetting("", test::kUnwritableName));
}

}  // namespace
}  // namespace pigmora
