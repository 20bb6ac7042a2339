#include "ui/settings/SettingsTreeWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "ui/common/EditSettingsDlg.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("SettingsTreeWidget", text);
}

QString SettingsRoot(bool user) {
    if (GeneralFilter* general = GeneralFilter::Instance())
        return user ? general->GetUserSettingsFolder() : general->GetFactorySettingsFolder();
    return user ? UserSettingsFolder() : FactorySettingsFolder();
}

bool IsSetting(const QTreeWidgetItem* item) {
    return item && item->data(0, SettingsTreeWidget::kIsSettingRole).toBool();
}

}  // namespace

SettingsTreeWidget::SettingsTreeWidget(bool userTree, QWidget* parent)
    : QTreeWidget(parent), userTree_(userTree) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::currentItemChanged, this,
            &SettingsTreeWidget::OnCurrentItemChanged);
}

SettingsTreeWidget::~SettingsTreeWidget() = default;

void SettingsTreeWidget::SetSettingsFolder(const QString& filterFolder) {
    filterFolder_ = filterFolder;
    PopulateList();
}

QString SettingsTreeWidget::SettingsFolder() const {
    const QString root = SettingsRoot(userTree_);
    if (root.isEmpty() || filterFolder_.isEmpty())
        return QString();
    return root + "/" + filterFolder_;
}

void SettingsTreeWidget::PopulateList() {
    ignoreSelection_ = true;
    clear();
    const QString folder = SettingsFolder();
    const QStringList files = folder.isEmpty() ? QStringList()
                                               : QDir(folder).entryList({QStringLiteral("*.f1s")},
                                                                        QDir::Files, QDir::Name);
    QMap<QString, QTreeWidgetItem*> categories;
    const SettingFile reader;
    for (const QString& file : files) {
        const QString path = folder + "/" + file;
        QString name, category, description;
        if (!reader.ReadHeader(path, filterFolder_, name, category, description))
            continue;
        QTreeWidgetItem* parent = nullptr;
        if (!category.isEmpty()) {
            parent = categories.value(category);
            if (!parent) {
                parent = new QTreeWidgetItem(this, {category});
                parent->setFlags(Qt::ItemIsEnabled);
                QFont font = parent->font(0);
                font.setBold(true);
                parent->setFont(0, font);
                categories.insert(category, parent);
            }
        }
        auto* item =
            parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(this, {name});
        item->setData(0, kCategoryRole, category);
        item->setData(0, kNameRole, name);
        item->setData(0, kPathRole, path);
        item->setData(0, kIsSettingRole, true);
        item->setToolTip(0, description);
    }
    sortItems(0, Qt::AscendingOrder);
    expandAll();
    ignoreSelection_ = false;
}

QTreeWidgetItem* SettingsTreeWidget::FindSetting(const QString& category,
                                                 const QString& name) const {
    for (QTreeWidgetItem* item : SettingItems()) {
        if (item->data(0, kCategoryRole).toString() == category &&
            item->data(0, kNameRole).toString() == name)
            return item;
    }
    return nullptr;
}

bool SettingsTreeWidget::HasSetting(const QString& category, const QString& name) const {
    return FindSetting(category, name) != nullptr;
}

QStringList SettingsTreeWidget::Categories() const {
    QStringList list;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (!IsSetting(topLevelItem(i)))
            list.append(topLevelItem(i)->text(0));
    }
    return list;
}

QList<QTreeWidgetItem*> SettingsTreeWidget::SettingItems() const {
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(const_cast<SettingsTreeWidget*>(this)); *it; ++it) {
        if (IsSetting(*it))
            items.append(*it);
    }
    return items;
}

void SettingsTreeWidget::SelectSetting(const QString& category, const QString& name,
                                       bool loadOnSelect, bool clearAfterwards, bool defer) {
    pendingCategory_ = category;
    pendingName_ = name;
    loadOnSelect_ = loadOnSelect;
    clearAfterwards_ = clearAfterwards;
    if (defer) {
        QTimer::singleShot(kSelectDelay, this, &SettingsTreeWidget::SelectRemembered);
        return;
    }
    SelectRemembered();
}

