// Dragging settings onto the user tree: when a drag starts, where a drop is offered, copying a
// factory setting, moving a user setting, the replacement question, drops that do not come
// from our trees, and a move whose write fails.
#include <gtest/gtest.h>

#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>

#include "filter/SettingFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {
namespace {

using test::ProcessUntil;

// Qt delivers drag events only while a drag of its own runs, which offscreen platforms never
// start; the tests hand them to the view's viewport handling, as Qt does.
class DropTree : public SettingsTreeWidget {
public:
    using QTreeView::viewportEvent;
    using SettingsTreeWidget::SettingsTreeWidget;
};

// Filled in by the runner that Drag installs. Both flags stay false when no drag begins, so a
// false moveAccepted alone does not tell a refused move from a drag that did not run.
struct DragOutcome {
    bool started = false;
    bool moveAccepted = false;
};

// The fixture base is built before the members, so its folders exist by the time the two trees are
// constructed. The trees list them only in SetUp.
class SettingsDragTest : public ::testing::Test, public test::SettingsFixture {
protected:
    void SetUp() override {
        ASSERT_NE(general, nullptr);
        // These files must be on disk before SetSettingsFolder, which lists the folder. A test
        // that writes another one later has to call PopulateList itself. The number becomes the
        // setting's "BEsi" value.
        WriteSetting(factoryFolder, "Portraits", "Soft", 11, {{"de_DE", "Weich"}});
        WriteSetting(factoryFolder, "", "Plain", 12);
        WriteSetting(userFolder, "", "Mine", 21, {{"de_DE", "Meins"}});
        WriteSetting(userFolder, "Travel", "Trip", 22);
        factory.SetSettingsFolder("Pigmora");
        users.SetSettingsFolder("Pigmora");
        for (SettingsTreeWidget* tree : {&factory, &users}) {
            // Centre and EmptySpace work out their points from the laid-out view, so the tree
            // needs a real size and has to be shown.
            tree->resize(300, 400);
            tree->show();
        }
    }
    QPoint Centre(const SettingsTreeWidget& tree, const QTreeWidgetItem* item) const {
        return tree.visualItemRect(item).center();
    }
    // A point ten pixels above the lower edge of the user tree's viewport. It is empty only while
    // the rows do not reach down that far, so a test must keep the user tree short.
    QPoint EmptySpace() const { return QPoint(20, users.viewport()->height() - 10); }
    // Takes the name first and then the category, the reverse of WriteSetting and HasSetting.
    QString UserPath(const QString& name, const QString& category) const {
        return MakeSettingFilePath(name, category, userRoot, "Pigmora");
    }

