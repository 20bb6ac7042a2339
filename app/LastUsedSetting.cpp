/*
 * Keeps a filter's parameters as text in the preferences and picks the parameters for a start in
 * which no window chooses them. Storing files the text under the global filter's id, while loading
 * looks under the id of the filter it is handed, so a stored setting is found again only when the
 * two ids agree. A load begins with the filter's defaults, tries the stored text, then the factory
 * file, and keeps the defaults if neither gives anything.
 */
#include "app/LastUsedSetting.h"

#include <QFileInfo>
#include <QSettings>

#include "filter/Filter.h"
#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/PreferenceKeys.h"

namespace pigmora {

namespace {
const QString kGroup = QString::fromLatin1(prefs::kFilterDialogGroup);
const QString kLastUsedKey = QStringLiteral("last used");
}  // namespace

bool StoreLastUsedSetting(const ParameterMap& parameters) {
    GeneralFilter* general = GeneralFilter::Instance();
    if (!general || !general->filter)
        return false;
    QString text;
    // The text is made before the preferences are opened, so a map that cannot be written leaves
    // the earlier setting untouched.
    if (!SettingFile().WriteToString(text, parameters, general->filter->GetFilterID()))
        return false;
    const QString id = general->filter->GetFilterID();
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("Last Mode"), id);
    settings.beginGroup(id);
    settings.setValue(kLastUsedKey, text);
    settings.endGroup();
    settings.endGroup();
    // Writes the values out now, so that the status below covers the write itself and not just the
    // queued change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString LastUsedText(const QString& filterId) {
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.beginGroup(filterId);
    return settings.value(kLastUsedKey).toString();
}

StartSetting LoadStartSetting(const Filter& filter) {
    StartSetting start;
    filter.ResetParameters(start.parameters);
    const QString id = filter.GetFilterID();
    const QString text = LastUsedText(id);
    if (!text.isEmpty()) {
        // A failed read leaves the map exactly as it was; a setting without a language of its
        // own reads as false too, but with its values in the map.
        ParameterMap read = start.parameters;
        // Falls through to the factory file only when the read returns false and the map still
        // equals the defaults. A true read counts even if it changes nothing.
        if (SettingFile().ReadFromString(text, read) ||
            !ParameterMapsEqual(read, start.parameters)) {
            start.parameters = read;
            start.source = StartSettingSource::LastUsed;
            start.problem = MediumProblem(read);
            return start;
        }
    }
    const QString root = FactorySettingsFolder();
    if (!root.isEmpty()) {
        const QString path =
            MakeSettingFilePath(QStringLiteral("Factory Default"), QString(), root, id);
        // A file without languages of its own still gives its values, as above.
        ParameterMap read = start.parameters;
        if (QFileInfo(path).isFile() &&
            (SettingFile().Read(path, read) || !ParameterMapsEqual(read, start.parameters))) {
            start.parameters = read;
            start.source = StartSettingSource::FactoryDefault;
            start.problem = MediumProblem(read);
        }
    }
    return start;
}

}  // namespace pigmora
