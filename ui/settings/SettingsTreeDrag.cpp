// Dragging a setting from either tree onto the user tree: a factory setting is copied into
// the category it is dropped on, a user setting moves there. The drag carries
// "<Factory|User>*!*<category or one blank>*!*<name>*!*<path>" as "corvane/setting"; the drop
// does all the file work.
//
// The payload is only a claim: any program can offer that type. A drop is taken only when it
// carries the data of a drag one of this process's trees is running, and then acts only on
// the file of the dragged item itself, a setting of this filter inside that tree's folder.
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>

#include "filter/GeneralFilter.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "ui/common/EditSettingsDlg.h"
#include "ui/settings/SettingsTreeWidget.h"

namespace pigmora {

struct SettingsTreeWidget::DraggedSetting {
    SettingsTreeWidget* source = nullptr;
    QString category;
    QString name;
    QString path;
};

namespace {

constexpr char kFactoryTag[] = "Factory";
constexpr char kUserTag[] = "User";

// The canonical path of a setting file inside folder, or empty.
QString SettingFileInside(const QString& path, const QString& folder) {
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty() || !file.endsWith(QLatin1String(".f1s")) ||
        QFileInfo(file).path() != root)
        return QString();
    return file;
}

}  // namespace

QByteArray SettingsTreeWidget::DragPayload(const QTreeWidgetItem* item) const {
    const QString separator = QString::fromLatin1(kPayloadSeparator);
    const QString category = CategoryOf(item);
    QString text = QString::fromLatin1(this == factoryTree ? kFactoryTag : kUserTag) + separator;
    text += (category.isEmpty() ? QStringLiteral(" ") : category) + separator;
    text += item->text(0) + separator + PathOf(item);
    return text.toUtf8();
}

void SettingsTreeWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragStartPosition = event->position().toPoint();
        leftButtonDown = true;
    } else if (event->button() == Qt::RightButton) {
        // The context menu works on the item under the cursor; the current one stays.
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void SettingsTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        leftButtonDown = false;
    QTreeWidget::mouseReleaseEvent(event);
}

const QMimeData* SettingsTreeWidget::draggedData = nullptr;
SettingsTreeWidget* SettingsTreeWidget::dragSource = nullptr;
SettingsTreeWidget::DragRunner SettingsTreeWidget::dragRunner;

SettingsTreeWidget::DragRunner SettingsTreeWidget::SetDragRunner(DragRunner runner) {
    std::swap(dragRunner, runner);
    return runner;
}

void SettingsTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint moved = event->position().toPoint() - dragStartPosition;
    QTreeWidgetItem* item = itemAt(dragStartPosition);
    if (leftButtonDown && (event->buttons() & Qt::LeftButton) &&
        moved.manhattanLength() > QApplication::startDragDistance() && !dragging && item &&
        item->childCount() == 0) {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kMimeType), DragPayload(item));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        dragging = true;
        draggedData = mime;
        dragSource = this;
        if (dragRunner)
            dragRunner(*drag);
        else
            drag->exec(Qt::MoveAction, Qt::MoveAction);
        draggedData = nullptr;
        dragSource = nullptr;
        dragging = false;
        DropTakenItems();
    }
    QTreeWidget::mouseMoveEvent(event);
}

std::unique_ptr<SettingsTreeWidget::DraggedSetting> SettingsTreeWidget::ReadDrag(
    const QDropEvent* event) const {
    // Qt hands an in-process drop the drag's own data; another program's never is.
    const QMimeData* mime = event->mimeData();
    if (!mime || mime != draggedData || !mime->hasFormat(QString::fromLatin1(kMimeType)))
        return nullptr;
    SettingsTreeWidget* source = dragSource;
    if (!source || (source != factoryTree && source != userTree) ||
        (event->source() && event->source() != source))
        return nullptr;
    const QStringList parts = QString::fromUtf8(mime->data(QString::fromLatin1(kMimeType)))
                                  .split(QString::fromLatin1(kPayloadSeparator));
    if (parts.size() != 4 ||
        parts[0] != QLatin1String(source == factoryTree ? kFactoryTag : kUserTag))
        return nullptr;
    auto dragged = std::make_unique<DraggedSetting>();
    dragged->source = source;
    dragged->category = parts[1] == QLatin1String(" ") ? QString() : parts[1];
    dragged->name = parts[2];
    const QTreeWidgetItem* item = source->FindSettingItem(dragged->name, dragged->category);
    if (!item || PathOf(item) != parts[3])
        return nullptr;
    dragged->path = SettingFileInside(parts[3], source->SettingsFolder());
    QString name, category, description;
    if (dragged->path.isEmpty() ||
        !SettingFile().ReadHeader(dragged->path, source->filterFolder, name, category, description))
        return nullptr;
    return dragged;
}

QString SettingsTreeWidget::DropCategory(const DraggedSetting& dragged,
                                         const QPoint& position) const {
    const QTreeWidgetItem* item = itemAt(position);
    if (!item)
        return dragged.source == factoryTree ? dragged.category : QString();
    if (item->childCount() > 0)
        return item->text(0);
    return CategoryOf(item);
}

void SettingsTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (isUserTree && ReadDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SettingsTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    const std::unique_ptr<DraggedSetting> dragged = isUserTree ? ReadDrag(event) : nullptr;
    if (!dragged) {
        event->ignore();
        return;
    }
    const QString target = DropCategory(*dragged, event->position().toPoint());
    if (dragged->source == userTree && target == dragged->category)
        event->ignore();
    else
        event->acceptProposedAction();
}

void SettingsTreeWidget::dropEvent(QDropEvent* event) {
    const std::unique_ptr<DraggedSetting> dragged = isUserTree ? ReadDrag(event) : nullptr;
    if (!dragged) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ParameterMap map;
    if (!SettingFile().Read(dragged->path, map))
        return;
    const QString target = DropCategory(*dragged, event->position().toPoint());
    const bool moves = dragged->source == userTree;
    if (moves && target == dragged->category)
        return;
    const QString newPath =
        MakeSettingFilePath(map.value("SEna"_key).toString(), target, UserRoot(), FilterId());
    if (!ConfirmSettingOverwrite(this, newPath, dragged->name))
        return;
    const QString locale = QLocale().name();
    if (!map.contains("SEca"_key) || map.value("SEca"_key).toString() != target) {
        const QVariant description = map.value("SEld"_key).toMap().value(locale, QString());
        map.insert("SEls"_key, QVariantMap{{locale, map.value("SEna"_key)}});
        map.insert("SElc"_key, QVariantMap{{locale, target}});
        map.insert("SEca"_key, target);
        map.insert("SEld"_key, QVariantMap{{locale, description}});
    }
    QDir().mkpath(QFileInfo(newPath).path());
    if (!SettingFile().Write(newPath, map, FilterId())) {
        ShowWriteFailure();
        return;
    }
    RemoveSettingItem(target, dragged->name);
    // The old file goes only once the new one is complete; one that stays keeps its item.
    if (moves && QFileInfo(newPath).canonicalFilePath() != dragged->path &&
        DeleteSettingFile(this, dragged->path))
        RemoveSettingItem(dragged->category, dragged->name);
    AddSettingItem(dragged->name, target, newPath,
                   map.value("SEld"_key).toMap().value(locale).toString());
    setCurrentItem(nullptr);
    SelectSetting(target, dragged->name, true, false, true);
}

}  // namespace pigmora
