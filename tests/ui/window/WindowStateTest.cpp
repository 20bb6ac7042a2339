// The window's state between runs: layout, screens, tab, split mode and the setting in use.
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QSplitter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "app/HostSession.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/Preview.h"

namespace pigmora::test {
namespace {

// kRight starts at x = 1920, the first column past kWide, so the two form one desktop with the
// screens side by side.
const QRect kWide(0, 0, 1920, 1200);
const QRect kSmall(0, 0, 1280, 1024);
const QRect kRight(1920, 0, 1280, 1024);

// The tests set `screens` before Open, then compare what a second window restores with what the
// first one left at Close.
class WindowStateTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Rearrange selects the tab at index 2, which needs at least three tabs to exist.
        extraTabs = 3;
    }
    // Closes the window as `accept` says and forgets it, keeping what it wrote.
    void Close(bool accept) {
        // Both ways out must hide the window. The failed ASSERT returns from Close alone, not from
        // the calling test. The window goes first, then the filter, then the host, so that nothing
        // the window still uses disappears under it.
        accept ? window->OnOk() : window->OnCancel();
        ASSERT_FALSE(window->isVisible());
        window.reset();
        DeleteGeneralFilter(general);
        general = nullptr;
        host.reset();
    }
    // 800 x 600 as far as the layout's minimum allows.
    QSize FirstRunSize() const { return QSize(800, 600).expandedTo(window->minimumSize()); }
    // The first pane's share of a splitter: a restored state, scaled to a window of another size.
    static double FirstShare(const QList<int>& sizes) {
        // value() yields 0 for a missing pane and max() keeps the divisor at 1 or more, so an
        // empty or collapsed splitter gives 0. Sizes of {100, 300} give 0.25.
        return sizes.value(0) / double(std::max(1, sizes.value(0) + sizes.value(1)));
    }
    QSplitter* MainSplit() const { return qobject_cast<QSplitter*>(window->centralWidget()); }
    // A layout unlike the built-in one.
    void Rearrange() {
        // These sizes are requests which minimum sizes and the splitters may adjust, so callers
        // read the real values back afterwards. Events are processed last to let the layout settle
        // before that.
        window->resize(640, 480);
        window->move(20, 30);
        MainSplit()->setSizes({300, 150});
        window->m_SettingsSplitter->setSizes({100, 300});
        window->m_Tabs->setCurrentIndex(2);
        window->m_SplitModeCombo->setCurrentIndex(3);
        QApplication::processEvents();
    }
    // The count is passed apart from the rectangles so that a test can make the two disagree.
    static QByteArray Record(qint32 count, const QList<QRect>& rectangles) {
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        out << count;
        for (const QRect& r : rectangles)
            out << r;
        return record;
    }
};

TEST_F(WindowStateTest, TheFirstRunOpensAtTheBuiltInLayout) {
    screens = {kSmall};
    Open(1);
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_EQ(window->size(), FirstRunSize());
    EXPECT_EQ(window->m_Tabs->currentIndex(), 0);
    EXPECT_EQ(window->m_SplitModeCombo->currentIndex(), 0);
    EXPECT_EQ(int(window->m_Preview->SplitMode()), 0);
    EXPECT_EQ(Map().value("SEna"_key).toString(), "Factory Default") << "the last settings ran";
}

TEST_F(WindowStateTest, TheFirstRunKeepsTheWholeWindowOnASmallScreen) {
    // The layout's minimum is wider than a 1024 px screen leaves beside x = 100.
    struct Row {
        QRect screen;
        bool heightFits;
    };
    // At a height of 600 the window ends at 100 + 600 = 700, which fits in 768 but not in 640, so
    // only the second row has to move up as well.
    for (const Row& row : {Row{QRect(0, 0, 1024, 768), true}, Row{QRect(0, 0, 1024, 640), false}}) {
        screens = {row.screen};
        Open(1);
        ASSERT_GT(100 + window->width(), 1024) << "a window that fits shows nothing here";
        // frameGeometry includes the title bar and borders, which have to stay on the screen too.
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(row.screen.contains(frame)) << frame.x() << "," << frame.y();
        if (row.heightFits)
            EXPECT_EQ(frame.y(), 100) << "the side that fits stays at 100";
        // The window is moved to fit, not shrunk.
        EXPECT_EQ(window->size(), FirstRunSize());
        Close(false);
    }
}

