// A reference to a preset of a preset group, as it travels in a group's parameter: a kind
// prefix ("Factory: ", "User: ", "Custom: ", "Custom_Factory: ") and the preset's name. Custom
// kinds mean the group's values were changed after the named preset was chosen. Factory
// kinds resolve in the factory settings folder, user kinds in the user's. GUI thread.
#pragma once

#include <QString>

namespace pigmora {

enum PresetKind : int {
    FactoryPreset = 0,
    UserPreset = 1,
    CustomFactoryPreset = 2,
    CustomPreset = 3,
};

class PresetReference {
public:
    PresetKind m_Kind = CustomPreset;
    QString m_DisplayName;  // empty until computed
    QString m_Name = QStringLiteral("Custom");
    QString m_Group;

    PresetReference() = default;
    PresetReference(PresetKind kind, const QString& group, const QString& name)
        : m_Kind(kind), m_Name(name), m_Group(group) {}
    // Parses a text form; a first word that is no kind token gives the custom "Custom".
    PresetReference(const QString& group, const QString& text);

    // The file's localised name, or "Custom" when there is no readable file behind the name.
    QString DisplayName() const;
    QString EnsureDisplayName();
    // root/group/<escaped name>.f1s in the folder of the kind; empty without that root.
    QString FilePath() const;
    bool IsCustom();
    QString ToString() const;
    QString ComboText();
    QString ModifiedMenuText();
    void Assign(PresetKind kind, const QString& displayName, const QString& name);

    // The settings root a kind resolves its name in.
    static QString RootFor(PresetKind kind);
    static QString CustomText();
};

}  // namespace pigmora
