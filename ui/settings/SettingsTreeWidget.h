// A tree of the settings of one filter: the factory tree (the settings installed with the
// product) or the user tree (the settings the user saved). Categories are the top items, the
// settings their children, each read from the header of its ".f1s" file in
// <settings root>/<filter folder>; a setting without category is a top item of its own.
//
// Making a setting current loads it into the global parameters through
// IGeneralFilter::LoadSettingAndNotify and then emits AddUndoStep(); SelectSetting can instead
// only mark it, writing its name and category ('SEna', 'SEca') into the global parameters.
// GUI thread only.
#pragma once

#include <QString>
#include <QTreeWidget>

namespace pigmora {

class SettingsTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    // Item data roles of a setting item.
    enum Role : int {
        kCategoryRole = Qt::UserRole + 1,
        kNameRole,
        kPathRole,
        kIsSettingRole,
    };
    // The delay of a deferred SelectSetting, in milliseconds.
    static constexpr int kSelectDelay = 100;

    explicit SettingsTreeWidget(bool userTree, QWidget* parent = nullptr);
    ~SettingsTreeWidget() override;

    bool IsUserTree() const { return userTree_; }
    // Points the tree at that filter's folder under the factory or user root and fills it.
    void SetSettingsFolder(const QString& filterFolder);
    // The folder the tree shows (empty when the root is unknown).
    QString SettingsFolder() const;
    bool HasSetting(const QString& category, const QString& name) const;
    // Makes the setting current (see above); with defer, only 100 ms later. clearAfterwards
    // leaves no current item once the selection is done. An unknown setting selects nothing.
    void SelectSetting(const QString& category, const QString& name, bool loadOnSelect,
                       bool clearAfterwards, bool defer);
    // The setting item of that category and name, or null.
    QTreeWidgetItem* FindSetting(const QString& category, const QString& name) const;
    // The categories the tree holds, in tree order.
    QStringList Categories() const;

public slots:
    void PopulateList();
    // Asks for a name, category and description and saves the current parameters as a user
    // setting; true when a file was written.
    bool onSaveCurrentSetting();
    void movetoNextSetting();
    void movetoPreviousSetting();

signals:
    void AddUndoStep();
    // onSaveCurrentSetting wrote the file; a cancelled or failed save reports nothing.
    void SettingWritten();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void SelectRemembered();
    void MoveBy(int step);
    QList<QTreeWidgetItem*> SettingItems() const;

    bool userTree_;
    QString filterFolder_;
    QString pendingCategory_;
    QString pendingName_;
    bool loadOnSelect_ = true;
    bool clearAfterwards_ = false;
    bool ignoreSelection_ = false;
};

}  // namespace pigmora