TEST_F(WindowStateTest, GeometryComesBackOnlyWhereTheScreensStillHoldIt) {
    struct Row {
        const char* name;
        QList<QRect> saved, now;
        bool geometry;
    };
    // The expectations follow one rule: every saved screen must lie within a present one. kSmall
    // fits inside kWide but not the reverse, and a screen moved down by 10 pixels no longer covers
    // the top ten rows of its old place.
    const QList<Row> rows = {
        {"the same screen", {kSmall}, {kSmall}, true},
        {"saved on two screens, restored on one", {kWide, kRight}, {kWide}, false},
        {"two screens still there", {kWide, kRight}, {kWide, kRight, kSmall}, true},
        {"a larger desktop", {kSmall}, {kWide}, true},
        {"a smaller desktop", {kWide}, {kSmall}, false},
        {"the second screen moved", {kWide, kRight}, {kWide, kRight.translated(0, 10)}, false},
    };
    Open(1);
    const QList<int> builtInMainSplit = MainSplit()->sizes();
    // Called by hand here and after each row, so it has to bear being run again when the test
    // framework calls it at the end.
    TearDown();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        screens = row.saved;
        Open(1);
        Rearrange();
        const QRect geometry = window->geometry();
        const QList<int> mainSplit = MainSplit()->sizes();
        const QList<int> settingsSplit = window->m_SettingsSplitter->sizes();
        Close(false);

        screens = row.now;
        Open(1);
        // The main splitter shares the fate of the geometry, while the settings splitter, tab and
        // split mode checked below come back in every row.
        if (row.geometry) {
            EXPECT_EQ(window->geometry(), geometry);
            EXPECT_EQ(MainSplit()->sizes(), mainSplit);
        } else {
            EXPECT_EQ(window->pos(), QPoint(100, 100));
            EXPECT_EQ(window->size(), FirstRunSize());
            EXPECT_EQ(MainSplit()->sizes(), builtInMainSplit);
        }
        // Compared as a share because the window may have reopened at another size, where the pane
        // widths in pixels differ.
        EXPECT_NEAR(FirstShare(window->m_SettingsSplitter->sizes()), FirstShare(settingsSplit),
                    0.01);
        EXPECT_EQ(window->m_Tabs->currentIndex(), 2);
        EXPECT_EQ(window->m_SplitModeCombo->currentIndex(), 3);
        EXPECT_EQ(int(window->m_Preview->SplitMode()), 3);
        TearDown();
    }
}

TEST_F(WindowStateTest, TheScreenRecordIsACountAndInclusiveRectanglesAndMayEndEarly) {
    screens = {kWide, kRight};
    Open(1);
    Close(false);
    QSettings settings;
    // Spelt out by hand so that the stored format is pinned independently of Record. QRect streams
    // its inclusive edges, so the right edge of kRight is 1920 + 1280 - 1 = 3199.
    EXPECT_EQ(settings.value("FilterDialog/screens").toByteArray(),
              QByteArray::fromHex("00000002"
                                  "00000000000000000000077f000004af"
                                  "000007800000000000000c7f000003ff"));
    struct Row {
        const char* name;
        QByteArray record;
        bool geometry;
    };
    // The cut record holds 4 + 16 + 2 = 22 bytes where two rectangles need 36. The one with three
    // screens repeats kRight, so each rectangle is present and only the count is too high. An
    // empty list asks for no screen, so the geometry is restored.
    const QList<Row> rows = {
        {"whole", Record(2, {kWide, kRight}), true},
        {"ends within the second rectangle", Record(2, {kWide}).append("\0\0", 2), false},
        {"more screens than the desktop has", Record(3, {kWide, kRight, kRight}), false},
        {"no count", QByteArray("\0\0", 2), false},
        {"no screens", Record(0, {}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.setValue("FilterDialog/screens", row.record);
        // Emptied so that the geometry of the previous row cannot place this window.
        settings.setValue("FilterDialog/geometry", QByteArray());
        Open(1);
        window->resize(640, 480);
        window->move(20, 30);
        const QByteArray geometry = window->saveGeometry();
        // Destroyed without Close, since closing through OK or Cancel stores a screen record and
        // would replace the one under test.
        window.reset();
        settings.setValue("FilterDialog/geometry", geometry);
        window = std::make_unique<ProbeWindow>();
        // The screen list has to be in place before PrepareForDisplay, after which the position is
        // checked.
        window->availableScreens = [this] { return screens; };
        window->PrepareForDisplay();
        // The saved position was requested as (20, 30), so standing at (100, 100) means the
        // geometry was refused.
        EXPECT_EQ(window->pos() != QPoint(100, 100), row.geometry);
        window.reset();
        DeleteGeneralFilter(general);
        general = nullptr;
    }
}

TEST_F(WindowStateTest, CancelKeepsTheLastSettingAndOkRewritesIt) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        // Recognisable old values, so that an untouched key can be told from a rewritten one.
        QSettings().setValue("FilterDialog/Last Mode", "Earlier");
        QSettings().setValue("FilterDialog/Pigmora/last used", "kept");
        Open(1);
        window->OnUIParameterChanged("PTbs"_key, 58);
        Close(accept);
        QSettings settings;
        settings.beginGroup("FilterDialog");
        // The layout is stored on Cancel as well as on OK; only the mode and the setting depend on
        // the choice.
        for (const char* key : {"screens", "geometry", "mainSplit", "SettingsTabSplitter",
                                "Pigmora/last tab", "Pigmora/split mode"})
            EXPECT_TRUE(settings.contains(key)) << key;
        EXPECT_EQ(settings.value("Last Mode").toString(), accept ? "Pigmora" : "Earlier");
        const QString last = settings.value("Pigmora/last used").toString();
        if (accept)
            EXPECT_TRUE(last.contains(QStringLiteral("keyid=\"%1\">58<").arg("PTbs"_key)))
                << last.toStdString();
        else
            EXPECT_EQ(last, "kept");
        TearDown();
    }
}

