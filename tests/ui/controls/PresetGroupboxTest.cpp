// The preset group: text forms, the combo and its menus, member changes, applying and
// comparing presets, and saving, deleting and renaming user presets.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "filter/GeneralFilter.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/ui/controls/PresetTestSupport.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/PresetComboBox.h"

namespace pigmora {
namespace {

using test::PresetGroupFixture;
using test::PresetRoots;

constexpr int kGroupKey = "PRco"_key;

// The menu as text: "-" for a separator, "[x]" before a checked entry.
QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            texts.append("-");
        else
            texts.append((action->isChecked() ? "[x] " : "") + action->text());
    }
    return texts;
}

// Compares the whole shown text, so "My warm" does not find "My warm (*modified)". The first match
// wins, and null is returned when there is none.
QAction* Entry(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

ParameterMap Values(std::initializer_list<std::pair<ParameterKey, QVariant>> values) {
    ParameterMap map;
    for (const auto& [key, value] : values)
        map.insert(key, value);
    return map;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PresetGroupboxTest : public ::testing::Test {
protected:
    PresetGroupboxTest() {
        // Factory: "Warm" (shown as "Warm tones"), "Two Words", one of another group and one
        // that cannot be read. User: "Warm" (shown as "My warm").
        PresetRoots::Write(roots.factoryRoot, "Colors", "Warm", "Warm tones",
                           Values({{"COsb"_key, 40}, {"COcb"_key, 5}, {"Brgh"_key, 7}}), {},
                           "warm colours");
        PresetRoots::Write(roots.factoryRoot, "Colors", "Two Words", "Two Words",
                           Values({{"COsb"_key, 20}}));
        PresetRoots::Write(roots.factoryRoot, "Colors", "Stray", "Stray", Values({}), "Canvas");
        PresetRoots::WriteGarbage(roots.factoryRoot + "/Colors/Broken.f1s");
        // The user file has the same file name as a factory one but other values, 70 and -5
        // against 40 and 5, so a test can tell which of the two a text form led to.
        PresetRoots::Write(roots.userRoot, "Colors", "Warm", "My warm",
                           Values({{"COsb"_key, 70}, {"COcb"_key, -5}}));
    }
    ParameterMap& Global() { return roots.scope.general().parameters; }

    PresetRoots roots;
    test::FakePresetWindow window;
};

TEST_F(PresetGroupboxTest, TextFormsNameTheirPresetOrTheCustomState) {
    // Each row gives a pushed text, what it is read as, how it is written again, what the combo
    // shows and whether it can be applied. The doubled blank inside "Two  Words" shrinks to one
    // and the file is found, while the blank after "Warm " stays part of the name and no file
    // fits. The prefix counts with its case and its blank: "factory: Warm" and "Factory:Warm" both
    // become "Custom: Custom". "Custom: Warm" takes its shown name from the user file,
    // "Custom_Factory: Warm" from the factory file.
    struct Case {
        const char* text;
        PresetKind kind;
        const char* name;
        const char* written;
        const char* combo;
        bool applies;
    } cases[] = {
        {"Factory: Warm", FactoryPreset, "Warm", "Factory: Warm", "Warm tones", true},
        {"Factory: Two  Words", FactoryPreset, "Two Words", "Factory: Two Words", "Two Words",
         true},
        {"Factory: Warm ", FactoryPreset, "Warm ", "Factory: Warm ", "Custom*", false},
        {"factory: Warm", CustomPreset, "Custom", "Custom: Custom", "Custom*", false},
        {"Factory:Warm", CustomPreset, "Custom", "Custom: Custom", "Custom*", false},
        {"", FactoryPreset, "", "Factory: ", "Custom*", false},
        {"Custom_Factory: Warm", CustomFactoryPreset, "Warm", "Custom_Factory: Warm", "Warm tones*",
         false},
        {"Custom: Warm", CustomPreset, "Warm", "Custom: Warm", "My warm*", false},
        {"User: Warm", UserPreset, "Warm", "User: Warm", "My warm", true},
    };
    PresetGroupFixture group(&window);
    for (const Case& c : cases) {
        group.box->SetValueWithKey(kGroupKey, QString(c.text));
        EXPECT_EQ(group.box->Preset().m_Kind, c.kind) << c.text;
        EXPECT_EQ(group.box->Preset().m_Name, c.name) << c.text;
        EXPECT_EQ(group.box->Preset().ToString(), c.written) << c.text;
        EXPECT_EQ(group.box->Combo()->currentText(), c.combo) << c.text;
        EXPECT_TRUE(group.Emitted().isEmpty()) << "a pushed value is not sent back";
        group.box->ApplyPreset(c.text);
        // Emitted() hands over the records since the last call and starts anew, whereas undoSteps
        // has to be cleared by hand.
        const QStringList emitted = group.Emitted();
        EXPECT_EQ(!emitted.isEmpty(), c.applies) << c.text;
        EXPECT_EQ(group.undoSteps.size(), c.applies ? 1 : 0) << c.text;
        if (c.applies) {
            EXPECT_EQ(emitted.last(), QString("PRco=") + c.written) << c.text;
        }
        group.undoSteps.clear();
    }
}

TEST_F(PresetGroupboxTest, MenuListsFactoryThenUserEntriesOfTheGroup) {
    PresetGroupFixture group(&window);
    QMenu* menu = group.box->PresetMenu();
    QMenu* manage = group.box->ManageMenu();
    EXPECT_EQ(menu->parent(), group.box);
    EXPECT_EQ(manage->parent(), group.box);
    EXPECT_EQ(group.box->ManageButton()->menu(), manage);

    // A new group shows the custom state until the window pushes its value.
    EXPECT_EQ(group.box->Combo()->currentText(), "Custom*");
    // "Stray" belongs to another group and "Broken" cannot be read, so neither is listed. The
    // custom state has an entry and a separator of its own ahead of the presets; both go once a
    // named preset is set.
    EXPECT_EQ(MenuTexts(menu), (QStringList{"[x] Custom (*modified)", "-", "Two Words",
                                            "Warm tones", "-", "My warm"}));

    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    EXPECT_EQ(group.box->Combo()->count(), 1);
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Two Words", "[x] Warm tones", "-", "My warm"}));
    QAction* warm = Entry(menu, "Warm tones");
    ASSERT_TRUE(warm);
    // The entry shows the name stored in the file but carries the text form, which is built from
    // the file name: "Factory: Warm" for Warm.f1s.
    EXPECT_EQ(warm->data().toString(), "Factory: Warm");
    EXPECT_EQ(warm->toolTip(), "warm colours");
    EXPECT_EQ(Entry(menu, "My warm")->data().toString(), "User: Warm");
    auto enabled = [&] {
        QStringList texts;
        for (const QAction* action : manage->actions())
            texts.append(action->text() + (action->isEnabled() ? "" : " (off)"));
        return texts;
    };
    EXPECT_EQ(enabled(), (QStringList{"Save As Preset", "Delete (off)", "Rename (off)"}));

    group.box->SetValueWithKey(kGroupKey, QString("Custom: Warm"));
    EXPECT_EQ(MenuTexts(menu), (QStringList{"[x] My warm (*modified)", "-", "Two Words",
                                            "Warm tones", "-", "My warm"}));
    // The shown name comes from a user file, yet Delete and Rename stay off: they need the state
    // "User: ", not a changed copy of it.
    EXPECT_EQ(enabled(), (QStringList{"Save As Preset", "Delete (off)", "Rename (off)"}));

    group.box->SetValueWithKey(kGroupKey, QString("User: Warm"));
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Two Words", "Warm tones", "-", "[x] My warm"}));
    EXPECT_EQ(enabled(), (QStringList{"Save As Preset", "Delete", "Rename"}));

    // Files changed, added or spoilt by others show at the next rebuild.
    PresetRoots::Write(roots.userRoot, "Colors", "Warm", "My warmer", Values({}));
    PresetRoots::Write(roots.userRoot, "Colors", "Added", "Added", Values({}));
    PresetRoots::WriteGarbage(roots.factoryRoot + "/Colors/Two Words.f1s");
    // The box refills the QMenu it already has, so the pointer taken at the start stays good.
    group.box->RebuildPresetMenu();
    // No entry is ticked although the value is still "User: Warm": the file now gives the name "My
    // warmer", and the value was pushed while it gave "My warm". "Two Words" is gone because its
    // file can no longer be read.
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Warm tones", "-", "Added", "My warmer"}));

    // A group without factory presets has no separator before its user entries.
    PresetRoots::Write(roots.userRoot, "Tone", "Soft", "Soft", Values({}));
    PresetGroupFixture tone(&window, "Tone");
    tone.box->SetValueWithKey(kGroupKey, QString("User: Soft"));
    EXPECT_EQ(MenuTexts(tone.box->PresetMenu()), (QStringList{"[x] Soft"}));
}

TEST_F(PresetGroupboxTest, ChoosingAnEntryAppliesItAndShowsItsName) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Two Words"));
    group.Emitted();
    Entry(group.box->PresetMenu(), "Warm tones")->trigger();
    // The file's member values in ascending key order ('Brgh' is no member), then the name.
    EXPECT_EQ(group.Emitted(), (QStringList{"COcb=5", "COsb=40", "PRco=Factory: Warm"}));
    // Three values were sent, but choosing a preset is a single undo step.
    EXPECT_EQ(group.undoSteps.size(), 1);
    EXPECT_EQ(group.saturation->Slider()->value(), 40);
    EXPECT_EQ(group.contrast->Slider()->value(), 5);
    EXPECT_EQ(group.box->Combo()->currentText(), "Warm tones");

    Entry(group.box->PresetMenu(), "My warm")->trigger();
    EXPECT_EQ(group.Emitted(), (QStringList{"COcb=-5", "COsb=70", "PRco=User: Warm"}));
    EXPECT_EQ(group.box->Combo()->currentText(), "My warm");
}

TEST_F(PresetGroupboxTest, ApplyingOverAnEchoingMemberEndsNamed) {
    PresetRoots::Write(roots.factoryRoot, "Colors", "Manual", "Manual",
                       Values({{"PSau"_key, false}}));
    PresetGroupFixture group(&window);
    // The check box must hold true, so that the preset's false changes it and makes it answer.
    group.automatic->SetValueWithKey("PSau"_key, true);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    group.Emitted();
    // The member value goes out first. The check box answers it, and as after a user's change the
    // group sends its custom form and then the member value. The name sent last puts the named
    // state back. The custom form already reads "Manual" and not "Warm", so the group takes the
    // new name before it pushes the values.
    group.box->ApplyPreset("Factory: Manual");
    // The check box answers the pushed value, which turns the group custom on the way.
    EXPECT_EQ(group.Emitted(), (QStringList{"PSau=false", "PRco=Custom: Manual", "PSau=false",
                                            "PRco=Factory: Manual"}));
    EXPECT_EQ(group.box->Preset().m_Kind, FactoryPreset);
    EXPECT_EQ(group.box->Combo()->currentText(), "Manual");
}

TEST_F(PresetGroupboxTest, TheFirstMemberChangeTurnsANamedPresetCustom) {
    // In each row the group sends its own value ahead of the member's. Only the user edit turns
    // that value into the custom form; while the window restores or copies, the named value goes
    // out unchanged.
    struct Case {
        const char* state;  // what the window is doing
        bool restoring;
        bool copying;
        QStringList first;
        PresetKind kind;
        const char* combo;
    } cases[] = {
        {"user edit", false, false, {"PRco=Custom: Warm", "COsb=30"}, CustomPreset, "Warm tones*"},
        {"undo", true, false, {"PRco=Factory: Warm", "COsb=30"}, FactoryPreset, "Warm tones"},
        {"copying", false, true, {"PRco=Factory: Warm", "COsb=30"}, FactoryPreset, "Warm tones"},
    };
    for (const Case& c : cases) {
        PresetGroupFixture group(&window);
        group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
        window.restoring = c.restoring;
        window.copying = c.copying;
        group.saturation->Slider()->setValue(30);
        EXPECT_EQ(group.Emitted(), c.first) << c.state;
        EXPECT_EQ(group.box->Preset().m_Kind, c.kind) << c.state;
        EXPECT_EQ(group.box->Combo()->currentText(), c.combo) << c.state;
        window.restoring = window.copying = false;
        // Once custom, the group has nothing new to say: moving on to 31 sends only the member's
        // value.
        if (c.kind == CustomPreset) {
            group.saturation->Slider()->setValue(31);
            EXPECT_EQ(group.Emitted(), QStringList{"COsb=31"}) << c.state;
        }
        EXPECT_EQ(group.undoSteps.size(), 0) << c.state;
    }
}

// The window pushes a loaded setting key by key in ascending order: the group's 'PRco' comes
// before its check box's 'PSau', which answers the pushed value.
TEST_F(PresetGroupboxTest, ASettingCopiedIntoTheControlsKeepsTheNamedPreset) {
    PresetGroupFixture group(&window);
    // False must be a change for the check box, or it would not answer and the test would prove
    // nothing.
    group.automatic->SetValueWithKey("PSau"_key, true);
    // Without this flag the answer to the pushed false would count as a user's change and turn the
    // group custom.
    window.copying = true;
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    group.automatic->SetValueWithKey("PSau"_key, false);
    window.copying = false;
    EXPECT_EQ(group.box->Preset().m_Kind, FactoryPreset);
    EXPECT_EQ(group.box->Combo()->currentText(), "Warm tones");
}

TEST_F(PresetGroupboxTest, CurrentValuesMatchOnlyTheFilesMemberValues) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    // Values as they come from a setting (texts) or from the controls (ints); 'Brgh' is no
    // member and 'PSau' is not in the file.
    Global() = Values({{"COsb"_key, QString("40")}, {"COcb"_key, 5}, {"Brgh"_key, 99}});
    // The text "40" equals the file's 40. Brgh is 99 here and 7 in the file, which does not count
    // because the group has no such member.
    EXPECT_TRUE(group.box->CurrentValuesMatchPreset());
    Global().insert("COcb"_key, 6);
    EXPECT_FALSE(group.box->CurrentValuesMatchPreset());
    Global().remove("COcb"_key);
    EXPECT_FALSE(group.box->CurrentValuesMatchPreset()) << "a member key the map lacks";

    group.box->SetValueWithKey(kGroupKey, QString("Custom: Warm"));
    // The map now lacks COcb, and its 40 differs from the 70 in the user file, so nothing matches.
    // The answer is still true, as a custom state makes no claim that the values could break.
    EXPECT_TRUE(group.box->CurrentValuesMatchPreset());

    // The name was read while the file was there; the file then goes bad.
    group.box->SetValueWithKey(kGroupKey, QString("User: Warm"));
    PresetRoots::WriteGarbage(roots.userRoot + "/Colors/Warm.f1s");
    // These are the values the file held, so the false below comes from the unreadable file and
    // not from a difference.
    Global() = Values({{"COsb"_key, 70}, {"COcb"_key, -5}});
    EXPECT_FALSE(group.box->CurrentValuesMatchPreset());
}

