// The product dialog: construction, the window operations it overrides, its slots, the
// building blocks of its pages and the switching of panels by medium.
#include "ui/window/PigmoraDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "filter/GeneralFilter.h"
#include "ui/common/FilterDialogGroup.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/window/FilterWindowSupport.h"
#include "ui/window/PigmoraDialogTables.h"
#include "ui/window/TabWidget.h"

namespace pigmora {
namespace {

constexpr ParameterKey kComics = "FiCO"_key;
constexpr ParameterKey kStylize = "FiST"_key;
// Lies directly in the preferences group of the dialog, not in a filter's sub-group, so one value
// serves whatever filter is loaded.
const QString kActivateLayerTabKey = QStringLiteral("ActivateLayerTab");

}  // namespace

PigmoraDialog::PigmoraDialog(QWidget* parent) : FilterWindow(parent) {
    m_Step1Delay = 10;
    m_Step2Delay = 300;
}

PigmoraDialog::~PigmoraDialog() {
    // A window destroyed while shown (the application quitting on a signal) would hide only in
    // the base destructor: the focused box then commits what was typed into it, and the slots
    // that sets off run in a dialog already half gone. Hidden here, they find it whole.
    hide();
    if (!m_MaskControl)
        return;
    // The mask control is on the application's filter list while the in-preview tool is selected.
    // Removing a filter that is not installed does nothing, so the current tool need not be
    // checked.
    qApp->removeEventFilter(m_MaskControl);
    // The control owns its overlay; the scene would delete it with itself.
    QGraphicsItem* overlay = m_MaskControl->OverlayItem();
    // removeItem hands the ownership of the overlay back from the scene, so it is not deleted
    // twice. The scene is compared first, because an item can only be removed from the scene it is
    // in.
    if (m_Preview && overlay && overlay->scene() == m_Preview)
        m_Preview->removeItem(overlay);
}

// Scales the panel with the font: 250 pixels for an average character width of up to 5, and in
// proportion above that, so a width of 10 gives 10 / 5 * 250 = 500. The lower limit keeps panels
// from shrinking with very small fonts.
int PigmoraDialog::PanelWidthForCharacterWidth(int averageCharWidth) {
    if (averageCharWidth <= 5)
        return 250;
    return int(std::ceil(float(averageCharWidth) / 5.0f * 250.0f));
}

int PigmoraDialog::ControlPanelWidth() {
    return PanelWidthForCharacterWidth(QFontMetrics(font()).averageCharWidth());
}

QString PigmoraDialog::AdjustmentToolTip() {
    return tr("Switches to the Adjustment Tool; reshapes the detail mask");
}

// Adds the mask control to what the base class switches. With tool 1 its overlay and panel are
// shown and it listens to the events of the whole application; with another tool all of that is
// taken back. The preview is updated in either case, even before a mask control exists.
void PigmoraDialog::ManageinPreviewControlVisibility() {
    FilterWindow::ManageinPreviewControlVisibility();
    if (m_MaskControl) {
        const bool inPreviewTool = m_CurrentTool == 1;
        if (QGraphicsItem* overlay = m_MaskControl->OverlayItem())
            overlay->setVisible(inPreviewTool);
        if (inPreviewTool) {
            m_MaskControl->ShowPanel();
            // Selecting the tool again does not install the filter twice: Qt moves an object
            // already on the list to the front. The filter installed last runs first, so the mask
            // control sees events ahead of filters installed before it.
            qApp->installEventFilter(m_MaskControl);
        } else {
            m_MaskControl->HidePanel();
            qApp->removeEventFilter(m_MaskControl);
        }
    }
    UpdatePreview();
}

// Two parameters affect more than their own control. "FiMO" switches the panels to another medium,
// and "PSau" disables the three channel controls while it is true. Channels that have no
// registered control are skipped.
void PigmoraDialog::HandleParameterChange(int key, const QVariant& value) {
    if (key == "FiMO"_key) {
        ApplyMediumToPanels(value.toInt());
    } else if (key == "PSau"_key) {
        for (ParameterKey channel : {"PSrc"_key, "PSgc"_key, "PSbc"_key})
            if (ParameterControl* control = m_Controls.value(channel))
                control->setEnabled(!value.toBool());
    }
}

void PigmoraDialog::SetActivateLayer(int, QVariant value) {
    m_ActivateLayerTab = value.toBool();
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    // The box shows the stored state at every start; writing it back unchanged would only
    // write the preferences file again.
    const QVariant stored = settings.value(kActivateLayerTabKey);
    // With nothing stored yet, the value is written even if it equals the default of true that
    // BuildFilterControls reads.
    if (!stored.isValid() || stored.toBool() != m_ActivateLayerTab)
        settings.setValue(kActivateLayerTabKey, m_ActivateLayerTab);
    settings.endGroup();
}

void PigmoraDialog::UpdateBackgroundDisclosureStates(bool) {}

// Index 1 is the layers page, because BuildFilterControls adds the background page first and the
// layers page second. A page inserted before it would be opened instead. Nothing happens when the
// user has switched the preference off.
void PigmoraDialog::ActivateLayerTab() {
    if (m_ActivateLayerTab && m_Tabs)
        m_Tabs->setCurrentIndex(1);
}

// Passes the mask control's CancelRender on as the window's own signal.
void PigmoraDialog::RenderWait() {
    emit rerunFilterComingSoon();
}

void PigmoraDialog::OnModeChanged(int, QVariant) {
    CopyCurrentParametersToControls();
}

// For controls that edit a parameter directly: the control is registered, so it takes part in both
// directions of the value flow, and then placed in the group. It returns the same control, so a
// caller can create, add and keep it in one expression.
ParameterControl* PigmoraDialog::AddParameterControlToPresetGroupBox(ParameterControl* control,
                                                                     PresetGroupbox* groupbox,
                                                                     bool always_visible,
                                                                     bool set_min_width) {
    if (set_min_width)
        control->setMinimumWidth(ControlMinimumWidth());
    RegisterControl(control);
    groupbox->AddParameterControl(control, always_visible);
    return control;
}

// Unlike the method above, this one does not register the control. It is missing from m_Controls,
// so HandleParameterChange does not find it, and its edits do not go straight to
// OnUIParameterChanged.
ParameterControl* PigmoraDialog::AddParameterControlToMaskGroupBox(ParameterControl* control,
                                                                   PresetGroupbox* groupbox,
                                                                   bool always_visible,
                                                                   bool set_min_width) {
    if (set_min_width)
        control->setMinimumWidth(ControlMinimumWidth() - 1);
    // Only pushed values: edits go through the group to the mask control's current layer.
    connect(this, &FilterWindow::CurrentParametersChanged, control,
            &ParameterControl::SetValueWithKey);
    groupbox->AddParameterControl(control, always_visible);
    return control;
}

// Connects a control in both directions: edits go to OnUIParameterChanged, and values pushed by
// the window come back through SetValueWithKey. The undo signal is connected by its text because
// the base class does not declare it; a control without that exact signal gives only a warning at
// run time and then records no undo steps.
void PigmoraDialog::RegisterControl(ParameterControl* control) {
    connect(control, &ParameterControl::ValueChanged, this, &FilterWindow::OnUIParameterChanged);
    connect(this, &FilterWindow::CurrentParametersChanged, control,
            &ParameterControl::SetValueWithKey);
    // Every control declares its own AddUndoStep().
    connect(control, SIGNAL(AddUndoStep()), this, SLOT(AddStepToUndoStack()));
    // A control that serves several parameters can be found under each of its keys.
    for (int key : control->Keys())
        m_Controls.insert(key, control);
}

// Builds a scrolling page from the inside out: a column for the controls, within a row that leaves
// 10 pixels free to its right, within a content widget. The column must stay the first item of the
// row, because TabPageColumn finds it by that position. m_Tabs has to exist already.
TabWidget* PigmoraDialog::AddTabPage(const QString& title) {
    auto* page = new TabWidget;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 4);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    row->addLayout(column);
    row->addSpacing(10);
    // The content always takes the size its layout asks for. When panels are shown or hidden it
    // grows or shrinks with them, and the page scrolls instead of squeezing the controls.
    row->setSizeConstraint(QLayout::SetFixedSize);
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QWidget;
    content->setLayout(row);
    // The layout is set before the content goes into the scroll area, which otherwise would not
    // size the content by it.
    page->setWidget(content);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty brush leaves the viewport's background unpainted, so that the tab's own background
    // shows through.
    QPalette palette = page->viewport()->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::NoBrush));
    page->viewport()->setPalette(palette);
    page->setFrameShape(QFrame::NoFrame);
    m_Tabs->addTab(page, title);
    return page;
}

