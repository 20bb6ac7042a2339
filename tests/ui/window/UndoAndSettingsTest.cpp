// The undo list, the setting loading at the start and by key, and saving a setting.
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/PreferenceKeys.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora::test {
namespace {

class UndoTest : public WindowTest {
protected:
    void TearDown() override {
        for (const QString& path : written_)
            QFile::remove(path);
        written_.clear();
        WindowTest::TearDown();
    }
    // A user setting of the window's filter, its brush size distinguishing it.
    void WriteUserSetting(const QString& name, int brushSize) {
        const QString root = Global()->GetUserSettingsFolder();
        QDir().mkpath(root + "/Pigmora");
        ParameterMap map = EmptySettingMap();
        Global()->filter->ResetParameters(map);
        const QString locale = QLocale().name();
        map.insert("SEls"_key, QVariantMap{{locale, name}});
        map.insert("SElc"_key, QVariantMap{{locale, QString()}});
        map.insert("SEld"_key, QVariantMap{{locale, QString()}});
        map.insert("PTbs"_key, brushSize);
        const QString path = MakeSettingFilePath(name, QString(), root, "Pigmora");
        ASSERT_TRUE(SettingFile().Write(path, map, "Pigmora"));
        written_.append(path);
        window->m_UserTree->PopulateList();
    }
    static QString NeutralSettingPath() {
        return MakeSettingFilePath("Factory Default", QString(),
                                   GeneralFilter::Instance()->GetFactorySettingsFolder(),
                                   "Pigmora");
    }
    // A finished edit, as a control reports it.
    void Edit(const QVariant& brushSize) {
        window->OnUIParameterChanged("PTbs"_key, brushSize);
        window->AddStepToUndoStack();
    }
    void ClearUndoList() {
        window->m_UndoSteps.clear();
        window->m_UndoIndex = -1;
    }
    QString Selected(SettingsTreeWidget* tree) const {
        QTreeWidgetItem* item = tree->currentItem();
        return item ? item->text(0) : QString();
    }
    // Ends the window as the program does and opens a new one over two images.
    void Restart() {
        window.reset();
        DeleteGeneralFilter(general);
        general = nullptr;
        host.reset();
        Open(2);
        Activate();
    }
    // Deletes the user setting with its context menu's Delete, answering Yes.
    void DeleteUserSetting(const QString& category, const QString& name) {
        DialogAnswerer answerer;
        QTimer::singleShot(50, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == "Delete")
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        SettingsTreeWidget* tree = window->m_UserTree;
        QTreeWidgetItem* item = tree->FindSetting(category, name);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        // The menu request a right click makes (the offscreen platform makes none).
        const QPoint at = tree->visualItemRect(item).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &request);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->FindSetting(category, name); }, 2000));
        EXPECT_EQ(answerer.boxTexts.size(), 1) << "the deletion was asked";
    }
    // Clicks a setting's row, as a user picks it.
    static void Click(SettingsTreeWidget* tree, const QString& category, const QString& name) {
        QTreeWidgetItem* item = tree->FindSetting(category, name);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
    }
    int BrushSize() const { return Map().value("PTbs"_key).toInt(); }
    bool Modified() const { return window->windowTitle().endsWith(" (modified)"); }

    QStringList written_;
};