TEST_F(PresetGroupboxTest, VerifyTurnsCustomOnlyWhenValuesDiffer) {
    // A differing value is 41 against the file's 40. An undo under way or a box hidden for the
    // medium keeps the name, but a tab that is not in front does not. The check therefore has to
    // tell a box hidden itself from one on a hidden page; isVisible() is false for both.
    struct Case {
        const char* state;
        bool differ;
        bool restoring;
        bool hidden;  // hidden for the medium
        bool onOtherTab;
        bool custom;
    } cases[] = {
        {"matching", false, false, false, false, false},
        {"differing", true, false, false, false, true},
        {"differing during an undo", true, true, false, false, false},
        {"differing, hidden for the medium", true, false, true, false, false},
        {"differing, on a tab not shown", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Neither window is ever shown: groups are checked before the window appears too.
        QTabWidget tabs;
        PresetGroupFixture group(&window);
        auto* first = new QWidget;
        tabs.addTab(first, "First");
        tabs.addTab(&group.page, "Second");
        tabs.setCurrentWidget(c.onOtherTab ? first : &group.page);
        if (c.hidden)
            group.box->hide();
        group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
        Global() = Values({{"COsb"_key, c.differ ? 41 : 40}, {"COcb"_key, 5}});
        window.restoring = c.restoring;
        group.box->VerifyPreset();
        window.restoring = false;
        EXPECT_EQ(group.box->Preset().IsCustom(), c.custom) << c.state;
        // The combo falls back to "Custom*", unlike after a member change, which shows "Warm
        // tones*". The preset itself still holds the name "Warm".
        EXPECT_EQ(group.box->Combo()->currentText(), c.custom ? "Custom*" : "Warm tones")
            << c.state;
        EXPECT_EQ(group.box->Preset().m_Name, "Warm") << c.state;
        // The check changes the group's own state and what it shows, but sends no value.
        EXPECT_TRUE(group.Emitted().isEmpty()) << c.state;
        // removeTab() does not delete the page. The page is part of the fixture object, so it must
        // not be left with a parent that could delete it.
        tabs.removeTab(1);
        group.page.setParent(nullptr);
    }
}

TEST_F(PresetGroupboxTest, TheComboOpensTheMenuBelowItself) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    test::TestWindow shown(&group.page);
    bool menuShown = false;
    QPoint menuAt;
    // showPopup() returns only after the menu has closed, so the state of the open menu must be
    // recorded from a timer, which then closes it.
    QTimer::singleShot(50, [&] {
        menuShown = group.box->PresetMenu()->isVisible();
        menuAt = group.box->PresetMenu()->pos();
        group.box->PresetMenu()->close();
    });
    group.box->Combo()->showPopup();
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(menuAt.x(), group.box->Combo()->mapToGlobal(QPoint(0, 0)).x());
    // Left without a choice: the next click only ends that state.
    EXPECT_TRUE(group.box->Combo()->PopupShown());
    // No timer is set this time, since no menu may open: this call takes back the shown state left
    // by the first.
    group.box->Combo()->showPopup();
    EXPECT_FALSE(group.box->Combo()->PopupShown());
    EXPECT_FALSE(group.box->PresetMenu()->isVisible());
    // `shown` is destroyed before `group`, and its window would delete the page as its child. The
    // page is part of `group` and not from the heap, so it is detached first.
    group.page.setParent(nullptr);
}