    // Presses on the item and moves the mouse by `distance` with the button held, as a user
    // starts a drag. While the drag runs, the user tree is offered it at `at` (a move, then a
    // drop unless only moving), its payload replaced by `payload` when one is given.
    DragOutcome Drag(SettingsTreeWidget& source, QTreeWidgetItem* item, QPoint at, bool drop = true,
                     int distance = 30, const QByteArray& payload = {}) {
        DragOutcome outcome;
        // The runner stands in for the drag's own event loop. It captures the locals of this call
        // by reference, so it must not stay installed after the return.
        const SettingsTreeWidget::DragRunner previous =
            SettingsTreeWidget::SetDragRunner([&](QDrag& drag) {
                outcome.started = true;
                QMimeData* mime = drag.mimeData();
                // Replacing the data here, after the source tree has built its drag, gives a drag
                // that really started in our trees but carries a payload they did not make.
                if (!payload.isEmpty())
                    mime->setData(SettingsTreeWidget::kMimeType, payload);
                QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
                users.viewportEvent(&move);
                // Read before the drop is sent, so it tells the answer to the move alone. The drop
                // follows even after a refusal, which makes the drop handling prove that it checks
                // for itself.
                outcome.moveAccepted = move.isAccepted();
                if (drop) {
                    QDropEvent event(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
                    users.viewportEvent(&event);
                }
            });
        const QPoint from = Centre(source, item);
        const QPoint to = from + QPoint(distance, 0);
        // Positions here belong to the source's viewport; the outer `at` belongs to the user
        // tree's.
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                              Qt::MouseButtons held) {
            QMouseEvent event(type, at, source.viewport()->mapToGlobal(at), button, held,
                              Qt::NoModifier);
            // sendEvent returns only after the event was handled, so the outcome can be read
            // without running an event loop.
            QApplication::sendEvent(source.viewport(), &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move names no button as its cause and reports the left one as held; the release below
        // is the other way round.
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        SettingsTreeWidget::SetDragRunner(previous);
        return outcome;
    }
    QTreeWidgetItem* FactorySoft() const { return factory.FindSettingItem("Soft", "Portraits"); }

    test::ScopedLocale locale{"en_US"};
    DropTree factory{false};
    DropTree users{true};
    test::DialogAnswerer answerer;
};

TEST_F(SettingsDragTest, ADragStartsFromASettingItemPastTheStartDistanceOnly) {
    // findItems without the recursive flag looks at the top level only, so this is the category
    // itself.
    QTreeWidgetItem* category = factory.findItems("Portraits", Qt::MatchExactly)[0];
    EXPECT_FALSE(Drag(factory, category, EmptySpace(), false).started);
    // A distance equal to startDragDistance is still too short; the mouse has to go beyond it. The
    // default of 30 pixels used by the other calls does.
    EXPECT_FALSE(
        Drag(factory, FactorySoft(), EmptySpace(), false, QApplication::startDragDistance())
            .started);
    EXPECT_TRUE(Drag(factory, FactorySoft(), EmptySpace(), false).started);
    EXPECT_TRUE(QDir(userFolder).entryList({"Portraits*"}).isEmpty()) << "nothing was dropped";
}

TEST_F(SettingsDragTest, AFactorySettingDroppedOnEmptySpaceIsCopiedIntoItsCategory) {
    ASSERT_TRUE(Drag(factory, FactorySoft(), EmptySpace()).started);
    const QString copy = UserPath("Soft", "Portraits");
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(factory.HasSetting("Portraits", "Soft")) << "the factory keeps it";
    EXPECT_TRUE(QFile::exists(factoryFolder + "/Portraits__Soft.f1s"));
    ParameterMap map;
    ASSERT_TRUE(SettingFile().Read(copy, map));
    // The locale is en_US, so a German name in the copy shows that the languages not in use were
    // carried over too.
    EXPECT_EQ(map.value("SEls"_key).toMap().value("de_DE").toString(), "Weich")
        << "its own category keeps every language";

    // The new item is selected and loaded a moment later, as a user setting.
    Global()->parameters.insert("SEus"_key, false);
    // The item is looked up again on each pass, and the wait ends after three seconds at the
    // latest.
    EXPECT_TRUE(ProcessUntil(
        [&] { return users.currentItem() == users.FindSettingItem("Soft", "Portraits"); }, 3000));
    // It was set to false just before, so true can only come from loading the copy.
    EXPECT_TRUE(Global()->parameters.value("SEus"_key).toBool());
    EXPECT_EQ(Global()->parameters.value("BEsi"_key).toInt(), 11);
}

TEST_F(SettingsDragTest, AUserSettingMovesOnlyIntoAnotherCategory) {
    QTreeWidgetItem* mine = users.FindSettingItem("Mine", "");
    QTreeWidgetItem* trip = users.FindSettingItem("Trip", "Travel");
    // Empty space stands for no category, which is where Mine already is. The next line tries its
    // own row, with the same result.
    EXPECT_FALSE(Drag(users, mine, EmptySpace(), false).moveAccepted) << "it is there already";
    EXPECT_FALSE(Drag(users, mine, Centre(users, mine), false).moveAccepted);
    // A drop on a setting's row aims at the category of that setting, here Travel. Only a move is
    // sent, so the file stays where it is.
    EXPECT_TRUE(Drag(users, mine, Centre(users, trip), false).moveAccepted);
    EXPECT_TRUE(QFile::exists(UserPath("Mine", "")));

    ASSERT_TRUE(Drag(users, users.FindSettingItem("Mine", ""), Centre(users, trip)).started);
    EXPECT_FALSE(QFile::exists(UserPath("Mine", "")));
    ParameterMap map;
    ASSERT_TRUE(SettingFile().Read(UserPath("Mine", "Travel"), map));
    // Mine was written with a German name as well, "Meins", which must be gone after the move.
    EXPECT_EQ(map.value("SEls"_key).toMap(), (QVariantMap{{"en_US", "Mine"}}))
        << "a new category keeps only the language in use";
    EXPECT_EQ(map.value("SElc"_key).toMap(), (QVariantMap{{"en_US", "Travel"}}));
    EXPECT_EQ(map.value("SEld"_key).toMap(), (QVariantMap{{"en_US", "Mine described"}}));
    EXPECT_FALSE(users.HasSetting("", "Mine"));
    EXPECT_TRUE(users.HasSetting("Travel", "Mine"));
    EXPECT_EQ(users.FindSettingItem("Mine", "Travel")->toolTip(0), "Mine described");
}

TEST_F(SettingsDragTest, ADeclinedReplacementLeavesBothSettingsAsTheyWere) {
    // Written after SetUp listed the folder, hence the PopulateList. Its 99 differs from the
    // factory's 11, so a replacement would change the bytes.
    const QString existing = WriteSetting(userFolder, "Portraits", "Soft", 99);
    users.PopulateList();
    const QByteArray before = test::FileBytes(existing);
    answerer.boxAnswer = QMessageBox::No;
    ASSERT_TRUE(Drag(factory, FactorySoft(), EmptySpace()).started);
    // Comparing the whole list also proves that the question came up just once.
    EXPECT_EQ(answerer.boxTexts,
              QStringList{" 'Soft' already exists. Would you like to replace it? This operation "
                          "cannot be undone"});
    EXPECT_EQ(test::FileBytes(existing), before);
    EXPECT_TRUE(users.HasSetting("Portraits", "Soft"));
    EXPECT_TRUE(factory.HasSetting("Portraits", "Soft"));
}

// Another program can offer a "corvane/setting" naming any file; taken as a move, the drop
// would read that file into the user's settings and then delete it.
TEST_F(SettingsDragTest, DropsNotStartedInOurTreesOrNamingAnotherFileDoNothing) {
    QTemporaryDir elsewhere;
    const QString victim = WriteSetting(elsewhere.path() + "/Pigmora", "", "Victim", 5);
    const QByteArray before = test::FileBytes(victim);
    const QStringList userFiles = QDir(userFolder).entryList({"*.f1s"});
    // A payload has four fields split by "*!*": the tree, the category (a blank for none), the
    // name and the file path.
    const QByteArray foreign = ("User*!* *!*Victim*!*" + victim).toUtf8();

    QMimeData mime;
    mime.setData(SettingsTreeWidget::kMimeType, foreign);
    // Sent outside Drag, so no drag of our trees is running when it arrives.
    QDragEnterEvent enter(EmptySpace(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    users.viewportEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(EmptySpace(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    users.viewportEvent(&drop);

    // Started in our trees, but the payload names another file, or is not one setting.
    QTreeWidgetItem* mine = users.FindSettingItem("Mine", "");
    const QTreeWidgetItem* trip = users.FindSettingItem("Trip", "Travel");
    // Tree, category and name fit the dragged item; only the path differs.
    const QByteArray forged = ("User*!* *!*Mine*!*" + victim).toUtf8();
    EXPECT_FALSE(Drag(users, mine, Centre(users, trip), true, 30, forged).moveAccepted);
    // Five fields instead of four, although the last one is the right path.
    const QByteArray extra = ("User*!* *!*Mine*!*x*!*" + userFolder + "/Mine.f1s").toUtf8();
    EXPECT_FALSE(Drag(users, mine, Centre(users, trip), true, 30, extra).moveAccepted);
    // mid(4) cuts off "User", so everything but the tree's name is what the item really offers.
    const QByteArray wrongTree = "Factory" + users.DragPayload(mine).mid(4);
    EXPECT_FALSE(Drag(users, mine, Centre(users, trip), true, 30, wrongTree).moveAccepted);

    // Gives work put off to the event loop time to happen before the files are compared.
    QTest::qWait(150);
    EXPECT_EQ(test::FileBytes(victim), before);
    EXPECT_EQ(QDir(userFolder).entryList({"*.f1s"}), userFiles);
    EXPECT_TRUE(answerer.boxTexts.isEmpty());
}

TEST_F(SettingsDragTest, AMoveWhoseWriteFailsKeepsTheSetting) {
    const QString name = test::kUnwritableName;
    const QString path = WriteSetting(userFolder, "", name, 7);
    users.PopulateList();
    const QByteArray before = test::FileBytes(path);
    // Two empty results would compare equal below and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(Drag(users, users.FindSettingItem(name, ""),
                     Centre(users, users.FindSettingItem("Trip", "Travel")))
                    .started);
    EXPECT_EQ(answerer.boxTexts, QStringList{"The file could not be written."});
    // The source may be removed only after the new file was written, otherwise a failed write
    // would lose the setting.
    EXPECT_EQ(test::FileBytes(path), before);
    EXPECT_TRUE(users.HasSetting("", name));
    EXPECT_FALSE(users.HasSetting("Travel", name));
}

}  // namespace
}  // namespace pigmora