TEST_F(UndoTest, TheUndoListRecordsFinishedEditsAndStepsThroughThem) {
    struct Row {
        const char* name;
        // e<N>: an edit to N; t<N>: an edit to the text N; s: a finished edit that changes
        // nothing; u: undo; r: redo.
        QStringList script;
        int brushSize;
        int steps;
        int beeps;
    };
    const QList<Row> rows = {
        {"one step: undo beeps", {"e10", "u"}, 10, 1, 1},
        {"undo twice, then an edit drops the two newest",
         {"e10", "e20", "e30", "u", "u", "e40", "r"},
         40,
         2,
         1},
        {"and undo goes back past the edit", {"e10", "e20", "e30", "u", "u", "e40", "u"}, 10, 2, 0},
        {"an unchanged edit keeps redo", {"e10", "e20", "u", "s", "r"}, 20, 2, 0},
        {"the same map twice is one step", {"e10", "s", "s", "u"}, 10, 1, 1},
        {"a value equal as its parameter's type is the same map", {"e30", "t30", "u"}, 30, 1, 1},
        {"redo at the newest beeps", {"e10", "e20", "r"}, 20, 2, 1},
        {"undo and redo through three", {"e10", "e20", "e30", "u", "u", "r"}, 20, 3, 0},
    };
    Open(1);
    QList<bool> restoringWhileLoading;
    QObject::connect(Global(), &GeneralFilter::newSettingLoaded, window.get(),
                     [&] { restoringWhileLoading.append(window->m_RestoringUndoStep); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearUndoList();
        beeps = 0;
        int restores = 0;
        restoringWhileLoading.clear();
        for (const QString& action : row.script) {
            const QString value = action.mid(1);
            if (action[0] == 'e')
                Edit(value.toInt());
            else if (action[0] == 't')
                Edit(value);
            else if (action == "s")
                window->AddStepToUndoStack();
            else {
                const int before = beeps;
                action == "u" ? window->Undo() : window->Redo();
                restores += beeps == before;
            }
        }
        EXPECT_EQ(BrushSize(), row.brushSize);
        EXPECT_EQ(window->m_UndoSteps.size(), row.steps);
        EXPECT_EQ(beeps, row.beeps);
        EXPECT_FALSE(window->m_RestoringUndoStep);
        // Counted, not compared as lists: Qt compares two empty lists of bool through memcmp
        // of null pointers.
        EXPECT_EQ(restoringWhileLoading.size(), restores);
        EXPECT_EQ(restoringWhileLoading.count(true), restores)
            << "each restored step loads as a setting, flagged for the preset groups";
        EXPECT_EQ(host->GetImageParameters(host->GetCurrentImage()).value("PTbs"_key),
                  Map().value("PTbs"_key))
            << "the image holds the step";
    }
}

TEST_F(UndoTest, UndoSelectsAStepsSettingInItsTreeAndLeavesModifiedStepsUnselected) {
    Open(1);
    WriteUserSetting("Mine", 64);
    ClearUndoList();
    // Step 0: the factory setting.
    QMetaObject::invokeMethod(window.get(), "LoadNeutralSettings");
    Edit(33);  // step 1: modified
    window->m_UserTree->setCurrentItem(window->m_UserTree->FindSetting(QString(), "Mine"));
    Edit(35);  // step 2 was the user setting, step 3 is modified again
    ASSERT_EQ(window->m_UndoSteps.size(), 4);

    struct Expected {
        int brushSize;
        QString factory, user;
        bool modified;
    };
    const QList<Expected> back = {
        {64, "", "Mine", false}, {33, "", "", true}, {25, "Factory Default", "", false}};
    for (const Expected& e : back) {
        SCOPED_TRACE(e.brushSize);
        window->Undo();
        EXPECT_EQ(BrushSize(), e.brushSize);
        EXPECT_EQ(Selected(window->m_FactoryTree), e.factory);
        EXPECT_EQ(Selected(window->m_UserTree), e.user);
        EXPECT_EQ(Modified(), e.modified);
        EXPECT_EQ(Map().value("SEmo"_key).toBool(), e.modified);
    }
    for (int brushSize : {33, 64, 35}) {
        window->Redo();
        EXPECT_EQ(BrushSize(), brushSize);
    }
    EXPECT_TRUE(Modified());
    EXPECT_EQ(window->m_UndoSteps.size(), 4) << "reselecting a step's own setting adds nothing";
    EXPECT_EQ(beeps, 0);
}

// The setting file changed since its step was recorded: after an undo its reselection is a new
// edit, after a redo it must not cost the steps still to be redone.
TEST_F(UndoTest, AReselectionThatLoadsADifferentSettingIsANewStepAfterUndoOnly) {
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        beeps = 0;
        Open(1);
        WriteUserSetting("Mine", 64);
        ClearUndoList();
        Edit(20);
        window->m_UserTree->setCurrentItem(window->m_UserTree->FindSetting(QString(), "Mine"));
        Edit(30);
        if (!undo) {
            window->Undo();
            window->Undo();
        }
        WriteUserSetting("Mine", 70);
        undo ? window->Undo() : window->Redo();
        EXPECT_EQ(BrushSize(), 70) << "the tree loaded the file";
        EXPECT_EQ(window->m_UndoSteps.size(), 3);
        EXPECT_EQ(window->m_UndoIndex, undo ? 0 : 1);
        window->Redo();
        EXPECT_EQ(beeps, undo ? 1 : 0) << "after the undo the redo tail is gone";
        if (!undo) {
            EXPECT_EQ(BrushSize(), 30);
        }
        TearDown();
    }
}

