// The user tree's commands: saving the current parameters, and the context menu's delete,
// export and edit. Each writes the new file before it removes an old one or changes the
// tree, so a failed write leaves the setting and its item as they were.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTextEdit>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/PreferenceKeys.h"
#include "ui/common/EditSettingsDlg.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("SettingsTreeWidget", text);
}

// Escape and the close button are tied to No, so only an explicit Yes, which is also the default
// button, returns true.
bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, BaseGraphicsApplication::ProductName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Canonical paths resolve links and "..", so two spellings of one file compare equal. A file that
// does not exist gives an empty path; without the isEmpty test two missing files would count as
// the same.
bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

void SettingsTreeWidget::ShowWriteFailure() {
    QMessageBox::critical(this, BaseGraphicsApplication::ProductName(),
                          Tr("The file could not be written."));
}

// The three strings are both input and result: they fill the dialog, and they are overwritten only
// when it is accepted, so after a cancel the caller still has its old values.
bool SettingsTreeWidget::AskSettingProperties(QString& name, QString& category,
                                              QString& description) {
    QStringList categories = Categories();
    categories.sort();
    EditSettingsDlg dialog(this, name, category, categories, description, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The checked button decides where the category comes from; with None, or with no button
    // checked, the setting ends up without one.
    if (dialog.NoneButton()->isChecked())
        category.clear();
    else if (dialog.ExistingButton()->isChecked())
        category = dialog.CategoryBox()->currentText();
    else if (dialog.NewButton()->isChecked())
        category = dialog.NewCategoryEdit()->text();
    else
        category.clear();
    name = dialog.NameEdit()->text();
    description = dialog.DescriptionEdit()->toPlainText().trimmed();
    return true;
}

// Writes each text twice: under a plain key, and in a map of texts by locale. Only the current
// locale's entry is replaced, so with locale "de_DE" a map holding "en_US" keeps that text and
// gains a second one.
void SettingsTreeWidget::StoreSettingProperties(ParameterMap& map, const QString& name,
                                                const QString& category,
                                                const QString& description) {
    map.insert("SEna"_key, name);
    map.insert("SEca"_key, category);
    map.insert("SEde"_key, description);
    const QString locale = QLocale().name();
    for (const auto& [key, text] : {std::pair{"SEls"_key, name}, std::pair{"SElc"_key, category},
                                    std::pair{"SEld"_key, description}}) {
        // A key that is not there yet yields an empty map, so a setting without localized texts
        // needs no special case.
        QVariantMap texts = map.value(key).toMap();
        texts.insert(locale, text);
        map.insert(key, texts);
    }
}

// Both questions come before anything is changed, so a cancel or a No leaves the file, the tree
// and the loaded parameters alone. The result is true only once the file is written and the tree
// updated.
bool SettingsTreeWidget::onSaveCurrentSetting() {
    GeneralFilter* general = GeneralFilter::Instance();
    if (!isUserTree || !general)
        return false;
    ParameterMap map;
    // The map goes in empty, so the name, category and description offered in the dialog are
    // whatever this call puts there.
    general->RemoveInapplicableParameters(map);
    QString name = map.value("SEna"_key).toString();
    QString category = map.value("SEca"_key).toString();
    QString description = map.value("SEde"_key).toString();
    if (!AskSettingProperties(name, category, description))
        return false;
    const QString path = MakeSettingFilePath(name, category, UserRoot(), FilterId());
    if (!ConfirmSettingOverwrite(this, path, name))
        return false;
    // Must precede the write and the later load, since both take the new name, category and
    // description from this map.
    StoreSettingProperties(map, name, category, description);
    // The path depends on the category as well as the name, so its folder may not exist yet;
    // mkpath also succeeds when it does.
    QDir().mkpath(QFileInfo(path).path());
    // The write replaces an existing file only once it is complete.
    if (!SettingFile().Write(path, map, FilterId())) {
        setCurrentItem(nullptr);
        ShowWriteFailure();
        return false;
    }
    setCurrentItem(nullptr);
    // If a setting was replaced, its row goes before the new one is added, so that the same name
    // and category are not listed twice.
    RemoveSettingItem(category, name);
    // The general filter's own signals are held back while the saved map is loaded. The earlier
    // state is put back instead of a plain false, so a block set by a caller survives.
    const bool blocked = general->blockSignals(true);
    general->LoadSettingAndNotify(map);
    general->blockSignals(blocked);
    AddSettingItem(name, category, path, description);
    SelectNow(name, category, false);
    DropTakenItems();
    emit SettingWritten();
    return true;
}

void SettingsTreeWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!isUserTree)
        return;
    QTreeWidgetItem* item = itemAt(event->pos());
    // Rows with children get no menu; the commands work on a single setting's file.
    if (!item || item->childCount() > 0)
        return;
    // Valid only while the menu runs. exec blocks until the chosen command has finished, so the
    // command can pick up the item here, and the pointer is cleared before DropTakenItems.
    contextItem = item;
    QMenu menu(this);
    menu.addAction(Tr("Delete"), this, &SettingsTreeWidget::onDeleteSetting);
    menu.addAction(Tr("Export"), this, &SettingsTreeWidget::onExportSetting);
    menu.addSeparator();
    menu.addAction(Tr("Edit Name, Category, or Comment"), this, &SettingsTreeWidget::onEditSetting);
    menu.exec(viewport()->mapToGlobal(event->pos()));
    contextItem = nullptr;
    DropTakenItems();
}