// Works only on pages made by AddTabPage; it takes the first item of the row for the column
// without checking that it is there.
QVBoxLayout* PigmoraDialog::TabPageColumn(TabWidget* page) {
    return qobject_cast<QVBoxLayout*>(page->widget()->layout()->itemAt(0)->layout());
}

QGroupBox* PigmoraDialog::AddGroupBoxToTabPage(const QString& title, TabWidget* page) {
    auto* group = new QGroupBox(title);
    group->setMinimumWidth(ControlPanelWidth() - 10);
    TabPageColumn(page)->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 8, 8, 8);
    return group;
}

// Differs from AddGroupBoxToTabPage in two ways: the group is limited in width instead of given a
// minimum, and it is not placed anywhere. The caller has to add it to a layout.
QGroupBox* PigmoraDialog::CreatePanelGroupBox(const QString& title) {
    auto* group = new QGroupBox(title);
    group->setMaximumWidth(ControlPanelWidth() - 1);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 8, 8, 8);
    return group;
}

// The group must already have a layout; both functions above that create groups give it one.
void PigmoraDialog::AddControlToGroupBox(ParameterControl* control, QGroupBox* group) {
    control->setMinimumWidth(ControlMinimumWidth());
    RegisterControl(control);
    group->layout()->addWidget(control);
}

