/*
 * Lists the settings of one filter folder and sends a pick by mouse, key or code down one path: a
 * changed selection runs NewItemSelected, which reads the file and hands its values to the global
 * filter. SetSettingsFolder has to come first, as it fixes the folder, registers the tree in
 * factoryTree or userTree and calls PopulateList. Through those two pointers the trees clear each
 * other's current item and pass keys on. Items removed one at a time go through TakeOut into
 * takenOut_, so pointers to them stay valid until DropTakenItems.
 */
#include "ui/settings/SettingsTreeWidget.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QMap>
#include <QTimer>
#include <algorithm>

#include "filter/GeneralFilter.h"
#include "filter/SettingFile.h"
#include "filter/SettingListing.h"
#include "platform/AppFolders.h"

namespace pigmora {

// Registered in SetSettingsFolder, not in the constructor: until that call a tree is unknown to
// the drag checks and to the key forwarding in MoveStart.
SettingsTreeWidget* SettingsTreeWidget::factoryTree = nullptr;
SettingsTreeWidget* SettingsTreeWidget::userTree = nullptr;

namespace {

// Free functions have no tr() of their own, so the translation context is spelled out here.
QString Tr(const char* text) {
    return QCoreApplication::translate("SettingsTreeWidget", text);
}

// By this test a category that loses its last child would count as a setting. TakeOut therefore
// removes it along with that child, and AddSettingItem gives a new category its child before
// placing it. Null counts as no category, which movetoNextSetting relies on.
bool IsCategory(const QTreeWidgetItem* item) {
    return item && item->childCount() > 0;
}

// The toolkit's own item order compares plain strings; names are sorted for the user.
void SortForLocale(QList<QTreeWidgetItem*>& items) {
    // A default collator follows the default locale. The stable sort keeps names that compare
    // equal in the order they were listed.
    QCollator collator;
    std::stable_sort(items.begin(), items.end(),
                     [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         return collator.compare(a->text(0), b->text(0)) < 0;
                     });
}

}  // namespace

SettingsTreeWidget::SettingsTreeWidget(bool userTree, QWidget* parent)
    : QTreeWidget(parent), isUserTree(userTree ? 1 : 0) {
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(15);
    // Selections made by code raise this signal as well as the user's clicks, which is why
    // suppressLoad exists.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &SettingsTreeWidget::NewItemSelected);
}

SettingsTreeWidget::~SettingsTreeWidget() {
    // A newer tree may have taken the pointer over, so it is cleared only while it still names
    // this one.
    if (factoryTree == this)
        factoryTree = nullptr;
    if (userTree == this)
        userTree = nullptr;
}

QString SettingsTreeWidget::UserRoot() const {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->GetUserSettingsFolder() : UserSettingsFolder();
}

// The ID of the loaded filter wins; without one the folder name serves. dropEvent uses the result
// both to build the new path and to write the file.
QString SettingsTreeWidget::FilterId() const {
    GeneralFilter* general = GeneralFilter::Instance();
    if (general && general->filter)
        return general->filter->GetFilterID();
    return filterFolder;
}

// With root "/s" and folder "Echo" the tree lists "/s/Echo". If either is empty, settingsFolder is
// empty too and PopulateList leaves an empty tree and returns false. The tree is registered even
// then.
bool SettingsTreeWidget::SetSettingsFolder(const QString& folder) {
    filterFolder = folder;
    GeneralFilter* general = GeneralFilter::Instance();
    QString root;
    if (isUserTree) {
        root = UserRoot();
        setHeaderLabel(Tr("User Settings"));
        userTree = this;
        setAcceptDrops(true);
        // Drags arrive at the viewport, which takes them only when it accepts drops itself.
        viewport()->setAcceptDrops(true);
    } else {
        root = general ? general->GetFactorySettingsFolder() : FactorySettingsFolder();
        setHeaderLabel(Tr("Factory Settings"));
        factoryTree = this;
    }
    // Without a root there is no folder: never list or create one at the file system's top.
    settingsFolder = root.isEmpty() || folder.isEmpty() ? QString() : root + "/" + folder;
    if (isUserTree && !settingsFolder.isEmpty())
        QDir().mkpath(settingsFolder);
    return PopulateList();
}

bool SettingsTreeWidget::PopulateList() {
    // clear() deletes the items, so the pointers to them are dropped first.
    lastSelectedItem = nullptr;
    contextItem = nullptr;
    clear();
    DropTakenItems();
    const QDir dir(settingsFolder);
    // QDir takes an empty path as the current directory, which would pass the exists() test, so
    // the empty text is checked separately.
    if (settingsFolder.isEmpty() || !dir.exists())
        return false;
    QList<QTreeWidgetItem*> plain;
    QMap<QString, QTreeWidgetItem*> categories;
    for (const ListedSetting& setting : ListSettings(settingsFolder, filterFolder)) {
        auto* item = new QTreeWidgetItem(QStringList{setting.name});
        item->setData(0, Qt::UserRole, setting.path);
        item->setToolTip(
            0, setting.description.isEmpty() ? setting.name : WrapToolTip(setting.description));
        if (setting.category.isEmpty()) {
            plain.append(item);
            continue;
        }
        // For a category met for the first time operator[] inserts a null pointer, and the
        // reference stores the new item in the map. Two settings in "Bass" thus share one parent.
        QTreeWidgetItem*& parent = categories[setting.category];
        if (!parent)
            parent = new QTreeWidgetItem(QStringList{setting.category});
        parent->addChild(item);
    }
    SortForLocale(plain);
    addTopLevelItems(plain);
    // QMap iterates its keys in plain string order, as the categories are to be shown.
    for (QTreeWidgetItem* category : std::as_const(categories)) {
        addTopLevelItem(category);
        SortChildren(category);
    }
    expandAll();
    return true;
}

// takeChildren hands the children over without deleting them, so item pointers, such as the one
// AddSettingItem returns, survive the sorting.
void SettingsTreeWidget::SortChildren(QTreeWidgetItem* category) {
    QList<QTreeWidgetItem*> children = category->takeChildren();
    SortForLocale(children);
    category->addChildren(children);
}

// Adds the words one by one, each with a blank, and breaks once a line exceeds 40 characters, so a
// word is never split. With eight words of five letters (47 characters) the count is 36 after the
// sixth and 42 after the seventh, so the break follows the seventh. A word holding a line break
// restarts the count behind that word.
QString SettingsTreeWidget::WrapToolTip(const QString& text) {
    if (text.size() < 40)
        return text;
    QString result;
    qsizetype lineStart = 0;
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        result += piece;
        if (piece.contains(QLatin1Char('\n')))
            lineStart = result.size();
        result += QLatin1Char(' ');
        if (result.size() - lineStart > 40) {
            result += QLatin1Char('\n');
            lineStart = result.size();
        }
    }
    return result;
}

