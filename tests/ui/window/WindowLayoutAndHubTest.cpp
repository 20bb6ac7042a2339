/*
 * Checks how the window lays out its panels and buttons, what a changed parameter sets off, and
 * when the redraw steps run. A change enters through OnUIParameterChanged, which updates the map,
 * calls the hook, passes the parameters on to unvisited images and resets the redraw steps;
 * TriggerRedraw then fires those steps according to the time since the last geometry change. The
 * clock tests cut the window off from its preview and move a fake clock by hand, so their limits
 * are exact to the millisecond. Tests that loop over modes or image counts open a new window in
 * each pass and look its widgets up again.
 */
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolBar>
#include <cstdlib>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora::test {
namespace {

// The button row: the widgets' object names and the fixed spacings, left to right.
QStringList ButtonRow(QWidget* window, QPushButton* ok) {
    // Finds the layout that holds the OK button directly and lists its items in order; if no
    // layout holds it, the list stays empty. Hidden widgets are listed too, so a row can name
    // nextButton while the button is not shown.
    QStringList row;
    for (QLayout* layout : window->findChildren<QLayout*>()) {
        if (layout->indexOf(ok) < 0)
            continue;
        // A spacer that expands in no direction is a fixed gap and is listed by its width, for
        // example "30". A stretch expands and is left out, since its width depends on the window.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget())
                row.append(item->widget()->objectName());
            else if (item->spacerItem() && item->expandingDirections() == Qt::Orientations())
                row.append(QString::number(item->spacerItem()->sizeHint().width()));
        }
    }
    return row;
}

using WindowLayoutTest = WindowTest;

TEST_F(WindowLayoutTest, PanelsKeepTheirWidthsAndASubclassWidensTheTabs) {
    Open(1, {}, true, 400);
    // The tabs get 30 pixels on top of the width asked for: 400 + 30 = 430. Equal minimum and
    // maximum widths are what keep a panel from stretching.
    EXPECT_EQ(window->m_Tabs->minimumWidth(), 430);
    EXPECT_EQ(window->m_Tabs->maximumWidth(), 430);
    EXPECT_EQ(window->m_SettingsPanel->minimumWidth(), 255);
    EXPECT_EQ(window->m_SettingsPanel->maximumWidth(), 255);
    EXPECT_EQ(window->ControlMinimumWidth(), 320);
    EXPECT_EQ(window->objectName(), "FilterWindow");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

// From the smallest window to a large screen the preview takes all the width the fixed panels
// leave, and each button row stays inside its panel.
TEST_F(WindowLayoutTest, ThePreviewTakesTheSpareWidthAndButtonsStayInTheirPanels) {
    for (int panelWidth : {250, 300}) {
        Open(3, {}, true, panelWidth);
        // The tabs, the settings panel and the view each sit in a panel of their own, and this is
        // the widget around those panels. A change in the nesting breaks these parentWidget()
        // chains.
        QWidget* container = window->m_Tabs->parentWidget()->parentWidget();
        QWidget* left = window->m_SettingsPanel->parentWidget();
        QWidget* preview = window->m_PreviewView->parentWidget();
        QWidget* right = window->m_Tabs->parentWidget();
        // Gives a widget's rectangle in the container's coordinates, so widgets with different
        // parents can be compared.
        auto span = [container](QWidget* w) {
            return QRect(w->mapTo(container, QPoint()), w->size());
        };
        // 1 x 1 lies below the minimum, so it stands for the smallest window: the wait below
        // expects the requested size raised to minimumSize().
        for (QSize size : {QSize(1, 1), QSize(1280, 800), QSize(1600, 1000), QSize(2560, 1440)}) {
            SCOPED_TRACE(QString("panel %1, window %2 x %3")
                             .arg(panelWidth)
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            window->resize(size);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window->size() == size.expandedTo(window->minimumSize()); }));
            QApplication::processEvents();
            EXPECT_EQ(span(left).left(), 0);
            // QRect::right() is the last pixel inside, hence the + 1: a panel 255 wide at 0 ends
            // at 254 and its neighbour starts at 255. Equality rules out both a gap and an
            // overlap.
            EXPECT_EQ(span(preview).left(), span(left).right() + 1);
            EXPECT_EQ(span(right).left(), span(preview).right() + 1);
            EXPECT_EQ(span(right).right(), container->width() - 1) << "nothing beside the tabs";
            // 250 gives 280 and 300 gives 330, whatever the window's size: spare width must not go
            // to the tabs.
            EXPECT_EQ(window->m_Tabs->width(), panelWidth + 30);
            for (const char* name : {"cancelButton", "nextButton", "okButton"}) {
                const QRect button = span(window->findChild<QPushButton*>(name));
                EXPECT_GE(button.left(), span(right).left()) << name;
                EXPECT_LE(button.right(), span(right).right()) << name;
            }
            const QRect save = span(window->findChild<QPushButton*>("saveButton"));
            EXPECT_GE(save.left(), span(left).left());
            EXPECT_LE(save.right(), span(left).right());
        }
        TearDown();
    }
}

