// The application's main window in both modes: the progressive preview in the middle, the
// navigator and the factory and user settings trees on the left, the control tabs on the
// right, the toolbar and OK/Cancel/Save below and, with two images or more, the batch strip.
// It is the hub every parameter change passes through (into the global ParameterMap, the
// modified flag, the title, the unvisited batch images), it owns the redraw clock that starts
// the preview's two render steps, and it renders the batch thumbnails in the preview's idle
// time. It keeps the undo list of finished edits (whole parameter maps) and, between runs,
// its layout and the setting last accepted. The product dialog derives from it and fills the
// control tabs.
//
// Times are milliseconds on an injectable monotonic clock; the redraw tick is a 10 ms QTimer.
// The window watches the application's key events, but acts only on keys meant for its own
// widgets: dialogs and message boxes keep their keys. GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "filter/ParameterMap.h"
#include "online/RSSFeed.h"
#include "ui/controls/IPresetGroupWindow.h"
#include "ui/preview/RedrawReason.h"
#include "ui/window/BatchImageRecord.h"
#include "ui/window/LowPriorityAbort.h"
#include "ui/window/MonotonicClock.h"

class QAction;
class QComboBox;
class QImage;
class QKeyEvent;
class QMenu;
class QPushButton;
class QShortcut;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace pigmora {

class CustomButton;
class Filter;
class IHostAdapter;
class MultipleThumbnailsWidget;
class ParameterControl;
class PreferencesDialog;
class Preview;
class PreviewView;
class SettingsTreeWidget;
class ThumbnailWidget;
class ZoomLineEdit;

class FilterWindow : public MainWindow, public IPresetGroupWindow {
    Q_OBJECT

public:
    explicit FilterWindow(QWidget* parent = nullptr);
    ~FilterWindow() override;

    // Builds the widgets, restores the state, sets the title and schedules the first fetch of
    // the host's images; once, before the window is shown.
    void PrepareForDisplay() override;

    // The clock behind the redraw clock and the files-added jump (tests move it by hand);
    // both stopwatches read as long past afterwards.
    void SetClock(std::shared_ptr<MonotonicClock> clock);
    // Called where the window refuses a command (undo with nothing to undo); the default beeps.
    std::function<void()> beep;
    // The available rectangles of the desktop's screens in their order; the window state is
    // written for them and its geometry restored only where they still hold it. Tests describe
    // other desktops through it; the default asks QGuiApplication::screens().
    std::function<QList<QRect>()> availableScreens;
    // The undo list's bound: past this many bytes of steps the oldest steps go first.
    static constexpr qint64 kUndoMemoryBudget = qint64(256) << 20;

    virtual void StoreImageRecord(int imageId, const BatchImageRecord& record);
    virtual BatchImageRecord FetchImageRecord(int imageId);
    virtual QString AdjustmentToolTip();
    virtual int ControlPanelWidth();
    virtual int ControlMinimumWidth();
    virtual void GetCurrentParameters(ParameterMap& parameters);
    virtual void UpdateWindowTitle();

    // The preset groups keep their named state while the window puts its own values back.
    bool IsRestoringUndoStep() const override { return m_RestoringUndoStep; }
    bool IsCopyingToControls() const override { return m_CopyingToControls; }

    // A QLineEdit, QTextEdit or QPlainTextEdit: its keys are its own.
    static bool IsTextWidget(const QObject* object);

signals:
    void CurrentParametersChanged(int key, QVariant value);
    void SaveCurrentSettings();
    void FilterStep1();
    void FilterStep2();
    void rerunFilterComingSoon();
    void InPreviewToolSelected();

public slots:
    void OnOk() override;
    void OnCancel() override;
    void OnNewSettingLoaded();
    void onSaveCurrentSettings();
    void UpdatePreview();
    void TriggerRedraw(RedrawReason reason);
    void OnUIParameterChanged(int key, QVariant value);
    void UpdateView();
    void PreviewProcessingDone();
    void ForceReloadOfImages();
    void AddStepToUndoStack();
    void Undo();
    void Redo();
    void originalPressed();
    void originalReleased();
    virtual void reject();
    virtual void currentTabChanged();
    virtual void ManageinPreviewControlVisibility();
    void filesAdded(QList<int> imageIds);

protected slots:
    void setHandDrag();
    void setZoomTool();
    void setInPreviewTool();
    void updateImagesFromHost();
    virtual void CopyCurrentParametersToControls();
    virtual void UpdateForNewImage(int p_OldFileIndex, int p_NewFileIndex);
    void MaximumItemSizeChanged(int size);
    void LoadLastSettings(QString name_of_last_used);
    void LoadLastSettings();
    void ReloadSettingTrees();
    void RSSStateChanged();
    void OnRSSFeedClicked(bool checked);
    void OnToFlickrClicked(bool checked);

private slots:
    void RedrawTimerTimeout();
    void OnHelpMenuAbout();
    void Help();
    void ShowPreferences();
    void HandleSplitModeChange();
    void LoadNeutralSettings();
    void Save();
    void runUserSettingsImport();
    void MoveNext();
    void OnSettingWritten();

protected:
    virtual void BuildUI();
    virtual QWidget* CreateModeControl();
    virtual void BuildFilterControls();
    virtual void SaveWindowState(bool accepted);
    virtual void RestoreWindowState();
    virtual void HandleParameterChange(int key, const QVariant& value);
    virtual void UpdateThumbnails();
    // Returns once the preview's renders are idle; events may run meanwhile, a further image
    // switch among them.
    virtual void WaitForPreview();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // 0 move, 1 in-preview, 2 zoom: its button checked, the others not, the view told.
    void SelectTool(int tool);
    // Return and Enter picking an entry in an open list of the window never accept the window,
    // nor does Escape closing such a list cancel it.
    void ClaimKeyForOpenList(QKeyEvent* key) const;
    void CreateActions();
    QToolBar* BuildToolBar();
    QToolButton* CreateHelpButton();
    void BuildSettingsPanel();
    void PropagateParametersToBatch();
    void RenderNextThumbnail();
    // The two step flags and the preview-done flag cleared, so the clock runs the steps again.
    void ResetRedraw();
    void StartRedrawTimer();
    // OK and Save take a value still being typed (spin box, seed or zoom field) first.
    void CommitFocusedEditor();
    void ApplyBatchRuleToOkButton();
    // The preferences dialog's new user settings refill the user tree.
    void ConnectToUserTree(PreferencesDialog& dialog);
    // Makes newId the current image with its parameters; when the host cannot load it, oldId
    // (when still open) stays current and the result is false.
    bool SwitchToImage(int oldId, int newId);
    // Selects the setting the global map names ('SEus' picks the tree, 'SEca' and 'SEna' the
    // item): loaded when unmodified, only scrolled to and left unselected when modified.
    void SelectSettingOfMap();
    // Loads the shown undo step as a setting, keeping its modified state.
    void LoadShownUndoStep();
    // Drops the oldest steps while the list holds more than m_UndoMemoryBudget bytes.
    void BoundUndoStepsByMemory();

