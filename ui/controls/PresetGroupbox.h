// A titled group of parameter controls with named presets for exactly those controls: factory
// presets from the group's folder below the factory settings root and the user's own from the
// same folder below the user settings root, both named after the group. The group has a
// parameter of its own whose value is the text form of the current PresetReference.
//
// The group stands between its members and the window: a member's change passes through
// ParameterControlChanged, which turns a named preset into a modified one ("Custom: <name>")
// the first time, unless the window is only putting its own values back (undo, copying a
// setting into the controls). Choosing a preset sends the file's member values in ascending
// key order, then the group's text form, then AddUndoStep(). The manage menu saves the
// current member values as a user preset and deletes or renames the current user preset;
// files are written completely before anything they replace is removed. GUI thread only.
#pragma once

#include <QDateTime>
#include <QGroupBox>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include "filter/PresetReference.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pigmora {

class DisclosureLayout;
class IPresetGroupWindow;
class ParameterControl;
class PresetComboBox;

class PresetGroupbox : public QGroupBox {
    Q_OBJECT

public:
    // window may be null (no window flags are read then). placeDisclosure puts the section
    // into the group box's own layout.
    PresetGroupbox(int key, int disclosureNumber, IPresetGroupWindow* window, const QString& title,
                   const QString& comboToolTip, const QString& groupName, bool placeDisclosure);
    ~PresetGroupbox() override;

    void SetLabel(const QString& text, const QString& toolTip);
    // For a group whose controls are all always visible: nothing to open or close.
    void HideDisclosureButton();
    // Places the control in the section and routes its changes through the group.
    void AddParameterControl(ParameterControl* control, bool alwaysVisible);
    // Routes the changes of a control placed elsewhere through the group.
    void RegisterParameterControl(ParameterControl* control);
    QVector<int> MemberKeys() const;
    // True for a modified preset; false when the file cannot be read or a member value
    // differs from it.
    bool CurrentValuesMatchPreset();
    // Both menus and the combo text, from the folders and the current preset.
    void RebuildPresetMenu();
    // Sends the preset's values (a text form) to the members and the window, then rebuilds
    // the menus; a custom text sends nothing.
    void ApplyPreset(const QString& text);

    int Key() const { return m_Key; }
    const QString& GroupName() const { return m_GroupName; }
    PresetReference Preset() const { return m_Preset; }
    DisclosureLayout* Disclosure() const { return m_Disclosure; }
    PresetComboBox* Combo() const { return m_Combo; }
    QToolButton* ManageButton() const { return m_ManageButton; }
    QMenu* PresetMenu() const { return m_PresetMenu; }
    QMenu* ManageMenu() const { return m_ManageMenu; }

signals:
    void ValueChanged(int key, QVariant val);
    void ParameterValueChanged(int key, QVariant val);
    void disclosureClicked(bool open_state);
    void AddUndoStep();

public slots:
    // After a whole setting was loaded: a named preset whose values no longer match turns
    // custom. Never while an undo step is restored.
    void VerifyPreset();
    void menu_hover(QAction* action);
    void OpenControlsButtonClicked(bool open_state);
    virtual void SetValueWithKey(int in_key, QVariant val);
    virtual void ParameterControlChanged(int in_key, QVariant val);

protected slots:
    void FactoryPresetSelected();
    void UserPresetSelected();
    void SavePresetSelected();
    void DeletePresetSelected();
    void RenamePresetSelected();

private:
    // The window is putting its own values into the controls.
    bool WindowRestoresValues() const;
    // Not hidden for the medium: shown once the page that holds it is.
    bool IsVisibleOnItsPage() const;
    // What a preset file's header said, as of the file's size and modification time.
    struct PresetHeader {
        qint64 size = -1;
        QDateTime modified;
        bool readable = false;
        QString name;
        QString description;
    };
    using PresetHeaders = QHash<QString, PresetHeader>;
    // Adds the entries of one folder; headers come from the last rebuild unless the file
    // changed since, and every listed file's header goes into `seen`.
    void AddPresetEntries(const QString& root, PresetKind kind, const char* slot,
                          PresetHeaders& seen);
    // Runs the name dialog and the question before replacing a file: false when the user
    // cancels, refuses or gives a name of blanks only. The name comes back with blanks as
    // the text form keeps them, path is its user preset file.
    bool AskForPreset(const QString& offeredName, const QString& offeredDescription, QString& name,
                      QString& description, QString& path);
    void ReportWriteFailure(const QString& path);
    QString UserGroupFolder() const;

    int m_Key;
    DisclosureLayout* m_Disclosure = nullptr;
    PresetReference m_Preset;
    QToolButton* m_ManageButton = nullptr;
    PresetComboBox* m_Combo = nullptr;
    QLabel* m_Label = nullptr;
    QString m_FactoryRoot;
    QString m_UserRoot;
    QString m_GroupName;
    QMenu* m_PresetMenu = nullptr;
    QMenu* m_ManageMenu = nullptr;
    IPresetGroupWindow* m_Window;
    QVector<ParameterControl*> m_MemberControls;  // not owned
    QVBoxLayout* m_Layout = nullptr;
    QString m_ComboToolTip;
    // Every rebuild lists both folders; only files that changed are read again.
    PresetHeaders m_Headers;
};

}  // namespace pigmora