// A 1024 x 768 screen holds the whole window with a window manager's frame: at its narrowest
// the toolbar reaches in beside Save, and no button, tab or toolbar covers another or leaves
// the window. With room, the toolbar is centred under the preview and the navigator sits level
// with the trees.
TEST_F(WindowLayoutTest, ASmallScreenHoldsTheWholeWindowAndNothingOverlaps) {
    Open(3);
    // Leaves 24 of the 1024 pixels for the window manager's frame.
    EXPECT_LE(window->minimumSizeHint().width(), 1000);
    QWidget* preview = window->m_PreviewView->parentWidget();
    auto* toolBar = window->findChild<QToolBar*>();
    ASSERT_NE(toolBar, nullptr);
    // Maps to the window's own coordinates, since the toolbar, the tabs and the buttons have
    // different parents.
    auto at = [this](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint()), w->size()); };
    for (QSize size : {QSize(1000, 700), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->size() == size.expandedTo(window->minimumSize()); }));
        QApplication::processEvents();
        QList<QPair<QString, QRect>> parts = {{"toolbar", at(toolBar)},
                                              {"tabs", at(window->m_Tabs)}};
        for (const char* name : {"saveButton", "cancelButton", "nextButton", "okButton"})
            parts.append({name, at(window->findChild<QPushButton*>(name))});
        // Starting j at i + 1 compares each pair once: six parts make 15 pairs.
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(window->rect().contains(parts[i].second)) << parts[i].first.toStdString();
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                    << parts[i].first.toStdString() << " and " << parts[j].first.toStdString();
        }
        EXPECT_EQ(at(window->findChild<ThumbnailWidget*>()).top(),
                  at(window->m_SettingsPanel).top());
    }
    // Stands after the loop, so it applies to the last size, 1600 x 1000; at 1000 wide the toolbar
    // may sit off centre. One pixel is allowed because QRect::center() rounds to whole pixels.
    EXPECT_LE(std::abs(at(toolBar).center().x() - at(preview).center().x()), 1);
}

TEST_F(WindowLayoutTest, ButtonTextsKeepRoomToTheirEdges) {
    // One image gives the short text "OK", three give "Finish Batch", so both lengths are
    // measured.
    for (int images : {1, 3}) {
        Open(images);
        for (const char* name : {"saveButton", "cancelButton", "nextButton", "okButton"}) {
            auto* button = window->findChild<QPushButton*>(name);
            // The 24 pixels are for both sides together, 12 each when the text is centred.
            EXPECT_GE(button->width() - button->fontMetrics().horizontalAdvance(button->text()), 24)
                << name << " " << button->text().toStdString();
        }
        TearDown();
    }
}

TEST_F(WindowLayoutTest, ButtonsAndStripFollowTheModeAndTheImageCount) {
    // The expected state for one combination of image count and mode; strip serves for the
    // thumbnail strip and for the Next button, which appear together.
    struct Case {
        int images;
        bool standalone;
        QString okText;
        QStringList row;
        bool strip;
        QString okTip;
    };
    const QString apply = "Applies the filter with the current setting";
    const QList<Case> cases = {
        {1, true, "OK", {"cancelButton", "30", "nextButton", "okButton"}, false, apply},
        {3,
         true,
         "Finish Batch",
         {"cancelButton", "30", "nextButton", "okButton"},
         true,
         "Finish the batch session. The current setting will be applied to any unmodified "
         "images in the batch list."},
        {1, false, "OK", {"cancelButton", "30", "okButton"}, false, apply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.okText.toStdString() + (c.standalone ? " stand-alone" : " plug-in"));
        Open(c.images, {}, c.standalone);
        EXPECT_EQ(window->m_OkButton->text(), c.okText);
        EXPECT_EQ(window->m_OkButton->toolTip(), c.okTip);
        EXPECT_EQ(ButtonRow(window.get(), window->m_OkButton), c.row);
        EXPECT_EQ(window->m_ThumbnailStrip->isVisible(), c.strip);
        // As a plug-in the row has no Next button, so the pointer is checked before use.
        if (window->m_NextButton) {
            EXPECT_EQ(window->m_NextButton->isVisible(), c.strip);
            EXPECT_EQ(window->m_NextButton->isEnabled(), c.strip) << "enabled before the last";
        }
        // The strip holds its images even while it is hidden for a single one.
        EXPECT_EQ(window->m_ThumbnailStrip->count(), c.images);
        EXPECT_EQ(host->GetCurrentImage(), 0);
        TearDown();
    }
}

