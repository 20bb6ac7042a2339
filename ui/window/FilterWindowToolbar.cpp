// The filter window's actions, toolbar, preview tools and application-wide keys.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "app/BaseGraphicsApplication.h"
#include "online/ToFlickrDialog.h"
#include "ui/mask/InPreviewParameterControl.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/CustomButton.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"
#include "ui/window/ZoomLineEdit.h"

namespace pigmora {

namespace {

// Normal-mode and active-mode pixmaps, both for the off state.
QIcon TwoModeIcon(const QString& normal, const QString& active) {
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(active, QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

// Puts a separator between two spacers of at least 2 pixels each. The spacers are children of the
// toolbar, so they go away with it.
void AddToolBarGap(QToolBar* toolBar) {
    auto gap = [toolBar] {
        auto* spacer = new QWidget(toolBar);
        spacer->setMinimumWidth(2);
        toolBar->addWidget(spacer);
    };
    gap();
    toolBar->addSeparator();
    gap();
}

// Builds one of the tool buttons. The icon name is set into both resource paths, so "hand" gives
// ":/icons/hand_24_normal.png" and ":/icons/hand_24_active.png". The button is checkable, but a
// click on the tool already in use would uncheck it; the slots connected to clicked end in
// SelectTool, which sets the checked state again.
CustomButton* ToolButton(QWidget* parent, const QString& icon, const QString& toolTip) {
    auto* button = new CustomButton(parent);
    button->setIcon(TwoModeIcon(QStringLiteral(":/icons/%1_24_normal.png").arg(icon),
                                QStringLiteral(":/icons/%1_24_active.png").arg(icon)));
    button->setCheckable(true);
    button->setToolTip(toolTip);
    // Without focus a click leaves the focus widget as it was. eventFilter decides by that widget
    // which keys belong to the window.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Tests for the modifier key itself being pressed or released, not for a modifier held during
// another key.
bool IsControlOrAlt(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Alt;
}

}  // namespace

// A null object gives false, since qobject_cast passes null through. Spin boxes and combo boxes
// are not of these types themselves, so eventFilter tests for them separately.
bool FilterWindow::IsTextWidget(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
           qobject_cast<const QPlainTextEdit*>(object);
}

// Called from eventFilter for every ShortcutOverride. Accepting the event only marks the key as
// taken, so that no shortcut fires; the event still travels on, because the filter returns false
// for it.
void FilterWindow::ClaimKeyForOpenList(QKeyEvent* key) const {
    const int code = key->key();
    if (code != Qt::Key_Return && code != Qt::Key_Enter && code != Qt::Key_Escape)
        return;
    // An open list of one of this window's combo boxes takes Return to pick its entry and
    // Escape to close. It closes while it sees the key's shortcut override without claiming
    // it, so the window's own Return (OK) or Escape (Cancel) would then fire too; the claim
    // made here, before the list sees the key, keeps the key the list's.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* owner = popup ? popup->parentWidget() : nullptr;
    // With no popup open the owner is null, the cast yields null and window() is not reached. The
    // window comparison leaves the lists of combo boxes in other dialogs alone.
    if (qobject_cast<QComboBox*>(owner) && owner->window() == this)
        key->accept();
}

// Creates the actions and shortcuts as children of the window. BuildToolBar and CreateHelpButton
// put several of these actions into their widgets, so this has to run before them. The key texts
// pass through tr, so a translation can assign other keys.
void FilterWindow::CreateActions() {
    m_ActualPixelsAction = new QAction(tr("1:1"), this);
    m_ActualPixelsAction->setShortcut(QKeySequence(tr("CTRL+ALT+0")));
    m_ActualPixelsAction->setToolTip(tr("Zoom to the actual pixels"));
    m_FitAction = new QAction(tr("Fit"), this);
    m_FitAction->setShortcut(QKeySequence(tr("CTRL+0")));
    m_FitAction->setToolTip(tr("Shrink the image to fit in the preview window"));
    m_ZoomInAction =
        new QAction(TwoModeIcon(QStringLiteral(":/icons/magnifying_glass_zoom_in_24_normal.png"),
                                QStringLiteral(":/icons/magnifying_glass_zoom_in_24_active.png")),
                    tr("Zoom In"), this);
    m_ZoomInAction->setToolTip(tr("Zoom into the image by one zoom step"));
    m_ZoomOutAction =
        new QAction(TwoModeIcon(QStringLiteral(":/icons/magnifying_glass_zoom_out_24_normal.png"),
                                QStringLiteral(":/icons/magnifying_glass_zoom_out_24_active.png")),
                    tr("Zoom Out"), this);
    m_ZoomOutAction->setToolTip(tr("Zoom out by one zoom step"));
    m_HelpAction = new QAction(tr("Online Help..."), this);
    // HelpContents is the platform's own help key, F1 on Windows for example, and therefore is not
    // translated.
    m_HelpAction->setShortcut(QKeySequence(QKeySequence::HelpContents));
    connect(m_HelpAction, &QAction::triggered, this, &FilterWindow::Help);
    m_PreferencesAction = new QAction(tr("Preferences..."), this);
    m_PreferencesAction->setShortcut(QKeySequence(tr("Ctrl+K")));
    connect(m_PreferencesAction, &QAction::triggered, this, &FilterWindow::ShowPreferences);
    // Actions that live in menus reach their keys only while shown; added to the window
    // they work with every menu closed.
    for (QAction* action : {m_ActualPixelsAction, m_FitAction, m_HelpAction, m_PreferencesAction})
        addAction(action);

    // Undo and redo fire only while the focus is in this window or one of its child widgets. The
    // shortcuts after them use the window context instead, for which it is enough that the window
    // is the active one.
    m_UndoShortcut = new QShortcut(QKeySequence(tr("Ctrl+Z", "Undo")), this);
    m_UndoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_UndoShortcut, &QShortcut::activated, this, &FilterWindow::Undo);
    m_RedoShortcut = new QShortcut(QKeySequence(tr("Ctrl+Y", "Redo")), this);
    m_RedoShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_RedoShortcut, &QShortcut::activated, this, &FilterWindow::Redo);
    m_NeutralShortcut = new QShortcut(QKeySequence(tr("F5", "Load Neutral Settings")), this);
    m_NeutralShortcut->setContext(Qt::WindowShortcut);
    connect(m_NeutralShortcut, &QShortcut::activated, this, &FilterWindow::LoadNeutralSettings);
    m_LastSettingsShortcut = new QShortcut(QKeySequence(tr("Ctrl+L", "Load Last Settings")), this);
    m_LastSettingsShortcut->setContext(Qt::WindowShortcut);
    // LoadLastSettings is overloaded: RestoreWindowState calls it with a name. The activated
    // signal carries no argument, so the overload without parameters is picked explicitly.
    connect(m_LastSettingsShortcut, &QShortcut::activated, this,
            qOverload<>(&FilterWindow::LoadLastSettings));
    m_SaveShortcut = new QShortcut(QKeySequence(tr("Ctrl+S", "Save Current Setting")), this);
    m_SaveShortcut->setContext(Qt::WindowShortcut);
    connect(m_SaveShortcut, &QShortcut::activated, this, &FilterWindow::Save);
}

// Builds the bar from left to right in the order of the add calls. It has no parent here, so the
// caller must put it into a window or layout that takes ownership. Buttons that later code needs
// are kept in members; the others are reached by object name or through their connections.
QToolBar* FilterWindow::BuildToolBar() {
    auto* toolBar = new QToolBar(tr("ToolBar"));
    toolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px }"));