QString SettingsTreeWidget::CategoryOf(const QTreeWidgetItem* item) {
    return item && item->parent() ? item->parent()->text(0) : QString();
}

QString SettingsTreeWidget::PathOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QStringList SettingsTreeWidget::Categories() const {
    QStringList list;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (IsCategory(topLevelItem(i)))
            list.append(topLevelItem(i)->text(0));
    }
    return list;
}

bool SettingsTreeWidget::IsTreeItem(const QTreeWidgetItem* item) const {
    return item && item->treeWidget() == this;
}

// An empty selection returns at once and keeps lastSelectedItem, so MoveStart can go on from there
// after the current item was cleared. A category is remembered too but loads nothing and leaves
// the other tree alone.
void SettingsTreeWidget::NewItemSelected() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    lastSelectedItem = item;
    if (IsCategory(item))
        return;
    if (!suppressLoad) {
        ParameterMap map;
        if (SettingFile().Read(PathOf(item), map)) {
            map.insert("SEus"_key, isUserTree != 0);
            if (GeneralFilter* general = GeneralFilter::Instance())
                general->LoadSettingAndNotify(map);
        }
        emit AddUndoStep();
    }
    // The suppression holds for one selection. A category returns before this point;
    // SelectSettingInTree resets the flag itself at its end.
    suppressLoad = false;
    // Clearing the other tree runs its own NewItemSelected, which returns on the empty selection,
    // so the two trees do not clear each other in a circle.
    if (SettingsTreeWidget* other = isUserTree ? factoryTree : userTree; other && other != this)
        other->setCurrentItem(nullptr);
}

void SettingsTreeWidget::SelectSetting(const QString& category, const QString& name,
                                       bool loadOnSelect, bool clearAfter, bool deferred) {
    pendingCategory = category;
    pendingName = name;
    pendingLoad = loadOnSelect;
    pendingClearAfter = clearAfter;
    if (deferred) {
        // The slot reads the pending fields when the timer fires, so a later request replaces the
        // arguments of a waiting one. With this tree as context, nothing fires after its
        // destruction.
        QTimer::singleShot(kSelectDelay, this, &SettingsTreeWidget::SelectSettingInTree);
        return;
    }
    SelectSettingInTree();
}

// Shares the pending fields with SelectSetting, so a deferred selection still waiting will then
// run with these arguments.
void SettingsTreeWidget::SelectNow(const QString& name, const QString& category, bool load) {
    pendingName = name;
    pendingCategory = category;
    pendingLoad = load;
    pendingClearAfter = false;
    SelectSettingInTree();
}