class PresetFilesTest : public PresetGroupboxTest {
protected:
    // Runs a manage menu entry with the dialog filled with these texts.
    void Run(PresetGroupFixture& group, const QString& entry, const QString& name,
             const QString& description = {}) {
        // The texts are captured by copy, because the handler stays in the answerer after Run()
        // has returned.
        answerer.editDialog = [=](EditSettingsDlg* dialog) {
            dialog->NameEdit()->setText(name);
            dialog->DescriptionEdit()->setPlainText(description);
            dialog->accept();
        };
        // The dialog and the boxes after it are answered inside this call, so the outcome can be
        // checked as soon as it returns.
        Entry(group.box->ManageMenu(), entry)->trigger();
    }
    QString UserFile(const QString& fileName) const {
        return roots.userRoot + "/Colors/" + fileName;
    }
    ParameterMap ReadBack(const QString& path) const {
        // The map starts out as an empty setting. A failed read is reported by EXPECT and the map
        // returned all the same, since ASSERT cannot be used in a function that returns a value.
        ParameterMap map = EmptySettingMap();
        EXPECT_TRUE(SettingFile().Read(path, map)) << path.toStdString();
        return map;
    }

    test::DialogAnswerer answerer;
    const QString locale = QLocale::system().name();
};

TEST_F(PresetFilesTest, SaveWritesTheMembersUnderTheNameAsTheTextFormKeepsIt) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Custom: Warm"));
    Global() = Values({{"COsb"_key, 33}, {"COcb"_key, 4}, {"PSau"_key, false}, {"Brgh"_key, 9}});
    // The name loses its outer blanks and keeps one of the two inside: "Soft a/b". In the file
    // name the slash becomes "-5-", giving "Soft a-5-b.f1s". The description loses the blanks and
    // the line break at its ends.
    Run(group, "Save As Preset", "  Soft  a/b  ", "  for portraits \n");

    // Blanks as the text form keeps them; the slash escaped in the file name only.
    const QString path = UserFile("Soft a-5-b.f1s");
    ASSERT_TRUE(QFile::exists(path));
    const ParameterMap saved = ReadBack(path);
    QStringList keys;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        keys.append(KeyToText(it.key()));
    EXPECT_EQ(keys, (QStringList{"COcb", "COsb", "PSau", "SEca", "SEde", "SElc", "SEld", "SEls",
                                 "SEna"}));
    EXPECT_EQ(saved.value("SEls"_key).toMap(), (QVariantMap{{locale, "Soft a/b"}}));
    EXPECT_EQ(saved.value("SEld"_key).toMap(), (QVariantMap{{locale, "for portraits"}}));
    EXPECT_EQ(saved.value("SElc"_key).toMap(), (QVariantMap{{locale, ""}}));
    EXPECT_EQ(saved.value("COsb"_key).toInt(), 33);

    // Only the group's value is sent. The members already hold what was saved, so there is nothing
    // to apply and no undo step.
    EXPECT_EQ(group.Emitted(), QStringList{"PRco=User: Soft a/b"});
    EXPECT_EQ(group.undoSteps.size(), 0);
    EXPECT_EQ(group.box->Combo()->currentText(), "Soft a/b");
    EXPECT_TRUE(Entry(group.box->PresetMenu(), "Soft a/b")->isChecked());
    // The stored value finds the file again.
    EXPECT_EQ(PresetReference("Colors", "User: Soft a/b").FilePath(), path);

    // Nothing but blanks is no name.
    Run(group, "Save As Preset", "   ");
    EXPECT_EQ(answerer.boxTexts, QStringList{"The Name cannot be empty"});
    EXPECT_TRUE(group.Emitted().isEmpty());
}

