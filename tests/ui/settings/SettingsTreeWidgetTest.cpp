// The settings trees: listing a folder of setting files, the tooltips, selecting with and
// without loading, the deferred selection, moving through the settings and the item
// operations the commands and drops use.
#include <gtest/gtest.h>

#include <QFile>
#include <QFocusEvent>
#include <QSignalSpy>

#include "filter/SettingFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {
namespace {

using test::ProcessUntil;

// The top level as "name" or "category: child, child".
QStringList Shape(const SettingsTreeWidget& tree) {
    // An item without children gives its bare text, so an empty category would look like a plain
    // setting here.
    QStringList shape;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children.append(top->child(c)->text(0));
        shape.append(children.isEmpty() ? top->text(0) : top->text(0) + ": " + children.join(", "));
    }
    return shape;
}

// Each setting gets a different number, which loading puts into "BEsi". BrushSize therefore tells
// which file was loaded last, and tests set it to 5, a number no file here has, to show that
// nothing was loaded.
class SettingsTreeWidgetTest : public ::testing::Test, public test::SettingsFixture {
protected:
    void SetUp() override {
        ASSERT_NE(general, nullptr);
        WriteSetting(factoryFolder, "Portraits", "Soft", 11, {{"de_DE", "Weich"}});
        WriteSetting(factoryFolder, "Portraits", "Hard", 22);
        WriteSetting(factoryFolder, "Landscapes", "Sky", 33);
        WriteSetting(factoryFolder, "", "Factory Default", 44);
        WriteSetting(userFolder, "", "Mine", 55);
        factory.SetSettingsFolder("Pigmora");
        users.SetSettingsFolder("Pigmora");
    }
    int BrushSize() const { return Global()->parameters.value("BEsi"_key).toInt(); }
    // Gives an empty string when no item is current.
    QString CurrentName(const SettingsTreeWidget& tree) const {
        return tree.currentItem() ? tree.currentItem()->text(0) : QString();
    }

    test::ScopedLocale locale{"en_US"};
    SettingsTreeWidget factory{false};
    SettingsTreeWidget users{true};
};

TEST_F(SettingsTreeWidgetTest, ListsPlainSettingsForTheLocaleThenCategoriesAsPlainStrings) {
    for (const char* name : {"b", "A", "Banana"})
        WriteSetting(userFolder, "", name, 1);
    // "Zoo" comes before "apple" because categories compare as plain strings, capitals first.
    // Names follow the locale instead, both at the top level and inside a category: a, B, y.
    WriteSetting(userFolder, "Zoo", "x", 1);
    WriteSetting(userFolder, "apple", "y", 1);
    WriteSetting(userFolder, "apple", "B", 1);
    WriteSetting(userFolder, "apple", "a", 1);
    // Not listed: a broken file, a setting of another filter, a file of another type.
    QFile broken(userFolder + "/Broken.f1s");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<setting");
    broken.close();
    ParameterMap other = EmptySettingMap();
    other.insert("SEls"_key, QVariantMap{{"en_US", "Alien"}});
    // A readable file, left out only because it was written for another filter's name.
    ASSERT_TRUE(SettingFile().Write(userFolder + "/Alien.f1s", other, "SomeOtherFilter"));
    QFile::copy(userFolder + "/A.f1s", userFolder + "/A.txt");

    EXPECT_TRUE(users.PopulateList());
    EXPECT_EQ(Shape(users), (QStringList{"A", "b", "Banana", "Mine", "Zoo: x", "apple: a, B, y"}));
    EXPECT_EQ(users.Categories(), (QStringList{"Zoo", "apple"}));
    EXPECT_EQ(users.headerItem()->text(0), "User Settings");
    EXPECT_EQ(factory.headerItem()->text(0), "Factory Settings");
    // Only the user tree takes drops; the factory tree is just a source.
    EXPECT_TRUE(users.acceptDrops());
    EXPECT_FALSE(factory.acceptDrops());
    EXPECT_EQ(SettingsTreeWidget::factoryTree, &factory);
    EXPECT_EQ(SettingsTreeWidget::userTree, &users);

    QTreeWidgetItem* x = users.FindSettingItem("x", "Zoo");
    ASSERT_NE(x, nullptr);
    // The item keeps its file's path under UserRole, and the file name joins category and name
    // with two underscores.
    EXPECT_EQ(x->data(0, Qt::UserRole).toString(), userFolder + "/Zoo__x.f1s");
    EXPECT_EQ(x->toolTip(0), "x described");
}

