// PigmoraRegister --prefix <prefix> [--product <name>] [--host <host>=<plug-in folder>]...
//                 [--installed <list file>] [--made <folder>]...
// Records an installation below prefix (see Registration.h); run by `cmake --install`, which
// names the files it copied (a file of one path a line) and the folders it made.
// Exit code 0 when everything was made and recorded, 1 when something was not (listed on
// stderr), 2 on a bad command line.
#include <QCoreApplication>
#include <QFile>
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
    QString installed;
    QStringList made;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--prefix") {
            prefix = args[i + 1];
        } else if (args[i] == "--product") {
            product = args[i + 1];
        } else if (args[i] == "--host") {
            hosts << args[i + 1];
        } else if (args[i] == "--installed") {
            installed = args[i + 1];
        } else if (args[i] == "--made") {
            made << args[i + 1];
        } else {
            prefix.clear();
            break;
        }
    }
    if (prefix.isEmpty() || args.size() % 2 != 0 || product.isEmpty()) {
        std::fputs(
            "usage: PigmoraRegister --prefix <prefix> [--product <name>] "
            "[--host <host>=<folder>]... [--installed <list file>] [--made <folder>]...\n",
            stderr);
        return 2;
    }
    auto options = pigmora::uninstall::RegistrationOptions::ForPrefix(prefix, product);
    options.hostPluginFolders = hosts;
    options.madeFolders = made;
    if (!installed.isEmpty()) {
        QFile list(installed);
        if (!list.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "PigmoraRegister: cannot read the list of installed files %s\n",
                         qPrintable(installed));
            return 2;
        }
        for (const QByteArray& line : list.readAll().split('\n'))
            if (!line.isEmpty())
                options.installedFiles << QString::fromUtf8(line);
    }
    const QStringList problems = pigmora::uninstall::RegisterInstallation(options);
    for (const QString& problem : problems)
        std::fprintf(stderr, "PigmoraRegister: %s\n", qPrintable(problem));
    return problems.isEmpty() ? 0 : 1;
}