void SettingsTreeWidget::onDeleteSetting() {
    QTreeWidgetItem* item = contextItem;
    if (!IsTreeItem(item))
        return;
    if (!AskYesNo(this, Tr("Are you sure you want to delete '%1'? This operation cannot be "
                           "undone.")
                            .arg(item->text(0))))
        return;
    // The row goes only if the file is gone. A file that had already vanished counts as deleted,
    // so its row can still be removed.
    if (!DeleteSettingFile(this, PathOf(item)))
        return;
    // The global map is left as it is, also when it came from this setting.
    TakeOut(item);
}

void SettingsTreeWidget::onExportSetting() {
    QTreeWidgetItem* item = contextItem;
    if (!IsTreeItem(item))
        return;
    // The groups stay open for the whole method, so the export folder is read and written under
    // the same filter's ID.
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    settings.beginGroup(FilterId());
    QString start = settings.value(prefs::kExportFolder, QString()).toString();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder =
        QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    // Stored before the copy, so the next export starts in this folder even if the copy fails.
    settings.setValue(prefs::kExportFolder, folder);
    settings.sync();
    const QString source = PathOf(item);
    const QString target = folder + "/" + QFileInfo(source).fileName();
    // Exporting into the setting's own folder would otherwise delete the setting first.
    if (SameFile(source, target)) {
        QMessageBox::information(this, BaseGraphicsApplication::ProductName(),
                                 Tr("The setting file was exported successfully."));
        return;
    }
    if (QFileInfo::exists(target)) {
        if (!AskYesNo(this, Tr(" '%1' already exists. Would you like to replace it? This "
                               "operation cannot be undone")
                                .arg(item->text(0))))
            return;
        // QFile::copy does not overwrite, so an existing target has to be removed first.
        if (!DeleteSettingFile(this, target))
            return;
    }
    if (QFile::copy(source, target))
        QMessageBox::information(this, BaseGraphicsApplication::ProductName(),
                                 Tr("The setting file was exported successfully."));
    else
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             Tr("The setting file could not be exported."));
}

void SettingsTreeWidget::onEditSetting() {
    QTreeWidgetItem* item = contextItem;
    if (!IsTreeItem(item))
        return;
    QString name = item->text(0);
    QString category = CategoryOf(item);
    const QString oldPath = PathOf(item);
    ParameterMap map;
    // The tree row supplies name and category, but the description and the parameters to be
    // written back come from the file.
    SettingFile().Read(oldPath, map);
    QString description = map.value("SEde"_key).toString();
    if (!AskSettingProperties(name, category, description))
        return;
    const QString newPath = MakeSettingFilePath(name, category, UserRoot(), FilterId());
    // The path follows from name and category, so changing only the description gives the same
    // path: no question is asked, the file is rewritten in place and there is no old file to
    // delete.
    const bool moves = newPath != oldPath;
    if (moves && !ConfirmSettingOverwrite(this, newPath, name))
        return;
    StoreSettingProperties(map, name, category, description);
    if (!SettingFile().Write(newPath, map, FilterId())) {
        ShowWriteFailure();
        return;
    }
    // Only a removed old file takes the old item with it; one that stays keeps its item.
    const bool oldGone = !moves || DeleteSettingFile(this, oldPath);
    RemoveSettingItem(category, name);
    if (oldGone)
        TakeOut(item);
    AddSettingItem(name, category, newPath, description);
    SelectNow(name, category, true);
}

}  // namespace pigmora
