// A tree of the settings of one filter: the factory tree (the settings installed with the
// product, read-only) or the user tree (the settings the user saved, with its commands and the
// drops of settings dragged from either tree). It lists the ".f1s" files of
// <settings root>/<filter folder>: settings without category first, sorted for the user's
// locale, then one top item per category (plain string order) holding its settings. Each
// setting item keeps its file's path in Qt::UserRole; an item is a category exactly when it
// has children.
//
// Selecting a setting loads its file into the global parameters through
// IGeneralFilter::LoadSettingAndNotify ('SEus' tells which tree it came from) and emits
// AddUndoStep(); the other tree then has no current item. SelectSetting can instead only mark
// a setting, writing its name and category ('SEna', 'SEca') into the global parameters.
//
// Files are replaced atomically and a tree changes only after its file operation succeeded,
// so a failed write never loses a setting. A drop is taken only from the two trees of this
// process and only for the dragged item's own file. GUI thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

#include "filter/ParameterMap.h"

class QDrag;
class QMimeData;

namespace pigmora {

class SettingsTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    // The delay of a deferred SelectSetting, in milliseconds.
    static constexpr int kSelectDelay = 100;
    // The MIME type of a dragged setting and the separator of its four payload parts.
    static constexpr char kMimeType[] = "corvane/setting";
    static constexpr char kPayloadSeparator[] = "*!*";

    // The trees the window made last (null once destroyed).
    static SettingsTreeWidget* factoryTree;
    static SettingsTreeWidget* userTree;

    // How a started drag runs: QDrag::exec by default. Platforms without drags (offscreen)
    // run none, so tests put in a runner that delivers what a user's drop would. Returns the
    // previous runner; an empty one restores the default.
    using DragRunner = std::function<void(QDrag& drag)>;
    static DragRunner SetDragRunner(DragRunner runner);

    explicit SettingsTreeWidget(bool userTree, QWidget* parent = nullptr);
    ~SettingsTreeWidget() override;

    bool IsUserTree() const { return isUserTree != 0; }
    // Points the tree at that filter's folder under the factory or user root (creating the
    // user one) and fills it; false when the folder does not exist.
    bool SetSettingsFolder(const QString& filterFolder);
    // The folder the tree lists (empty when its root is unknown).
    QString SettingsFolder() const { return settingsFolder; }
    bool HasSetting(const QString& category, const QString& name) const;
    // Makes the setting current (see above); deferred, only 100 ms later with the arguments
    // of the last request. clearAfter leaves no current item once it is done. An unknown
    // setting selects nothing.
    void SelectSetting(const QString& category, const QString& name, bool loadOnSelect,
                       bool clearAfter, bool deferred);
    // The setting item of that name and category (exact texts), or null.
    QTreeWidgetItem* FindSettingItem(const QString& name, const QString& category) const;
    QTreeWidgetItem* FindSetting(const QString& category, const QString& name) const {
        return FindSettingItem(name, category);
    }
    // The categories the tree holds, in tree order.
    QStringList Categories() const;

    // Adds a setting item at its sorted place (creating its category) and returns it.
    QTreeWidgetItem* AddSettingItem(const QString& name, const QString& category,
                                    const QString& path, const QString& description);
    // Inserts a top item before the first one it sorts before, in plain string order.
    void InsertTopLevelItemSorted(QTreeWidgetItem* item);
    // Takes the setting item out, and its category when left empty; nothing when none matches.
    void RemoveSettingItem(const QString& category, const QString& name);
    // Breaks a description of 40 characters or more into lines after a blank.
    static QString WrapToolTip(const QString& text);

    // The category of a setting item: its parent's text, empty at the top level.
    static QString CategoryOf(const QTreeWidgetItem* item);
    static QString PathOf(const QTreeWidgetItem* item);
    // The drag payload of a setting item of this tree.
    QByteArray DragPayload(const QTreeWidgetItem* item) const;

public slots:
    // Rebuilds the tree from the folder; false when the folder does not exist.
    bool PopulateList();
    // Asks for a name, category and description and saves the current parameters as a user
    // setting; true when a file was written.
    bool onSaveCurrentSetting();
    void movetoNextSetting();
    void movetoPreviousSetting();
    void NewItemSelected();

signals:
    void AddUndoStep();
    // onSaveCurrentSetting wrote the file; a cancelled or failed save reports nothing.
    void SettingWritten();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private slots:
    void SelectSettingInTree();
    void onDeleteSetting();
    void onExportSetting();
    void onEditSetting();

private:
    struct DraggedSetting;

    bool AskSettingProperties(QString& name, QString& category, QString& description);
    static void StoreSettingProperties(ParameterMap& map, const QString& name,
                                       const QString& category, const QString& description);
    QString UserRoot() const;
    QString FilterId() const;
    bool IsTreeItem(const QTreeWidgetItem* item) const;
    // Takes an item out of the tree (its category too when left empty) and keeps it alive
    // until the running command has finished, since the command may still read it.
    void TakeOut(QTreeWidgetItem* item);
    void ForgetItem(const QTreeWidgetItem* item);
    void DropTakenItems();
    void SortChildren(QTreeWidgetItem* category);
    void MakeCurrent(QTreeWidgetItem* item);
    QTreeWidgetItem* MoveStart(void (SettingsTreeWidget::*move)());
    // The steps of SelectSettingInTree at once, never clearing afterwards.
    void SelectNow(const QString& name, const QString& category, bool load);
    // The setting a drag event carries, when it comes from one of our trees and names the
    // dragged item's own file; null otherwise.
    std::unique_ptr<DraggedSetting> ReadDrag(const QDropEvent* event) const;
    QString DropCategory(const DraggedSetting& dragged, const QPoint& position) const;
    void ShowWriteFailure();

    int isUserTree;
    QString settingsFolder;
    QString filterFolder;
    QTreeWidgetItem* contextItem = nullptr;
    QTreeWidgetItem* lastSelectedItem = nullptr;
    QPoint dragStartPosition;
    bool leftButtonDown = false;
    bool suppressLoad = false;
    QString pendingCategory;
    QString pendingName;
    bool pendingLoad = false;
    bool pendingClearAfter = false;
    bool dragging = false;
    // The data of the drag one of the trees is running, and that tree: a drop of any other
    // data did not start here.
    static const QMimeData* draggedData;
    static SettingsTreeWidget* dragSource;
    static DragRunner dragRunner;
    std::vector<std::unique_ptr<QTreeWidgetItem>> takenOut_;
};

}  // namespace pigmora