TEST_F(PresetFilesTest, SavingOverAPresetAsksFirst) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    Global() = Values({{"COsb"_key, 1}, {"COcb"_key, 2}});
    // The chosen preset is the factory one, but saving writes to the user root, where a Warm.f1s
    // already exists; that is why it asks.
    const QString path = UserFile("Warm.f1s");
    const QByteArray before = Bytes(path);
    const QStringList menuBefore = MenuTexts(group.box->PresetMenu());

    answerer.boxAnswer = QMessageBox::No;
    Run(group, "Save As Preset", "Warm");
    EXPECT_EQ(answerer.boxTexts,
              QStringList{" 'Warm' already exists. Would you like to replace it? This operation "
                          "cannot be undone"});
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(MenuTexts(group.box->PresetMenu()), menuBefore);
    EXPECT_TRUE(group.Emitted().isEmpty());

    answerer.boxAnswer = QMessageBox::Yes;
    Run(group, "Save As Preset", "Warm");
    // The file's 70 has given way to the current 1, and the group moves from the factory preset to
    // the user one.
    EXPECT_EQ(ReadBack(path).value("COsb"_key).toInt(), 1);
    EXPECT_EQ(group.Emitted(), QStringList{"PRco=User: Warm"});
}

TEST_F(PresetFilesTest, AFailedSaveIsReportedAndChangesNothing) {
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("Factory: Warm"));
    // The group folder went missing and a file holds its place: nothing can be written there.
    ASSERT_TRUE(QDir(roots.userRoot + "/Colors").removeRecursively());
    PresetRoots::WriteGarbage(roots.userRoot + "/Colors");
    answerer.boxAnswer = QMessageBox::Ok;
    Run(group, "Save As Preset", "Fresh");
    ASSERT_EQ(answerer.boxTexts.size(), 1);
    EXPECT_TRUE(answerer.boxTexts[0].startsWith("The preset could not be saved to"));
    EXPECT_TRUE(group.Emitted().isEmpty());
    // The value and the name on show are those from before the attempt; the group takes a new name
    // only once its file is written.
    EXPECT_EQ(group.box->Preset().ToString(), "Factory: Warm");
    EXPECT_EQ(group.box->Combo()->currentText(), "Warm tones");
}