void PigmoraDialog::AddControlToTabPage(ParameterControl* control, TabWidget* page) {
    RegisterControl(control);
    control->setMinimumWidth(ControlMinimumWidth());
    TabPageColumn(page)->addWidget(control);
    control->setMinimumWidth(ControlPanelWidth() - 10);
}

void PigmoraDialog::AddMaskControlToTabPage(InPreviewPaintControl* control, TabWidget* page) {
    AddControlToTabPage(control, page);
    // The scene owns the overlay from here on. The destructor takes it out again, because the
    // control counts as its owner.
    if (m_Preview && control->OverlayItem())
        m_Preview->addItem(control->OverlayItem());
}

// Treats a whole preset group like a single control: pushed values go in, edits and undo steps
// come out. The preset check after a newly loaded setting is connected only if the global filter
// object exists at this time.
void PigmoraDialog::ConnectPresetGroupbox(PresetGroupbox* group) {
    connect(this, &FilterWindow::CurrentParametersChanged, group, &PresetGroupbox::SetValueWithKey);
    connect(group, &PresetGroupbox::ValueChanged, this, &FilterWindow::OnUIParameterChanged);
    if (GeneralFilter* general = General())
        connect(general, &GeneralFilter::newSettingLoaded, group, &PresetGroupbox::VerifyPreset);
    connect(group, &PresetGroupbox::disclosureClicked, this,
            &PigmoraDialog::UpdateBackgroundDisclosureStates);
    connect(group, &PresetGroupbox::AddUndoStep, this, &FilterWindow::AddStepToUndoStack);
}

QWidget* PigmoraDialog::CreateModeControl() {
    auto* control =
        new ListBoxControl("FiMO"_key, tr("Mode:"), tr("The artistic style or media style"));
    for (const ListEntry& entry : ModeEntries())
        control->AddItem(tr(entry.text), entry.value);
    // The hub first stores the medium and switches the panels; only then are the values of
    // the panels now shown pushed into their controls.
    RegisterControl(control);
    // Qt calls the slots of a signal in the order they were connected, so this connection has to
    // stay behind RegisterControl for the sequence described above to hold.
    connect(control, &ParameterControl::ValueChanged, this, &PigmoraDialog::OnModeChanged);
    control->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return control;
}

