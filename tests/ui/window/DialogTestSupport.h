// The product dialog's fixture: the window tests' fake batch host and clock, with the dialog
// as a probe subclass that opens its protected parts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <memory>

#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "tests/render/TestMedium.h"
#include "tests/ui/window/FakeBatchHost.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/Preview.h"
#include "ui/window/PigmoraDialog.h"

namespace pigmora::test {

class ProbeDialog : public PigmoraDialog {
public:
    using PigmoraDialog::ApplyMediumToPanels;
    using PigmoraDialog::CopyCurrentParametersToControls;
    using PigmoraDialog::m_ActivateLayerTab;
    using PigmoraDialog::m_ActivateLayerTabCheckbox;
    using PigmoraDialog::m_ArtisticStyleGroup;
    using PigmoraDialog::m_BackgroundPage;
    using PigmoraDialog::m_BackgroundPanels;
    using PigmoraDialog::m_ColorAdjustmentsGroup;
    using PigmoraDialog::m_ColorsPage;
    using PigmoraDialog::m_ComicsModeControl;
    using PigmoraDialog::m_Controls;
    using PigmoraDialog::m_CurrentMedium;
    using PigmoraDialog::m_CurrentTool;
    using PigmoraDialog::m_DebugGroup;
    using PigmoraDialog::m_LayerEffectGroups;
    using PigmoraDialog::m_LayersPage;
    using PigmoraDialog::m_MaskControl;
    using PigmoraDialog::m_NextButton;
    using PigmoraDialog::m_OkButton;
    using PigmoraDialog::m_Preview;
    using PigmoraDialog::m_Step1Delay;
    using PigmoraDialog::m_Step1Done;
    using PigmoraDialog::m_Step2Delay;
    using PigmoraDialog::m_Step2Done;
    using PigmoraDialog::m_StylizeModeControl;
    using PigmoraDialog::m_Tabs;
    using PigmoraDialog::m_ThumbnailStrip;
    using PigmoraDialog::m_ToneAdjustmentsGroup;
    using PigmoraDialog::m_UndoSteps;
    using PigmoraDialog::PigmoraDialog;
    using PigmoraDialog::setHandDrag;
    using PigmoraDialog::setInPreviewTool;
    using PigmoraDialog::setZoomTool;
    using PigmoraDialog::TabPageColumn;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        QSettings().clear();
    }
    void TearDown() override {
        Close();
        QSettings().clear();
    }
    // A shown dialog over `images` batch images; the settings stay.
    void Open(int images = 1, const FakeImageOptions& options = {}) {
        host = std::make_unique<FakeBatchHost>(images, options);
        general = CreateGeneralFilter(host.get(), 0);
        ASSERT_NE(general, nullptr);
        dialog = std::make_unique<ProbeDialog>();
        dialog->SetClock(clock);
        dialog->beep = [] {};
        dialog->PrepareForDisplay();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QApplication::processEvents();
    }
    void Open(const FakeImageOptions& options) { Open(1, options); }
    void Close() {
        dialog.reset();
        if (general)
            DeleteGeneralFilter(general);
        general = nullptr;
        host.reset();
    }
    // Makes the dialog active so keys sent to its handle reach its focus widget.
    void Activate() {
        QApplication::setActiveWindow(dialog.get());
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    ParameterMap& Map() const { return GeneralFilter::Instance()->parameters; }
    // Drags the pointer with the left button held from the middle of the picture a quarter of
    // its width to the right, as a user paints one stroke.
    void DragAcrossPreview(QGraphicsView& view) {
        const QRectF picture = dialog->m_Preview->sceneRect();
        QWidget* port = view.viewport();
        const QPoint from = view.mapFromScene(picture.center());
        const QPoint to = view.mapFromScene(picture.center() + QPointF(picture.width() / 4, 0));
        QTest::mouseMove(port, from);
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(dialog->windowHandle(), key, modifiers);
    }
    // The medium as the hub applies a change of 'FiMO'.
    void ChooseMedium(ParameterKey medium) { dialog->OnUIParameterChanged("FiMO"_key, medium); }

    TestMediumRegistration medium;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<FakeBatchHost> host;
    IGeneralFilter* general = nullptr;
    std::unique_ptr<ProbeDialog> dialog;
};

}  // namespace pigmora::test