    QMap<int, BatchImageRecord> m_ImageRecords;
    QTabWidget* m_Tabs = nullptr;
    QWidget* m_SettingsPanel = nullptr;
    Preview* m_Preview = nullptr;
    bool m_PreviewDone = false;
    PreviewView* m_PreviewView = nullptr;
    MultipleThumbnailsWidget* m_ThumbnailStrip = nullptr;
    std::shared_ptr<Filter> m_ThumbnailFilter;
    std::shared_ptr<QImage> m_PlaceholderImage;
    QAction* m_HelpAction = nullptr;
    QAction* m_PreferencesAction = nullptr;
    SettingsTreeWidget* m_FactoryTree = nullptr;
    SettingsTreeWidget* m_UserTree = nullptr;
    int m_Step1Delay = 10;
    int m_Step2Delay = 500;
    QMap<int, ParameterControl*> m_Controls;
    QSplitter* m_SettingsSplitter = nullptr;
    ThumbnailWidget* m_Navigator = nullptr;
    QMenu* m_PreviewMenu = nullptr;
    QTimer m_RedrawTimer;
    std::shared_ptr<MonotonicClock> m_Clock;
    Stopwatch m_RedrawClock;
    bool m_Step1Done = true;
    bool m_Step2Done = true;
    CustomButton* m_HandButton = nullptr;
    CustomButton* m_ZoomToolButton = nullptr;
    CustomButton* m_InPreviewButton = nullptr;
    QAction* m_ActualPixelsAction = nullptr;
    QAction* m_FitAction = nullptr;
    QAction* m_ZoomInAction = nullptr;
    QAction* m_ZoomOutAction = nullptr;
    QShortcut* m_UndoShortcut = nullptr;
    QShortcut* m_RedoShortcut = nullptr;
    QShortcut* m_NeutralShortcut = nullptr;
    QShortcut* m_LastSettingsShortcut = nullptr;
    QShortcut* m_SaveShortcut = nullptr;
    ZoomLineEdit* m_ZoomEdit = nullptr;
    QComboBox* m_SplitModeCombo = nullptr;
    QComboBox* m_ZoomCombo = nullptr;
    bool m_CopyingToControls = false;
    QList<ParameterMap> m_UndoSteps;
    int m_UndoIndex = -1;
    bool m_RestoringUndoStep = false;
    // Per step, the bytes it holds beyond what it shares with the step before it.
    QList<qint64> m_UndoStepBytes;
    qint64 m_UndoMemoryBudget = kUndoMemoryBudget;
    QPushButton* m_OkButton = nullptr;
    QPushButton* m_NextButton = nullptr;
    QList<int> m_VisitedImages;
    int m_CurrentTool = 0;
    bool m_RenderingThumbnails = false;
    LowPriorityAbort m_ThumbnailAbort;
    RSSFeed m_NewsFeed;
    QToolButton* m_NewsButton = nullptr;
    Stopwatch m_LastFilesAddedJump;
    bool m_ForwardingKeyToView = false;
    // A switch asked for while an earlier one waits for the preview: the last one wins.
    bool m_SwitchingImage = false;
    int m_PendingSwitchTarget = -1;
};

// The factory that makes the plain FilterWindow as the application's main window in both
// modes; the program installs the product dialog's (PigmoraDialogFactory).
MainWindowFactory FilterWindowFactory();

}  // namespace pigmora