TEST_F(UndoTest, PastItsMemoryBoundTheOldestStepsGoFirst) {
    Open(1);
    ClearUndoList();
    window->m_UndoMemoryBudget = 1024 * 1024;
    const QString stroke = QStringLiteral(" 0.5 0.5 1 100") + QString(" 0.25 0.75").repeated(100);
    QString mask = QStringLiteral("0");
    for (int i = 1; i <= 40; ++i) {
        mask += stroke;
        window->OnUIParameterChanged("PBm1"_key, mask);
        window->AddStepToUndoStack();
    }
    const int kept = int(window->m_UndoSteps.size());
    EXPECT_LT(kept, 40);
    EXPECT_GT(kept, 2);
    EXPECT_EQ(window->m_UndoSteps.last().value("PBm1"_key).toString(), mask);
    for (int i = 1; i < kept; ++i)
        window->Undo();
    EXPECT_EQ(beeps, 0);
    // The oldest kept step is the one with 40 - kept + 1 strokes.
    EXPECT_EQ(Map().value("PBm1"_key).toString().size(), 1 + (40 - kept + 1) * stroke.size());
    window->Undo();
    EXPECT_EQ(beeps, 1);
    for (int i = 1; i < kept; ++i)
        window->Redo();
    EXPECT_EQ(Map().value("PBm1"_key).toString(), mask);
}

// The start setting, as RestoreWindowState loads it through LoadLastSettings.
TEST_F(UndoTest, TheLastSettingLoadsAsStoredOrFallsBack) {
    enum Stored { Nothing, ModifiedText, UnmodifiedText, Unreadable };
    struct Row {
        const char* name;
        Stored stored;
        bool neutral;
        int brushSize;
        QString selected;
        bool modified;
        int steps;
    };
    const QList<Row> rows = {
        {"nothing stored: the neutral setting", Nothing, true, 25, "Factory Default", false, 1},
        {"nothing stored, no neutral setting: the defaults", Nothing, false, 25, "", false, 0},
        {"a modified setting", ModifiedText, true, 55, "", true, 1},
        {"an unmodified setting: selected and loaded by its tree", UnmodifiedText, true, 25,
         "Factory Default", false, 1},
        {"an unreadable text: the defaults", Unreadable, true, 25, "", false, 0},
    };
    QTemporaryDir emptyCommon;
    const QByteArray common = qgetenv("PIGMORA_COMMON_APPDATA");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.neutral)
            qputenv("PIGMORA_COMMON_APPDATA", emptyCommon.path().toLocal8Bit());
        if (row.stored != Nothing) {
            QString text = QStringLiteral("<setting");
            if (row.stored != Unreadable) {
                InstallPigmoraFilterMaker();
                auto* any = CreateGeneralFilter(nullptr, 0);
                // What a window closed with OK over the neutral setting leaves.
                ParameterMap map = GeneralFilter::Instance()->parameters;
                ASSERT_TRUE(SettingFile().Read(NeutralSettingPath(), map));
                map.insert("SEus"_key, false);
                map.insert("SEmo"_key, row.stored == ModifiedText);
                if (row.stored == ModifiedText)
                    map.insert("PTbs"_key, 55);
                ASSERT_TRUE(SettingFile().WriteToString(text, map));
                DeleteGeneralFilter(any);
            }
            QSettings().setValue("FilterDialog/Pigmora/last used", text);
        }
        Open(1);
        qputenv("PIGMORA_COMMON_APPDATA", common);
        EXPECT_EQ(BrushSize(), row.brushSize);
        EXPECT_EQ(Selected(window->m_FactoryTree), row.selected);
        EXPECT_EQ(Selected(window->m_UserTree), "");
        EXPECT_EQ(Map().value("SEmo"_key).toBool(), row.modified);
        EXPECT_EQ(Modified(), row.modified);
        EXPECT_EQ(window->m_UndoSteps.size(), row.steps);
        // The controls show the map: every value went out to them once more.
        EXPECT_TRUE(
            window->hookCalls.contains(qMakePair(int("PTbs"_key), QVariant(row.brushSize))));
        TearDown();
    }
}

