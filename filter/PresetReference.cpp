/*
 * Converts preset references to and from text such as "Factory: Detail Brush" and finds the file
 * and the label behind them. The constructor parses kind and name, FilePath() combines them with
 * the group and the root folder, and DisplayName() reads the label from that file. The label is
 * cached in m_DisplayName, which EnsureDisplayName() fills when it is empty.
 */
#include "filter/PresetReference.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTextStream>

#include "filter/ParameterMap.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"

namespace pigmora {

QString PresetReference::CustomText() {
    return QCoreApplication::translate("QObject", "Custom");
}

PresetReference::PresetReference(const QString& group, const QString& text)
    : m_Kind(FactoryPreset), m_Name(), m_Group(group) {
    if (text.isEmpty())
        return;
    QString source = text;
    QTextStream stream(&source, QIODevice::ReadOnly);
    QString word;
    stream >> word;
    if (word == "Factory:") {
        m_Kind = FactoryPreset;
    } else if (word == "User:") {
        m_Kind = UserPreset;
    } else if (word == "Custom:") {
        m_Kind = CustomPreset;
    } else if (word == "Custom_Factory:") {
        m_Kind = CustomFactoryPreset;
    } else {
        // Text without a known kind word, such as "error", becomes a custom preset named "Custom",
        // and the rest of it is dropped.
        m_Kind = CustomPreset;
        m_DisplayName = CustomText();
        m_Name = QStringLiteral("Custom");
        return;
    }
    stream >> m_Name;
    // Names may contain spaces: the words are joined again with one space each, so a run of spaces
    // shrinks to one.
    while (!stream.atEnd()) {
        stream >> word;
        m_Name += " " + word;
    }
    // Kind and name must be set by now, since this looks up the preset's file.
    m_DisplayName = DisplayName();
}

QString PresetReference::RootFor(PresetKind kind) {
    return (kind == FactoryPreset || kind == CustomFactoryPreset) ? FactorySettingsFolder()
                                                                  : UserSettingsFolder();
}

QString PresetReference::FilePath() const {
    // Without a root the path would name a file below the file system's root, which is no
    // preset of ours to read or delete.
    const QString root = RootFor(m_Kind);
    return root.isEmpty() ? QString() : MakeSettingFilePath(m_Name, QString(), root, m_Group);
}

QString PresetReference::DisplayName() const {
    QString result = CustomText();
    const QString path = FilePath();
    ParameterMap map;
    // The map only serves to test that the file can be read; otherwise the label stays the custom
    // text.
    if (SettingFile().Read(path, map)) {
        QString name, category, description;
        SettingFile().ReadHeader(path, m_Group, name, category, description);
        result = name;
    }
    return result;
}

QString PresetReference::EnsureDisplayName() {
    if (m_DisplayName.isEmpty())
        m_DisplayName = DisplayName();
    return m_DisplayName;
}

bool PresetReference::IsCustom() {
    if (m_Kind == CustomFactoryPreset || m_Kind == CustomPreset)
        return true;
    // A factory or user preset whose file cannot be read also counts as custom, because its label
    // is then the custom text.
    return EnsureDisplayName() == CustomText();
}

QString PresetReference::ToString() const {
    // The prefixes must match the words the constructor parses.
    switch (m_Kind) {
        case FactoryPreset:
            return "Factory: " + m_Name;
        case UserPreset:
            return "User: " + m_Name;
        case CustomFactoryPreset:
            return "Custom_Factory: " + m_Name;
        case CustomPreset:
            return "Custom: " + m_Name;
    }
    return m_Name;
}

QString PresetReference::ComboText() {
    const QString name = EnsureDisplayName();
    return IsCustom() ? name + "*" : name;
}

QString PresetReference::ModifiedMenuText() {
    const QString name = EnsureDisplayName();
    return IsCustom() ? QCoreApplication::translate("QObject", "%1 (*modified)").arg(name) : name;
}

void PresetReference::Assign(PresetKind kind, const QString& displayName, const QString& name) {
    m_Kind = kind;
    m_DisplayName = displayName;
    m_Name = name;
}

}  // namespace pigmora
