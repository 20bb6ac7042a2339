/*
 * Lays out the install's paths from a prefix, then places the desktop entry, program links,
 * plug-in links and preset and records what was placed. ForPrefix fills the options that follow
 * from the prefix and the environment, and RegisterInstallation works through them in order. A
 * failed step adds a line to the problems and the next step still runs. The list of roots grows as
 * items are placed, so it can be written to the machine store only after the placing is done.
 * DeletionGate later accepts deletions by those recorded roots.
 */
#include "uninstall/Registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/InvokingUser.h"
#include "platform/OwnerWrite.h"
#include "platform/RegistryStore.h"
#include "uninstall/LightroomHost.h"
#include "uninstall/UninstallSteps.h"

namespace pigmora::uninstall {

namespace {
// A desktop entry's Exec argument: quoted, with the characters quoting reserves escaped.
QString ExecArgument(const QString& path) {
    // A path a$b comes out as "a\$b", with the outer quotes part of the result. The quotes also
    // keep a path with spaces one argument.
    QString out;
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

// Backslashes are doubled before quotes are escaped. In the other order the backslash put before a
// quote would itself be doubled, and the quote would end the Lua string early.
QString LuaString(const QString& text) {
    QString out = text;
    return out.replace("\\", "\\\\").replace("\"", "\\\"");
}

// The slash added to the folder makes the match stop at a whole name: /home/annex is not below
// /home/ann. The folder itself does not count as below itself, and with an empty folder nothing
// does.
bool IsBelowFolder(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString base = QDir::cleanPath(folder) + "/";
    return QDir::cleanPath(path).startsWith(base);
}
}  // namespace

// A relative prefix is taken from the current directory. hostPluginFolders, installedFiles and
// madeFolders stay empty here and are the caller's to fill.
RegistrationOptions RegistrationOptions::ForPrefix(const QString& prefix, const QString& product) {
    const QString root = QDir::cleanPath(QFileInfo(prefix).absoluteFilePath());
    RegistrationOptions options;
    options.product = product;
    options.programFolder = root + "/lib/Corvane/" + product;
    options.dataFolder = root + "/share/Corvane/" + product;
    options.applicationsFolder = root + "/share/applications";
    options.binFolder = root + "/bin";
    const QString icon = options.dataFolder + "/Icons/PigmoraStudio.png";
    // The icon and the library are set only when the file is there. Without an icon the desktop
    // entry gets no Icon line; without a library each requested host ends up in the problems.
    if (QFileInfo::exists(icon))
        options.iconFile = icon;
    const QString library = options.programFolder + "/PigmoraFilter.so";
    if (QFileInfo::exists(library))
        options.pluginLibrary = library;
    options.presetFolder = LightroomPresetFolderSetting();
    options.installingUserHome = InvokingUser::Current().home;
    options.userStorePath = RegistryStore::UserStorePath();
    options.machineStorePath = RegistryStore::MachineStorePath();
    return options;
}

QStringList RegisterInstallation(const RegistrationOptions& o) {
    QStringList problems;
    const QString studio = o.programFolder + "/PigmoraStudio";
    const QString uninstaller = o.programFolder + "/PigmoraUninstall";
    QStringList roots{o.programFolder, o.dataFolder};
    RegistryStore user(o.userStorePath);
    const QString installation = InstallationKeyPath(o.product);
    // Paths in the installing user's home stay out of the roots, so DeletionGate does not delete
    // them with root's rights but by the rules for the user's side. With no home known, each path
    // passed here becomes a root.
    const auto placedMachineWide = [&](const QString& path) {
        if (!IsBelowFolder(path, o.installingUserHome))
            roots << path;
    };

    const QString entry = o.applicationsFolder + "/" + o.product + ".desktop";
    const QString desktop =
        "[Desktop Entry]\nType=Application\nName=" + o.product +
        "\nComment=Turns photographs into paintings and drawings\nExec=" + ExecArgument(studio) +
        " %F\nTerminal=false\nCategories=Graphics;\n" + "MimeType=image/jpeg;image/tiff;\n" +
        (o.iconFile.isEmpty() ? QString() : "Icon=" + o.iconFile + "\n");
    user.CreateKey(installation + "\\hosts");
    if (WriteFileAsOwner(entry, desktop.toUtf8())) {
        placedMachineWide(entry);
        user.WriteString(installation + "\\shortcuts", QFileInfo(entry).fileName(), entry);
    } else {
        problems << "could not write the desktop entry " + entry;
    }

    // The guide starts the programs by name, so they go on the PATH the prefix has; a file
    // there that is no link is someone else's and stays.
    for (const char* program : {"PigmoraStudio", "pigmora-paint"}) {
        const QString target = o.programFolder + "/" + program;
        // A program that was not installed is passed over without a problem line.
        if (o.binFolder.isEmpty() || !QFileInfo::exists(target))
            continue;
        const QString link = o.binFolder + "/" + program;
        const QFileInfo existing(link);
        // exists() follows links, so a link whose target is gone reports false here and is
        // replaced like a working one.
        if (existing.exists() && !existing.isSymLink()) {
            problems << "did not replace " + link + ", which is not a link";
            continue;
        }
        const bool placed = RunAsOwnerOf(link, [&] {
            // QFile::link does not overwrite, so an old link has to go first. The result of remove
            // is not looked at, since on a first install there is nothing to remove.
            QFile::remove(link);
            return QDir().mkpath(o.binFolder) &&
                   QFile::link(QDir(o.binFolder).relativeFilePath(target), link);
        });
        if (!placed) {
            problems << "could not place the link " + link;
            continue;
        }
        // The link becomes a root without the home check. As a plain shortcut in bin it would be
        // refused on the user's side, which takes shortcuts outside the product's own folders only
        // from the applications folder.
        roots << link;
        user.WriteString(installation + "\\shortcuts", program, link);
    }

    for (const QString& host : o.hostPluginFolders) {
        const qsizetype equals = host.indexOf('=');
        // This catches both a missing "=" (-1) and an empty host name (0). The split is at the
        // first "=", so the folder may contain more of them: "h=/x/a=b" gives host h and folder
        // /x/a=b/P for product P.
        if (equals <= 0 || o.pluginLibrary.isEmpty()) {
            problems << "no plug-in placed for " + host;
            continue;
        }
        const QString name = host.left(equals);
        const QString folder = QDir::cleanPath(host.mid(equals + 1)) + "/" + o.product;
        const QString link = folder + "/" + QFileInfo(o.pluginLibrary).fileName();
        const bool placed = RunAsOwnerOf(folder, [&] {
            QFile::remove(link);
            return QDir().mkpath(folder) && QFile::link(o.pluginLibrary, link);
        });
        if (!placed) {
            problems << "could not place the plug-in in " + folder;
            continue;
        }
        // The folder is recorded rather than the link in it, so the uninstall can take it away as
        // one tree.
        placedMachineWide(folder);
        user.WriteString(installation + "\\hosts\\" + name, "PluginPath", folder);
    }

    // An empty preset folder means no preset is wanted and is not a problem.
    if (!o.presetFolder.isEmpty()) {
        const LightroomHost host;
        const QString preset =
            FillPresetTemplate(host.GetText(LightroomHost::kPresetTemplate), o.product, o.product,
                               o.product, LuaString(studio));
        if (!WriteFileAsOwner(PresetFilePath(o.presetFolder, o.product), preset.toUtf8()))
            problems << "could not write the preset in " + o.presetFolder;
    }

    if (!user.WriteString(installation, "StandalonePath64", o.programFolder))
        problems << "could not write the user's store " + o.userStorePath;

    RegistryStore machine(o.machineStorePath);
    // An install over an earlier one makes no folders and may copy fewer files: what the
    // earlier one recorded is still ours to remove.
    const auto withRecorded = [&](const char* name, QStringList items) {
        if (const auto recorded = machine.Read(installation, name);
            recorded && recorded->type == RegistryStore::Type::List)
            items += recorded->text.split(QChar(0), Qt::SkipEmptyParts);
        // The first of two equal items is kept, so this install's items come first and only the
        // earlier ones it lacks follow.
        items.removeDuplicates();
        return items;
    };
    // Both lists have to be merged before the WriteList calls below write under the same names.
    const QStringList files = withRecorded("Files", o.installedFiles);
    const QStringList folders = withRecorded("Folders", o.madeFolders);
    const QString entryKey =
        QString(kUninstallParentKeyPath) + "\\" + UninstallEntryName(o.product);
    // The chain stops at the first write that fails. The uninstall entry comes after the three
    // lists, so it is not written when the record it depends on could not be.
    const bool written =
        machine.WriteString(ProductKeyPath(o.product), "ServerPath", studio) &&
        machine.WriteList(installation, "Roots", roots) &&
        machine.WriteList(installation, "Files", files) &&
        machine.WriteList(installation, "Folders", folders) &&
        machine.WriteString(entryKey, "DisplayName", o.product) &&
        machine.WriteString(entryKey, "InstallLocation", o.programFolder) &&
        machine.WriteString(entryKey, "Publisher", "Corvane") &&
        machine.WriteString(entryKey, "UninstallString",
                            ExecArgument(uninstaller) + " " + ExecArgument(o.product));
    if (!written)
        problems << "could not write the machine store " + o.machineStorePath;
    return problems;
}

}  // namespace pigmora::uninstall
