// The preset group box: construction, member routing, applying and comparing presets.
#include "ui/controls/PresetGroupbox.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/IPresetGroupWindow.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/PresetComboBox.h"

namespace pigmora {

// The order matters: RebuildPresetMenu lists the folders below both roots, fills both menus and
// writes into the combo's item, so all of these have to exist before it is called.
PresetGroupbox::PresetGroupbox(int key, int disclosureNumber, IPresetGroupWindow* window,
                               const QString& title, const QString& comboToolTip,
                               const QString& groupName, bool placeDisclosure)
    : QGroupBox(title),
      m_Key(key),
      m_GroupName(groupName),
      m_Window(window),
      m_ComboToolTip(comboToolTip) {
    m_FactoryRoot = FactorySettingsFolder();
    m_UserRoot = UserSettingsFolder();
    // Without a user root there is no folder to make: "/<group>" would be the file system's.
    if (!m_UserRoot.isEmpty())
        QDir().mkpath(UserGroupFolder());

    m_PresetMenu = new QMenu(this);
    m_ManageMenu = new QMenu(this);
    connect(m_PresetMenu, &QMenu::hovered, this, &PresetGroupbox::menu_hover);

    m_Layout = new QVBoxLayout;
    m_Layout->setContentsMargins(8, 8, 5, 8);
    setLayout(m_Layout);

    m_Disclosure = new DisclosureLayout(disclosureNumber);
    connect(m_Disclosure, &DisclosureLayout::disclosureClicked, this,
            &PresetGroupbox::OpenControlsButtonClicked);

    m_Label = new QLabel(tr("Preset: "));
    m_Label->setToolTip(tr("Preset for the controls below"));

    m_ManageButton = new QToolButton;
    m_ManageButton->setObjectName(QStringLiteral("managePresetsButton"));
    m_ManageButton->setStyleSheet(QStringLiteral(
        "QToolButton#managePresetsButton:menu-indicator {subcontrol-origin: padding;width: "
        "6px;height: 6px;subcontrol-position: right}"));
    // The button has no action of its own, so a press opens the manage menu at once.
    m_ManageButton->setPopupMode(QToolButton::InstantPopup);
    m_ManageButton->setIcon(QIcon(QStringLiteral(":/icons/manage_preset.png")));
    m_ManageButton->setMenu(m_ManageMenu);
    m_ManageButton->setToolTip(tr("Manage Presets"));
    m_ManageButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ManageButton->setAutoRaise(true);

    m_Combo = new PresetComboBox(m_PresetMenu);
    m_Combo->setFocusPolicy(Qt::NoFocus);
    m_Combo->setToolTip(m_ComboToolTip);
    m_Combo->setFrame(true);
    // The text changes with every preset and gains a "*" when modified: never cut it off.
    m_Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The only item the combo gets; later changes rewrite item 0 instead of adding another.
    m_Combo->addItem(m_Preset.EnsureDisplayName());

    RebuildPresetMenu();

    auto* row = new QHBoxLayout;
    row->addWidget(m_Label);
    row->addWidget(m_Combo, 2);
    row->addWidget(m_ManageButton);
    row->addStretch();
    m_Disclosure->SetHeaderLayout(row);
    // When this is false, the caller places the section itself, reaching it through Disclosure().
    if (placeDisclosure)
        m_Layout->addLayout(m_Disclosure);
}

PresetGroupbox::~PresetGroupbox() = default;

QString PresetGroupbox::UserGroupFolder() const {
    return m_UserRoot + "/" + m_GroupName;
}

void PresetGroupbox::SetLabel(const QString& text, const QString& toolTip) {
    m_Label->setText(text);
    m_Label->setToolTip(toolTip);
}

void PresetGroupbox::HideDisclosureButton() {
    m_Disclosure->Button()->hide();
}

void PresetGroupbox::AddParameterControl(ParameterControl* control, bool alwaysVisible) {
    m_Disclosure->AddWidget(control, alwaysVisible);
    RegisterParameterControl(control);
}

// Changes travel in a loop: the member reports to the group, and the group's ValueChanged goes
// back to all members, the sender included. Members drop keys that are not theirs, and one that
// takes a value silently, as ListBoxControl does, ends the loop. Registering a control twice would
// route each of its changes twice. The list holds a plain pointer, so the control has to live as
// long as MemberKeys may be called.
void PresetGroupbox::RegisterParameterControl(ParameterControl* control) {
    connect(control, &ParameterControl::ValueChanged, this,
            &PresetGroupbox::ParameterControlChanged);
    connect(this, &PresetGroupbox::ValueChanged, control, &ParameterControl::SetValueWithKey);
    m_MemberControls.append(control);
}

// A control may contribute several keys. They come in the order of registration, and repeated keys
// are kept.
QVector<int> PresetGroupbox::MemberKeys() const {
    QVector<int> keys;
    for (ParameterControl* control : m_MemberControls)
        keys += control->Keys();
    return keys;
}

bool PresetGroupbox::WindowRestoresValues() const {
    return m_Window && (m_Window->IsRestoringUndoStep() || m_Window->IsCopyingToControls());
}

// Takes the group's own value from outside and emits nothing, so a pushed preset neither returns
// to the window nor sends values to the members.
void PresetGroupbox::SetValueWithKey(int in_key, QVariant val) {
    if (in_key != m_Key)
        return;
    m_Preset = PresetReference(m_GroupName, val.toString());
    m_Combo->setItemText(0, m_Preset.EnsureDisplayName());
    RebuildPresetMenu();
}

// The group's text goes out before the member's value. The first edit under a named preset sends
// both; the next one finds the group already custom and sends only the member's value. Only the
// kind changes here, so the preset's name remains for the modified text.
void PresetGroupbox::ParameterControlChanged(int in_key, QVariant val) {
    if (!m_Preset.IsCustom()) {
        // While the window puts its own values back, the change is an echo and the named
        // state it restored stays.
        if (!WindowRestoresValues()) {
            m_Preset.m_Kind = CustomPreset;
            RebuildPresetMenu();
        }
        emit ValueChanged(m_Key, m_Preset.ToString());
    }
    emit ValueChanged(in_key, val);
}

// The action's data is the text form set by AddPresetEntries, such as "User: Warm" for Warm.f1s.
// Called without a signal, sender() is null and nothing happens.
void PresetGroupbox::FactoryPresetSelected() {
    if (auto* action = qobject_cast<QAction*>(sender()))
        ApplyPreset(action->data().toString());
}

// sender() is still the triggered action inside this nested call, and the prefix in its data tells
// user presets from factory ones.
void PresetGroupbox::UserPresetSelected() {
    FactoryPresetSelected();
}

void PresetGroupbox::ApplyPreset(const QString& text) {
    m_Preset = PresetReference(m_GroupName, text);
    if (m_Preset.IsCustom()) {
        RebuildPresetMenu();
        return;
    }
    const QString path = m_Preset.FilePath();
    const QVector<int> keys = MemberKeys();
    ParameterMap file = EmptySettingMap();
    if (SettingFile().Read(path, file)) {
        // File entries whose key belongs to no member are passed over, and members the file does
        // not mention keep their values.
        for (auto it = file.cbegin(); it != file.cend(); ++it) {
            for (int key : keys) {
                if (key == it.key())
                    emit ValueChanged(key, it.value());
            }
        }
    }
    // A member that echoes a value set from outside turned the group custom on the way; the
    // normalised text form puts the named preset back.
    m_Preset = PresetReference(m_GroupName, text);
    // Sent after the members' values, so it overrules a custom text that an echo may have sent
    // under the same key.
    emit ValueChanged(m_Key, m_Preset.ToString());
    // Comes after the values, so a listener that records the state now finds the whole preset
    // applied.
    emit AddUndoStep();
    // Clearing the menu deletes its actions, including the one that was chosen; its text was
    // copied out before this method was called.
    RebuildPresetMenu();
}

bool PresetGroupbox::CurrentValuesMatchPreset() {
    if (m_Preset.IsCustom())
        return true;
    ParameterMap current;
    if (GeneralFilter* general = GeneralFilter::Instance())
        general->RemoveInapplicableParameters(current);
    ParameterMap file = EmptySettingMap();
    if (!SettingFile().Read(m_Preset.FilePath(), file))
        return false;
    const QVector<int> keys = MemberKeys();
    // Only keys that are in the file and belong to a member are compared, so a preset that lacks a
    // member's key does not fail because of it.
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        if (!keys.contains(it.key()))
            continue;
        if (!current.contains(it.key()) ||
            !ParameterValuesEqual(it.key(), it.value(), current.value(it.key())))
            return false;
    }
    return true;
}