void SettingsTreeWidget::SelectRemembered() {
    QTreeWidgetItem* item = FindSetting(pendingCategory_, pendingName_);
    if (!item) {
        pendingCategory_.clear();
        pendingName_.clear();
        loadOnSelect_ = true;
        clearAfterwards_ = false;
        return;
    }
    if (item == currentItem())
        OnCurrentItemChanged(item, item);  // Qt reports no change for the current item
    else
        setCurrentItem(item);
    scrollToItem(item);
    if (clearAfterwards_) {
        ignoreSelection_ = true;
        setCurrentItem(nullptr);
        clearSelection();
        ignoreSelection_ = false;
    }
    loadOnSelect_ = true;
    clearAfterwards_ = false;
}

void SettingsTreeWidget::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (ignoreSelection_ || !IsSetting(current))
        return;
    GeneralFilter* general = GeneralFilter::Instance();
    if (!general)
        return;
    const QString category = current->data(0, kCategoryRole).toString();
    const QString name = current->data(0, kNameRole).toString();
    if (!loadOnSelect_) {
        // Only marks the setting that the parameters already hold.
        general->parameters.insert("SEna"_key, name);
        general->parameters.insert("SEca"_key, category);
        loadOnSelect_ = true;
        return;
    }
    ParameterMap named;
    named.insert("SEus"_key, userTree_);
    named.insert("SEca"_key, category);
    named.insert("SEna"_key, name);
    named.insert("SEmo"_key, false);
    if (general->LoadSettingAndNotify(named).IsSuccess()) {
        emit AddUndoStep();
    } else {
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             Tr("The setting '%1' could not be read.").arg(name));
    }
}

void SettingsTreeWidget::focusInEvent(QFocusEvent* event) {
    // A view without a current item makes its first item current when it gains the focus by
    // the keyboard or at a window's activation; here that would load a setting nobody picked,
    // over the one in use. An explicit empty current item keeps it from doing so.
    if (!currentItem())
        setCurrentItem(nullptr);
    QTreeWidget::focusInEvent(event);
}

void SettingsTreeWidget::MoveBy(int step) {
    const QList<QTreeWidgetItem*> items = SettingItems();
    if (items.isEmpty())
        return;
    const int index = items.indexOf(currentItem());
    int next = index < 0 ? (step > 0 ? 0 : int(items.size()) - 1) : index + step;
    if (next < 0 || next >= items.size())
        return;
    loadOnSelect_ = true;
    setCurrentItem(items[next]);
    scrollToItem(items[next]);
}

void SettingsTreeWidget::movetoNextSetting() {
    MoveBy(1);
}

void SettingsTreeWidget::movetoPreviousSetting() {
    MoveBy(-1);
}

bool SettingsTreeWidget::onSaveCurrentSetting() {
    GeneralFilter* general = GeneralFilter::Instance();
    if (!general || !general->filter)
        return false;
    const QString root = general->GetUserSettingsFolder();
    const QString filterId =
        filterFolder_.isEmpty() ? general->filter->GetFilterID() : filterFolder_;
    if (root.isEmpty()) {
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             Tr("There is no folder for user settings."));
        return false;
    }
    const ParameterMap& current = general->parameters;
    EditSettingsDlg dialog(this, current.value("SEna"_key).toString(),
                           current.value("SEca"_key).toString(), Categories(),
                           current.value("SEde"_key).toString(), true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString name = dialog.Name(), category = dialog.Category();
    const QString description = dialog.Description();
    const QString path = MakeSettingFilePath(name, category, root, filterId);
    if (!ConfirmSettingOverwrite(this, path, name))
        return false;
    QDir().mkpath(root + "/" + filterId);

    // The names of the setting the parameters came from must not travel into the new file.
    ParameterMap saved = EmptySettingMap();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!saved.contains(it.key()))
            saved.insert(it.key(), it.value());
    }
    const QString locale = QLocale().name();
    saved.insert("SEls"_key, QVariantMap{{locale, name}});
    saved.insert("SElc"_key, QVariantMap{{locale, category}});
    saved.insert("SEld"_key, QVariantMap{{locale, description}});
    if (!SettingFile().Write(path, saved, filterId)) {
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             Tr("The setting could not be saved to '%1'.").arg(path));
        return false;
    }
    for (ParameterKey key : {"SEls"_key, "SElc"_key, "SEld"_key})
        general->parameters.insert(key, saved.value(key));
    general->parameters.insert("SEna"_key, name);
    general->parameters.insert("SEca"_key, category);
    general->parameters.insert("SEde"_key, description);
    general->parameters.insert("SEus"_key, true);
    general->parameters.insert("SEmo"_key, false);
    if (userTree_) {
        PopulateList();
        SelectSetting(category, name, false, false, false);
    }
    emit SettingWritten();
    return true;
}

}  // namespace pigmora
