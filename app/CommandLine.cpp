#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pigmora {

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("StandaloneHostApplication", text);
}
}  // namespace

bool ParseCommandLine(const QStringList& arguments, const QStringList& supportedSuffixes,
                      CommandLine& c) {
    if (arguments.size() <= 1)
        return true;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(QLatin1String("-f:"))) {
            c.filesToProcess.append(a.mid(3));
        } else if (a.startsWith(QLatin1String("-s:"))) {
            c.saveTargets.append(a.mid(3));
        } else if (a.startsWith(QLatin1String("-no-ui"))) {
            c.uiEnabled = false;
        } else if (a.startsWith(QLatin1String("-server:"))) {
            c.serverName = a.mid(8);
            if (c.serverName.isEmpty()) {
                c.refusal = Tr("The server name is missing.");
                c.wrongFiles.clear();
                return false;
            }
            c.uiEnabled = false;
            c.serverMode = true;
        } else if (a.startsWith(QLatin1String("-clientpid:"))) {
            bool ok = false;
            const int pid = a.mid(11).toInt(&ok, 10);
            if (!ok) {
                c.refusal = Tr("The client process id '%1' is not a number.").arg(a.mid(11));
                c.wrongFiles.clear();
                return false;
            }
            c.clientPid = pid;
            c.uiEnabled = false;
            c.serverMode = true;
        } else {
            const QFileInfo info(a);
            if (!info.exists()) {
                c.refusal = Tr("'%1' does not exist.").arg(a);
                c.wrongFiles.clear();
                return false;
            }
            if (info.isDir()) {
                AddFolder(c.filesToProcess, a);
            } else if (supportedSuffixes.contains(info.suffix().toLower())) {
                c.filesToProcess.append(a);
            } else {
                c.wrongFiles += info.fileName() + "\n";
            }
        }
    }
    if (c.saveTargets.size() > 1 && c.saveTargets.size() != c.filesToProcess.size()) {
        c.refusal = Tr("%1 save targets do not match %2 images.")
                        .arg(c.saveTargets.size())
                        .arg(c.filesToProcess.size());
        c.wrongFiles.clear();
        return false;
    }
    if (!c.wrongFiles.isEmpty() && c.filesToProcess.isEmpty()) {
        c.refusal = Tr("No image to process.");
        return false;
    }
    return true;
}

void AddFolder(QStringList& list, const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& f : files)
        list.append(f.absoluteFilePath());
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& d : folders)
        AddFolder(list, d.absoluteFilePath());
}

}  // namespace pigmora