TEST_F(UndoTest, F5LoadsTheNeutralSettingAndCtrlLTheLastOne) {
    Open(1);
    Activate();
    ParameterMap last = Map();
    last.insert("PTbs"_key, 77);
    last.insert("SEmo"_key, true);
    QString text;
    ASSERT_TRUE(SettingFile().WriteToString(text, last));
    QSettings().setValue("FilterDialog/Pigmora/last used", text);

    Edit(12);
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    EXPECT_EQ(BrushSize(), 25);
    EXPECT_EQ(Selected(window->m_FactoryTree), "Factory Default");
    EXPECT_FALSE(Modified());
    QTest::keyClick(window->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(BrushSize(), 77);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Selected(window->m_FactoryTree), "");
    window->Undo();
    EXPECT_EQ(BrushSize(), 25) << "the last setting is an undo step of its own";
}

// A save the user cancels, or one that cannot write its file, leaves the setting modified:
// otherwise the map would claim to be the named setting unchanged, and the next start or an
// undo would load that file over the user's values.
TEST_F(UndoTest, SavingClearsTheModifiedStateOnlyWhenTheFileWasWritten) {
    enum Outcome { Cancelled, Failed, Written };
    enum Trigger { Key, Button };
    for (Trigger trigger : {Key, Button}) {
        for (Outcome outcome : {Cancelled, Failed, Written}) {
            SCOPED_TRACE(QString("%1 %2").arg(trigger).arg(outcome).toStdString());
            Open(1);
            Activate();
            Edit(41);
            ASSERT_TRUE(Modified());
            ASSERT_FALSE(Map().value("SEus"_key).toBool());
            const QString name = QStringLiteral("Saved %1").arg(outcome);
            const QString path =
                MakeSettingFilePath(name, QString(), Global()->GetUserSettingsFolder(), "Pigmora");
            written_.append(path);
            if (outcome == Failed) {
                ASSERT_TRUE(QDir().mkpath(path)) << "a folder where the file should go";
            }
            DialogAnswerer answerer;
            answerer.editDialog = [&](EditSettingsDlg* dialog) {
                if (outcome == Cancelled)
                    return dialog->reject();
                dialog->NameEdit()->setText(name);
                dialog->accept();
            };
            if (trigger == Key)
                QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            else
                QTest::mouseClick(window->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
            EXPECT_EQ(answerer.editDialogs, 1);
            EXPECT_EQ(Modified(), outcome != Written);
            EXPECT_EQ(Map().value("SEmo"_key).toBool(), outcome != Written);
            EXPECT_EQ(Map().value("SEus"_key).toBool(), outcome == Written);
            EXPECT_EQ(BrushSize(), 41);
            if (outcome == Failed)
                QDir(path).removeRecursively();
            TearDown();
        }
    }
}

// Deleting the user setting in use takes its file and its item, and nothing else: the map, the
// batch photos' parameters and the undo list stay as they were, so the title still names the
// setting the values came from, unmodified, and no tree highlights anything. The next start
// loads the last used setting as it was stored, naming the deleted one too.
TEST_F(UndoTest, DeletingTheUserSettingInUseLeavesTheMapTheBatchAndTheUndoListAlone) {
    Open(2);
    Activate();
    Edit(41);
    {
        DialogAnswerer answerer;
        answerer.editDialog = [](EditSettingsDlg* dialog) {
            dialog->NameEdit()->setText("X");
            dialog->SetCategory("Trips");
            dialog->accept();
        };
        QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    }
    const QString path =
        MakeSettingFilePath("X", "Trips", Global()->GetUserSettingsFolder(), "Pigmora");
    written_.append(path);
    // Picked again from its tree, so the photo not yet visited and an undo step name it too.
    Click(window->m_FactoryTree, QString(), "Factory Default");
    Click(window->m_UserTree, "Trips", "X");
    ASSERT_EQ(BrushSize(), 41);
    const QString title = window->windowTitle();
    ASSERT_TRUE(title.endsWith(" | Trips | X")) << title.toStdString();
    const ParameterMap map = Map();
    QList<ParameterMap> photos;
    for (int id : host->GetImageIDs())
        photos.append(host->GetImageParameters(id));
    ASSERT_EQ(photos.value(1).value("SEna"_key).toString(), "X");
    const QList<ParameterMap> steps = window->m_UndoSteps;
    ASSERT_EQ(steps.last().value("SEna"_key).toString(), "X");
    const int index = window->m_UndoIndex;

    DeleteUserSetting("Trips", "X");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(ParameterMapsEqual(Map(), map));
    for (int id : host->GetImageIDs())
        EXPECT_TRUE(ParameterMapsEqual(host->GetImageParameters(id), photos.value(id))) << id;
    ASSERT_EQ(window->m_UndoSteps.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_TRUE(ParameterMapsEqual(window->m_UndoSteps[i], steps[i])) << i;
    EXPECT_EQ(window->m_UndoIndex, index);
    EXPECT_EQ(window->windowTitle(), title) << "no (modified) that the user did not cause";
    EXPECT_TRUE(window->m_UserTree->selectedItems().isEmpty());
    EXPECT_TRUE(window->m_FactoryTree->selectedItems().isEmpty());

    // Accepted: the last used setting still names the deleted one.
    Activate();
    window->m_UserTree->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));
    Restart();
    EXPECT_EQ(BrushSize(), 41);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(Selected(window->m_UserTree), "");
    EXPECT_EQ(Selected(window->m_FactoryTree), "");
    EXPECT_TRUE(window->m_FactoryTree->selectedItems().isEmpty()) << "no highlight left";
}