TEST_F(WindowLayoutTest, TitleNamesTheSettingAndItsModifiedState) {
    Open(1);
    // QVariant and not QString or bool, so that a case can tell a missing key, given as {}, from
    // an empty text or a value of the wrong type.
    struct Case {
        QVariant category, name, modified;
        QString title;
    };
    const QString base = "Corvane Pigmora 3 | Pigmora";
    // An empty name or category drops its part of the title along with the separator. A text such
    // as "not a bool" would turn true in QVariant::toBool(), yet the title must not say modified
    // for it.
    const QList<Case> cases = {
        {"Portraits", "Soft", true, base + " | Portraits | Soft (modified)"},
        {{}, {}, {}, base},
        {"", "Soft", false, base + " | Soft"},
        {"Portraits", "", "not a bool", base + " | Portraits"},
    };
    for (const Case& c : cases) {
        for (auto [key, value] : {std::pair{"SEca"_key, c.category}, std::pair{"SEna"_key, c.name},
                                  std::pair{"SEmo"_key, c.modified}}) {
            // An invalid value removes the key, so that nothing from the case before lingers in
            // the map.
            if (value.isValid())
                Map().insert(key, value);
            else
                Map().remove(key);
        }
        // Writing to the map announces nothing, so the title has to be refreshed by hand.
        window->UpdateWindowTitle();
        EXPECT_EQ(window->windowTitle(), c.title);
    }
}

using HubTest = WindowTest;

TEST_F(HubTest, TheFirstChangeMarksTheSettingModifiedAndClearsBothTrees) {
    Open(1);
    const QString neutral = "Factory Default";
    ASSERT_TRUE(window->m_FactoryTree->HasSetting(QString(), neutral));
    // Both trees get a current item first; otherwise finding none after the change would prove
    // nothing.
    window->m_FactoryTree->setCurrentItem(window->m_FactoryTree->FindSetting(QString(), neutral));
    window->m_UserTree->setCurrentItem(window->m_UserTree->topLevelItem(0));
    // Set after the selections, since picking a setting loads it and changes this flag. The hook
    // calls are cleared last for the same reason, so that exactly one is left to count.
    Map().insert("SEmo"_key, false);
    window->hookCalls.clear();

    window->OnUIParameterChanged("Intn"_key, 42);
    EXPECT_EQ(Map().value("Intn"_key), QVariant(42));
    EXPECT_TRUE(Map().value("SEmo"_key).toBool());
    EXPECT_EQ(window->m_FactoryTree->currentItem(), nullptr);
    EXPECT_EQ(window->m_UserTree->currentItem(), nullptr);
    EXPECT_TRUE(window->windowTitle().endsWith(" (modified)"));
    ASSERT_EQ(window->hookCalls.size(), 1);
    EXPECT_EQ(window->hookCalls[0].first, "Intn"_key);

    // A second change finds the setting already modified: the value is still taken and the flag
    // stays set.
    window->OnUIParameterChanged("Intn"_key, 43);
    EXPECT_EQ(Map().value("Intn"_key), QVariant(43));
    EXPECT_TRUE(Map().value("SEmo"_key).toBool());

    // Loading a setting (here by picking it in the tree) clears the modified state.
    window->m_FactoryTree->setCurrentItem(window->m_FactoryTree->FindSetting(QString(), neutral));
    EXPECT_FALSE(Map().value("SEmo"_key).toBool());
    EXPECT_FALSE(window->windowTitle().endsWith(" (modified)"));
}

