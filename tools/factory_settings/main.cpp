// pigmora_make_factory_settings <factory root>
//
// Writes the settings the product ships with into <factory root>, the folder that
// FactorySettingsFolder() resolves to at run time: every factory look of the library, each in
// its medium's category, and every preset of every preset group. Values the library does not
// name come from the parameter registry, so the files can never disagree with the code's
// defaults, and the same program always writes the same bytes. Setting files of the folders it
// writes that the library no longer holds are removed, so a look that was dropped or renamed
// does not linger in the build tree or an install made from it; other files are left alone. Exit
// code 1 for a bad command line, an inconsistent table or a file that could not be written.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/RuntimeFolder.h"
#include "tools/factory_settings/FactoryLibrary.h"

namespace pigmora {
namespace {

// Readers choose the running locale and fall back to "en_US", so that is the one language
// every reader finds.
QVariantMap English(const QString& text) {
    QVariantMap map;
    map.insert(QStringLiteral("en_US"), text);
    return map;
}

bool WriteSetting(const QString& path, ParameterMap map, const QString& filterId,
                  const QString& name, const QString& category, const QString& description) {
    map.insert("SEls"_key, English(name));
    map.insert("SElc"_key, English(category));
    map.insert("SEld"_key, English(description));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !SettingFile().Write(path, map, filterId)) {
        std::fprintf(stderr, "pigmora_make_factory_settings: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int Run(const QString& root) {
    PigmoraFilterDescription filter;
    filter.InitParameters();
    ParameterMap defaults;
    filter.ResetParameters(defaults);
    const QString filterId = filter.GetFilterID();

    // An unregistered key would be written as an empty value that no reader takes.
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const FactoryPresetGroup& group : FactoryPresetGroups()) {
        for (ParameterKey key : group.keys) {
            if (!registry.IsRegistered(key)) {
                std::fprintf(stderr,
                             "pigmora_make_factory_settings: '%s' of %s is not registered\n",
                             qPrintable(KeyToText(key)), qPrintable(group.name));
                return 1;
            }
        }
    }

    QStringList folders{filterId};
    for (const FactoryPresetGroup& group : FactoryPresetGroups())
        folders << group.name << group.mirrors;
    for (const QString& folder : folders) {
        QDir dir(root + "/" + folder);
        for (const QString& file : dir.entryList({"*.f1s"}, QDir::Files)) {
            if (!dir.remove(file)) {
                std::fprintf(stderr, "pigmora_make_factory_settings: cannot remove %s\n",
                             qPrintable(dir.filePath(file)));
                return 1;
            }
        }
    }

    for (const FactoryLook& look : FactoryLooks()) {
        ParameterMap values;
        QString error;
        if (!BuildLookParameters(look, defaults, values, error)) {
            std::fprintf(stderr, "pigmora_make_factory_settings: %s\n", qPrintable(error));
            return 1;
        }
        if (!WriteSetting(MakeSettingFilePath(look.name, look.category, root, filterId), values,
                          filterId, look.name, look.category, look.description)) {
            return 1;
        }
    }

    for (const FactoryPresetFile& preset : FactoryPresets()) {
        const FactoryPresetGroup* group = FindFactoryPresetGroup(preset.group);
        if (!group) {
            std::fprintf(stderr, "pigmora_make_factory_settings: no group %s\n",
                         qPrintable(preset.group));
            return 1;
        }
        const ParameterMap values = PresetParameterValues(preset, defaults);
        for (const QString& folder : QStringList{group->name} + group->mirrors) {
            if (!WriteSetting(MakeSettingFilePath(preset.name, QString(), root, folder), values,
                              folder, preset.name, QString(), preset.description)) {
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace
}  // namespace pigmora

int main(int argc, char** argv) {
    pigmora::UsePrivateRuntimeFolderWhenUnset();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        std::fprintf(stderr, "usage: pigmora_make_factory_settings <factory settings folder>\n");
        return 1;
    }
    return pigmora::Run(QDir::fromNativeSeparators(args[1]));
}