// Creates all pages and their controls. The order matters in several places: pages are found by
// index, controls stand in the column in the order they are added, and the mask control needs the
// layer effect groups before it is constructed.
void PigmoraDialog::BuildFilterControls() {
    m_BackgroundPage = AddTabPage(tr("Background"));
    QWidget* modeControl = CreateModeControl();
    m_ArtisticStyleGroup = AddGroupBoxToTabPage(tr("Artistic Style"), m_BackgroundPage);
    m_ArtisticStyleGroup->setMaximumWidth(ControlPanelWidth() - 1);
    modeControl->setMinimumWidth(ControlMinimumWidth());
    m_ArtisticStyleGroup->layout()->addWidget(modeControl);

    // Holds the panels by medium, which is how ApplyMediumToPanels picks the one to show. Comics
    // and stylize are missing from this loop because their mode controls have to be added to the
    // column first, to stand above their panels.
    m_BackgroundPanels.clear();
    for (ParameterKey medium : {"FiOP"_key, "FiIM"_key, "FiWA"_key, "FiPO"_key, "FiPA"_key,
                                "FiPS"_key, "FiIN"_key, "FiCP"_key})
        BuildBackgroundPanel(medium);

    // A medium's main mode above its panels: two choices in one column.
    auto addModeControl = [this](ParameterKey key, const QString& label,
                                 const QList<QPair<ParameterKey, QString>>& buttons) {
        auto* control = new RadioGroupControl(key, label, tr("The main mode of the filter"), 1, 2);
        for (const auto& [value, text] : buttons)
            control->AddButton(value, text);
        AddControlToTabPage(control, m_BackgroundPage);
        return control;
    };
    m_ComicsModeControl = addModeControl(
        "COsm"_key, tr("Comics Mode"),
        {{"COcm"_key, tr("Color Comics")}, {"CObm"_key, tr("Black and White Comics")}});
    BuildBackgroundPanel(kComics);
    m_StylizeModeControl =
        addModeControl("STsm"_key, tr("Stylize Mode"),
                       {{"STcm"_key, tr("Colored Illustration")}, {"STla"_key, tr("Line Art")}});
    BuildBackgroundPanel(kStylize);

    // Belongs to no medium, so ApplyMediumToPanels never hides it.
    AddControlToTabPage(new RandomSeedControl("RndS"_key), m_BackgroundPage);

    // Has to be filled before the mask control below, which receives the groups in its
    // constructor.
    m_LayerEffectGroups.clear();
    for (ParameterKey medium : {"FiOP"_key, "FiPA"_key, "FiIM"_key, "FiWA"_key, "FiPO"_key,
                                "FiPS"_key, "FiCP"_key, "FiIN"_key, "FiCO"_key, "FiST"_key})
        BuildLayerEffectPanel(medium);

    m_MaskControl = new InPreviewPaintControl("PBco"_key, {"PBm1"_key, "PBm2"_key, "PBm3"_key},
                                              this, m_LayerEffectGroups);
    m_MaskControl->setMaximumWidth(ControlPanelWidth() - 1);

    m_LayersPage = AddTabPage(tr("Layers"));
    if (m_PreviewView) {
        connect(m_PreviewView, &PreviewView::previewLeft, m_MaskControl,
                &InPreviewPaintControl::cursorLeftEvent);
        connect(m_PreviewView, &PreviewView::previewEntered, m_MaskControl,
                &InPreviewPaintControl::cursorEnterEvent);
    }

    // A preference of the dialog, not a filter parameter: never registered.
    m_ActivateLayerTabCheckbox = new CheckboxControl(
        "BEla"_key, tr("Activate tab when drawing"),
        tr("This tab will automatically open when brushing the mask or when the mask tool is "
           "selected"));
    m_ActivateLayerTabCheckbox->setMinimumWidth(ControlMinimumWidth());
    TabPageColumn(m_LayersPage)->addWidget(m_ActivateLayerTabCheckbox);
    m_ActivateLayerTabCheckbox->setMinimumWidth(ControlPanelWidth() - 1);
    {
        QSettings settings;
        settings.beginGroup(FilterDialogGroup);
        // With nothing stored, the tab opens by itself.
        m_ActivateLayerTab = settings.value(kActivateLayerTabKey, true).toBool();
        settings.endGroup();
    }
    connect(this, &PigmoraDialog::SetActivateLayerCheckbox, m_ActivateLayerTabCheckbox,
            &ParameterControl::SetValueWithKey);
    connect(m_ActivateLayerTabCheckbox, &ParameterControl::ValueChanged, this,
            &PigmoraDialog::SetActivateLayer);
    // Comes after the connections above, or the checkbox would not receive the stored state.
    emit SetActivateLayerCheckbox("BEla"_key, m_ActivateLayerTab);

    // Choosing the tool and a request from the mask control both end in ActivateLayerTab, so the
    // preference is checked in one place.
    connect(this, &FilterWindow::InPreviewToolSelected, this, &PigmoraDialog::ActivateLayerTab);
    connect(m_MaskControl, &InPreviewPaintControl::SwitchToLayerTab, this,
            &PigmoraDialog::ActivateLayerTab);
    connect(m_MaskControl, &InPreviewPaintControl::CancelRender, this, &PigmoraDialog::RenderWait);

    AddMaskControlToTabPage(m_MaskControl, m_LayersPage);
    // A switch asked for by the mask control takes the same path as a click on the tool button:
    // SelectTool runs, then InPreviewToolSelected is emitted, and that opens the layers tab if the
    // preference allows it.
    connect(m_MaskControl, &InPreviewPaintControl::SwitchToInpreviewControl, this,
            &PigmoraDialog::setInPreviewTool);

    m_ColorsPage = AddTabPage(tr("Colors"));
    BuildColorPanels();
    BuildDebugGroup();
    BuildCanvasPage();
    // Set last, because ApplyMediumToPanels uses the mode controls, the adjustment groups and the
    // colors page without testing them for null. Until then it returns at once.
    m_ControlsBuilt = true;
}

