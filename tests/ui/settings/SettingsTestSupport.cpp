/*
 * Builds the surroundings the settings tests run in: a preferences store emptied before and after,
 * temporary settings folders, and a general filter over a fake host. The environment variables
 * that point to the temporary folders are members, so they are set before the constructor's body
 * creates the filter, which then reports its user folder from them. Setting files are written
 * through the program's own SettingFile, starting from the filter's default parameters.
 */
#include "tests/ui/settings/SettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "filter/SettingFile.h"
#include "render/Pigmora.h"

namespace pigmora::test {

QMap<QString, QVariant> StoreContents() {
    QSettings settings;
    QMap<QString, QVariant> contents;
    for (const QString& key : settings.allKeys()) {
        if (!key.startsWith("ColorHistory/"))
            contents.insert(key, settings.value(key));
    }
    return contents;
}

ScopedEmptyStore::ScopedEmptyStore() {
    QSettings().clear();
}

ScopedEmptyStore::~ScopedEmptyStore() {
    QSettings().clear();
}

SettingsFixture::SettingsFixture() {
    factoryRoot = common.path() + "/Corvane/Pigmora 3";
    factoryFolder = factoryRoot + "/Pigmora";
    QDir().mkpath(factoryFolder);
    InstallPigmoraFilterMaker();
    general = CreateGeneralFilter(&host, 0);
    // A failed creation is tolerated here, so that a test can report the null filter in its
    // SetUp().
    userRoot = general ? general->GetUserSettingsFolder() : QString();
    userFolder = userRoot + "/Pigmora";
}

SettingsFixture::~SettingsFixture() {
    // Runs before the members are destroyed, so the host and the folders still exist while the
    // filter is deleted.
    DeleteGeneralFilter(general);
}

QString SettingsFixture::WriteSetting(const QString& folder, const QString& category,
                                      const QString& name, int brushSize,
                                      const QVariantMap& extraNames) {
    ParameterMap map = EmptySettingMap();
    // Laid over the empty map, so the setting holds the filter's current parameters and differs
    // from them in the brush size and the texts set below.
    const ParameterMap& defaults = Global()->parameters;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        map.insert(it.key(), it.value());
    map.insert("BEsi"_key, brushSize);
    QVariantMap names = extraNames;
    // Inserted last, so the name argument wins over an en_US entry in extraNames.
    names.insert("en_US", name);
    map.insert("SEls"_key, names);
    map.insert("SElc"_key, QVariantMap{{"en_US", category}});
    map.insert("SEld"_key, QVariantMap{{"en_US", name + " described"}});
    QDir().mkpath(folder);
    // Drops the last folder, because MakeSettingFilePath() adds "Pigmora" again: ".../Pigmora
    // 3/Pigmora" gives the root ".../Pigmora 3". The folder passed in must therefore end in
    // "Pigmora", or the file lands elsewhere.
    const QString root = folder.section('/', 0, -2);
    const QString path = MakeSettingFilePath(name, category, root, "Pigmora");
    // Written beside and renamed, so that names too long for an atomic write's temporary
    // file can be made.
    const QString writing = folder + "/writing.tmp";
    SettingFile().Write(writing, map, "Pigmora");
    // QFile::rename() does not replace an existing file, so an older setting has to go first.
    QFile::remove(path);
    QFile::rename(writing, path);
    return path;
}

}  // namespace pigmora::test