TEST_F(PresetFilesTest, DeleteRemovesTheReferencesOwnFile) {
    // "Mine.f1s" is shown as "Shared"; another file bears that name.
    const QString mine =
        PresetRoots::Write(roots.userRoot, "Colors", "Mine", "Shared", Values({{"COsb"_key, 1}}));
    const QString other =
        PresetRoots::Write(roots.userRoot, "Colors", "Shared", "Other", Values({{"COsb"_key, 2}}));
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("User: Mine"));

    answerer.boxAnswer = QMessageBox::No;
    Entry(group.box->ManageMenu(), "Delete")->trigger();
    EXPECT_EQ(answerer.boxTexts, QStringList{"Are you sure you want to delete 'Shared'? This "
                                             "operation cannot be undone"});
    // Plain, as the settings tree's delete question and the replacement question are.
    EXPECT_EQ(answerer.boxIcons, QList<QMessageBox::Icon>{QMessageBox::NoIcon});
    EXPECT_TRUE(QFile::exists(mine));
    EXPECT_EQ(group.box->Combo()->currentText(), "Shared");

    answerer.boxAnswer = QMessageBox::Yes;
    // Deleting by the shown name would remove Shared.f1s. The file is found from the reference
    // "User: Mine", so Mine.f1s goes.
    Entry(group.box->ManageMenu(), "Delete")->trigger();
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(group.box->Combo()->currentText(), "Custom*");
    // User entries stand in the order of their file names, not of the shown ones: Shared.f1s,
    // shown as "Other", comes before Warm.f1s, shown as "My warm".
    EXPECT_EQ(MenuTexts(group.box->PresetMenu()),
              (QStringList{"[x] Custom (*modified)", "-", "Two Words", "Warm tones", "-", "Other",
                           "My warm"}));
    // The group's value still names the deleted preset: nothing was sent.
    EXPECT_TRUE(group.Emitted().isEmpty());
    EXPECT_EQ(group.undoSteps.size(), 0);
}