// The trees highlight the setting in use where they hold it, and nothing where they do not:
// Ctrl+L back to the last used user setting leaves no factory setting highlighted, also once
// that setting was deleted (the title still names it, as the map does).
TEST_F(UndoTest, TheTreesAndTheTitleFollowTheSettingInUse) {
    Open(2);
    Activate();
    WriteUserSetting("Y", 33);
    Click(window->m_UserTree, QString(), "Y");
    ASSERT_EQ(BrushSize(), 33);
    window->m_UserTree->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));

    Restart();
    const QString product = window->windowTitle().section(" | ", 0, 1);
    ASSERT_EQ(window->windowTitle(), product + " | Y");
    Click(window->m_FactoryTree, QString(), "Factory Default");
    ASSERT_EQ(Selected(window->m_FactoryTree), "Factory Default");
    QTest::keyClick(window->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(window->windowTitle(), product + " | Y");
    EXPECT_EQ(Selected(window->m_UserTree), "Y");
    EXPECT_EQ(window->m_UserTree->selectedItems().size(), 1);
    EXPECT_EQ(Selected(window->m_FactoryTree), "");
    EXPECT_TRUE(window->m_FactoryTree->selectedItems().isEmpty()) << "no highlight left";

    DeleteUserSetting(QString(), "Y");
    EXPECT_EQ(window->windowTitle(), product + " | Y");
    EXPECT_TRUE(window->m_UserTree->selectedItems().isEmpty());
    EXPECT_TRUE(window->m_FactoryTree->selectedItems().isEmpty());

    // The last used setting names the deleted one: Ctrl+L loads its values and leaves the
    // factory setting picked in between unmarked.
    Click(window->m_FactoryTree, QString(), "Factory Default");
    ASSERT_EQ(Selected(window->m_FactoryTree), "Factory Default");
    Activate();
    QTest::keyClick(window->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(window->windowTitle(), product + " | Y");
    EXPECT_EQ(Selected(window->m_FactoryTree), "");
    EXPECT_TRUE(window->m_FactoryTree->selectedItems().isEmpty()) << "no highlight left";
}

// The host passed parameters for its images: they are the start setting, whatever the last
// used one was.
TEST_F(UndoTest, HostPassedParametersStartTheWindowAndReachEveryImage) {
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified ? "modified" : "unmodified");
        QString text;
        host = std::make_unique<FakeBatchHost>(2);
        {
            auto* filter = CreateGeneralFilter(nullptr, 0);
            // The neutral setting as its file holds it, so its reselection changes nothing.
            ParameterMap passed = GeneralFilter::Instance()->parameters;
            ASSERT_TRUE(SettingFile().Read(NeutralSettingPath(), passed));
            passed.insert("SEus"_key, false);
            passed.insert("SEmo"_key, modified);
            if (modified)
                passed.insert("PTbs"_key, 66);
            host->SetImageParameters(host->GetCurrentImage(), passed);
            host->hostParameters = true;
            DeleteGeneralFilter(filter);
        }
        general = CreateGeneralFilter(host.get(), 0);
        window = std::make_unique<ProbeWindow>();
        window->beep = [this] { ++beeps; };
        window->PrepareForDisplay();
        EXPECT_EQ(BrushSize(), modified ? 66 : 25);
        EXPECT_EQ(Map().value("SEmo"_key).toBool(), modified);
        EXPECT_EQ(Modified(), modified);
        EXPECT_EQ(Selected(window->m_FactoryTree), modified ? "" : "Factory Default");
        EXPECT_EQ(window->m_UndoSteps.size(), 1);
        for (int id : host->GetImageIDs())
            EXPECT_TRUE(ParameterMapsEqual(host->GetImageParameters(id), Map())) << id;
        TearDown();
    }
}

// The first start imports the previous version's settings shortly after the window is up;
// the user may already be typing, so the window must keep its activation and focus widget.
TEST_F(WindowTest, TheFirstStartImportLeavesTheFocusWhereItWas) {
    Open(1);
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    const auto imported = [&settings] {
        return settings.value(prefs::kUserSettingsImported, false).toBool();
    };
    // The scheduled import runs once whatever the machine's pace; it runs again below, as on
    // a first start, once the window is active and a widget has the focus.
    ASSERT_TRUE(QTest::qWaitFor(imported, 10000));
    Activate();
    window->m_FactoryTree->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window->m_FactoryTree);
    settings.setValue(prefs::kUserSettingsImported, false);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "runUserSettingsImport"));
    ASSERT_TRUE(imported());
    // Whatever the import left queued is delivered before looking.
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(QApplication::focusWidget(), window->m_FactoryTree);
}

}  // namespace
}  // namespace pigmora::test
