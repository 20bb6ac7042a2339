// The window tests' fixture: a fake batch host, the general filter over it (with the
// framework's small test medium, so renders are quick), a fake clock, and the window as a
// probe subclass that opens the protected parts the tests look at and counts the hooks.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "tests/render/TestMedium.h"
#include "tests/ui/window/FakeBatchHost.h"
#include "ui/window/FilterWindow.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pigmora::test {

class FakeClock : public MonotonicClock {
public:
    qint64 NowMs() const override { return now; }
    qint64 now = 1000000;
};

class ProbeWindow : public FilterWindow {
public:
    using FilterWindow::AddStepToUndoStack;
    using FilterWindow::CopyCurrentParametersToControls;
    using FilterWindow::FilterWindow;
    using FilterWindow::m_Controls;
    using FilterWindow::m_CopyingToControls;
    using FilterWindow::m_CurrentTool;
    using FilterWindow::m_FactoryTree;
    using FilterWindow::m_ImageRecords;
    using FilterWindow::m_NextButton;
    using FilterWindow::m_OkButton;
    using FilterWindow::m_Preview;
    using FilterWindow::m_PreviewDone;
    using FilterWindow::m_PreviewView;
    using FilterWindow::m_RedrawTimer;
    using FilterWindow::m_RenderingThumbnails;
    using FilterWindow::m_RestoringUndoStep;
    using FilterWindow::m_SettingsPanel;
    using FilterWindow::m_SettingsSplitter;
    using FilterWindow::m_SplitModeCombo;
    using FilterWindow::m_Step1Done;
    using FilterWindow::m_Step2Delay;
    using FilterWindow::m_Step2Done;
    using FilterWindow::m_Tabs;
    using FilterWindow::m_ThumbnailAbort;
    using FilterWindow::m_ThumbnailFilter;
    using FilterWindow::m_ThumbnailStrip;
    using FilterWindow::m_UndoIndex;
    using FilterWindow::m_UndoMemoryBudget;
    using FilterWindow::m_UndoSteps;
    using FilterWindow::m_UserTree;
    using FilterWindow::m_VisitedImages;
    using FilterWindow::m_ZoomEdit;
    using FilterWindow::MaximumItemSizeChanged;
    using FilterWindow::setHandDrag;
    using FilterWindow::setInPreviewTool;
    using FilterWindow::setZoomTool;
    using FilterWindow::UpdateForNewImage;

    int ControlPanelWidth() override { return panelWidth; }
    // Control tabs to restore an index into; a window that has no split-mode combo.
    void BuildFilterControls() override {
        for (int i = 0; i < extraTabs; ++i)
            m_Tabs->addTab(new QWidget, QStringLiteral("tab %1").arg(i));
        if (withoutSplitCombo) {
            delete m_SplitModeCombo;
            m_SplitModeCombo = nullptr;
        }
    }
    void HandleParameterChange(int key, const QVariant& value) override {
        hookCalls.append({key, value});
    }
    void UpdateThumbnails() override {
        ++thumbnailOffers;
        FilterWindow::UpdateThumbnails();
    }
    void WaitForPreview() override {
        FilterWindow::WaitForPreview();
        if (duringWait) {
            auto once = std::move(duringWait);
            duringWait = nullptr;
            once();
        }
    }

    int panelWidth = 300;
    int extraTabs = 0;
    bool withoutSplitCombo = false;
    QList<QPair<int, QVariant>> hookCalls;
    int thumbnailOffers = 0;
    std::function<void()> duringWait;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        QSettings().clear();
    }
    void TearDown() override {
        window.reset();
        if (general)
            DeleteGeneralFilter(general);
        general = nullptr;
        host.reset();
        QSettings().clear();
    }
    // A shown window over `images` batch images.
    void Open(int images, const FakeImageOptions& options = {}, bool standalone = true,
              int panelWidth = 300) {
        host = std::make_unique<FakeBatchHost>(images, options);
        host->standalone = standalone;
        general = CreateGeneralFilter(host.get(), 0);
        ASSERT_NE(general, nullptr);
        window = std::make_unique<ProbeWindow>();
        window->panelWidth = panelWidth;
        window->extraTabs = extraTabs;
        window->withoutSplitCombo = withoutSplitCombo;
        if (!screens.isEmpty())
            window->availableScreens = [this] { return screens; };
        window->SetClock(clock);
        window->beep = [this] { ++beeps; };
        window->PrepareForDisplay();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    GeneralFilter* Global() const { return GeneralFilter::Instance(); }
    ParameterMap& Map() const { return GeneralFilter::Instance()->parameters; }
    // Makes the window active so keys sent to its handle reach its focus widget.
    void Activate() {
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    TestMediumRegistration medium;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<FakeBatchHost> host;
    IGeneralFilter* general = nullptr;
    std::unique_ptr<ProbeWindow> window;
    int beeps = 0;
    // For the next Open: the desktop's available screen rectangles (empty: the real ones),
    // control tabs, no split-mode combo.
    QList<QRect> screens;
    int extraTabs = 0;
    bool withoutSplitCombo = false;
};

}  // namespace pigmora::test
