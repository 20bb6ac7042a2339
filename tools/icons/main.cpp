// pigmora_make_icons <output folder> [<contact sheet>]
//
// Paints every icon of the windows and controls into <output folder>/icons/ and writes
// <output folder>/icons.qrc, which lists them under the resource prefix ":/icons/". Every
// picture is a pure function of its table entry, so the program writes the same bytes on
// every run. Each file is read back and must come back in its size with its pixels.
// Optionally writes a contact sheet of the set. Exit code 1 for a bad command line or a file
// that could not be written or does not read back.
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>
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

bool WriteQrc(const QString& path) {
    QByteArray qrc("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n");
    for (const IconEntry& e : IconTable()) {
        qrc += QByteArray("  <file>icons/") + e.file + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qrc) != qrc.size() || !file.commit()) {
        return Fail(path, "cannot be written");
    }
    return true;
}

int Run(const QString& root, const QString& sheetPath) {
    const QString folder = root + "/icons/";
    if (!QDir().mkpath(folder)) {
        Fail(folder, "cannot be created");
        return 1;
    }
    bool ok = true;
    std::vector<QImage> pictures;
    for (const IconEntry& e : IconTable()) {
        const QImage image = PaintIcon(e);
        ok = WriteIcon(folder + e.file, image) && ok;
        pictures.push_back(image);
    }
    ok = WriteQrc(root + "/icons.qrc") && ok;
    if (!sheetPath.isEmpty() && !IconSheet(pictures).save(sheetPath, "PNG")) {
        ok = Fail(sheetPath, "cannot be written");
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace pigmora::icons

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pigmora_make_icons <output folder> [<contact sheet>]\n");
        return 1;
    }
    return pigmora::icons::Run(QString::fromLocal8Bit(argv[1]),
                               argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
}