void SettingsTreeWidget::SelectSettingInTree() {
    QTreeWidgetItem* item = FindSettingItem(pendingName, pendingCategory);
    if (!item) {
        // An unknown setting leaves the current item as it was. With both texts empty, a timer
        // still waiting finds nothing either.
        pendingCategory.clear();
        pendingName.clear();
        return;
    }
    // setCurrentItem below runs NewItemSelected synchronously when the selection changes, and this
    // flag tells it whether to read the file.
    suppressLoad = !pendingLoad;
    if (pendingLoad && item->isSelected()) {
        // Qt reports no change for the selected item, yet the caller asked for its file: the
        // window reloads a setting this way (the neutral one, an undo step's).
        NewItemSelected();
    }
    setCurrentItem(item);
    if (suppressLoad) {
        // The item was selected already, so nothing ran: only name what the parameters hold.
        if (GeneralFilter* general = GeneralFilter::Instance()) {
            general->parameters.insert("SEna"_key, pendingName);
            general->parameters.insert("SEca"_key, pendingCategory);
        }
    }
    scrollToItem(item, QAbstractItemView::PositionAtCenter);
    if (pendingClearAfter)
        setCurrentItem(nullptr);
    // Left set, the user's next pick of a setting would load nothing.
    suppressLoad = false;
}

QTreeWidgetItem* SettingsTreeWidget::FindSettingItem(const QString& name,
                                                     const QString& category) const {
    if (name.isEmpty() && category.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (category.isEmpty()) {
            if (!IsCategory(top) && top->text(0) == name)
                return top;
            continue;
        }
        // A top setting may bear the same text as the category. It has no children, so the search
        // passes over it and goes on to the real category.
        if (top->text(0) != category)
            continue;
        for (int c = 0; c < top->childCount(); ++c) {
            if (top->child(c)->text(0) == name)
                return top->child(c);
        }
    }
    return nullptr;
}

bool SettingsTreeWidget::HasSetting(const QString& category, const QString& name) const {
    const QList<QTreeWidgetItem*> found = findItems(category.isEmpty() ? name : category,
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    // A category that merely bears the setting's name does not count.
    if (category.isEmpty())
        return std::any_of(found.begin(), found.end(),
                           [](const QTreeWidgetItem* item) { return !IsCategory(item); });
    if (found.size() != 1)
        return false;
    for (int c = 0; c < found[0]->childCount(); ++c) {
        if (found[0]->child(c)->text(0) == name)
            return true;
    }
    return false;
}

// Does not look for an item of the same name, so a caller replacing a setting removes the old item
// first, as dropEvent does.
QTreeWidgetItem* SettingsTreeWidget::AddSettingItem(const QString& name, const QString& category,
                                                    const QString& path,
                                                    const QString& description) {
    QTreeWidgetItem* parent = nullptr;
    bool newCategory = false;
    if (!category.isEmpty()) {
        for (int i = 0; i < topLevelItemCount() && !parent; ++i) {
            if (topLevelItem(i)->text(0) == category && IsCategory(topLevelItem(i)))
                parent = topLevelItem(i);
        }
        if (!parent) {
            parent = new QTreeWidgetItem(QStringList{category});
            newCategory = true;
        }
    }
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, Qt::UserRole, path);
    item->setToolTip(0, description.isEmpty() ? name : WrapToolTip(description));
    if (!parent) {
        InsertTopLevelItemSorted(item);
        return item;
    }
    // The child goes in before the category is placed: while childless, the new item would be
    // sorted in among the plain settings.
    parent->insertChild(0, item);
    if (newCategory)
        InsertTopLevelItemSorted(parent);
    // Expanding takes effect only on an item that is already in a tree, so this follows the
    // insertion.
    parent->setExpanded(true);
    SortChildren(parent);
    return item;
}

// Keeps plain settings ahead of categories. With settings "Alpha" and "Zed" followed by categories
// "Bass" and "Lead", a setting "Mid" stops at "Zed" and gets index 1, while a category "Keys"
// passes both settings and "Bass" and gets index 3. An equal text goes behind the existing one.
void SettingsTreeWidget::InsertTopLevelItemSorted(QTreeWidgetItem* item) {
    const bool category = IsCategory(item);
    int index = 0;
    for (; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem* top = topLevelItem(index);
        const bool topCategory = IsCategory(top);
        if (category ? topCategory && top->text(0) > item->text(0)
                     : topCategory || top->text(0) > item->text(0))
            break;
    }
    insertTopLevelItem(index, item);
}

