/*
 * Turns the program's arguments into a CommandLine, or into a refusal with its reason.
 * ParseCommandLine first looks for "-no-ui", since that changes how folders are scanned, then
 * takes the arguments in order and checks the save targets once all photos are known. Folders go
 * through AddFolder to a FolderScanner, which walks them by their raw bytes and turns names into
 * text only when it lists them. One FolderScan serves all folders of a command line and carries
 * the stop request and the unopenable names, while the record of visited folders starts anew for
 * each named folder.
 */
#include "app/CommandLine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "platform/FileIdentity.h"
#include "platform/FileNameText.h"

namespace pigmora {

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("StandaloneHostApplication", text);
}

// Works on bytes, so that a JPEG whose name is not valid UTF-8 is still recognised and can be
// reported as unopenable.
bool IsJpegName(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    return lower.endsWith(".jpg") || lower.endsWith(".jpeg");
}

QString CannotOpenByName(const QString& printable) {
    return Tr("'%1' cannot be opened by name here: its name is not valid UTF-8 (rename it to "
              "paint it).")
        .arg(printable);
}

// One scan of a named folder: the real folders already scanned, and the real paths of the
// folders the scan is inside. A link is followed, also out of the named folder, unless it
// leads to one of those folders or a folder holding one: that would scan them again, or
// paint what lies around them.
class FolderScanner {
public:
    // Keeps references to both arguments, which must outlive the scanner.
    FolderScanner(QStringList& list, FolderScan& scan) : list_(list), scan_(scan) {}

    void Run(const QString& folder) {
        // The path as it was named is kept for building the photos' paths; the real path serves
        // only to recognise folders. A folder that cannot be resolved adds nothing to the list.
        const QByteArray named = QFile::encodeName(QDir(folder).absolutePath());
        // With a null buffer realpath() allocates its result with malloc, so it has to be released
        // with free.
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(named.constData(), nullptr), &std::free);
        struct stat status {};
        if (!real || ::stat(real.get(), &status) != 0 || !S_ISDIR(status.st_mode))
            return;
        visited_.insert({status.st_dev, status.st_ino});
        Scan(named, QByteArray(real.get()));
    }

private:
    // Whether real is one of the folders the scan is inside, or holds one of them.
    bool HoldsScannedFolder(const QByteArray& real) const {
        // The added slash keeps the test to whole folder names: "/p/a" holds "/p/a/b" but not
        // "/p/ab". The root is tested apart, because "/" with a slash added would be "//", which
        // begins no real path.
        return std::any_of(chain_.begin(), chain_.end(), [&real](const QByteArray& folder) {
            return folder == real || real == "/" || folder.startsWith(real + '/');
        });
    }

    void Scan(const QByteArray& folder, const QByteArray& real) {
        // chain_ works as a stack: each folder is on it just while its entries and sub-folders are
        // scanned. A stopped scan also returns through here and leaves it balanced.
        chain_.append(real);
        ScanEntries(folder);
        chain_.removeLast();
    }

    void ScanEntries(const QByteArray& folder) {
        // Once stopped is set, the loops over sub-folders in the calls above end as well, so the
        // whole scan unwinds. Photos already listed stay in the list.
        if (scan_.stop && scan_.stop()) {
            scan_.stopped = true;
            return;
        }
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return;
        // Collected first and handled after closedir(), so that the folder's photos come before
        // those of its sub-folders and a deep tree does not hold one open directory for each
        // level.
        QList<QByteArray> photos, folders;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // As a plain folder listing shows them: no hidden entries (a save's own
            // temporaries are hidden), no "." or "..".
            if (name.startsWith('.'))
                continue;
            const QByteArray path = folder + '/' + name;
            struct stat status {};
            // stat() follows links, so a link counts as the file or folder it leads to; a broken
            // link fails here and is passed over.
            if (::stat(path.constData(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode))
                folders.append(path);
            else if (S_ISREG(status.st_mode) && IsJpegName(name))
                photos.append(path);
        }
        ::closedir(dir);
        AddPhotos(photos);
        for (const QByteArray& sub : folders) {
            if (scan_.stopped)
                return;
            const std::unique_ptr<char, decltype(&std::free)> real(
                ::realpath(sub.constData(), nullptr), &std::free);
            struct stat status {};
            // The insertion stands last because it also marks the folder as visited. A folder
            // refused only because the scan is inside it stays unmarked, and can still be scanned
            // when it is reached from elsewhere.
            if (!real || ::stat(real.get(), &status) != 0 ||
                HoldsScannedFolder(QByteArray(real.get())) ||
                !visited_.insert({status.st_dev, status.st_ino}).second)
                continue;
            Scan(sub, QByteArray(real.get()));
        }
    }

    // Needs all photos of one folder at once, as a painting is known only by the photo beside it.
    // With "a.jpg" and "a-Pigmora.jpg" the set holds "a-Pigmora.jpg", so only "a.jpg" is listed;
    // without "a.jpg" the other file counts as a photo.
    void AddPhotos(const QList<QByteArray>& photos) {
        QSet<QString> paintings;
        if (scan_.leaveOutPaintings) {
            for (const QByteArray& p : photos)
                if (HasTextName(p))
                    paintings.insert(PaintingFileName(QFileInfo(QFile::decodeName(p)).fileName()));
        }
        for (const QByteArray& p : photos) {
            if (!HasTextName(p)) {
                scan_.unopenable.append(PrintableFileName(p));
                continue;
            }
            const QString path = QFile::decodeName(p);
            if (!paintings.contains(QFileInfo(path).fileName()))
                list_.append(path);
        }
    }

    QStringList& list_;
    FolderScan& scan_;
    QList<QByteArray> chain_;  // the named folder's real path, then each sub-folder's inside it
    std::set<std::pair<dev_t, ino_t>> visited_;
};

