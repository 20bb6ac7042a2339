// The program's command line. Every argument after the program's path is tested against
// these prefixes in this order, case-sensitively, and the first match decides:
//   "-f:<path>"       an image, taken unchecked
//   "-s:<path>"       a save target
//   "-no-ui..."       no window
//   "-server:<name>"  server mode on that channel (an empty name refuses the start)
//   "-clientpid:<n>"  server mode for that plug-in process (not a decimal number refuses)
//   anything else     a path: a file with a supported suffix is an image, a file with another
//                     suffix is noted as in the wrong format, a folder is scanned for JPEG
//                     files, and a path that does not exist refuses the start.
// More than one save target must match the number of images; only wrong-format files refuse
// the start too. Paths are data: nothing here opens or runs them.
#pragma once

#include <QString>
#include <QStringList>

namespace pigmora {

struct CommandLine {
    QStringList filesToProcess;
    QStringList saveTargets;
    bool uiEnabled = true;
    bool serverMode = false;
    QString serverName;
    int clientPid = 0;
    // File names (without folder) of the files in the wrong format, each followed by "\n";
    // left empty when the start is refused for another reason, so that only the files of an
    // otherwise good command line are reported as in the wrong format.
    QString wrongFiles;
    // Why the start was refused, for standard error; empty when it was not.
    QString refusal;
};

// False when the application is not to start. arguments holds the program's path first.
bool ParseCommandLine(const QStringList& arguments, const QStringList& supportedSuffixes,
                      CommandLine& commandLine);

// Appends the absolute paths of the JPEG files ("*.jpg", "*.jpeg", any case) of the folder
// and of all its sub-folders, depth first, each folder's files before its sub-folders.
void AddFolder(QStringList& list, const QString& folder);

}  // namespace pigmora
