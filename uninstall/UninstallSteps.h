// The steps that remove, for one product name, what the product left outside its installed
// files, working from what the registration recorded (the key paths below). Each step
// returns a result code of ErrorCodes.h; no step depends on another's result. The places are
// taken from the environment (see UninstallPlaces::ForProduct), so tests run every step in
// temporary roots and stores.
#pragma once

#include <QString>

#include "platform/RegistryStore.h"
#include "uninstall/SafeDeletion.h"

namespace pigmora::uninstall {

// "Software\Corvane\<product>".
QString ProductKeyPath(const QString& product);
// "Software\Corvane\<product>\installation".
QString InstallationKeyPath(const QString& product);
inline constexpr const char* kStackwiseKeyPath =
    "Software\\Corvane\\Shared Components\\Stackwise 3";
inline constexpr const char* kRelayhubKeyPath = "Software\\Corvane\\Shared Components\\Relayhub";
inline constexpr const char* kUninstallParentKeyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kStrayComponentSubkey = "Lumaric";
// "Corvane <product>".
QString UninstallEntryName(const QString& product);

struct UninstallPlaces {
    QString product;
    bool administrator = false;
    DeletionPlaces deletion;   // without roots: they come from the machine store
    QString commonDataFolder;  // <common application data>/Corvane/<product>
    QString userStorePath;
    QString machineStorePath;

    static UninstallPlaces ForProduct(const QString& product);
};

// A machine store is only trusted when the file and its folder are root's and nobody else
// can write them; an absent file is an empty store.
bool IsMachineStoreTrusted(const QString& path);

class Uninstaller {
public:
    explicit Uninstaller(const UninstallPlaces& places);

    int RemoveCommonDataFiles();
    int RemoveStandaloneApplication();
    int RemoveRelayhubEntry();
    int RemoveLightroomPreset();
    int RemoveStackwiseFiles();
    int RemoveShortcuts();
    int RemoveHostPlugins();
    int RemoveUninstallEntry();
    // What the install itself placed, which the steps before leave (there is no installer
    // here to take its own files away): the files it copied ("Files"), then, when they are
    // empty, their folders, the roots and the folders the install made ("Folders"). A root or
    // made folder that still holds something is listed as left in place.
    int RemoveInstalledFiles();
    // The records that name nothing any more: the user's "StandalonePath64" and shortcuts whose
    // paths are gone, the machine's "ServerPath" likewise, and "Roots", "Files" and "Folders"
    // once nothing was left in place (else a later run still needs them).
    int RemoveSpentRecords();
    // Steps 1 to 8 in order, then the two above; always 0.
    int Run();

    DeletionGate& Gate() { return gate_; }
    // What was to go and stays (see DeletionGate::Left).
    const QStringList& LeftInPlace() const { return gate_.Left(); }

private:
    static QStringList RecordedRoots(const RegistryStore& machine, bool trusted,
                                     const QString& product);

    UninstallPlaces places_;
    bool machineTrusted_;
    RegistryStore user_;
    RegistryStore machine_;
    DeletionGate gate_;
};

// Runs every step for product with the places of the environment; always 0. left, when
// given, receives what was to go and stays.
int UninstallProduct(const QString& product, QStringList* left = nullptr);

}  // namespace pigmora::uninstall