// As many as the stand-alone host opens of them: one for each file, however it is named.
int PhotoCount(const QStringList& paths) {
    QSet<QString> files;
    for (const QString& path : paths)
        files.insert(FileIdentity(path));
    return int(files.size());
}

}  // namespace

// Expects a fresh CommandLine: lists are appended to and nothing is reset at the start. After a
// refusal the fields read so far keep their values, apart from wrongFiles.
bool ParseCommandLine(const QStringList& arguments, const QStringList& supportedSuffixes,
                      CommandLine& c, const QList<QByteArray>& rawArguments,
                      const std::function<bool()>& stop) {
    if (arguments.size() <= 1)
        return true;
    FolderScan scan;
    scan.stop = stop;
    // A pass of its own, since the option may follow a folder: in "photos -no-ui" the folder is
    // scanned before the main loop reaches the option.
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1String("-no-ui")))
            scan.leaveOutPaintings = true;
    const auto refuse = [&c](const QString& why) {
        c.refusal = why;
        c.wrongFiles.clear();
        return false;
    };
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
            if (c.serverName.isEmpty())
                return refuse(Tr("The server name is missing."));
            c.uiEnabled = false;
            c.serverMode = true;
        } else if (a.startsWith(QLatin1String("-clientpid:"))) {
            bool ok = false;
            // toInt() also fails on an empty text and on a number too large for an int, so both
            // are refused here.
            const int pid = a.mid(11).toInt(&ok, 10);
            if (!ok)
                return refuse(Tr("The client process id '%1' is not a number.").arg(a.mid(11)));
            c.clientPid = pid;
            c.uiEnabled = false;
            c.serverMode = true;
        } else {
            const QFileInfo info(a);
            if (!info.exists()) {
                // The text did not lead to a file. If the raw bytes do, and they are not valid
                // UTF-8, the file exists but cannot be named as text, which is told apart from a
                // missing one.
                const QByteArray raw = i < rawArguments.size() ? rawArguments[i] : QByteArray();
                struct stat status {};
                if (!raw.isEmpty() && !HasTextName(raw) && ::stat(raw.constData(), &status) == 0)
                    return refuse(CannotOpenByName(PrintableFileName(raw)));
                // A lone "-" is not taken for an option; it is reported as a path that does not
                // exist.
                if (a.size() > 1 && a.startsWith('-'))
                    return refuse(
                        Tr("Unknown option '%1' (PigmoraStudio --help lists the arguments).")
                            .arg(a));
                return refuse(
                    Tr("'%1' does not exist.").arg(raw.isEmpty() ? a : PrintableFileName(raw)));
            }
            if (info.isDir()) {
                AddFolder(c.filesToProcess, a, scan);
                // scan.unopenable gathers the names of all folders scanned so far, so the list is
                // rebuilt each time; appending alone would repeat those of earlier folders.
                c.unopenableFiles.clear();
                for (const QString& name : scan.unopenable)
                    c.unopenableFiles.append(CannotOpenByName(name));
                if (scan.stopped) {
                    c.scanStopped = true;
                    c.wrongFiles.clear();
                    return false;
                }
            } else if (supportedSuffixes.contains(info.suffix().toLower())) {
                c.filesToProcess.append(a);
            } else {
                // Only noted: the start goes on if at least one image is found by the end.
                c.wrongFiles += info.fileName() + "\n";
            }
        }
    }
    // A photo named twice (by another path or link, or also through its folder) is opened
    // and painted once, and the targets go with the photos in the order they are opened:
    // counting names would send a painting to another photo's target, or leave one unused.
    if (c.saveTargets.size() > 1) {
        // Checked after the loop, when all photos are known. With "a.jpg a.jpg b.jpg" three names
        // give two photos, so two targets match. A single target is not counted, as it may be a
        // folder for several photos.
        const int photos = PhotoCount(c.filesToProcess);
        if (c.saveTargets.size() != photos) {
            QString why =
                Tr("%1 save targets do not match %2 images.").arg(c.saveTargets.size()).arg(photos);
            if (photos < c.filesToProcess.size())
                why += " " + Tr("A photo named more than once is painted once.");
            return refuse(why);
        }
    }
    // wrongFiles is kept here, unlike in refuse(), so that the files can still be named.
    if (!c.wrongFiles.isEmpty() && c.filesToProcess.isEmpty()) {
        c.refusal = Tr("No image to process.");
        return false;
    }
    return true;
}

void AddFolder(QStringList& list, const QString& folder) {
    // This scan has no stop, keeps earlier paintings as photos, and drops the names that cannot be
    // opened.
    FolderScan scan;
    AddFolder(list, folder, scan);
}

void AddFolder(QStringList& list, const QString& folder, FolderScan& scan) {
    // A new scanner each time: a folder named twice lists its photos twice, and PhotoCount evens
    // that out. scan.stopped is not reset.
    FolderScanner(list, scan).Run(folder);
}

QString PaintingNameSuffix() {
    return QStringLiteral("-Pigmora");
}

QString PaintingFileName(const QString& photoFileName) {
    const QFileInfo photo(photoFileName);
    // The suffix goes in at the first dot, not the last: "a.b.jpg" becomes "a-Pigmora.b.jpg".
    return photo.baseName() + PaintingNameSuffix() + "." + photo.completeSuffix();
}

QString WrongFormatMessage(const QString& wrongFiles) {
    return Tr("Cannot process these files, they are in the wrong file format:\n\n%1")
        .arg(wrongFiles);
}

QString NothingToRenderMessage() {
    return Tr(
        "Nothing to render: name the photos on the command line (a folder gives its JPEG "
        "files only, never its TIFF files).");
}

}  // namespace pigmora