    m_HandButton =
        ToolButton(toolBar, QStringLiteral("hand"),
                   tr("Switches to the Move tool; moves the image within the preview window."));
    // Sets only the look of the button; SelectTool is not run here, so the preview view is not
    // touched while the bar is being built.
    m_HandButton->setChecked(true);
    connect(m_HandButton, &QToolButton::clicked, this, &FilterWindow::setHandDrag);
    toolBar->addWidget(m_HandButton);
    m_ZoomToolButton =
        ToolButton(toolBar, QStringLiteral("magnifying_glass"),
                   tr("Switches to the Zoom tool; zooms in or out of the preview window."));
    connect(m_ZoomToolButton, &QToolButton::clicked, this, &FilterWindow::setZoomTool);
    toolBar->addWidget(m_ZoomToolButton);
    GeneralFilter* general = General();
    // A filter without such a tool gets no button. The member is then left as it was, which is why
    // SelectTool tests it before use.
    if (general && general->filter && general->filter->HasInPreviewTool()) {
        m_InPreviewButton = ToolButton(toolBar, QStringLiteral("inpreview"), AdjustmentToolTip());
        connect(m_InPreviewButton, &QToolButton::clicked, this, &FilterWindow::setInPreviewTool);
        toolBar->addWidget(m_InPreviewButton);
    }

    AddToolBarGap(toolBar);
    toolBar->addAction(m_ActualPixelsAction);
    toolBar->addAction(m_FitAction);