TEST_F(HubTest, WhileCopyingToControlsTheMapStaysButHookRedrawAndBatchRun) {
    Open(3);
    window->m_RedrawTimer.stop();
    Map().insert("SEmo"_key, false);
    Map().insert("Intn"_key, 5);
    const ParameterMap before = Map();
    // Both steps are marked as done so that their reset by the change can be seen.
    window->m_Step1Done = window->m_Step2Done = true;
    // Empties the strip's queue; a negative number means that no image is pending. The three
    // pending images found at the end must therefore come from the change.
    window->m_ThumbnailStrip->TakeNearestPendingImage();
    while (window->m_ThumbnailStrip->TakeNearestPendingImage() >= 0) {
    }
    // Clears the parameters of an image not yet visited, so that finding the map there later
    // proves it was passed on.
    host->SetImageParameters(2, {});

    window->hookCalls.clear();
    // Puts the window by hand into the state it has while it fills its controls. Values coming
    // back from the controls must not be written then, or loading a setting would mark it as
    // modified.
    window->m_CopyingToControls = true;
    window->OnUIParameterChanged("Intn"_key, 99);
    window->m_CopyingToControls = false;
    EXPECT_EQ(Map(), before) << "neither the value nor 'SEmo' is written";
    ASSERT_EQ(window->hookCalls.size(), 1);
    // The hook is given the new 99 although the map keeps 5.
    EXPECT_EQ(window->hookCalls[0].second, QVariant(99));
    EXPECT_FALSE(window->m_Step1Done);
    EXPECT_FALSE(window->m_Step2Done);
    EXPECT_TRUE(window->m_RedrawTimer.isActive()) << "the timer is started again";
    EXPECT_EQ(host->GetImageParameters(2), before) << "propagated to the batch";
    EXPECT_EQ(window->m_ThumbnailStrip->PendingImages().size(), 3);
}

TEST_F(HubTest, UnvisitedImagesTakeTheMapAndVisitedImagesKeepTheirs) {
    Open(3);
    // Leaves image 0 for image 1, so both count as visited from here on and image 2 does not.
    window->UpdateForNewImage(0, 1);
    ASSERT_EQ(host->GetCurrentImage(), 1);
    window->OnUIParameterChanged("Intn"_key, 11);
    const ParameterMap visitedOne = host->GetImageParameters(1);
    window->UpdateForNewImage(1, 0);
    ASSERT_EQ(host->GetCurrentImage(), 0);

    // Made on image 0 after 11 was stored with image 1: the 22 has to reach images 0 and 2 and
    // pass over image 1.
    window->OnUIParameterChanged("Intn"_key, 22);
    EXPECT_EQ(host->GetImageParameters(0).value("Intn"_key), QVariant(22)) << "current";
    EXPECT_EQ(host->GetImageParameters(1).value("Intn"_key), QVariant(11)) << "visited";
    EXPECT_EQ(host->GetImageParameters(2).value("Intn"_key), QVariant(22)) << "unvisited";
    EXPECT_EQ(window->m_VisitedImages, (QList<int>{0, 1}));
    (void)visitedOne;
}

TEST_F(HubTest, CopyingPushesEveryKeyInOrderAndCallsTheHook) {
    Open(1);
    QSignalSpy pushed(window.get(), &FilterWindow::CurrentParametersChanged);
    window->hookCalls.clear();
    window->CopyCurrentParametersToControls();
    // One signal for each key in the map, neither skipped nor doubled.
    ASSERT_EQ(pushed.size(), Map().size());
    // Starts at the lowest int, so the first key passes whatever its number; after that each key
    // must be greater than the one before.
    int previous = std::numeric_limits<int>::min();
    for (const QList<QVariant>& args : pushed) {
        EXPECT_GT(args[0].toInt(), previous);
        previous = args[0].toInt();
        EXPECT_EQ(args[1], Map().value(previous));
    }
    EXPECT_EQ(window->hookCalls.size(), Map().size());
    EXPECT_FALSE(window->m_CopyingToControls);
}

// The clock alone: no real ticks, and the preview neither started by the steps nor asking
// for reruns itself.
class RedrawClockTest : public WindowTest {
protected:
    // Stops the real timer and cuts the connections in both directions. Signals from the steps
    // then start no render, and the preview cannot add rerun signals to those being counted.
    void OpenIsolated() {
        Open(1);
        window->m_RedrawTimer.stop();
        window->disconnect(window->m_Preview);
        window->m_Preview->disconnect(window.get());
    }
};

// A watch not yet started must read as more than an hour, so that a first check against a delay
// finds it already over. After Restart() it follows the clock exactly.
TEST(Stopwatch, NeverStartedReadsAsLongPast) {
    auto clock = std::make_shared<FakeClock>();
    Stopwatch watch(clock);
    EXPECT_GT(watch.ElapsedMs(), 3600 * 1000);
    watch.Restart();
    clock->now += 7;
    EXPECT_EQ(watch.ElapsedMs(), 7);
}