TEST_F(PresetFilesTest, RenameKeepsValuesAndCategoryAndNamesTheNewPreset) {
    const QString old = PresetRoots::Write(roots.userRoot, "Colors", "Mine", "Mine",
                                           Values({{"COsb"_key, 12}, {"COcb"_key, 3}}), {},
                                           "old text", QVariantMap{{"xx_XX", "Other language"}});
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("User: Mine"));
    QString offeredName, offeredDescription;
    // Set here and not through Run(), because the texts offered must be read before they are
    // replaced.
    answerer.editDialog = [&](EditSettingsDlg* dialog) {
        offeredName = dialog->Name();
        offeredDescription = dialog->Description();
        dialog->NameEdit()->setText("Renamed  one");
        dialog->DescriptionEdit()->setPlainText(" new text ");
        dialog->accept();
    };
    Entry(group.box->ManageMenu(), "Rename")->trigger();
    EXPECT_EQ(offeredName, "Mine");
    EXPECT_EQ(offeredDescription, "old text");

    const QString path = UserFile("Renamed one.f1s");
    EXPECT_FALSE(QFile::exists(old));
    const ParameterMap renamed = ReadBack(path);
    // 12 and 3 come from the old file. The current parameters are not set in this test, and
    // renaming does not take its values from them.
    EXPECT_EQ(renamed.value("COsb"_key).toInt(), 12);
    EXPECT_EQ(renamed.value("COcb"_key).toInt(), 3);
    // The map holds the current locale alone; the name for "xx_XX" from the old file is gone.
    EXPECT_EQ(renamed.value("SEls"_key).toMap(), (QVariantMap{{locale, "Renamed one"}}));
    EXPECT_EQ(renamed.value("SEld"_key).toMap(), (QVariantMap{{locale, "new text"}}));
    EXPECT_EQ(renamed.value("SElc"_key).toMap(), (QVariantMap{{locale, "Kept"}}));
    EXPECT_EQ(group.Emitted(), QStringList{"PRco=User: Renamed one"});
    EXPECT_EQ(group.undoSteps.size(), 0);
    EXPECT_EQ(group.box->Combo()->currentText(), "Renamed one");
    EXPECT_TRUE(Entry(group.box->PresetMenu(), "Renamed one")->isChecked());
}

