// PigmoraRegister --prefix <prefix> [--product <name>] [--host <host>=<plug-in folder>]...
// Records an installation below prefix (see Registration.h); run by `cmake --install`.
// Exit code 0 when everything was made and recorded, 1 when something was not (listed on
// stderr), 2 on a bad command line.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "platform/AppFolders.h"
#include "platform/RuntimeFolder.h"
#include "uninstall/Registration.h"

int main(int argc, char** argv) {
    pigmora::UsePrivateRuntimeFolderWhenUnset();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString prefix;
    QString product = pigmora::ProductNameAndVersion();
    QStringList hosts;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--prefix") {
            prefix = args[i + 1];
        } else if (args[i] == "--product") {
            product = args[i + 1];
        } else if (args[i] == "--host") {
            hosts << args[i + 1];
        } else {
            prefix.clear();
            break;
        }
    }
    if (prefix.isEmpty() || args.size() % 2 != 0 || product.isEmpty()) {
        std::fputs(
            "usage: PigmoraRegister --prefix <prefix> [--product <name>] "
            "[--host <host>=<folder>]...\n",
            stderr);
        return 2;
    }
    auto options = pigmora::uninstall::RegistrationOptions::ForPrefix(prefix, product);
    options.hostPluginFolders = hosts;
    const QStringList problems = pigmora::uninstall::RegisterInstallation(options);
    for (const QString& problem : problems)
        std::fprintf(stderr, "PigmoraRegister: %s\n", qPrintable(problem));
    return problems.isEmpty() ? 0 : 1;
}