// Counts the window's signals from its construction on, so it has to be made after OpenIsolated()
// to leave out what the opening sends.
struct ClockSpies {
    explicit ClockSpies(FilterWindow* w)
        : step1(w, &FilterWindow::FilterStep1),
          step2(w, &FilterWindow::FilterStep2),
          rerun(w, &FilterWindow::rerunFilterComingSoon) {}
    QSignalSpy step1, step2, rerun;
};

TEST_F(RedrawClockTest, StepsFollowTheLastGeometryChangeNotTheParameterChange) {
    OpenIsolated();
    ClockSpies spies(window.get());
    // Stands for one tick of the redraw timer, sent by hand at a chosen time.
    auto tick = [this] { window->TriggerRedraw(kRedrawTimerTick); };

    window->TriggerRedraw(kRedrawGeometryChanged);
    clock->now += 9;
    tick();
    EXPECT_EQ(spies.step1.size(), 0) << "9 ms after the zoom";
    clock->now += 191;  // 200 ms after the zoom
    // Resets both steps 200 ms after the zoom. Step 1 still comes on the very next tick, which
    // shows that the delay counts from the zoom and not from this change.
    window->OnUIParameterChanged("Intn"_key, 3);
    window->m_RedrawTimer.stop();
    tick();
    EXPECT_EQ(spies.step1.size(), 1);
    EXPECT_EQ(spies.step2.size(), 0);
    // 200 + 299 = 499, one short of the limit for step 2; the single millisecond added next
    // reaches it.
    clock->now += 299;
    tick();
    EXPECT_EQ(spies.step2.size(), 0) << "499 ms after the zoom";
    clock->now += 1;
    tick();
    EXPECT_EQ(spies.step2.size(), 1) << "500 ms after the zoom";
    tick();
    EXPECT_EQ(spies.step1.size(), 1) << "each step once per reset";
    EXPECT_EQ(spies.step2.size(), 1);

    // Long after the last zoom a change gets both steps on the next tick.
    clock->now += 5000;
    // The zoom is now 5500 ms old, so both delays have passed and a single tick sends both steps.
    window->OnUIParameterChanged("Intn"_key, 4);
    tick();
    EXPECT_EQ(spies.step1.size(), 2);
    EXPECT_EQ(spies.step2.size(), 2);
}

TEST_F(RedrawClockTest, AGeometryChangeWithinTenMillisecondsDoesNotAbortTheRender) {
    OpenIsolated();
    ClockSpies spies(window.get());
    // Opening the window changed the geometry too; a second later, that change is too old to hold
    // back the first rerun.
    clock->now += 1000;
    window->TriggerRedraw(kRedrawGeometryChanged);
    EXPECT_EQ(spies.rerun.size(), 1) << "long after the view's first geometry change";
    // The gap must be more than 10 ms: after 10 the count stays at 1, after 11 it rises to 2, and
    // after 5 it stays at 2.
    for (auto [step, rerun] : {std::pair{10, 1}, std::pair{11, 2}, std::pair{5, 2}}) {
        clock->now += step;
        window->TriggerRedraw(kRedrawGeometryChanged);
        EXPECT_EQ(spies.rerun.size(), rerun) << step << " ms after the previous one";
    }
    EXPECT_FALSE(window->m_RedrawTimer.isActive()) << "a geometry change starts no timer";
    // By contrast, an explicit update does start the timer.
    window->UpdateView();
    EXPECT_TRUE(window->m_RedrawTimer.isActive());
}

TEST_F(RedrawClockTest, AFinishedPreviewOffersEveryTickAThumbnail) {
    OpenIsolated();
    // Clears whatever was counted while the window opened, so that the two ticks below give
    // exactly 2.
    window->thumbnailOffers = 0;
    window->PreviewProcessingDone();
    window->TriggerRedraw(kRedrawTimerTick);
    window->TriggerRedraw(kRedrawTimerTick);
    EXPECT_EQ(window->thumbnailOffers, 2);
    // The change makes the finished preview out of date, so the next tick serves the redraw again
    // and offers no thumbnail.
    window->OnUIParameterChanged("Intn"_key, 1);
    window->TriggerRedraw(kRedrawTimerTick);
    EXPECT_EQ(window->thumbnailOffers, 2) << "until a change resets the redraw";
    window->TriggerRedraw(RedrawReason(7));
    EXPECT_EQ(window->thumbnailOffers, 2);
}

}  // namespace
}  // namespace pigmora::test