TEST_F(PresetFilesTest, RenameThatCannotReadOrWriteChangesNothing) {
    const QString old =
        PresetRoots::Write(roots.userRoot, "Colors", "Mine", "Mine", Values({{"COsb"_key, 12}}));
    const QByteArray before = Bytes(old);
    PresetGroupFixture group(&window);
    group.box->SetValueWithKey(kGroupKey, QString("User: Mine"));

    // The new name's file cannot be written (a folder holds its place): the old file stays.
    ASSERT_TRUE(QDir().mkpath(UserFile("Taken.f1s") + "/inside"));
    answerer.boxAnswer = QMessageBox::Yes;
    Run(group, "Rename", "Taken");
    // The folder counts as an existing "Taken", so the first box asks about replacing it; after
    // Yes the second tells of the failure.
    ASSERT_EQ(answerer.boxTexts.size(), 2);
    EXPECT_TRUE(answerer.boxTexts[1].startsWith("The preset could not be saved to"));
    // The old file may be removed only after the new one is written, so it is unchanged here.
    EXPECT_EQ(Bytes(old), before);
    EXPECT_TRUE(group.Emitted().isEmpty());
    EXPECT_EQ(group.box->Preset().ToString(), "User: Mine");

    // The old file went bad after it was chosen: no dialog, no new file.
    answerer.boxTexts.clear();
    PresetRoots::WriteGarbage(old);
    Run(group, "Rename", "Elsewhere");
    EXPECT_EQ(answerer.editDialogs, 1);
    EXPECT_EQ(answerer.boxTexts, QStringList{"The preset 'Mine' could not be read."});
    EXPECT_FALSE(QFile::exists(UserFile("Elsewhere.f1s")));
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_TRUE(group.Emitted().isEmpty());
}

