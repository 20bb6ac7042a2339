/*
 * Finds where a product's data and records lie, then removes them through one DeletionGate and two
 * registry stores, the user's and the machine's. ForProduct fills in the places, the constructor
 * decides whether the machine store may be used and gives its recorded roots to the gate, and Run
 * calls the steps. The gate gathers what stays across all steps, and the records are cleared last
 * because earlier steps read them and the clearing depends on that list.
 */
#include "uninstall/UninstallSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/AppFolders.h"
#include "platform/InvokingUser.h"
#include "uninstall/ErrorCodes.h"
#include "uninstall/LightroomHost.h"

namespace pigmora::uninstall {

QString ProductKeyPath(const QString& product) {
    return "Software\\Corvane\\" + product;
}

QString InstallationKeyPath(const QString& product) {
    return ProductKeyPath(product) + "\\installation";
}

QString UninstallEntryName(const QString& product) {
    return "Corvane " + product;
}

UninstallPlaces UninstallPlaces::ForProduct(const QString& product) {
    const InvokingUser user = InvokingUser::Current();
    UninstallPlaces places;
    places.product = product;
    places.administrator = geteuid() == 0;
    places.deletion.product = product;
    places.deletion.asRoot = places.administrator;
    places.deletion.uid = user.uid;
    places.deletion.gid = user.gid;
    places.deletion.home = user.home;
    places.deletion.configHome = user.configHome;
    places.deletion.dataHome = user.dataHome;
    places.deletion.presetFolder = LightroomPresetFolderSetting();
    // Without this guard an empty data home would turn into "/applications" at the top of the file
    // system.
    if (!user.dataHome.isEmpty())
        places.deletion.applicationsFolder = user.dataHome + "/applications";
    QString common = CommonAppDataFolder();
    // Installed as P/lib/Corvane/<product>/PigmoraUninstall, the data lie in P/share, wherever
    // P is.
    if (qEnvironmentVariableIsEmpty("PIGMORA_COMMON_APPDATA") && QCoreApplication::instance()) {
        // For a program in /opt/p/lib/Corvane/X the three steps up give /opt/p/share.
        // applicationDirPath needs an application object, hence the instance check above, and a
        // set PIGMORA_COMMON_APPDATA takes precedence. The folder replaces the default only when
        // it already holds this product's data.
        const QString share =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../../../share");
        if (QFileInfo(share + "/" + CompanyName() + "/" + product).isDir())
            common = share;
    }
    // An empty base leaves commonDataFolder empty, which RemoveCommonDataFiles takes as nothing to
    // do.
    if (!common.isEmpty())
        places.commonDataFolder = common + "/" + CompanyName() + "/" + product;
    places.userStorePath = RegistryStore::UserStorePath();
    places.machineStorePath = RegistryStore::MachineStorePath();
    return places;
}

namespace {
// lstat does not follow a link in the last part of the path, so a link fails the type check
// whatever it points to. Mode 0644 passes, while 0664 fails on the group's write bit.
bool RootsAlone(const QString& path, bool regularFile) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (regularFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
}  // namespace

bool IsMachineStoreTrusted(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // A dangling link does not exist for QFileInfo but is still a link, so it goes on to
    // RootsAlone and is refused there instead of passing as an absent file.
    if (!file.exists() && !file.isSymLink())
        return true;
    return RootsAlone(file.absoluteFilePath(), true) && !folder.isEmpty() &&
           RootsAlone(folder, false);
}

// Static, because the constructor calls it while gate_ is still being built. The list is one text
// with NUL between entries, so "/a", NUL, "/b", NUL yields two roots; a value of another type
// yields none.
QStringList Uninstaller::RecordedRoots(const RegistryStore& machine, bool trusted,
                                       const QString& product) {
    if (!trusted)
        return {};
    const auto roots = machine.Read(InstallationKeyPath(product), "Roots");
    if (!roots || roots->type != RegistryStore::Type::List)
        return {};
    return roots->text.split(QChar(0), Qt::SkipEmptyParts);
}

namespace {
DeletionPlaces WithRoots(DeletionPlaces places, QStringList roots) {
    places.roots = std::move(roots);
    return places;
}
}  // namespace

// Members are initialised in the order the class declares them: machine_ needs machineTrusted_,
// and gate_ needs both. Moving these fields in the class would make the constructor read unset
// members.
Uninstaller::Uninstaller(const UninstallPlaces& places)
    : places_(places),
      machineTrusted_(IsMachineStoreTrusted(places.machineStorePath)),
      user_(places.userStorePath),
      // A store others could have written is not read, and not changed either.
      machine_(machineTrusted_ ? places.machineStorePath : QString()),
      gate_(WithRoots(places.deletion, RecordedRoots(machine_, machineTrusted_, places.product))) {}

// The result is that of the PDF deletion alone; the cleaning of the setting subfolders does not
// affect it.
int Uninstaller::RemoveCommonDataFiles() {
    if (places_.commonDataFolder.isEmpty())
        return kNotFound;
    const int result = gate_.DeleteFilesMatching("*.pdf", nullptr, places_.commonDataFolder);
    gate_.CleanSettingSubfolders(places_.commonDataFolder);
    return result;
}

// The recorded path is not erased here: RemoveSpentRecords drops it once the folder is really
// gone, so a later run can find a folder that stayed.
int Uninstaller::RemoveStandaloneApplication() {
    // One 64-bit program and store: the 64-bit program's folder is the one recorded.
    const QString folder = user_.ReadText(InstallationKeyPath(places_.product), "StandalonePath64");
    if (folder.isEmpty())
        return kNotFound;
    return gate_.DeleteTree(folder, DeletionKind::ProgramFolder);
}

int Uninstaller::RemoveRelayhubEntry() {
    const QStringList names = machine_.ValueNames(kRelayhubKeyPath);
    // The shared files go only when this product is the single name registered; with a second name
    // beside it they stay. The path must be read before the key holding it is deleted.
    if (names.size() == 1 && names.front() == places_.product) {
        gate_.DeleteTreeInRoots(machine_.ReadText(kRelayhubKeyPath, places_.product));
        machine_.DeleteKeyTree(kRelayhubKeyPath, QString());
    }
    machine_.DeleteKeyTree(kRelayhubKeyPath, places_.product);
    return kSuccess;
}

int Uninstaller::RemoveLightroomPreset() {
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return uninstall::RemoveLightroomPreset(places_.product, gate_);
}

int Uninstaller::RemoveStackwiseFiles() {
    const QString key = kStackwiseKeyPath;
    const QString stray = key + "\\" + kStrayComponentSubkey;
    // Values lying directly under the key belong to no product's subkey. They move under the stray
    // subkey first, so that the files they name count among the others below and are kept. Each is
    // written to its new place before the old one is deleted.
    for (const QString& name : user_.ValueNames(key)) {
        user_.WriteString(stray, name, user_.ReadText(key, name));
        user_.DeleteValue(key, name);
    }
    const auto filesOf = [&](const QString& subkey) {
        QStringList files;
        for (const QString& name : user_.ValueNames(key + "\\" + subkey))
            files << user_.ReadText(key + "\\" + subkey, name);
        return files;
    };
    const QStringList ours = filesOf(places_.product);
    QStringList others;
    for (const QString& subkey : user_.SubkeyNames(key))
        if (subkey != places_.product)
            others << filesOf(subkey);
    // A file goes only if no other subkey names it: if this product lists a and b and another
    // lists b, only a is deleted. The product's own key is deleted afterwards, since the list came
    // from it.
    for (const QString& file : ours)
        if (!others.contains(file))
            gate_.DeleteFile(file, DeletionKind::ComponentFile);
    return user_.DeleteKeyTree(key, places_.product) ? kSuccess : kFileNotFound;
}

// The records stay for now; RemoveSpentRecords drops those whose files are gone.
int Uninstaller::RemoveShortcuts() {
    const QString key = InstallationKeyPath(places_.product) + "\\shortcuts";
    for (const QString& name : user_.ValueNames(key))
        gate_.DeleteFile(user_.ReadText(key, name), DeletionKind::Shortcut);
    return kSuccess;
}

int Uninstaller::RemoveHostPlugins() {
    const QString hosts = InstallationKeyPath(places_.product) + "\\hosts";
    for (const QString& host : user_.SubkeyNames(hosts)) {
        // Read before the host's key is deleted below, as the path is recorded nowhere else in
        // this step.
        const QString plugin = user_.ReadText(hosts + "\\" + host, "PluginPath");
        if (!plugin.isEmpty())
            gate_.DeleteTree(plugin, DeletionKind::HostPlugin);
        user_.DeleteKeyTree(hosts, host);
    }
    return kSuccess;
}

int Uninstaller::RemoveUninstallEntry() {
    return machine_.DeleteKeyTree(kUninstallParentKeyPath, UninstallEntryName(places_.product))
               ? kSuccess
               : kFileNotFound;
}

namespace {
QStringList RecordedList(const RegistryStore& store, const QString& key, const QString& name) {
    const auto value = store.Read(key, name);
    if (!value || value->type != RegistryStore::Type::List)
        return {};
    return value->text.split(QChar(0), Qt::SkipEmptyParts);
}

// lstat makes a dangling link count as present, so its record is kept. An empty path counts as
// absent.
bool ExistsNoFollow(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}
}  // namespace

int Uninstaller::RemoveInstalledFiles() {
    const QString installation = InstallationKeyPath(places_.product);
    const QStringList roots = RecordedList(machine_, installation, "Roots");
    const QStringList made = RecordedList(machine_, installation, "Folders");
    QStringList folders;
    for (const QString& file : RecordedList(machine_, installation, "Files")) {
        gate_.DeleteFileInRoots(file);
        // Climbs from the file's folder while still inside the roots. It can stop at a folder
        // already listed, because that folder's parents were added when it was: after
        // /opt/p/lib/x/a, the file /opt/p/lib/x/b adds nothing.
        for (QString folder = QFileInfo(file).path();
             gate_.IsInsideRoots(CanonicalPath(folder)) && !folders.contains(folder);
             folder = QFileInfo(folder).path())
            folders << folder;
    }
    // A root that is a link or no longer a folder is not added here.
    for (const QString& root : roots)
        if (QFileInfo(root).isDir() && !QFileInfo(root).isSymLink())
            folders << root;
    folders << made;
    folders.removeDuplicates();
    // A folder's own folders go first: the longer path of two nested ones is the inner one.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders)
        gate_.RemoveEmptyFolder(folder, roots.contains(folder) || made.contains(folder));
    return kSuccess;
}

// Has to run after the deletions, since it tests what still exists on disk.
int Uninstaller::RemoveSpentRecords() {
    const QString installation = InstallationKeyPath(places_.product);
    if (!ExistsNoFollow(user_.ReadText(installation, "StandalonePath64")))
        user_.DeleteValue(installation, "StandalonePath64");
    const QString shortcuts = installation + "\\shortcuts";
    for (const QString& name : user_.ValueNames(shortcuts))
        if (!ExistsNoFollow(user_.ReadText(shortcuts, name)))
            user_.DeleteValue(shortcuts, name);
    if (!ExistsNoFollow(machine_.ReadText(ProductKeyPath(places_.product), "ServerPath")))
        machine_.DeleteValue(ProductKeyPath(places_.product), "ServerPath");
    // The gate is shared, so something left by any earlier step keeps all three lists, not only a
    // leftover of RemoveInstalledFiles.
    if (gate_.Left().isEmpty())
        for (const char* name : {"Roots", "Files", "Folders"})
            machine_.DeleteValue(installation, name);
    return kSuccess;
}

// The steps' results are dropped, so one that finds nothing does not stop the rest.
// RemoveInstalledFiles comes after the other deletions because it removes only empty folders,
// which those steps may have just emptied.
int Uninstaller::Run() {
    RemoveCommonDataFiles();
    RemoveStandaloneApplication();
    RemoveRelayhubEntry();
    RemoveLightroomPreset();
    RemoveStackwiseFiles();
    RemoveShortcuts();
    RemoveHostPlugins();
    RemoveUninstallEntry();
    RemoveInstalledFiles();
    RemoveSpentRecords();
    return kSuccess;
}

int UninstallProduct(const QString& product, QStringList* left) {
    Uninstaller uninstaller(UninstallPlaces::ForProduct(product));
    const int result = uninstaller.Run();
    if (left)
        *left = uninstaller.LeftInPlace();
    return result;
}

}  // namespace pigmora::uninstall