    m_ZoomCombo = new QComboBox(toolBar);
    m_ZoomCombo->setObjectName(QStringLiteral("zoomCombo"));
    m_ZoomEdit = new ZoomLineEdit(m_ZoomCombo);
    // The combo box takes ownership of the line edit and becomes editable through it. Setting the
    // line edit comes before the validator, because the box hands its validator on to the line
    // edit it has at that time.
    m_ZoomCombo->setLineEdit(m_ZoomEdit);
    // The activated signal comes only from a choice by the user. Code that changes the current
    // index to show another zoom does not come back through this connection.
    connect(m_ZoomCombo, &QComboBox::activated, m_ZoomEdit, &ZoomLineEdit::textModified);
    m_ZoomEdit->setAlignment(Qt::AlignRight);
    // Reserves room for seven characters. The longest entry, "12.5%", has five, so longer typed
    // values also fit.
    m_ZoomCombo->setMinimumContentsLength(7);
    m_ZoomCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_ZoomCombo->addItems({QStringLiteral("12.5%"), QStringLiteral("25%"), QStringLiteral("50%"),
                           QStringLiteral("75%"), QStringLiteral("100%")});
    // The box is already editable through its line edit, so this call changes nothing and
    // m_ZoomEdit stays in place.
    m_ZoomCombo->setEditable(true);
    // A typed zoom level is used but not added to the list.
    m_ZoomCombo->setInsertPolicy(QComboBox::NoInsert);
    auto* validator = new QDoubleValidator(m_ZoomCombo);
    // Standard notation refuses exponents, so a text such as "1e2" does not pass as a number.
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_ZoomCombo->setValidator(validator);
    m_ZoomCombo->setToolTip(tr("Type to set a new zoom level or choose one from the menu"));
    toolBar->addWidget(m_ZoomCombo);

    AddToolBarGap(toolBar);

    m_SplitModeCombo = new QComboBox(toolBar);
    m_SplitModeCombo->setObjectName(QStringLiteral("splitModeCombo"));
    // The position in this list is the value kept in the preferences: SaveWindowState stores the
    // index and RestoreWindowState sets it again, with 0, "split_none", when nothing is stored.
    // "split_vertical_BA" is 2, for example. Reordering the names or inserting one before the end
    // would make stored indexes select another mode.
    for (const char* name : {"split_none", "split_horizontal_AB", "split_vertical_BA",
                             "split_horizontal_BA", "split_vertical_AB"})
        m_SplitModeCombo->addItem(
            QIcon(QStringLiteral(":/icons/%1_24_normal.png").arg(QLatin1String(name))), QString());
    // Connected after the list is filled, because the first entry added moves the current index
    // from -1 to 0 and would already call the slot. Later, setting an index that is already
    // current emits nothing, which is why RestoreWindowState calls HandleSplitModeChange itself.
    connect(m_SplitModeCombo, &QComboBox::currentIndexChanged, this,
            &FilterWindow::HandleSplitModeChange);
    m_SplitModeCombo->setFocusPolicy(Qt::NoFocus);
    m_SplitModeCombo->setToolTip(tr("Selects split mode for the preview"));
    toolBar->addWidget(m_SplitModeCombo);

    auto* before = new QToolButton(toolBar);
    before->setObjectName(QStringLiteral("beforeButton"));
    before->setText(tr("Before"));
    before->setToolTip(tr("Press to show original image"));
    // Uses pressed and released instead of clicked, so the original shows just as long as the
    // button is held down.
    connect(before, &QToolButton::pressed, this, &FilterWindow::originalPressed);
    connect(before, &QToolButton::released, this, &FilterWindow::originalReleased);
    toolBar->addWidget(before);

    AddToolBarGap(toolBar);

    auto* upload = new QToolButton(toolBar);
    upload->setObjectName(QStringLiteral("uploadButton"));
    upload->setIcon(TwoModeIcon(QStringLiteral(":/icons/flickr_24_inactive.png"),
                                QStringLiteral(":/icons/flickr_24_active.png")));
    // Without the maker's service there is nothing to upload to: the button says so and stays
    // off rather than open a dialog that can only close again.
    if (ToFlickrDialog::IsSetUp()) {
        upload->setToolTip(tr("Upload the image to Flickr with the current setting applied"));
    } else {
        upload->setEnabled(false);
        upload->setToolTip(tr("Uploading to Flickr is not set up in this installation."));
    }
    // Connected in both cases, since a disabled button sends no clicks.
    connect(upload, &QToolButton::clicked, this, &FilterWindow::OnToFlickrClicked);
    toolBar->addWidget(upload);

