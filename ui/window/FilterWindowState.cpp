// The filter window's state between runs: geometry with the screens it was shown on, the
// splitters, the tab, the split mode and, after OK, the setting in use. All of it lies in the
// preferences group "FilterDialog"; the tab, the split mode and the last used setting in the
// sub-group of the filter's id.
#include <algorithm>

#include <QComboBox>
#include <QDataStream>
#include <QIODevice>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>

#include "app/LastUsedSetting.h"
#include "ui/common/FilterDialogGroup.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"

namespace pigmora {

namespace {

const QString kScreensKey = QStringLiteral("screens");
const QString kGeometryKey = QStringLiteral("geometry");
const QString kMainSplitKey = QStringLiteral("mainSplit");
const QString kSettingsSplitterKey = QStringLiteral("SettingsTabSplitter");
const QString kLastTabKey = QStringLiteral("last tab");
const QString kSplitModeKey = QStringLiteral("split mode");

// The record's layout is the same in every stream version (a QRect is four int32, right and
// bottom inclusive); pinned so that records of other builds read alike.
constexpr QDataStream::Version kScreenRecordVersion = QDataStream::Qt_4_0;

QByteArray ScreenRecord(const QList<QRect>& screens) {
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setVersion(kScreenRecordVersion);
    out.setByteOrder(QDataStream::BigEndian);
    out << qint32(screens.size());
    for (const QRect& screen : screens)
        out << screen;
    return record;
}

// Whether every screen of the record is still there with at least the room it had.
bool ScreensStillHold(const QByteArray& record, const QList<QRect>& screens) {
    QDataStream in(record);
    in.setVersion(kScreenRecordVersion);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0 || screens.size() < count)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        QRect saved;
        in >> saved;
        // A record that ends early: the missing rectangles stay null, which nothing contains.
        if (in.status() != QDataStream::Ok)
            saved = QRect();
        if (saved.isNull() || !screens.at(i).contains(saved))
            return false;
    }
    return true;
}

// (100, 100), where the screen that holds that point leaves room for the window. The layout's
// minimum can make the window wider or taller than that, most of all on a small laptop's
// screen: along such a side it is centred in the screen's free room instead, so that its title
// bar buttons and OK stay on the screen.
QPoint FirstPlace(const QSize& window, const QList<QRect>& screens) {
    const QPoint place(100, 100);
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const QRect& s) { return s.contains(place); });
    if (screen == screens.end())
        return place;
    const auto along = [](int at, int start, int room, int length) {
        return at - start + length <= room ? at : start + std::max(0, (room - length) / 2);
    };
    return QPoint(along(place.x(), screen->left(), screen->width(), window.width()),
                  along(place.y(), screen->top(), screen->height(), window.height()));
}

}  // namespace

void FilterWindow::SaveWindowState(bool accepted) {
    GeneralFilter* general = General();
    // "Last Mode" and "last used" are written where the start without a window reads them.
    if (accepted && general)
        StoreLastUsedSetting(general->parameters);
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    settings.setValue(kScreensKey,
                      ScreenRecord(availableScreens ? availableScreens() : QList<QRect>()));
    settings.setValue(kGeometryKey, saveGeometry());
    if (auto* mainSplit = qobject_cast<QSplitter*>(centralWidget()))
        settings.setValue(kMainSplitKey, mainSplit->saveState());
    if (m_SettingsSplitter)
        settings.setValue(kSettingsSplitterKey, m_SettingsSplitter->saveState());
    settings.beginGroup(FilterFolder());
    if (m_Tabs)
        settings.setValue(kLastTabKey, m_Tabs->currentIndex());
    if (m_SplitModeCombo)
        settings.setValue(kSplitModeKey, m_SplitModeCombo->currentIndex());
}

void FilterWindow::RestoreWindowState() {
    GeneralFilter* general = General();
    IHostAdapter* host = Host();
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    const QString name = settings.value(QStringLiteral("Last Mode"), FilterFolder()).toString();

    resize(800, 600);
    // Before the first show the layout has not yet raised the size to its minimum.
    move(FirstPlace(size().expandedTo(minimumSizeHint()),
                    availableScreens ? availableScreens() : QList<QRect>()));
    if (settings.contains(kScreensKey) &&
        ScreensStillHold(settings.value(kScreensKey).toByteArray(),
                         availableScreens ? availableScreens() : QList<QRect>())) {
        if (settings.contains(kGeometryKey))
            restoreGeometry(settings.value(kGeometryKey).toByteArray());
        if (auto* mainSplit = qobject_cast<QSplitter*>(centralWidget()))
            mainSplit->restoreState(settings.value(kMainSplitKey).toByteArray());
    }
    if (m_SettingsSplitter && settings.contains(kSettingsSplitterKey))
        m_SettingsSplitter->restoreState(settings.value(kSettingsSplitterKey).toByteArray());

    settings.beginGroup(name);
    if (m_Tabs)
        m_Tabs->setCurrentIndex(settings.value(kLastTabKey, 0).toInt());
    if (m_SplitModeCombo) {
        m_SplitModeCombo->setCurrentIndex(settings.value(kSplitModeKey, 0).toInt());
        HandleSplitModeChange();
    }
    settings.endGroup();
    settings.endGroup();

    if (!general || !general->filter)
        return;
    if (host && host->HasHostParameters()) {
        general->LoadSetting(host->GetImageParameters(host->GetCurrentImage()));
        const bool modified = ReadBool(general->parameters, "SEmo"_key);
        CopyCurrentParametersToControls();
        TriggerRedraw(RedrawReason(3));
        // Filling the controls must not change what the host passed.
        general->parameters.insert("SEmo"_key, modified);
        UpdateWindowTitle();
        AddStepToUndoStack();
        SelectSettingOfMap();
    } else {
        LoadLastSettings(name);
    }
    if (host) {
        for (int id : host->GetImageIDs())
            host->SetImageParameters(id, general->parameters);
    }
}

}  // namespace pigmora
