// The filter window's undo list and its setting loading: the last used and the neutral setting,
// the selection in the settings trees that follows the global map, and saving.
#include <QSettings>

#include "app/LastUsedSetting.h"
#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "render/StyleSettings.h"
#include "ui/common/FactoryDefaultSetting.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"

namespace pigmora {

namespace {

// A map entry's node and variant, whatever its value.
constexpr qint64 kEntryBytes = 64;

template <typename T>
const T* Held(const QVariant* value, QMetaType::Type type) {
    return value && value->typeId() == type ? static_cast<const T*>(value->constData()) : nullptr;
}

// The bytes a step holds beyond what it shares with `older`: a text or byte array left as it
// was between two steps is one shared copy and counts only in the first.
qint64 StepBytes(const ParameterMap& step, const ParameterMap* older) {
    qint64 bytes = 0;
    for (auto it = step.cbegin(); it != step.cend(); ++it) {
        bytes += kEntryBytes;
        const QVariant* before = nullptr;
        if (older) {
            const auto found = older->constFind(it.key());
            if (found != older->cend())
                before = &found.value();
        }
        if (const auto* text = Held<QString>(&it.value(), QMetaType::QString)) {
            const auto* previous = Held<QString>(before, QMetaType::QString);
            if (!previous || previous->constData() != text->constData())
                bytes += qint64(text->capacity()) * qint64(sizeof(QChar));
        } else if (const auto* data = Held<QByteArray>(&it.value(), QMetaType::QByteArray)) {
            const auto* previous = Held<QByteArray>(before, QMetaType::QByteArray);
            if (!previous || previous->constData() != data->constData())
                bytes += data->capacity();
        } else if (const auto* map = Held<QVariantMap>(&it.value(), QMetaType::QVariantMap)) {
            bytes += qint64(map->size()) * kEntryBytes;
        }
    }
    return bytes;
}

}  // namespace

void FilterWindow::AddStepToUndoStack() {
    GeneralFilter* general = General();
    if (m_RestoringUndoStep || m_CopyingToControls || !general)
        return;
    const ParameterMap& map = general->parameters;
    if (m_UndoIndex >= 0) {
        if (ParameterMapsEqual(map, m_UndoSteps.at(m_UndoSteps.size() - 1 - m_UndoIndex)))
            return;
        // Only the steps that could have been redone go.
        while (m_UndoIndex > 0) {
            m_UndoSteps.removeLast();
            m_UndoStepBytes.removeLast();
            --m_UndoIndex;
        }
    }
    m_UndoIndex = 0;
    m_UndoStepBytes.append(StepBytes(map, m_UndoSteps.isEmpty() ? nullptr : &m_UndoSteps.last()));
    m_UndoSteps.append(map);
    BoundUndoStepsByMemory();
}

void FilterWindow::BoundUndoStepsByMemory() {
    qint64 total = 0;
    for (qint64 bytes : m_UndoStepBytes)
        total += bytes;
    // The shown step and everything newer stay.
    while (total > m_UndoMemoryBudget && m_UndoSteps.size() - 1 - m_UndoIndex > 0) {
        total -= m_UndoStepBytes.takeFirst();
        m_UndoSteps.removeFirst();
        // The new oldest step no longer shares with anything before it.
        total -= m_UndoStepBytes.first();
        m_UndoStepBytes.first() = StepBytes(m_UndoSteps.first(), nullptr);
        total += m_UndoStepBytes.first();
    }
}

void FilterWindow::LoadShownUndoStep() {
    GeneralFilter* general = General();
    if (!general)
        return;
    const ParameterMap step = m_UndoSteps.at(m_UndoSteps.size() - 1 - m_UndoIndex);
    const bool modified = ReadBool(step, "SEmo"_key);
    general->LoadSettingAndNotify(step);
    general->parameters.insert("SEmo"_key, modified);
    UpdateWindowTitle();
}

void FilterWindow::Undo() {
    if (m_UndoIndex + 1 >= m_UndoSteps.size()) {
        if (beep)
            beep();
        return;
    }
    m_RestoringUndoStep = true;
    ++m_UndoIndex;
    LoadShownUndoStep();
    // Cleared first: a reselection that loads a different map becomes a step of its own.
    m_RestoringUndoStep = false;
    SelectSettingOfMap();
}

void FilterWindow::Redo() {
    if (m_UndoIndex < 1) {
        if (beep)
            beep();
        return;
    }
    m_RestoringUndoStep = true;
    --m_UndoIndex;
    LoadShownUndoStep();
    // Cleared after: a reselection must not drop the steps still to be redone.
    SelectSettingOfMap();
    m_RestoringUndoStep = false;
}

void FilterWindow::SelectSettingOfMap() {
    GeneralFilter* general = General();
    if (!general)
        return;
    const ParameterMap& map = general->parameters;
    const bool modified = ReadBool(map, "SEmo"_key);
    SettingsTreeWidget* tree = ReadBool(map, "SEus"_key) && m_UserTree ? m_UserTree : m_FactoryTree;
    if (!tree)
        return;
    // Only the tree that holds the setting in use shows a selection.
    if (SettingsTreeWidget* other = tree == m_UserTree ? m_FactoryTree : m_UserTree)
        other->setCurrentItem(nullptr);
    // Copies: selecting may load a setting into the map they come from.
    const QString category = GetStringParameter(map, "SEca"_key);
    const QString name = GetStringParameter(map, "SEna"_key);
    // A map that names no setting of the tree (none at all, or one deleted) has nothing there
    // to highlight, and the setting picked before must not stay marked as the one in use.
    if (!tree->HasSetting(category, name)) {
        tree->setCurrentItem(nullptr);
        return;
    }
    tree->SelectSetting(category, name, !modified, modified, false);
}

void FilterWindow::LoadLastSettings() {
    LoadLastSettings(FilterFolder());
}

void FilterWindow::LoadLastSettings(QString name_of_last_used) {
    GeneralFilter* general = General();
    if (!general || !general->filter)
        return;
    ParameterMap map;
    general->filter->ResetParameters(map);
    const QString text = LastUsedText(name_of_last_used);
    if (!text.isEmpty()) {
        // An unreadable text leaves the defaults, which are loaded then.
        SettingFile().ReadFromString(text, map);
        const bool modified = ReadBool(map, "SEmo"_key);
        if (!map.contains("SEmo"_key))
            map.insert("SEmo"_key, false);
        general->LoadSettingAndNotify(map);
        general->parameters.insert("SEmo"_key, modified);
        SelectSettingOfMap();
        if (modified)
            AddStepToUndoStack();
    } else {
        LoadNeutralSettings();
    }
    UpdateWindowTitle();
}

void FilterWindow::LoadNeutralSettings() {
    const QString neutral = FactoryDefaultSettingName();
    if (m_FactoryTree && m_FactoryTree->HasSetting(QString(), neutral))
        m_FactoryTree->SelectSetting(QString(), neutral, true, false, false);
    else
        CopyCurrentParametersToControls();
}

void FilterWindow::ReloadSettingTrees() {
    if (!m_UserTree || !m_FactoryTree)
        return;
    const QString folder = FilterFolder();
    m_UserTree->SetSettingsFolder(folder);
    m_FactoryTree->SetSettingsFolder(folder);
    SelectSettingOfMap();
}

void FilterWindow::onSaveCurrentSettings() {
    Save();
}

void FilterWindow::Save() {
    CommitFocusedEditor();
    emit SaveCurrentSettings();
}

void FilterWindow::OnSettingWritten() {
    GeneralFilter* general = General();
    if (!general)
        return;
    // The map now names the user setting just written, not a factory one of the same name.
    general->parameters.insert("SEmo"_key, false);
    general->parameters.insert("SEus"_key, true);
    UpdateWindowTitle();
}

}  // namespace pigmora