    m_NewsButton = new QToolButton(toolBar);
    m_NewsButton->setObjectName(QStringLiteral("newsButton"));
    m_NewsButton->setIcon(TwoModeIcon(QStringLiteral(":/icons/rss_24_nonews_inactive.png"),
                                      QStringLiteral(":/icons/rss_24_nonews_active.png")));
    connect(&m_NewsFeed, &RSSFeed::ReadyForInteraction, this, &FilterWindow::RSSStateChanged);
    connect(m_NewsButton, &QToolButton::clicked, this, &FilterWindow::OnRSSFeedClicked);
    // Called once by hand, because the connection above reports only what happens from now on. The
    // button must exist and be stored in m_NewsButton by then.
    RSSStateChanged();
    toolBar->addWidget(m_NewsButton);

    toolBar->setIconSize(QSize(24, 24));
    toolBar->addWidget(CreateHelpButton());
    return toolBar;
}

// Returns a button without a parent; in BuildToolBar the toolbar takes it over through addWidget.
QToolButton* FilterWindow::CreateHelpButton() {
    auto* button = new QToolButton;
    button->setFocusPolicy(Qt::NoFocus);
    button->setObjectName(QStringLiteral("toolbarHelpButton"));
    // The menu opens on the press itself; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(TwoModeIcon(QStringLiteral(":/icons/help_24_normal.png"),
                                QStringLiteral(":/icons/help_24_active.png")));
    button->setToolTip(tr("Configuration and help options"));
    button->setIconSize(QSize(24, 24));
    // setMenu does not take ownership, so it is the button as parent that deletes the menu.
    auto* menu = new QMenu(tr("Help"), button);
    // This is the same action object the window holds, so the menu entry and the key share one
    // handler and one enabled state.
    menu->addAction(m_HelpAction);
    menu->addSeparator();
    menu->addAction(m_PreferencesAction);
    QAction* about = menu->addAction(tr("About %1...").arg(BaseGraphicsApplication::ProductName()));
    connect(about, &QAction::triggered, this, &FilterWindow::OnHelpMenuAbout);
    button->setMenu(menu);
    // The selector names the button by its object name, so the two must be changed together. It
    // also keeps the padding away from other tool buttons.
    button->setStyleSheet(QStringLiteral(
        "QToolButton#toolbarHelpButton {padding-left:9px;padding-right:9px;padding-top:3px;"
        "padding-bottom:3px;}"));
    return button;
}

// The one place that switches tools: 0 is the hand, 1 the in-preview tool and 2 the zoom tool. The
// checked states are set one by one, so at most one of the buttons stays down whether the change
// came from a click, a key or a signal. setChecked does not emit clicked, so the slots are not
// entered again.
void FilterWindow::SelectTool(int tool) {
    if (m_HandButton)
        m_HandButton->setChecked(tool == 0);
    if (m_ZoomToolButton)
        m_ZoomToolButton->setChecked(tool == 2);
    if (m_InPreviewButton)
        m_InPreviewButton->setChecked(tool == 1);
    // Stored before the visibility update, which reads m_CurrentTool to decide what to show.
    m_CurrentTool = tool;
    ManageinPreviewControlVisibility();
    if (!m_PreviewView)
        return;
    // This is a private slot of QGraphicsView and can be reached only by name. It drops a cursor
    // that an item under the mouse has put on the viewport, and it runs before the new tool is set
    // up. If the name is not found, the call fails with a warning and the tool still changes.
    QMetaObject::invokeMethod(m_PreviewView, "_q_unsetViewportCursor");
    if (tool == 0)
        m_PreviewView->useHandDrag();
    else if (tool == 2)
        m_PreviewView->useZoomTool();
    else
        m_PreviewView->useInPreviewTool();
}

void FilterWindow::setHandDrag() {
    SelectTool(0);
}

void FilterWindow::setZoomTool() {
    SelectTool(2);
}

// The signal follows SelectTool, so its receivers already find m_CurrentTool at 1. PigmoraDialog
// uses it to open its layers tab.
void FilterWindow::setInPreviewTool() {
    SelectTool(1);
    emit InPreviewToolSelected();
}

// Shows the in-preview items of the scene only while tool 1 is selected. qgraphicsitem_cast
// compares the item's type number, so other kinds of items are left as they are. PigmoraDialog
// calls this version first and then treats its mask control.
void FilterWindow::ManageinPreviewControlVisibility() {
    if (!m_Preview)
        return;
    for (QGraphicsItem* item : m_Preview->items()) {
        if (qgraphicsitem_cast<InPreviewParameterControl*>(item))
            item->setVisible(m_CurrentTool == 1);
    }
}

