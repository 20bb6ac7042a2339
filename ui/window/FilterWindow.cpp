/*
 * Assembles the main window and wires it together. The constructor sets up the clocks, the redraw
 * timer and the application-wide event filter; PrepareForDisplay then has BuildUI create the panes
 * before the saved state is restored. From there signals carry the work: the window sends the two
 * render steps to the Preview, the Preview reports back, and view, navigator and zoom field are
 * connected directly. Host() and General() may return null and are checked before a call goes
 * through them. A standalone host adds a Next button and changes what OK says.
 */
#include "ui/window/FilterWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"
#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "platform/PreferenceKeys.h"
#include "ui/common/FilterDialogGroup.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/CustomButton.h"
#include "ui/window/FilterWindowSupport.h"
#include "ui/window/ZoomLineEdit.h"

namespace pigmora {

namespace {

// The space below a pane: as wide as the pane when the row has room, down to its own contents
// when it has not.
class BelowPane : public QWidget {
public:
    // The Maximum policy makes the size hint an upper bound, so the layout may shrink this widget
    // but not widen it past the pane. The pane is only read, not owned, and must outlive the size
    // queries.
    explicit BelowPane(QWidget* pane) : pane_(pane) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The width is asked of the pane anew on each query, so it follows later changes to the
        // pane's contents; the height comes from this widget's own layout.
        return {pane_->sizeHint().width(), QWidget::sizeHint().height()};
    }

private:
    QWidget* pane_;
};

// The style's push buttons hug a long text ("Finish Batch") to within a few pixels of their
// edges; this keeps the room a short one gets.
void KeepRoomAroundText(QPushButton* button) {
    constexpr int kRoomEachSide = 12;
    // Measured from the text and font at the time of the call, so it must be repeated after the
    // text changes. A text 80 pixels wide gives a minimum of 80 + 2 * 12 = 104.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                            2 * kRoomEachSide);
}

}  // namespace

// Both stopwatches are built from m_Clock, which works because the header declares m_Clock before
// them: members are initialised in declaration order, not in the order of this list.
FilterWindow::FilterWindow(QWidget* parent)
    : MainWindow(parent),
      m_PlaceholderImage(std::make_shared<QImage>(QStringLiteral(":/icons/transparent.png"))),
      m_Clock(MonotonicClock::System()),
      m_RedrawClock(m_Clock),
      m_LastFilesAddedJump(m_Clock) {
    beep = [] { QApplication::beep(); };
    // Asks for the screens on each call rather than once, so a monitor connected while the window
    // is open is counted. The available geometry leaves out areas such as a task bar.
    availableScreens = [] {
        QList<QRect> rectangles;
        for (const QScreen* screen : QGuiApplication::screens())
            rectangles.append(screen->availableGeometry());
        return rectangles;
    };
    setObjectName(QStringLiteral("FilterWindow"));
    setWindowIcon(BaseGraphicsApplication::WindowIcon());
    if (GeneralFilter* general = General())
        connect(general, &GeneralFilter::newSettingLoaded, this, &FilterWindow::OnNewSettingLoaded);
    if (IHostAdapter* host = Host())
        connect(host, &IHostAdapter::ImagePyramidDone, this, &FilterWindow::ForceReloadOfImages);
    connect(&m_RedrawTimer, &QTimer::timeout, this, &FilterWindow::RedrawTimerTimeout);
    // Marked as done so that no render step is owed at the start; ResetRedraw clears these flags
    // when the steps have to run again.
    m_Step1Done = true;
    m_Step2Done = true;
    m_PreviewDone = false;
    m_RedrawTimer.start(10);
    // Installed on the application object, so eventFilter sees events meant for other windows and
    // dialogs too and has to sort out its own. The destructor takes the filter off again.
    qApp->installEventFilter(this);
    m_Step1Delay = 10;
    m_Step2Delay = 500;
}

