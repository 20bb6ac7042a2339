// The parameter hub and the redraw clock of the filter window.
#include <QGraphicsScene>

#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"

namespace pigmora {

// Clearing the flags lets TriggerRedraw emit both filter steps again and holds thumbnails back
// until PreviewProcessingDone. The clock is left alone; callers restart it themselves when the
// delays must count anew.
void FilterWindow::ResetRedraw() {
    m_Step1Done = false;
    m_Step2Done = false;
    m_PreviewDone = false;
}

void FilterWindow::StartRedrawTimer() {
    // Starting a running timer would begin its 10 ms again, so a quick run of changes could keep
    // putting off the timeout.
    if (!m_RedrawTimer.isActive())
        m_RedrawTimer.start(10);
}

void FilterWindow::OnUIParameterChanged(int key, QVariant value) {
    GeneralFilter* general = General();
    if (!general)
        return;
    if (!ReadBool(general->parameters, "SEmo"_key)) {
        if (!m_CopyingToControls) {
            general->parameters.insert("SEmo"_key, true);
            // No tree item stays selected for a modified setting.
            if (m_FactoryTree)
                m_FactoryTree->setCurrentItem(nullptr);
            if (m_UserTree)
                m_UserTree->setCurrentItem(nullptr);
        }
        UpdateWindowTitle();
    }
    // While the map is being copied to the controls, their answers neither mark the setting as
    // modified nor write back into the map.
    if (!m_CopyingToControls)
        general->parameters.insert(key, value);
    HandleParameterChange(key, QVariant(value));
    ResetRedraw();
    StartRedrawTimer();
    PropagateParametersToBatch();
}

void FilterWindow::PropagateParametersToBatch() {
    IHostAdapter* host = Host();
    GeneralFilter* general = General();
    if (!m_ThumbnailStrip || !host || !general)
        return;
    const int current = host->GetCurrentImage();
    // Visited photos keep their own parameters, whatever thumbnails are selected: the
    // selection says what goes up to the photo-sharing service.
    for (int id : host->GetImageIDs()) {
        // With images 1, 2 and 3, image 2 current and 1 and 2 visited, image 1 is skipped while 2
        // and 3 take the map.
        if (m_VisitedImages.contains(id) && id != current)
            continue;
        m_ThumbnailStrip->QueueThumbnail(id);
        host->SetImageParameters(id, general->parameters);
    }
}

void FilterWindow::CopyCurrentParametersToControls() {
    GeneralFilter* general = General();
    if (!general)
        return;
    // A plain flag, not a counter: a nested call would clear it before the outer walk ends.
    m_CopyingToControls = true;
    // A copy: a control's answer may write into the global map while we walk it.
    const ParameterMap map = general->parameters;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        emit CurrentParametersChanged(it.key(), it.value());
        HandleParameterChange(it.key(), it.value());
    }
    m_CopyingToControls = false;
}

void FilterWindow::OnNewSettingLoaded() {
    CopyCurrentParametersToControls();
    ResetRedraw();
    StartRedrawTimer();
    // Cleared before the propagation, so the batch images receive the unmodified mark too.
    // LoadShownUndoStep, which must keep a modified mark, inserts it again after loading.
    if (GeneralFilter* general = General())
        general->parameters.insert("SEmo"_key, false);
    UpdateWindowTitle();
    PropagateParametersToBatch();
}

void FilterWindow::TriggerRedraw(RedrawReason reason) {
    switch (int(reason)) {
        case 1: {
            const qint64 elapsed = m_RedrawClock.ElapsedMs();
            // Each step goes out once per reset. When the clock has passed both delays, one tick
            // emits both, step 1 first.
            if (!m_Step1Done && elapsed >= m_Step1Delay) {
                emit FilterStep1();
                m_Step1Done = true;
            }
            if (!m_Step2Done && elapsed >= m_Step2Delay) {
                emit FilterStep2();
                m_Step2Done = true;
            }
            // One tick renders at most one thumbnail, so a long queue is spread over many ticks.
            if (m_PreviewDone)
                UpdateThumbnails();
            break;
        }
        case 2:
            // Calls in a burst stay silent: with restarts at 0, 8 and 16 ms, the latter two emit
            // nothing.
            if (m_RedrawClock.ElapsedMs() > 10)
                emit rerunFilterComingSoon();
            ResetRedraw();
            m_RedrawClock.Restart();
            break;
        case 3:
            // The clock runs on, so if the delays have already passed, the next tick repeats the
            // steps at once.
            ResetRedraw();
            StartRedrawTimer();
            break;
        default:
            break;
    }
}

void FilterWindow::RedrawTimerTimeout() {
    TriggerRedraw(RedrawReason(1));
}

void FilterWindow::UpdateView() {
    TriggerRedraw(RedrawReason(3));
}

void FilterWindow::PreviewProcessingDone() {
    m_PreviewDone = true;
}

void FilterWindow::ForceReloadOfImages() {
    if (m_RedrawClock.ElapsedMs() > 10)
        emit rerunFilterComingSoon();
    ResetRedraw();
    m_RedrawClock.Restart();
    if (m_Navigator)
        m_Navigator->NewImage();
}

// Only repaints; the step flags and the clock stay as they are, so no filter step is repeated.
void FilterWindow::UpdatePreview() {
    if (m_PreviewView)
        m_PreviewView->update();
    if (m_Preview)
        m_Preview->update();
}

}  // namespace pigmora
