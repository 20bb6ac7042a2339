// The product dialog's panels, built from their tables: the background panels of each medium,
// the layer-effect groups, the colour and tone adjustments, the canvas page and the debug group.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/window/FilterWindowSupport.h"
#include "ui/window/PigmoraDialog.h"
#include "ui/window/PigmoraDialogTables.h"
#include "ui/window/TabWidget.h"

namespace pigmora {

// Builds the control for one table row; the caller places it and, where needed, registers it. A
// kind added to PanelControl needs its own case here, because an unmatched row reaches the nullptr
// at the end and the callers hand the result straight on.
ParameterControl* PigmoraDialog::MakeControl(const PanelRow& row) {
    const QString label = tr(row.label);
    const QString toolTip = tr(row.toolTip);
    switch (row.control) {
        case PanelControl::Slider:
            return new IntSliderControl(row.key, label, toolTip, row.minimum, row.maximum);
        case PanelControl::List: {
            auto* list = new ListBoxControl(row.key, label, toolTip);
            for (const ListEntry& entry : row.entries)
                list->AddItem(tr(entry.text), entry.value);
            return list;
        }
        case PanelControl::Rotation:
            return new RotationControl(row.key, label, toolTip, false);
        case PanelControl::Inclination:
            return new RotationControl(row.key, label, toolTip, true);
        case PanelControl::Color:
            return new ColorControl(row.key, label, toolTip, true);
        case PanelControl::Checkbox:
            return new CheckboxControl(row.key, label, toolTip);
    }
    return nullptr;
}

void PigmoraDialog::AddRowsToPresetGroup(const QList<PanelRow>& rows, PresetGroupbox* group) {
    for (const PanelRow& row : rows)
        AddParameterControlToPresetGroupBox(MakeControl(row), group, row.alwaysVisible);
}

// Builds one medium's panel and files it in m_BackgroundPanels under the medium's key. A medium
// without a table gets an empty group box, since BackgroundRows then returns an empty list.
// Stylize files two widgets under its one key, this panel and the pen group, which is why the map
// is a multimap.
void PigmoraDialog::BuildBackgroundPanel(int medium) {
    QVBoxLayout* column = TabPageColumn(m_BackgroundPage);
    QGroupBox* panel = CreatePanelGroupBox(tr("Background Layer"));
    for (const PanelRow& row : BackgroundRows(medium))
        AddControlToGroupBox(MakeControl(row), panel);
    panel->setMaximumWidth(ControlPanelWidth() - 1);
    // The other media get a fixed width, with the minimum equal to the maximum: 249 for a panel
    // width of 250. The Stylize panel gets only the maximum.
    if (medium != "FiST"_key) {
        panel->setMinimumWidth(ControlPanelWidth() - 1);
        column->addWidget(panel);
        // Clearing the key first keeps one entry for the medium. It drops the map entry, not the
        // widget. Doing the same between the two Stylize inserts below would lose the panel from
        // the map.
        m_BackgroundPanels.remove(medium);
        m_BackgroundPanels.insert(medium, panel);
        return;
    }
    column->addWidget(panel);
    m_BackgroundPanels.insert(medium, panel);

    auto* pen = new PresetGroupbox("BEpe"_key, "DSpe"_key, this, tr("Pen"),
                                   tr("Select the preset for the pen layer"),
                                   QStringLiteral("Stylize-Pen"), true);
    ConnectPresetGroupbox(pen);
    AddRowsToPresetGroup(StylizePenRows(), pen);
    pen->setMaximumWidth(ControlPanelWidth() - 1);
    column->addWidget(pen);
    m_BackgroundPanels.insert(medium, pen);
}

// The effect groups of the media share the keys BEse and DSse and differ in group name and rows.
// The group is not put in a page here: the caller places the returned pointer, while
// m_LayerEffectGroups keeps it by medium. A second call for the same medium would replace the map
// entry.
PresetGroupbox* PigmoraDialog::BuildLayerEffectPanel(int medium) {
    auto* group = new PresetGroupbox("BEse"_key, "DSse"_key, this, QString(),
                                     tr("Select the preset for the currently selected layer"),
                                     QString::fromLatin1(LayerEffectGroupName(medium)), true);
    group->SetLabel(tr("Effect: "), tr("Preset for the currently selected layer"));
    // VerifyPreset runs on each newSettingLoaded signal. When General() returns null the group is
    // still built, only without this link.
    if (GeneralFilter* general = General())
        connect(general, &GeneralFilter::newSettingLoaded, group, &PresetGroupbox::VerifyPreset);
    for (const PanelRow& row : LayerEffectRows(medium))
        AddParameterControlToMaskGroupBox(MakeControl(row), group, row.alwaysVisible);
    group->setMaximumWidth(ControlPanelWidth() - 1);
    m_LayerEffectGroups.insert(medium, group);
    return group;
}

PresetGroupbox* PigmoraDialog::AddAdjustmentGroup(int key, int disclosureNumber, const char* title,
                                                  const char* comboToolTip,
                                                  const QString& groupName, TabWidget* page) {
    auto* group = new PresetGroupbox(key, disclosureNumber, this, tr(title), tr(comboToolTip),
                                     groupName, true);
    group->setMaximumWidth(ControlPanelWidth() - 1);
    group->setMinimumWidth(ControlPanelWidth() - 1);
    ConnectPresetGroupbox(group);
    TabPageColumn(page)->addWidget(group);
    return group;
}

void PigmoraDialog::BuildColorPanels() {
    m_ColorAdjustmentsGroup =
        AddAdjustmentGroup("PRco"_key, "DSco"_key, QT_TR_NOOP("Color Adjustments"),
                           QT_TR_NOOP("Select the preset for the image colors"),
                           QStringLiteral("Colors"), m_ColorsPage);
    // Every control is always visible: nothing to open or close.
    m_ColorAdjustmentsGroup->HideDisclosureButton();
    AddRowsToPresetGroup(ColorAdjustmentRows(), m_ColorAdjustmentsGroup);

    // Shares the disclosure number DSco and the page with the colour group. Its first two rows
    // repeat the keys CObb and COcb, so brightness and contrast each have one slider in either
    // group.
    m_ToneAdjustmentsGroup = AddAdjustmentGroup(
        "PRto"_key, "DSco"_key, QT_TR_NOOP("Tone Adjustments"),
        QT_TR_NOOP("Select the preset for the image tone"), QStringLiteral("Tone"), m_ColorsPage);
    m_ToneAdjustmentsGroup->HideDisclosureButton();
    AddRowsToPresetGroup(ToneAdjustmentRows(), m_ToneAdjustmentsGroup);
}

void PigmoraDialog::BuildDebugGroup() {
    m_DebugGroup = AddGroupBoxToTabPage(tr("Debug"), m_ColorsPage);
    for (const PanelRow& row : DebugRows())
        AddControlToGroupBox(MakeControl(row), m_DebugGroup);
    m_DebugGroup->hide();
}

void PigmoraDialog::BuildCanvasPage() {
    TabWidget* page = AddTabPage(tr("Canvas"));
    PresetGroupbox* canvas = AddAdjustmentGroup("PRca"_key, "DSca"_key, QT_TR_NOOP("Canvas"),
                                                QT_TR_NOOP("Select the preset for the canvas"),
                                                QStringLiteral("Canvas"), page);
    AddRowsToPresetGroup(CanvasRows(), canvas);

    PresetGroupbox* lighting = AddAdjustmentGroup("PRli"_key, "DSli"_key, QT_TR_NOOP("Lighting"),
                                                  QT_TR_NOOP("Select the preset for the lighting"),
                                                  QStringLiteral("Lighting"), page);
    // The two dials share one row, placed once and tracked by the group like its other members.
    QList<ParameterControl*> dials;
    // Puts the dials collected so far into one row, then empties the list so that a later call
    // cannot place them twice. With nothing collected it returns at once, so it can run before
    // each ordinary row.
    auto placeDials = [&] {
        if (dials.isEmpty())
            return;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (ParameterControl* dial : dials)
            row->addWidget(dial);
        lighting->Disclosure()->AddLayout(row, false);
        for (ParameterControl* dial : dials)
            lighting->RegisterParameterControl(dial);
        dials.clear();
    };
    // Brgh and Shrp find no waiting dials and are added directly. Drct and INcl are collected. The
    // colour row then places both dials before it is added itself, so the controls keep the order
    // of the table.
    for (const PanelRow& row : LightingRows()) {
        ParameterControl* control = MakeControl(row);
        if (row.control == PanelControl::Rotation || row.control == PanelControl::Inclination) {
            // Dials bypass AddParameterControlToPresetGroupBox, so they are registered by hand.
            // Their alwaysVisible flag is not read; placeDials adds the row with a fixed false.
            RegisterControl(control);
            dials.append(control);
            continue;
        }
        placeDials();
        AddParameterControlToPresetGroupBox(control, lighting, row.alwaysVisible);
    }
    // Needed for a table that ends with a dial. With the colour row last, the list is already
    // empty here.
    placeDials();

    PresetGroupbox* vignette = AddAdjustmentGroup("PRvi"_key, "DSvi"_key, QT_TR_NOOP("Vignette"),
                                                  QT_TR_NOOP("Select the preset for the vignette"),
                                                  QStringLiteral("Vignette"), page);
    AddRowsToPresetGroup(VignetteRows(), vignette);
}

}  // namespace pigmora