TEST_F(PresetFilesTest, WithoutAUserRootNothingIsListedMadeOrSaved) {
    // A user root that cannot be made: its parent is a file.
    PresetRoots::WriteGarbage(roots.user.path() + "/file");
    test::ScopedEnvironment noUser("PIGMORA_USER_APPDATA", roots.user.path() + "/file/sub");
    ASSERT_TRUE(UserSettingsFolder().isEmpty());
    const QString group = "PresetTestGroupWithoutRoot";
    ASSERT_FALSE(QDir("/" + group).exists());
    PresetGroupFixture fixture(&window, group);
    // With an empty root, root + "/" + group would name a folder at the top of the file system.
    // The check shows that none was made there.
    EXPECT_FALSE(QDir("/" + group).exists());
    EXPECT_EQ(MenuTexts(fixture.box->PresetMenu()), (QStringList{"[x] Custom (*modified)", "-"}));

    answerer.boxAnswer = QMessageBox::Ok;
    Run(fixture, "Save As Preset", "Anything");
    // The missing folder is told before the dialog opens, so no text is typed in vain.
    EXPECT_EQ(answerer.editDialogs, 0);
    EXPECT_EQ(answerer.boxTexts, QStringList{"There is no folder for user presets."});
    EXPECT_TRUE(fixture.Emitted().isEmpty());
}

}  // namespace
}  // namespace pigmora
