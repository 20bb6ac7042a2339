/*
 * Works out where the program's shared and per-user data live and turns a setting's name into a
 * file path. An environment variable overrides each base folder, and the company and versioned
 * product names are appended to reach the settings folder. The shared side is only looked up,
 * while the user side is created on demand; an empty string reports failure.
 */
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef PIGMORA_INSTALL_DATADIR
#define PIGMORA_INSTALL_DATADIR "/usr/local/share"
#endif

namespace pigmora {

namespace {
// An unset variable and one set to nothing both give an empty string, so either lets the caller go
// on to its default.
QString FromEnvironment(const char* name) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString() : QDir::fromNativeSeparators(v);
}

QString ProductFolderIn(const QString& base) {
    return base + "/" + CompanyName() + "/" + ProductNameAndVersion();
}
}  // namespace

QString CompanyName() {
    return QStringLiteral("Corvane");
}

QString ProductNameAndVersion() {
    return QStringLiteral("Pigmora 3");
}

QString TranslatedProductName(int filterId) {
    return filterId == 0 ? QCoreApplication::translate("BaseGraphicsApplication", "Pigmora")
                         : QCoreApplication::translate("BaseGraphicsApplication", "Unknown");
}

QString CommonAppDataFolder() {
    QString folder = FromEnvironment("PIGMORA_COMMON_APPDATA");
    if (folder.isEmpty() && QCoreApplication::instance()) {
        // The programs find their data from where they stand: the build tree keeps them in
        // <build>/bin or <build>/app beside <build>/share, an installation in
        // P/lib/Corvane/Pigmora 3 below P/share, wherever P is.
        const QString programs = QCoreApplication::applicationDirPath();
        for (const char* relative : {"/../share", "/../../../share"}) {
            const QString candidate = QDir::cleanPath(programs + relative);
            // A bare share folder is not enough: the product's own folder must exist in it,
            // otherwise the next candidate or the built-in path is tried.
            if (QFileInfo(ProductFolderIn(candidate)).isDir()) {
                folder = candidate;
                break;
            }
        }
    }
    if (folder.isEmpty())
        folder = QStringLiteral(PIGMORA_INSTALL_DATADIR);
    return QDir::fromNativeSeparators(folder);
}

QString UserAppDataFolder() {
    QString folder = FromEnvironment("PIGMORA_USER_APPDATA");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    // mkpath also succeeds when the folder already exists, so empty means no location or one that
    // cannot be created.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return QDir::fromNativeSeparators(folder);
}

QString FactorySettingsFolder() {
    const QString common = CommonAppDataFolder();
    if (common.isEmpty())
        return QString();
    const QFileInfo info(ProductFolderIn(common));
    return info.isDir() ? info.absoluteFilePath() : QString();
}

QString UserSettingsFolder() {
    const QString user = UserAppDataFolder();
    if (user.isEmpty())
        return QString();
    const QString folder = ProductFolderIn(user);
    if (!QDir().mkpath(folder))
        return QString();
    return QFileInfo(folder).absoluteFilePath();
}

QString MakeSettingFilePath(const QString& name, const QString& category, const QString& root,
                            const QString& group) {
    QString file = category.isEmpty() ? name : category + "__" + name;
    // A character's position gives its number, so reordering the list would change the names of
    // files already saved. The slash is fifth: "a/b" in category "C" becomes "C__a-5-b.f1s". The
    // replacements hold only digits and hyphens, so later passes leave them alone. Root and group
    // are not escaped.
    static const char kReserved[] = {'\\', ':', '<', '>', '/', '|', '"', '*', '?', '\''};
    for (int i = 0; i < 10; ++i) {
        file.replace(QChar(kReserved[i]), QStringLiteral("-%1-").arg(i + 1));
    }
    return root + "/" + group + "/" + file + ".f1s";
}

}  // namespace pigmora
