// The step the installation runs once the files are in place (see the README): it makes the
// desktop entry, the links in <prefix>/bin to the programs a user starts (PigmoraStudio,
// pigmora-paint), the host plug-in folders and the external-editor preset, and records them
// with the installed folders where the uninstaller finds them:
//   machine store  Software\Corvane\<product>          "ServerPath" = the studio program
//                  ...\installation                    "Roots" = the program and data folders
//                                                      and each entry and plug-in folder it
//                                                      placed outside the installing user's home;
//                                                      "Files" = the files the install copied,
//                                                      "Folders" = the folders it made
//                  Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane <product>
//                                                      "DisplayName", "InstallLocation",
//                                                      "UninstallString", "Publisher"
//                                                      and the links to the programs
//   user store     ...\installation                    "StandalonePath64" = the program folder
//                  ...\installation\shortcuts          one value per desktop entry and per
//                                                      link in <prefix>/bin
//                  ...\installation\hosts\<host>       "PluginPath" = our folder in its plug-ins
#pragma once

#include <QString>
#include <QStringList>

namespace pigmora::uninstall {

struct RegistrationOptions {
    QString product;
    QString programFolder;          // <prefix>/lib/Corvane/<product>
    QString dataFolder;             // <prefix>/share/Corvane/<product>
    QString applicationsFolder;     // where the desktop entry goes: <prefix>/share/applications
    QString binFolder;              // links to the user's programs: <prefix>/bin
    QString iconFile;               // the desktop entry's icon, in the data folder; may be empty
    QString pluginLibrary;          // the plug-in library in the program folder; may be empty
    QStringList hostPluginFolders;  // "host=folder" for each host that gets our plug-in
    QStringList installedFiles;     // every file the install copied, as it named them
    QStringList madeFolders;        // the folders of the layout the install made
    QString presetFolder;
    QString installingUserHome;
    QString userStorePath;
    QString machineStorePath;

    // The layout below prefix, the stores and preset folder of the environment.
    static RegistrationOptions ForPrefix(const QString& prefix, const QString& product);
};

// What could not be made or recorded, one line each; empty when everything was.
QStringList RegisterInstallation(const RegistrationOptions& options);

}  // namespace pigmora::uninstall
