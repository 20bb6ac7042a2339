// The preset group's two menus and its preset files: listing the group's folders, and saving,
// deleting and renaming the user's presets. A preset file is a setting file whose filter name
// is the group's name, holding the member keys' values and one language entry under the
// system locale's name.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTextEdit>
#include <algorithm>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "ui/common/EditSettingsDlg.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/PresetComboBox.h"
#include "ui/controls/PresetGroupbox.h"

namespace pigmora {

namespace {

const QString kPresetSuffix = QStringLiteral(".f1s");

// The one language entry a preset file carries.
QVariantMap InSystemLocale(const QString& text) {
    return QVariantMap{{QLocale::system().name(), text}};
}

}  // namespace

void PresetGroupbox::RebuildPresetMenu() {
    m_Combo->hidePopup();
    m_PresetMenu->clear();
    if (m_Preset.IsCustom()) {
        QAction* modified = m_PresetMenu->addAction(m_Preset.ModifiedMenuText());
        modified->setCheckable(true);
        modified->setChecked(true);
        m_PresetMenu->addSeparator();
    }
    PresetHeaders seen;
    const int beforeFactory = m_PresetMenu->actions().size();
    AddPresetEntries(m_FactoryRoot, FactoryPreset, SLOT(FactoryPresetSelected()), seen);
    if (m_PresetMenu->actions().size() > beforeFactory)
        m_PresetMenu->addSeparator();
    AddPresetEntries(m_UserRoot, UserPreset, SLOT(UserPresetSelected()), seen);
    m_Headers = seen;

    m_ManageMenu->clear();
    m_ManageMenu->addAction(tr("Save As Preset"), this, &PresetGroupbox::SavePresetSelected);
    QAction* remove =
        m_ManageMenu->addAction(tr("Delete"), this, &PresetGroupbox::DeletePresetSelected);
    QAction* rename =
        m_ManageMenu->addAction(tr("Rename"), this, &PresetGroupbox::RenamePresetSelected);
    remove->setEnabled(m_Preset.m_Kind == UserPreset);
    rename->setEnabled(m_Preset.m_Kind == UserPreset);

    m_Combo->setItemText(0, m_Preset.ComboText());
}

void PresetGroupbox::AddPresetEntries(const QString& root, PresetKind kind, const char* slot,
                                      PresetHeaders& seen) {
    // An empty root would name a folder of the file system's root.
    if (root.isEmpty())
        return;
    const QString folder = root + "/" + m_GroupName;
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*") + kPresetSuffix}, QDir::Files, QDir::Unsorted);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    const QString prefix =
        kind == FactoryPreset ? QStringLiteral("Factory: ") : QStringLiteral("User: ");
    const QString current = m_Preset.EnsureDisplayName();
    const QString absolute = dir.absolutePath();
    for (const QFileInfo& info : files) {
        const QString file = info.fileName();
        const QString path = absolute + "/" + file;
        PresetHeader header = m_Headers.value(path);
        if (header.size != info.size() || header.modified != info.lastModified()) {
            header.size = info.size();
            header.modified = info.lastModified();
            QString category;
            header.readable = SettingFile().ReadHeader(path, m_GroupName, header.name, category,
                                                       header.description);
        }
        seen.insert(path, header);
        if (!header.readable)
            continue;
        QAction* action = m_PresetMenu->addAction(header.name, this, slot);
        if (!header.description.isEmpty())
            action->setToolTip(header.description);
        action->setCheckable(true);
        const QString fileName =
            file.endsWith(kPresetSuffix) ? file.chopped(kPresetSuffix.size()) : file;
        action->setData(prefix + fileName);
        action->setChecked(current == header.name && m_Preset.m_Kind == kind);
    }
}

bool PresetGroupbox::AskForPreset(const QString& offeredName, const QString& offeredDescription,
                                  QString& name, QString& description, QString& path) {
    EditSettingsDlg dialog(this, offeredName, QString(), QStringList(), offeredDescription, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The text form keeps words apart by single blanks; a name saved otherwise would name a
    // file that its own menu entry and stored value never find again.
    name = dialog.Name().simplified();
    if (name.isEmpty()) {
        QMessageBox::critical(
            this, BaseGraphicsApplication::ProductName(),
            QCoreApplication::translate("EditSettingsDlg", "The Name cannot be empty"));
        return false;
    }
    description = dialog.Description().trimmed();
    path = MakeSettingFilePath(name, QString(), m_UserRoot, m_GroupName);
    return ConfirmSettingOverwrite(this, path, name);
}

void PresetGroupbox::ReportWriteFailure(const QString& path) {
    QMessageBox::critical(this, BaseGraphicsApplication::ProductName(),
                          tr("The preset could not be saved to '%1'.").arg(path));
}

void PresetGroupbox::SavePresetSelected() {
    if (m_UserRoot.isEmpty()) {
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             tr("There is no folder for user presets."));
        return;
    }
    ParameterMap current;
    if (GeneralFilter* general = GeneralFilter::Instance())
        current = general->parameters;
    QString name, description, path;
    if (!AskForPreset(m_Preset.EnsureDisplayName(), QString(), name, description, path))
        return;

    ParameterMap preset = EmptySettingMap();
    preset.insert("SEls"_key, InSystemLocale(name));
    preset.insert("SElc"_key, InSystemLocale(QString()));
    preset.insert("SEld"_key, InSystemLocale(description));
    for (int key : MemberKeys()) {
        if (current.contains(key))
            preset.insert(key, current.value(key));
    }
    // The write replaces an existing file only once it is complete, so a failure keeps it.
    QDir().mkpath(UserGroupFolder());
    m_Headers.remove(QFileInfo(path).absoluteFilePath());
    if (!SettingFile().Write(path, preset, m_GroupName)) {
        ReportWriteFailure(path);
        return;
    }
    m_Preset.Assign(UserPreset, name, name);
    RebuildPresetMenu();
    emit ValueChanged(m_Key, m_Preset.ToString());
}

void PresetGroupbox::DeletePresetSelected() {
    if (m_Preset.m_Kind != UserPreset)
        return;
    const QString name = m_Preset.EnsureDisplayName();
    // Without an icon, as the settings tree asks before it deletes a setting: one question,
    // one look.
    QMessageBox box(
        QMessageBox::NoIcon, BaseGraphicsApplication::ProductName(),
        tr("Are you sure you want to delete '") + name + tr("'? This operation cannot be undone"),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() != QMessageBox::Yes)
        return;
    // The reference's own file: another preset's file may bear the display name.
    if (!DeleteSettingFile(this, m_Preset.FilePath()))
        return;
    m_Preset.Assign(CustomPreset, PresetReference::CustomText(), QStringLiteral("Custom"));
    RebuildPresetMenu();
}

void PresetGroupbox::RenamePresetSelected() {
    if (m_Preset.m_Kind != UserPreset || m_UserRoot.isEmpty())
        return;
    const QString display = m_Preset.EnsureDisplayName();
    const QString oldPath = m_Preset.FilePath();
    ParameterMap preset = EmptySettingMap();
    // Writing what could not be read would put a preset without values in its place.
    if (!SettingFile().Read(oldPath, preset)) {
        QMessageBox::critical(this, BaseGraphicsApplication::ProductName(),
                              tr("The preset '%1' could not be read.").arg(display));
        return;
    }
    const QString locale = QLocale::system().name();
    const QString oldDescription = preset.value("SEld"_key).toMap().value(locale).toString();
    QString name, description, newPath;
    if (!AskForPreset(display, oldDescription, name, description, newPath))
        return;

    preset.insert("SEls"_key, InSystemLocale(name));
    preset.insert("SEld"_key, InSystemLocale(description));
    // The chosen language's texts the read added; the language maps hold them.
    for (ParameterKey key : {"SEna"_key, "SEca"_key, "SEde"_key})
        preset.remove(key);
    QDir().mkpath(UserGroupFolder());
    m_Headers.remove(QFileInfo(newPath).absoluteFilePath());
    if (!SettingFile().Write(newPath, preset, m_GroupName)) {
        ReportWriteFailure(newPath);
        return;
    }
    // Only now, and only when the new file is another one, does the old one go.
    if (QFileInfo(newPath).absoluteFilePath() != QFileInfo(oldPath).absoluteFilePath())
        DeleteSettingFile(this, oldPath);
    m_Preset.Assign(UserPreset, name, name);
    RebuildPresetMenu();
    emit ValueChanged(m_Key, m_Preset.ToString());
}

}  // namespace pigmora
