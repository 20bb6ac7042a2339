// pigmora_make_icons [--preview | --online] <output folder> [<contact sheet>]
//
// Paints every icon of the windows and controls into <output folder>/icons/ and writes
// <output folder>/icons.qrc, which lists them under the resource prefix ":/icons/". With
// --preview it paints the preview's own pictures instead (the shadow corner, the tool cursors
// and the thumbnail frames, each in its folder below ":/") and lists them in
// <output folder>/preview.qrc, which the preview's library compiles; with --online the upload
// dialog's header, listed in <output folder>/online.qrc. Every
// picture is a pure function of its table entry, so the program writes the same bytes on
// every run. Each file is read back and must come back in its size with its pixels.
// Optionally writes a contact sheet of the set. Exit code 1 for a bad command line or a file
// that could not be written or does not read back.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <vector>

#include "IconSheet.h"
#include "IconTable.h"

namespace pigmora::icons {
namespace {

bool Fail(const QString& path, const char* why) {
    std::fprintf(stderr, "pigmora_make_icons: %s: %s\n", qPrintable(path), why);
    return false;
}

bool WriteIcon(const QString& path, const QImage& image) {
    if (!image.save(path, "PNG")) {
        return Fail(path, "cannot be written");
    }
    const QImage back = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (back.size() != image.size() || back != image) {
        return Fail(path, "does not read back as written");
    }
    return true;
}

// One picture set: its table, the folder its names lie in and the resource list naming them.
struct PictureSet {
    const std::vector<IconEntry>& table;
    const char* folder;
    const char* qrc;
};

bool WriteQrc(const QString& path, const PictureSet& set) {
    QByteArray qrc("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n");
    for (const IconEntry& e : set.table) {
        qrc += QByteArray("  <file>") + set.folder + e.file + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qrc) != qrc.size() || !file.commit()) {
        return Fail(path, "cannot be written");
    }
    return true;
}

int Run(const QString& root, const QString& sheetPath, const PictureSet& set) {
    bool ok = true;
    std::vector<QImage> pictures;
    for (const IconEntry& e : set.table) {
        const QString path = root + "/" + set.folder + e.file;
        const QString folder = QFileInfo(path).path();
        if (!QDir().mkpath(folder)) {
            Fail(folder, "cannot be created");
            return 1;
        }
        const QImage image = PaintIcon(e);
        ok = WriteIcon(path, image) && ok;
        pictures.push_back(image);
    }
    ok = WriteQrc(root + "/" + set.qrc, set) && ok;
    if (!sheetPath.isEmpty() && !IconSheet(pictures).save(sheetPath, "PNG")) {
        ok = Fail(sheetPath, "cannot be written");
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace pigmora::icons

int main(int argc, char** argv) {
    using namespace pigmora::icons;
    const bool preview = argc > 1 && std::strcmp(argv[1], "--preview") == 0;
    const bool online = argc > 1 && std::strcmp(argv[1], "--online") == 0;
    const int first = preview || online ? 2 : 1;
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr,
                     "usage: pigmora_make_icons [--preview | --online] <output folder> "
                     "[<contact sheet>]\n");
        return 1;
    }
    const PictureSet set = preview  ? PictureSet{PreviewPictureTable(), "", "preview.qrc"}
                           : online ? PictureSet{OnlinePictureTable(), "", "online.qrc"}
                                    : PictureSet{IconTable(), "icons/", "icons.qrc"};
    return Run(QString::fromLocal8Bit(argv[first]),
               argc - first == 2 ? QString::fromLocal8Bit(argv[first + 1]) : QString(), set);
}
