// The program's command line. Every argument after the program's path is tested against
// these prefixes in this order, case-sensitively, and the first match decides:
//   "-f:<path>"       an image, taken unchecked
//   "-s:<path>"       a save target
//   "-no-ui..."       no window
//   "-server:<name>"  server mode on that channel (an empty name refuses the start)
//   "-clientpid:<n>"  server mode for that plug-in process (not a decimal number refuses)
//   anything else     a path: a file with a supported suffix is an image, a file with another
//                     suffix is noted as in the wrong format, a folder is scanned for JPEG
//                     files, and a path that does not exist refuses the start (named as an
//                     unknown option when it begins with '-').
// More than one save target must match the number of images, a file named twice (also by
// another path, through a link or its folder) counted once, as it is opened once; only
// wrong-format files refuse the start too. Paths are data: nothing here opens or runs them.
//
// Names are handed on as text, and a name whose bytes are not valid UTF-8 has no text that
// opens it again: such a file is named (its odd bytes as \xNN) as one that cannot be opened
// by name here, never taken for a missing file or left out without a word.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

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
    // For each JPEG file of the named folders that cannot be opened by name here, the line
    // that says so; such files are not among filesToProcess.
    QStringList unopenableFiles;
    // A folder scan was ended by stop(): the start is refused without a refusal text.
    bool scanStopped = false;
};

// How a folder is scanned, and what the scan met besides the photos.
struct FolderScan {
    // A run without a window writes "<name>-Pigmora.<suffix>" beside each photo; such a file
    // beside its photo is an earlier painting, not a photo to paint again.
    bool leaveOutPaintings = false;
    // Asked before each folder; true ends the scan where it is.
    std::function<bool()> stop;
    QStringList unopenable;  // out: the JPEG files that cannot be opened by name, printable
    bool stopped = false;    // out
};

// False when the application is not to start. arguments holds the program's path first;
// rawArguments, when given, the same arguments as the system's bytes, by which a name that
// is not valid UTF-8 is told from a missing one. Named folders are scanned with stop, and
// without a window ("-no-ui" anywhere) leave out their earlier paintings.
bool ParseCommandLine(const QStringList& arguments, const QStringList& supportedSuffixes,
                      CommandLine& commandLine, const QList<QByteArray>& rawArguments = {},
                      const std::function<bool()>& stop = {});

// Appends the absolute paths of the JPEG files ("*.jpg", "*.jpeg", any case; hidden files
// and folders left out) of the folder and of all its sub-folders, depth first, each
// folder's files before its sub-folders. Each real folder is scanned once, and a link leads
// only to a folder inside the named one: links that loop or lead out are not followed.
void AddFolder(QStringList& list, const QString& folder);
void AddFolder(QStringList& list, const QString& folder, FolderScan& scan);

// The name a run without a window gives the painting of a photo beside it.
QString PaintingFileName(const QString& photoFileName);
// What a run without a window puts between a photo's base name and its suffix.
QString PaintingNameSuffix();

// "Cannot process these files, they are in the wrong file format:" and the files.
QString WrongFormatMessage(const QString& wrongFiles);
// "Nothing to render: ..." for a run without a window that was given no photo.
QString NothingToRenderMessage();

}  // namespace pigmora