// Shows what belongs to the medium and hides the rest. A call with the medium already shown does
// nothing, so pushing the same value again causes no new layout.
void PigmoraDialog::ApplyMediumToPanels(int medium) {
    if (!m_ControlsBuilt || medium == m_CurrentMedium)
        return;
    for (auto it = m_BackgroundPanels.cbegin(); it != m_BackgroundPanels.cend(); ++it)
        it.value()->setVisible(it.key() == medium);
    m_ComicsModeControl->setVisible(medium == kComics);
    m_StylizeModeControl->setVisible(medium == kStylize);
    if (m_MaskControl)
        m_MaskControl->SetFilterMode(medium);
    // Two media work with tones instead of colors. For "FiPS", for example, the tone group is
    // shown, the color group is hidden and the tab reads "Tone"; for "FiOP" it is the other way
    // round.
    const bool tone = medium == "FiPS"_key || medium == "FiIN"_key;
    m_ColorAdjustmentsGroup->setVisible(!tone);
    m_ToneAdjustmentsGroup->setVisible(tone);
    // The page is looked up by its widget, so its title is found wherever the tab stands.
    m_Tabs->setTabText(m_Tabs->indexOf(m_ColorsPage), tone ? tr("Tone") : tr("Color"));
    m_CurrentMedium = medium;
    updateGeometry();
}

// Returns a function that creates the window, so the caller needs to know only MainWindow. A
// generic window is the plain base class, without the panels built here.
MainWindowFactory PigmoraDialogFactory() {
    return [](QWidget* parent, bool genericWindow) -> std::shared_ptr<MainWindow> {
        if (genericWindow)
            return std::make_shared<FilterWindow>(parent);
        return std::make_shared<PigmoraDialog>(parent);
    };
}

}  // namespace pigmora
