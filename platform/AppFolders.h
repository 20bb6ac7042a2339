// The product's names and the folders it keeps data in, mapped to XDG folders. Every root can
// be moved by an environment variable, so tests run in temporary folders:
//   PIGMORA_COMMON_APPDATA  the machine-wide data folder (factory settings, textures)
//   PIGMORA_USER_APPDATA    the user's data folder (user settings)
// Without them the machine-wide folder is found from the program's own folder: "../share" in
// the build tree, "../../../share" in an installation (P/lib/Corvane/Pigmora 3 and
// P/share/Corvane/Pigmora 3), else the data folder configured at build time; the user's is
// $XDG_DATA_HOME (~/.local/share).
#pragma once

#include <QString>

namespace pigmora {

// "Corvane".
QString CompanyName();
// "Pigmora 3": the product name, a blank and the major version.
QString ProductNameAndVersion();
// "Pigmora" for filter id 0, "Unknown" otherwise (translated).
QString TranslatedProductName(int filterId);

// With "/" separators; empty when it cannot be told.
QString CommonAppDataFolder();
// Created when missing; empty when it cannot be told or made.
QString UserAppDataFolder();

// <common>/Corvane/Pigmora 3 when it exists, else empty.
QString FactorySettingsFolder();
// <user>/Corvane/Pigmora 3, created with its parents; empty only when that fails.
QString UserSettingsFolder();

// root/group/<category>__<name>.f1s (or root/group/<name>.f1s without a category), with the
// characters file names cannot hold (\ : < > / | " * ? ') spelled -1- .. -10-.
QString MakeSettingFilePath(const QString& name, const QString& category, const QString& root,
                            const QString& group);

}  // namespace pigmora