FilterWindow::~FilterWindow() {
    // A window destroyed while shown hides only in the base destructor, where the focused box
    // commits what was typed into it and the slots that sets off find this window half gone.
    hide();
    // From here on no application event can enter eventFilter, which would otherwise still run
    // while the members it reads are being destroyed.
    qApp->removeEventFilter(this);
    // The preview and its view are children, destroyed after this window's own members: what
    // they report on the way out (the view's scroll bars reset as the scene leaves it) must not
    // reach the redraw clock or the tiles through a window that is half gone.
    m_RedrawTimer.stop();
    // Both pointers are null when the window is destroyed without PrepareForDisplay having run.
    // The disconnect drops only connections that lead to this window; those between the preview
    // and its view stay.
    if (m_PreviewView)
        m_PreviewView->disconnect(this);
    if (m_Preview)
        m_Preview->disconnect(this);
}

void FilterWindow::SetClock(std::shared_ptr<MonotonicClock> clock) {
    // The argument is moved from here, so the stopwatches below must be given the member and not
    // the parameter.
    m_Clock = std::move(clock);
    m_RedrawClock.SetClock(m_Clock);
    m_LastFilesAddedJump.SetClock(m_Clock);
}

// The order matters: the state is restored into widgets that BuildUI has just made. The zero timer
// puts off the image fetch until control is back in the event loop, and the fetch is dropped if
// the window is destroyed first.
void FilterWindow::PrepareForDisplay() {
    BuildUI();
    RestoreWindowState();
    UpdateWindowTitle();
    QTimer::singleShot(0, this, &FilterWindow::updateImagesFromHost);
}

int FilterWindow::ControlPanelWidth() {
    return 300;
}

int FilterWindow::ControlMinimumWidth() {
    // Follows an overridden ControlPanelWidth. Multiplying first keeps the integer division exact
    // enough: 300 * 8 / 10 is 240, while 8 / 10 on its own would be 0.
    return ControlPanelWidth() * 8 / 10;
}

QString FilterWindow::AdjustmentToolTip() {
    return tr(
        "Switches to the Adjustment Tool; used to adjust the controls in the preview that are "
        "specific to this filter");
}

QWidget* FilterWindow::CreateModeControl() {
    // The plain window has no mode control and says so with null, so code that calls this has to
    // accept a null widget.
    return nullptr;
}

// A derived dialog adds its tabs here. BuildUI calls it once m_Tabs exists but before the
// tab-change connection is made.
void FilterWindow::BuildFilterControls() {}

void FilterWindow::HandleParameterChange(int, const QVariant&) {}

void FilterWindow::currentTabChanged() {
    ManageinPreviewControlVisibility();
}

// Does nothing before the button exists or when the host is not standalone, so it can be called at
// any stage. With 0 or 1 image the button reads OK, from 2 on Finish Batch; the minimum width is
// then measured again because the two texts differ in length.
void FilterWindow::ApplyBatchRuleToOkButton() {
    IHostAdapter* host = Host();
    if (!m_OkButton || !host || !host->IsStandalone())
        return;
    if (host->GetImageCount() < 2) {
        m_OkButton->setText(tr("OK"));
        m_OkButton->setToolTip(tr("Applies the filter with the current setting"));
    } else {
        m_OkButton->setText(tr("Finish Batch"));
        m_OkButton->setToolTip(
            tr("Finish the batch session. The current setting will be applied to any unmodified "
               "images in the batch list."));
    }
    KeepRoomAroundText(m_OkButton);
}