void SettingsTreeWidget::RemoveSettingItem(const QString& category, const QString& name) {
    if (category.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = topLevelItem(i);
            if (!IsCategory(top) && top->text(0) == name) {
                TakeOut(top);
                return;
            }
        }
        return;
    }
    // File names are case-sensitive, so categories differing in case are different ones.
    QList<QTreeWidgetItem*> found =
        findItems(category, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    // A plain setting named like the category would otherwise make the match ambiguous.
    found.removeIf([](const QTreeWidgetItem* item) { return !IsCategory(item); });
    if (found.size() != 1)
        return;
    for (int c = 0; c < found[0]->childCount(); ++c) {
        if (found[0]->child(c)->text(0) == name) {
            // TakeOut may remove the category as well, so the loop must not go on afterwards.
            TakeOut(found[0]->child(c));
            return;
        }
    }
}

void SettingsTreeWidget::ForgetItem(const QTreeWidgetItem* item) {
    if (lastSelectedItem == item)
        lastSelectedItem = nullptr;
}

// Neither removeChild nor takeTopLevelItem deletes the item, so ownership passes to takenOut_.
// Null, an item of the other tree and one already taken out are ignored.
void SettingsTreeWidget::TakeOut(QTreeWidgetItem* item) {
    if (!IsTreeItem(item))
        return;
    ForgetItem(item);
    QTreeWidgetItem* parent = item->parent();
    if (!parent) {
        takenOut_.emplace_back(takeTopLevelItem(indexOfTopLevelItem(item)));
        return;
    }
    parent->removeChild(item);
    takenOut_.emplace_back(item);
    if (parent->childCount() == 0) {
        ForgetItem(parent);
        takenOut_.emplace_back(takeTopLevelItem(indexOfTopLevelItem(parent)));
    }
}

// mouseMoveEvent resets dragging before it calls this, so items a drop removed from the dragging
// tree are freed once the drag has returned.
void SettingsTreeWidget::DropTakenItems() {
    // A drop inside a running drag may still be read by the drag that started it.
    if (!dragging)
        takenOut_.clear();
}

// Changing the current item loads the setting through NewItemSelected, so the move commands need
// no load of their own.
void SettingsTreeWidget::MakeCurrent(QTreeWidgetItem* item) {
    setCurrentItem(item);
    scrollToItem(item);
}

// Returns where a move starts, or null when there is no such item or the user tree has already
// carried out the move; the caller then stops.
QTreeWidgetItem* SettingsTreeWidget::MoveStart(void (SettingsTreeWidget::*move)()) {
    // The window sends its keys to the factory tree; they belong to the user tree while it
    // has the keyboard focus.
    if (!isUserTree && userTree && userTree->hasFocus()) {
        (userTree->*move)();
        return nullptr;
    }
    return currentItem() ? currentItem() : lastSelectedItem;
}

void SettingsTreeWidget::movetoNextSetting() {
    QTreeWidgetItem* start = MoveStart(&SettingsTreeWidget::movetoNextSetting);
    if (!start)
        return;
    QTreeWidgetItem* look = nullptr;
    if (QTreeWidgetItem* parent = start->parent()) {
        const int index = parent->indexOfChild(start);
        if (index + 1 < parent->childCount()) {
            MakeCurrent(parent->child(index + 1));
            return;
        }
        // Past a category's last child the move enters the next category at its first child.
        // Behind the last top item topLevelItem returns null and the move ends without wrapping
        // round.
        look = topLevelItem(indexOfTopLevelItem(parent) + 1);
        if (IsCategory(look))
            MakeCurrent(look->child(0));
        return;
    }
    look = topLevelItem(indexOfTopLevelItem(start) + 1);
    if (look)
        MakeCurrent(IsCategory(look) ? look->child(0) : look);
}

// Mirrors movetoNextSetting but enters a category from its end: from the first child of "Lead" it
// goes to the last child of the "Bass" before it. At the first top item the index becomes -1,
// topLevelItem returns null and nothing moves.
void SettingsTreeWidget::movetoPreviousSetting() {
    QTreeWidgetItem* start = MoveStart(&SettingsTreeWidget::movetoPreviousSetting);
    if (!start)
        return;
    QTreeWidgetItem* look = nullptr;
    if (QTreeWidgetItem* parent = start->parent()) {
        const int index = parent->indexOfChild(start);
        if (index > 0) {
            MakeCurrent(parent->child(index - 1));
            return;
        }
        look = topLevelItem(indexOfTopLevelItem(parent) - 1);
    } else {
        look = topLevelItem(indexOfTopLevelItem(start) - 1);
    }
    if (look)
        MakeCurrent(IsCategory(look) ? look->child(look->childCount() - 1) : look);
}

void SettingsTreeWidget::focusInEvent(QFocusEvent* event) {
    // A view without a current item makes its first item current when it gains the focus by
    // the keyboard or at a window's activation; here that would load a setting nobody picked,
    // over the one in use. An explicit empty current item keeps it from doing so.
    if (!currentItem())
        setCurrentItem(nullptr);
    // The base handler is what would pick the first item, so it has to run after the step above.
    QTreeWidget::focusInEvent(event);
}

}  // namespace pigmora
