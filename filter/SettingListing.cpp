/*
 * Asks SettingFile::ReadHeader about each .f1s file of a folder, in name order, and lists those it
 * accepts.
 */
#include "filter/SettingListing.h"

#include <QDir>

#include "filter/SettingFile.h"

namespace pigmora {

QList<ListedSetting> ListSettings(const QString& folder, const QString& filterId) {
    QList<ListedSetting> settings;
    const QDir dir(folder);
    // QDir takes an empty path as the current directory, which exists, so the empty path needs its
    // own test.
    if (folder.isEmpty() || !dir.exists())
        return settings;
    const SettingFile reader;
    for (const QString& file : dir.entryList({QStringLiteral("*.f1s")}, QDir::Files, QDir::Name)) {
        ListedSetting setting;
        setting.path = dir.absolutePath() + "/" + file;
        if (reader.ReadHeader(setting.path, filterId, setting.name, setting.category,
                              setting.description))
            settings.append(setting);
    }
    return settings;
}

}  // namespace pigmora