void FilterWindow::BuildUI() {
    IHostAdapter* host = Host();
    GeneralFilter* general = General();
    // Actions and toolbar come first: the connections further down use the zoom actions, the zoom
    // field and the zoom tool button without checking them for null.
    CreateActions();
    QToolBar* toolBar = BuildToolBar();

    m_Preview = new Preview(host, this);
    // The render loop between window and preview: the window asks for step 1 and step 2 and calls
    // off a running render when a new one is near. The preview can ask for a fresh run through
    // UpdateView and reports when its processing is done.
    connect(this, &FilterWindow::FilterStep1, m_Preview, &Preview::RunFilterStep1);
    connect(this, &FilterWindow::FilterStep2, m_Preview, &Preview::RunFilterStep2);
    connect(this, &FilterWindow::rerunFilterComingSoon, m_Preview, &Preview::abortRendering);
    connect(m_Preview, &Preview::forcePipelineRerun, this, &FilterWindow::UpdateView);
    connect(m_Preview, &Preview::PreviewProcessingDone, this, &FilterWindow::PreviewProcessingDone);

    m_PreviewView = new PreviewView(host, m_Preview);
    connect(m_ZoomInAction, &QAction::triggered, m_PreviewView, &PreviewView::ZoomIn);
    // The shortcuts belong to the window, and their context lets them fire whichever child has the
    // focus, as long as the window is active.
    auto windowShortcut = [this](const QKeySequence& keys) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        return shortcut;
    };
    // Added beside the standard zoom-in keys because a QKeySequence made from a standard key takes
    // only the platform's first binding. Where plus is typed as Shift and the equals key, this
    // lets the unshifted key zoom in as well.
    connect(windowShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal)), &QShortcut::activated,
            m_PreviewView, &PreviewView::ZoomIn);
    connect(windowShortcut(QKeySequence(QKeySequence::ZoomIn)), &QShortcut::activated,
            m_PreviewView, &PreviewView::ZoomIn);
    connect(windowShortcut(QKeySequence(QKeySequence::ZoomOut)), &QShortcut::activated,
            m_PreviewView, &PreviewView::ZoomOut);
    connect(m_ZoomOutAction, &QAction::triggered, m_PreviewView, &PreviewView::ZoomOut);
    connect(m_FitAction, &QAction::triggered, m_PreviewView, &PreviewView::ZoomFit);
    connect(m_ActualPixelsAction, &QAction::triggered, m_PreviewView, &PreviewView::ZoomOneToOne);

    connect(windowShortcut(QKeySequence(QStringLiteral("Escape"))), &QShortcut::activated, this,
            &FilterWindow::OnCancel);
    // Qt tells the keypad's Enter from the main Return key, so both need a shortcut to reach OnOk.
    connect(windowShortcut(QKeySequence(QStringLiteral("Enter"))), &QShortcut::activated, this,
            &FilterWindow::OnOk);
    connect(windowShortcut(QKeySequence(QStringLiteral("Return"))), &QShortcut::activated, this,
            &FilterWindow::OnOk);

    connect(m_PreviewView, &PreviewView::geometryChanged, this, &FilterWindow::TriggerRedraw);

    m_PreviewMenu = new QMenu(this);
    m_PreviewMenu->addAction(m_FitAction);
    m_PreviewMenu->addAction(m_ActualPixelsAction);
    m_PreviewMenu->addAction(m_ZoomInAction);
    m_PreviewMenu->addAction(m_ZoomOutAction);
    m_PreviewView->SetContextMenu(m_PreviewMenu);

    // The panes are created without a parent. Adding them to the grid, and the grid's container to
    // the splitter that becomes the central widget, hands their ownership to the window.
    auto* previewPane = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->addWidget(m_PreviewView);
    auto* toolBarRow = new QHBoxLayout;
    toolBarRow->addStretch();
    toolBarRow->addWidget(toolBar);
    toolBarRow->addStretch();

    auto* leftPane = new QWidget;
    auto* leftLayout = new QVBoxLayout(leftPane);
    leftPane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_Navigator = new ThumbnailWidget(host);
    m_Navigator->setToolTip(
        tr("Movable red box shows how much of your image is visible in the preview window"));

    m_Tabs = new QTabWidget;
    m_SettingsPanel = new QWidget;
    // Equal minimum and maximum pin the width; the tabs below are pinned the same way, at 300 + 30
    // = 330 with the default panel width. A wider window therefore gives its extra room to the
    // preview.
    m_SettingsPanel->setMinimumWidth(255);
    m_SettingsPanel->setMaximumWidth(255);
    m_Tabs->setMinimumWidth(ControlPanelWidth() + 30);
    m_Tabs->setMaximumWidth(ControlPanelWidth() + 30);
    // Without scroll arrows the tab labels have to fit into the pinned width.
    m_Tabs->setUsesScrollButtons(false);

    BuildSettingsPanel();
    BuildFilterControls();

    m_Tabs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Connected only after BuildFilterControls, because adding the first tab already changes the
    // current index from -1 to 0 and would call currentTabChanged in a half-built window.
    connect(m_Tabs, &QTabWidget::currentChanged, this, [this] { currentTabChanged(); });

    leftLayout->setSpacing(0);
    auto* leftRow = new QHBoxLayout;
    // At the top, level with the trees: its height is fixed, and centred it left blank bands
    // above and below it in a tall window.
    leftRow->addWidget(m_Navigator, 0, Qt::AlignTop);
    leftRow->addWidget(m_SettingsPanel);
    leftLayout->addLayout(leftRow);

    auto* rightPane = new QWidget;
    auto* rightLayout = new QVBoxLayout(rightPane);
    rightPane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    rightLayout->addWidget(m_Tabs);

    m_OkButton = new QPushButton(tr("OK"));
    m_OkButton->setObjectName(QStringLiteral("okButton"));
    m_OkButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_OkButton, &QPushButton::clicked, this, &FilterWindow::OnOk);
    auto* cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &FilterWindow::OnCancel);

    // A missing host counts as not standalone. In that case m_NextButton stays null, which is why
    // its later uses are checked.
    const bool standalone = host && host->IsStandalone();
    if (standalone) {
        ApplyBatchRuleToOkButton();
        m_NextButton = new QPushButton(tr("Next"));
        m_NextButton->setObjectName(QStringLiteral("nextButton"));
        connect(m_NextButton, &QPushButton::clicked, this, &FilterWindow::MoveNext);
        m_NextButton->setToolTip(tr("Move to the next image in the batch list"));
        m_NextButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        cancelButton->setToolTip(
            tr("Cancels the filter and closes the preview window.  All previous work will be "
               "lost."));
    } else {
        m_OkButton->setToolTip(tr("Applies the filter with the current setting"));
        cancelButton->setToolTip(tr("Cancels the filter and closes the preview window"));
    }
    cancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_OkButton->setDefault(true);

    // Centred by a stretch on each side, so the extra width never opens between the buttons.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton);
    buttonRow->addSpacing(30);
    if (m_NextButton)
        buttonRow->addWidget(m_NextButton);
    buttonRow->addWidget(m_OkButton);
    buttonRow->addStretch();

    auto* saveButton = new QPushButton(tr("Save"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(saveButton, &QPushButton::clicked, this, &FilterWindow::onSaveCurrentSettings);
    saveButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    saveButton->setToolTip(tr("Save the current filter settings for later use"));

    m_ThumbnailStrip = new MultipleThumbnailsWidget(this, 50, 0.0f, Qt::Horizontal, false, 0.0f);
    m_ThumbnailStrip->SetMode(1);
    m_ThumbnailStrip->setToolTip(tr("Select the photo to process."));
    m_ThumbnailStrip->AppendStyleSheet(QStringLiteral("QListView {background-color: #f0f0f0;}"));
    // Picking another thumbnail is what switches images: the strip passes the old and the new id
    // on to the virtual UpdateForNewImage, so an override in a derived dialog is reached.
    connect(m_ThumbnailStrip, &MultipleThumbnailsWidget::CurrentItemChangedSignal, this,
            [this](int oldId, int newId) { UpdateForNewImage(oldId, newId); });
    connect(m_ThumbnailStrip, &MultipleThumbnailsWidget::MaximumItemSizeChanged, this,
            &FilterWindow::MaximumItemSizeChanged);

    // Made from the id of the preview's filter and held separately from it; stays null when there
    // is no current filter.
    if (general && general->filter)
        m_ThumbnailFilter = CreateFilter(general->filter->FilterIdNumber());

    const bool several = host && host->HasMultipleImages();
    m_ThumbnailStrip->setVisible(several);
    if (m_NextButton)
        m_NextButton->setVisible(several);
    ApplyBatchRuleToOkButton();

    auto* container = new QWidget;
    auto* grid = new QGridLayout(container);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // The three panes span rows 0 to 4, with the left one in column 0, the preview in 1 to 3 and
    // the right one in 4. Row 5 holds the buttons: Save and the toolbar across columns 0 to 3, and
    // OK and Cancel in column 4 under the tabs.
    grid->addWidget(leftPane, 0, 0, 5, 1);
    grid->addWidget(previewPane, 0, 1, 5, 3);
    grid->addWidget(rightPane, 0, 4, 5, 1);
    // Save and the toolbar share one row under the left pane and the preview: the toolbar stays
    // centred under the preview while the window has room, and on a small screen (1024 pixels
    // wide) it reaches in under the settings trees, beside Save, rather than push the tabs and
    // OK off the screen.
    auto* saveSlot = new BelowPane(leftPane);
    auto* saveRow = new QHBoxLayout(saveSlot);
    saveRow->setContentsMargins(4, 0, 4, 0);
    saveRow->addStretch();
    saveRow->addWidget(saveButton);
    saveRow->addStretch();
    auto* bottomRow = new QHBoxLayout;
    // Spacing here would push the toolbar's part to the right of the preview's left edge, and the
    // toolbar would no longer be centred under it.
    bottomRow->setSpacing(0);
    bottomRow->addWidget(saveSlot);
    bottomRow->addLayout(toolBarRow);
    grid->addLayout(bottomRow, 5, 0, 1, 4);
    grid->addLayout(buttonRow, 5, 4);
    // Only the preview's column grows: the button rows' stretches would otherwise claim a share
    // of a wider window for the fixed panels' columns, which leaves it blank beside them.
    grid->setColumnStretch(1, 1);
    // The grid has no spacing, so these margins make the gaps: 2 + 2 = 4 pixels between
    // neighbouring panes, the same as the 4 at the outer edges.
    leftLayout->setContentsMargins(4, 4, 2, 0);
    rightLayout->setContentsMargins(2, 4, 4, 0);
    previewLayout->setContentsMargins(2, 4, 2, 0);

    auto* mainSplit = new QSplitter(Qt::Vertical);
    mainSplit->setObjectName(QStringLiteral("mainSplit"));
    mainSplit->addWidget(container);
    mainSplit->addWidget(m_ThumbnailStrip);
    // The built-in positions (before a saved state exists): the preview takes the height, the
    // strip a row of thumbnails.
    mainSplit->setStretchFactor(0, 1);
    mainSplit->setStretchFactor(1, 0);
    // QSplitter treats these as weights when its real height is not their sum, so the strip starts
    // with about 90 of 690 parts.
    mainSplit->setSizes({600, 90});
    setCentralWidget(mainSplit);

    // Preview and navigator inform each other: the visible rectangle goes to the navigator, and a
    // recentring made there goes to the view. The zoom field is tied in both directions in the
    // same way.
    connect(m_Preview, &Preview::CurrentRectangleChanged, m_Navigator,
            &ThumbnailWidget::setCurrentRectangle);
    connect(m_Preview, &Preview::CurrentZoomChanged, m_ZoomEdit, &ZoomLineEdit::newZoomValue);
    connect(m_Navigator, &ThumbnailWidget::viewRecentered, m_PreviewView,
            &PreviewView::recenterView);
    connect(m_ZoomToolButton, &CustomButton::doubleClicked, m_PreviewView,
            &PreviewView::ZoomOneToOne);
    connect(m_ZoomEdit, &ZoomLineEdit::NewZoomLevel, m_PreviewView, &PreviewView::setZoomLevel);

    // Left until last because selecting a tool updates the tool buttons and the view, which must
    // exist by then.
    if (general && general->filter && general->filter->HasInPreviewTool())
        setInPreviewTool();
    else
        setHandDrag();
}

void FilterWindow::BuildSettingsPanel() {
    auto* layout = new QVBoxLayout(m_SettingsPanel);
    layout->setContentsMargins(8, 8, 8, 8);
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    // Both trees open on the remembered folder, or on FilterFolder() when none has been stored.
    const QString folder = settings.value(QStringLiteral("Last Mode"), FilterFolder()).toString();

    m_FactoryTree = new SettingsTreeWidget(false);
    m_FactoryTree->SetSettingsFolder(folder);
    m_FactoryTree->setToolTip(tr("Built-in settings for the current filter"));
    m_UserTree = new SettingsTreeWidget(true);
    m_UserTree->SetSettingsFolder(folder);
    m_UserTree->setToolTip(tr("Custom settings you have saved"));

    // An absent flag reads as false, so the import is scheduled until the flag is set. The key is
    // looked up inside the group opened above and must be read before endGroup. The delay lets the
    // user tree and its connections be finished first.
    if (!settings.value(prefs::kUserSettingsImported, false).toBool())
        QTimer::singleShot(200, this, &FilterWindow::runUserSettingsImport);
    settings.endGroup();

    // Saving goes through the user tree alone: the window's signal makes it store the setting, and
    // SettingWritten comes back to OnSettingWritten. Undo steps, in contrast, come from both
    // trees.
    connect(this, &FilterWindow::SaveCurrentSettings, m_UserTree,
            &SettingsTreeWidget::onSaveCurrentSetting);
    connect(m_FactoryTree, &SettingsTreeWidget::AddUndoStep, this,
            &FilterWindow::AddStepToUndoStack);
    connect(m_UserTree, &SettingsTreeWidget::AddUndoStep, this, &FilterWindow::AddStepToUndoStack);
    connect(m_UserTree, &SettingsTreeWidget::SettingWritten, this, &FilterWindow::OnSettingWritten);

    layout->setContentsMargins(0, 0, 0, 0);
    m_SettingsSplitter = new QSplitter(Qt::Vertical, m_SettingsPanel);
    m_SettingsSplitter->addWidget(m_FactoryTree);
    m_SettingsSplitter->addWidget(m_UserTree);
    // Keeps the user from dragging either tree down to nothing.
    m_SettingsSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_SettingsSplitter);
}

void FilterWindow::UpdateWindowTitle() {
    GeneralFilter* general = General();
    const int filterNumber = general && general->filter ? general->filter->FilterIdNumber() : 0;
    // The three texts go in with a single arg call, so a percent sign followed by a digit inside
    // one of them is not taken for a further placeholder. Without a filter the number passed for
    // the name is 0.
    QString title = QStringLiteral("%1 %2 | %3")
                        .arg(BaseGraphicsApplication::CompanyName(),
                             BaseGraphicsApplication::ProductNameAndVersion(),
                             BaseGraphicsApplication::TranslatedProductName(filterNumber));
    if (general) {
        const ParameterMap& map = general->parameters;
        // Empty parts are left out together with their separator. With SEca "Portrait", SEna
        // "Soft" and SEmo true, the title ends in " | Portrait | Soft (modified)"; with SEca empty
        // it ends in " | Soft (modified)".
        for (ParameterKey key : {"SEca"_key, "SEna"_key}) {
            const QString part = map.value(key).toString();
            if (!part.isEmpty())
                title += QStringLiteral(" | ") + part;
        }
        if (ReadBool(map, "SEmo"_key))
            title += tr(" (modified)");
    }
    setWindowTitle(title);
}

}  // namespace pigmora