// Handles the window's single-key commands ahead of the widgets. Returning true swallows the key;
// returning false lets it go on to the focus widget. The tests run from general to special: event
// type, this window, focus widget, auto-repeat, text entry and only then the single keys, so each
// branch can rely on the ones before it.
bool FilterWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        ClaimKeyForOpenList(static_cast<QKeyEvent*>(event));
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Qt hands a key to the QWindow before the focus widget; only the widget counts, and only
    // a widget of this window: dialogs and message boxes keep Space, letters and full stops.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // Only the key as the focus widget (or, without one, the window) gets it: not its copies on
    // the way up to the parents, nor the copies sent on to the view below.
    QWidget* focus = QApplication::focusWidget();
    if (m_ForwardingKeyToView || widget != (focus ? focus : this))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const bool text = IsTextWidget(widget);
    // If the view itself has the focus, it gets the modifier key in the normal way, and a copy
    // would reach it twice.
    const bool toView = m_PreviewView && widget != m_PreviewView && IsControlOrAlt(code);
    auto sendToView = [this, key] {
        // A copy through the send path arrives as a non-spontaneous event, so the view can
        // switch its zoom cursor while the modifier is held.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        // sendEvent runs the event filters again for the copy and returns only when the copy has
        // been handled. The flag therefore covers just that inner pass, which ends at the
        // forwarding test above.
        m_ForwardingKeyToView = true;
        QCoreApplication::sendEvent(m_PreviewView, &copy);
        m_ForwardingKeyToView = false;
    };
    BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();

    if (type == QEvent::KeyPress) {
        // A held Space, comma or full stop is swallowed outside text widgets, so holding the full
        // stop moves on by one setting instead of running through the list. Other repeating keys,
        // such as the arrows, go on to the widget.
        if (key->isAutoRepeat())
            return !text &&
                   (code == Qt::Key_Space || code == Qt::Key_Comma || code == Qt::Key_Period);
        // Text widgets need their characters, and a combo box uses typed letters to find an entry,
        // so none of the keys below apply there.
        if (text || qobject_cast<QComboBox*>(widget))
            return false;
        // Drops the number pad flag, so that a key from the pad compares like its plain twin.
        // Shift, Ctrl and Alt stay in the value, so Shift+H does not select the hand.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Space works with any modifier held. It is swallowed even when there is no preview, as it
        // would otherwise press a focused button. The release branch further down takes back what
        // is set here.
        if (code == Qt::Key_Space) {
            if (m_Preview)
                m_Preview->setShowOriginal(true);
            if (app)
                app->spaceBarHeld = true;
            if (m_PreviewView)
                m_PreviewView->spacePressed();
            return true;
        }
        if (modifiers == Qt::NoModifier) {
            if (code == Qt::Key_H) {
                setHandDrag();
                return true;
            }
            if (code == Qt::Key_Z) {
                setZoomTool();
                return true;
            }
            if (code == Qt::Key_A) {
                setInPreviewTool();
                return true;
            }
        }
        // The focus widget gets the key as well; the view only receives a copy.
        if (toView) {
            sendToView();
            return false;
        }
        if (code == Qt::Key_Period || code == Qt::Key_Comma) {
            // A number box keeps the marks a number is typed with, decimal boxes as much as
            // whole-number ones; its letters stay the window's keys, since a slider hands its
            // box the focus and the tools must work straight after a drag.
            if (qobject_cast<QAbstractSpinBox*>(widget))
                return false;
            if (m_FactoryTree) {
                if (code == Qt::Key_Period)
                    m_FactoryTree->movetoNextSetting();
                else
                    m_FactoryTree->movetoPreviousSetting();
            }
            return true;
        }
        // Cannot clash with the plain A above, which requires that no modifier is held.
        if (modifiers == Qt::ControlModifier && code == Qt::Key_A) {
            if (m_ThumbnailStrip)
                m_ThumbnailStrip->SetAllSelected(true);
            return true;
        }
        if (modifiers == Qt::ControlModifier && code == Qt::Key_D) {
            if (m_ThumbnailStrip)
                m_ThumbnailStrip->SelectOnlyCurrent();
            return true;
        }
        return false;
    }

    // Some platforms send a release with every repeat of a held key. Swallowing those for Space
    // keeps the original on show until the real release.
    if (key->isAutoRepeat())
        return code == Qt::Key_Space && !text;
    if (text)
        return false;
    if (code == Qt::Key_Space) {
        if (app)
            app->spaceBarHeld = false;
        if (m_Preview)
            m_Preview->setShowOriginal(false);
        if (m_PreviewView)
            m_PreviewView->spaceReleased();
        return true;
    }
    // The view needs the release as well as the press, or it would go on acting as if the modifier
    // were held.
    if (toView)
        sendToView();
    return false;
}

}  // namespace pigmora