TEST_F(WindowStateTest, AWindowWithoutSplitModeComboNeitherWritesNorReadsIt) {
    withoutSplitCombo = true;
    // A stored mode of 4 would show in the preview if it were read; the preview must stay at 0.
    QSettings().setValue("FilterDialog/Pigmora/split mode", 4);
    Open(1);
    EXPECT_EQ(window->m_SplitModeCombo, nullptr);
    EXPECT_EQ(int(window->m_Preview->SplitMode()), 0);
    // Removed before closing, so that finding the key afterwards could only mean that Close wrote
    // it. The tab key below shows that the state was saved at all.
    QSettings().remove("FilterDialog/Pigmora/split mode");
    Close(false);
    EXPECT_FALSE(QSettings().contains("FilterDialog/Pigmora/split mode"));
    EXPECT_TRUE(QSettings().contains("FilterDialog/Pigmora/last tab"));
}

// Closed with OK, the next window opens as this one was, and a start without a window renders
// with the setting it left.
TEST_F(WindowStateTest, AMaximisedWindowReopensMaximised) {
    // The real screen is used here, as the platform sizes a maximised window by it.
    screens = {QGuiApplication::primaryScreen()->availableGeometry()};
    Open(1);
    window->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    Close(false);
    Open(1);
    EXPECT_TRUE(window->isMaximized());
    Close(false);
}

TEST_F(WindowStateTest, ARoundTripRestoresLayoutAndSettingAndTheWindowlessStartUsesIt) {
    screens = {kSmall};
    Open(1);
    Rearrange();
    window->OnUIParameterChanged("PTbs"_key, 61);
    window->AddStepToUndoStack();
    const QRect geometry = window->geometry();
    const QList<int> mainSplit = MainSplit()->sizes();
    const QList<int> settingsSplit = window->m_SettingsSplitter->sizes();
    Close(true);

    Open(1);
    EXPECT_EQ(window->geometry(), geometry);
    EXPECT_EQ(MainSplit()->sizes(), mainSplit);
    // Exact sizes can be compared here because the window reopens at the same size.
    EXPECT_EQ(window->m_SettingsSplitter->sizes(), settingsSplit);
    EXPECT_EQ(window->m_Tabs->currentIndex(), 2);
    EXPECT_EQ(window->m_SplitModeCombo->currentIndex(), 3);
    EXPECT_EQ(Map().value("PTbs"_key).toInt(), 61);
    // The mark comes back with the setting, though nothing was changed in this window.
    EXPECT_TRUE(window->windowTitle().endsWith(" (modified)"));
    // Cancel leaves the stored setting alone, so the start below still finds the 61 that OK wrote.
    Close(false);

    QTemporaryDir dir;
    const QString photo = CopyPhoto(dir, "chelsea.jpg", "a.jpg");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        auto session = StartSession("PigmoraWindowStateTest", "noui", out, err,
                                    {"-no-ui", "-s:" + dir.path() + "/result.jpg", photo});
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }, 60000));
        EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
        EXPECT_EQ(session->HostAdapter()->GetImageParameters(0).value("PTbs"_key).toInt(), 61);
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/result.jpg"));
    }
    // Closed only after the block above has destroyed the session, which was given both files.
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace pigmora::test