TEST_F(SettingsTreeWidgetTest, AMissingFolderGivesFalseAndAnEmptyTree) {
    SettingsTreeWidget missing{false};
    // A factory folder that does not exist is reported with false, while the user tree below
    // creates its folder and succeeds with nothing to list.
    EXPECT_FALSE(missing.SetSettingsFolder("NoSuchFilter"));
    EXPECT_EQ(missing.topLevelItemCount(), 0);
    SettingsTreeWidget mine{true};
    EXPECT_TRUE(mine.SetSettingsFolder("NewFilter"));
    EXPECT_TRUE(QDir(userRoot + "/NewFilter").exists());
    EXPECT_EQ(mine.topLevelItemCount(), 0);
}

TEST_F(SettingsTreeWidgetTest, LongDescriptionsBreakAfterTheBlankPastFortyCharacters) {
    const QString line39(39, 'a');
    // A line breaks at the first blank with at least 40 counted characters before it. In the
    // fourth case "eight" ends at 39, so the break waits until after "nine" at 44. In the last
    // case counting starts after the word holding the line break: from "restarts" on, "width" ends
    // at 36 and "here" at 41, so the break follows "here". A text of 40 characters or more also
    // gains a blank at its end.
    const struct {
        QString text;
        QString tip;
    } cases[] = {
        {line39, line39},
        {"", ""},
        {QString(40, 'a'), QString(40, 'a') + " \n"},
        {"one two three four five six seven eight nine ten",
         "one two three four five six seven eight nine \nten "},
        {"a line\nbreak restarts the count of the line width here ok",
         "a line\nbreak restarts the count of the line width here \nok "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsTreeWidget::WrapToolTip(c.text), c.tip) << c.text.toStdString();
}

TEST_F(SettingsTreeWidgetTest, SelectingLoadsTheFileAndTellsWhichTreeItCameFrom) {
    QSignalSpy factoryUndo(&factory, &SettingsTreeWidget::AddUndoStep);
    QSignalSpy loaded(Global(), &GeneralFilter::newSettingLoaded);
    // Making an item current is what loads it, within the call, so the values can be checked at
    // once.
    users.setCurrentItem(users.FindSettingItem("Mine", ""));
    EXPECT_EQ(BrushSize(), 55);
    EXPECT_TRUE(Global()->parameters.value("SEus"_key).toBool());

    factory.setCurrentItem(factory.FindSettingItem("Soft", "Portraits"));
    EXPECT_EQ(BrushSize(), 11);
    EXPECT_FALSE(Global()->parameters.value("SEus"_key).toBool());
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Soft");
    EXPECT_EQ(Global()->parameters.value("SEca"_key).toString(), "Portraits");
    EXPECT_EQ(users.currentItem(), nullptr) << "one setting is current at most";
    EXPECT_TRUE(users.selectedItems().isEmpty());
    EXPECT_EQ(factoryUndo.count(), 1);
    // One for Mine and one for Soft. Clearing the user tree when the factory tree takes over is
    // not a load.
    EXPECT_EQ(loaded.count(), 2);

    // A category loads nothing, asks for no step and leaves the other tree alone.
    users.setCurrentItem(users.FindSettingItem("Mine", ""));
    // Picking Mine again has cleared the factory tree, so the category really becomes current
    // here. The brush size stays at Mine's 55.
    factory.setCurrentItem(factory.findItems("Landscapes", Qt::MatchExactly)[0]);
    EXPECT_EQ(BrushSize(), 55);
    EXPECT_EQ(CurrentName(users), "Mine");
    EXPECT_EQ(factoryUndo.count(), 1);
}

TEST_F(SettingsTreeWidgetTest, KeysTheFileDoesNotCarryKeepTheirValues) {
    // The file carries "BEsi" but not "PTbs". Loading lays its keys over the current parameters
    // and does not reset the others.
    ParameterMap partial = EmptySettingMap();
    partial.insert("BEsi"_key, 77);
    partial.insert("SEls"_key, QVariantMap{{"en_US", "Partial"}});
    // The filter name must be the one the tree was set to, or the file would not be listed.
    ASSERT_TRUE(SettingFile().Write(userFolder + "/Partial.f1s", partial, "Pigmora"));
    users.PopulateList();
    Global()->parameters.insert("PTbs"_key, 123);
    users.setCurrentItem(users.FindSettingItem("Partial", ""));
    EXPECT_EQ(BrushSize(), 77);
    EXPECT_EQ(Global()->parameters.value("PTbs"_key).toInt(), 123);
}

TEST_F(SettingsTreeWidgetTest, AFileGoneSinceListingLoadsNothingButStillAsksForAStep) {
    QSignalSpy undo(&users, &SettingsTreeWidget::AddUndoStep);
    QSignalSpy loaded(Global(), &GeneralFilter::newSettingLoaded);
    Global()->parameters.insert("BEsi"_key, 5);
    // The tree is not listed again, so the item outlives its file.
    QFile::remove(userFolder + "/Mine.f1s");
    users.setCurrentItem(users.FindSettingItem("Mine", ""));
    EXPECT_EQ(BrushSize(), 5);
    EXPECT_EQ(loaded.count(), 0);
    // The step is asked for on the selection and does not depend on whether the file could be
    // read.
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(SettingsTreeWidgetTest, MarkingTheSelectedSettingNamesItWithoutLoading) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    // The arguments are category, name, whether to load, whether to clear the selection
    // afterwards, and whether to put it all off until later.
    factory.SelectSetting("Portraits", "Hard", true, false, false);
    EXPECT_EQ(BrushSize(), 22);
    Global()->parameters.insert("BEsi"_key, 5);
    Global()->parameters.insert("SEna"_key, "Other");
    // Hard is already current. Without loading, its name and category are still written to the
    // parameters, replacing "Other", while the brush size keeps the 5 set above.
    factory.SelectSetting("Portraits", "Hard", false, false, false);
    EXPECT_EQ(Global()->parameters.value("SEna"_key).toString(), "Hard");
    EXPECT_EQ(Global()->parameters.value("SEca"_key).toString(), "Portraits");
    EXPECT_EQ(BrushSize(), 5);
    // The one step comes from the loading call; marking adds none.
    EXPECT_EQ(undo.count(), 1);

    // The user's next pick loads as usual.
    factory.setCurrentItem(factory.FindSettingItem("Sky", "Landscapes"));
    // Turning loading off holds for that one call only; left on, it would make this pick load
    // nothing.
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(undo.count(), 2);

    // Asked to load, the selected setting is read again.
    Global()->parameters.insert("BEsi"_key, 5);
    // Sky is current already, so no change of the current item would trigger the load; the call
    // has to read the file itself.
    factory.SelectSetting("Landscapes", "Sky", true, false, false);
    EXPECT_EQ(BrushSize(), 33);
}

TEST_F(SettingsTreeWidgetTest, SelectingWithoutLoadingLoadsNothingAndClearingLeavesNoneCurrent) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    Global()->parameters.insert("BEsi"_key, 5);
    factory.SelectSetting("Portraits", "Hard", false, false, false);
    EXPECT_EQ(CurrentName(factory), "Hard");
    EXPECT_EQ(BrushSize(), 5);
    EXPECT_EQ(undo.count(), 0);

    // The load comes first and the clearing after it, so the values of Sky stay in use although no
    // item is current.
    factory.SelectSetting("Landscapes", "Sky", true, true, false);
    EXPECT_EQ(BrushSize(), 33);
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_TRUE(factory.selectedItems().isEmpty());

    // An unknown name selects nothing, loads nothing and asks for no step: the count remains at
    // the one from Sky.
    factory.SelectSetting("Portraits", "Missing", true, false, false);
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(SettingsTreeWidgetTest, ADeferredSelectionHappensLaterWithTheLastArguments) {
    // Both calls return before anything is selected. The second replaces the arguments of the
    // first, so Soft must not be what gets selected.
    factory.SelectSetting("Portraits", "Soft", true, false, true);
    factory.SelectSetting("Portraits", "Hard", true, false, true);
    EXPECT_EQ(factory.currentItem(), nullptr);
    // The selection waits for the event loop, which ProcessUntil runs below.
    EXPECT_NE(BrushSize(), 22);
    EXPECT_TRUE(ProcessUntil([&] { return CurrentName(factory) == "Hard"; }, 2000));
    EXPECT_EQ(BrushSize(), 22);
}

// A view gaining the keyboard focus would make its first item current, and so load it over
// the setting in use.
TEST_F(SettingsTreeWidgetTest, GainingTheFocusLoadsNothing) {
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    Global()->parameters.insert("BEsi"_key, 5);
    for (Qt::FocusReason reason :
         {Qt::TabFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        // Losing the focus first makes each of the three rounds a fresh gain. The events are sent
        // straight to the tree, so the test does not depend on the window being active.
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QApplication::sendEvent(&factory, &focusOut);
        QFocusEvent focusIn(QEvent::FocusIn, reason);
        QApplication::sendEvent(&factory, &focusIn);
    }
    EXPECT_EQ(factory.currentItem(), nullptr);
    EXPECT_EQ(BrushSize(), 5);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(SettingsTreeWidgetTest, NextAndPreviousCrossCategoriesAndStopAtTheEnds) {
    // Factory Default | Landscapes: Sky | Portraits: Hard, Soft
    QSignalSpy undo(&factory, &SettingsTreeWidget::AddUndoStep);
    factory.movetoNextSetting();
    EXPECT_EQ(factory.currentItem(), nullptr) << "nothing to start from";

    factory.SelectSetting("", "Factory Default", true, false, false);
    QStringList seen;
    // Three settings follow the first one, so the fourth step has nowhere to go and stays on Soft.
    // The way back ends on Factory Default in the same manner.
    for (int i = 0; i < 4; ++i) {
        factory.movetoNextSetting();
        seen.append(CurrentName(factory));
    }
    EXPECT_EQ(seen, (QStringList{"Sky", "Hard", "Soft", "Soft"}));
    EXPECT_EQ(BrushSize(), 11);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        factory.movetoPreviousSetting();
        seen.append(CurrentName(factory));
    }
    EXPECT_EQ(seen, (QStringList{"Hard", "Sky", "Factory Default", "Factory Default"}));
    EXPECT_EQ(BrushSize(), 44);
    // One for the first selection and three for each direction. The step that stops at either end
    // adds none.
    EXPECT_EQ(undo.count(), 7);

    // With the selection taken by the other tree, the last selected item is the start.
    factory.SelectSetting("Landscapes", "Sky", true, false, false);
    // Selecting in the user tree clears the factory tree's current item, yet the factory tree
    // still remembers Sky, so the next setting is Hard.
    users.setCurrentItem(users.FindSettingItem("Mine", ""));
    ASSERT_EQ(factory.currentItem(), nullptr);
    factory.movetoNextSetting();
    EXPECT_EQ(CurrentName(factory), "Hard");
}

TEST_F(SettingsTreeWidgetTest, FindAndHasMatchExactTexts) {
    // Names and categories must match in full and in case. An empty category means the top level
    // only, so "Soft" is not found there, and a category such as "Portraits" does not count as a
    // setting.
    const struct {
        const char* category;
        const char* name;
        bool held;
    } cases[] = {
        {"Portraits", "Soft", true},   {"Portraits", "Sky", false},
        {"", "Factory Default", true}, {"Landscapes", "Landscapes", false},
        {"", "Soft", false},           {"portraits", "Soft", false},
        {"", "Portraits", false},      {"", "", false},
    };
    for (const auto& c : cases) {
        // HasSetting takes the category first, FindSettingItem the name first.
        EXPECT_EQ(factory.HasSetting(c.category, c.name), c.held) << c.category << "/" << c.name;
        EXPECT_EQ(factory.FindSettingItem(c.name, c.category) != nullptr, c.held)
            << c.category << "/" << c.name;
    }
}

TEST_F(SettingsTreeWidgetTest, AddedItemsTakeTheirPlaceAndEmptyCategoriesGo) {
    // No files stand behind these paths; adding an item only changes the tree.
    users.AddSettingItem("Zed", "", "/z.f1s", "");
    users.AddSettingItem("Alpha", "", "/a.f1s", "described");
    users.AddSettingItem("two", "Travel", "/t2.f1s", "");
    users.AddSettingItem("One", "Travel", "/t1.f1s", "");
    users.AddSettingItem("x", "Art", "/x.f1s", "");
    // The order is the one a listing gives: plain settings first, then categories, whatever the
    // order of the calls.
    EXPECT_EQ(Shape(users), (QStringList{"Alpha", "Mine", "Zed", "Art: x", "Travel: One, two"}));
    EXPECT_TRUE(users.FindSettingItem("One", "Travel")->parent()->isExpanded());
    EXPECT_EQ(users.FindSettingItem("Alpha", "")->toolTip(0), "described");
    // Without a description the tooltip falls back to the name.
    EXPECT_EQ(users.FindSettingItem("Zed", "")->toolTip(0), "Zed");

    // Made current so that the removal also has to drop it as the remembered start for the next
    // step.
    users.setCurrentItem(users.FindSettingItem("x", "Art"));
    users.RemoveSettingItem("art", "x");
    EXPECT_TRUE(users.HasSetting("Art", "x")) << "categories differ in case";
    // x was the only setting in Art, so the category goes with it, while Travel keeps "two" below.
    // Removing a name that is not there changes nothing.
    users.RemoveSettingItem("Art", "x");
    users.RemoveSettingItem("Travel", "One");
    users.RemoveSettingItem("", "Nothing");
    EXPECT_EQ(Shape(users), (QStringList{"Alpha", "Mine", "Zed", "Travel: two"}));
    users.movetoNextSetting();  // the removed item is no start any more
}

}  // namespace
}  // namespace pigmora