bool PresetGroupbox::IsVisibleOnItsPage() const {
    // A tab's page that is not shown and a window not shown yet hide the group only for the
    // moment; a hide for the medium lies between the group and its page.
    const QWidget* page = this;
    // page trails parent by one step, so at a stacked widget it is the page holding the group.
    // isVisibleTo(page) then tests the group and what lies between them, but not the page's own
    // hidden flag. With group, panel, page and stack, a hidden panel counts and a hidden page does
    // not.
    for (const QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QStackedWidget*>(parent))
            return page == this || isVisibleTo(page);
        page = parent;
    }
    // Without a stacked widget, page ends as the topmost ancestor, whose own hidden flag is
    // likewise ignored. A group without a parent needs the explicit flag below, because Qt also
    // reports a window that was never shown as hidden.
    if (page != this)
        return isVisibleTo(page);
    // A window of its own: only a hide of its own counts.
    return !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void PresetGroupbox::VerifyPreset() {
    if (m_Window && m_Window->IsRestoringUndoStep())
        return;
    // Visibility is tested first, so a hidden group keeps its named preset and no file is read for
    // it.
    if (!IsVisibleOnItsPage() || CurrentValuesMatchPreset())
        return;
    // Unlike an edit in ParameterControlChanged, this replaces the display name too, so the old
    // preset's name is dropped. No signal is sent.
    m_Preset.m_Kind = CustomPreset;
    m_Preset.m_DisplayName = PresetReference::CustomText();
    RebuildPresetMenu();
}

// QMenu does not show its actions' tool tips by default, so they are shown here at the cursor. An
// entry without a description shows its own text, which Qt uses when no tool tip is set.
void PresetGroupbox::menu_hover(QAction* action) {
    if (action)
        QToolTip::showText(QCursor::pos(), action->toolTip());
}

// Only passes the section's signal on; the open state itself is kept by the DisclosureLayout.
void PresetGroupbox::OpenControlsButtonClicked(bool open_state) {
    emit disclosureClicked(open_state);
}

}  // namespace pigmora
