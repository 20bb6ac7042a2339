// pigmora_paint [-m oil|impasto|pastel|pencil|watercolor|ink|colorpencil|pointillism|comics]
//               [-16] [-s seed] [-p KEY=VALUE ...] photo output
// pigmora_paint --contact-sheet folder output.png [-16]
// pigmora_paint --paper-sheet photo output.png [-16] [--papers Canvas,Wood,...]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "platform/MemoryReuse.h"
#include "styles/Media.h"
#include "tools/paint/PaintFile.h"
#include "tools/paint/PaperSheet.h"

using namespace pigmora;

namespace {

struct Medium {
    const char* name;
    ParameterKey code;
};
constexpr Medium kMedia[] = {
    {"oil", "FiOP"_key},         {"impasto", "FiIM"_key},     {"pastel", "FiPA"_key},
    {"pencil", "FiPS"_key},      {"watercolor", "FiWA"_key},  {"ink", "FiIN"_key},
    {"colorpencil", "FiCP"_key}, {"pointillism", "FiPO"_key}, {"comics", "FiCO"_key},
};

// The contact sheet's columns: every medium at its factory settings, then the variants a
// medium's mode makes look unlike its default.
struct SheetColumn {
    QString name;
    ParameterKey code;
    ParameterMap overrides;
};
QList<SheetColumn> SheetColumns() {
    QList<SheetColumn> columns;
    for (const Medium& m : kMedia)
        columns.append({QString::fromLatin1(m.name), m.code, {}});
    ParameterMap blackAndWhite;
    blackAndWhite.insert("COsm"_key, "CObm"_key);
    columns.append({QStringLiteral("comics b/w"), "FiCO"_key, blackAndWhite});
    return columns;
}

// "CVpt=CVp0" or "CVpa=80": a parameter of four characters set to a number or a code.
bool ParseOverride(const QString& text, ParameterMap& overrides) {
    const QStringList parts = text.split('=');
    if (parts.size() != 2 || parts[0].size() != 4)
        return false;
    auto code = [](const QString& k) {
        char text[5] = {};
        const QByteArray b = k.toLatin1();
        std::copy_n(b.constData(), 4, text);
        return MakeKey(text);
    };
    bool number = false;
    const int value = parts[1].toInt(&number);
    if (!number && parts[1].size() != 4)
        return false;
    overrides.insert(code(parts[0]), number ? value : code(parts[1]));
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: pigmora_paint [-m "
                 "oil|impasto|pastel|pencil|watercolor|ink|colorpencil|pointillism|comics]\n"
                 "                     [-16] [-s seed] [-p KEY=VALUE ...] photo output\n"
                 "       pigmora_paint --contact-sheet folder output.png [-16]\n"
                 "       pigmora_paint --paper-sheet photo output.png [-16] [--papers a,b]\n");
    return 2;
}

// The photos of the folder, one row each: the photo and its painting in every medium scaled
// into 400-pixel cells, then a 400-pixel detail of each painting at full size, where the
// strokes, the canvas and the relief light show.
int ContactSheet(const QString& folder, const QString& output, int bytes) {
    QList<QPair<QString, QImage>> photos;
    for (const QString& name :
         QDir(folder).entryList({"*.jpg", "*.jpeg", "*.png", "*.tif"}, QDir::Files, QDir::Name)) {
        const QImage photo(QDir(folder).filePath(name));
        if (!photo.isNull())
            photos.append({name, photo});
    }
    if (photos.isEmpty()) {
        std::fprintf(stderr, "pigmora_paint: no photos in %s\n", qPrintable(folder));
        return 1;
    }
    constexpr int kCell = 400, kGap = 8, kLabel = 20;
    const QList<SheetColumn> cells = SheetColumns();
    const int media = int(cells.size());
    const int columns = 1 + 2 * media;
    QImage sheet(kGap + columns * (kCell + kGap),
                 kGap + int(photos.size()) * (kCell + kLabel + kGap), QImage::Format_RGB888);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    auto place = [&](int row, int column, const QImage& cell, const QString& label) {
        const int x = kGap + column * (kCell + kGap);
        const int y = kGap + row * (kCell + kLabel + kGap);
        painter.drawImage(x + (kCell - cell.width()) / 2, y + kLabel, cell);
        painter.drawText(QRect(x, y, kCell, kLabel), Qt::AlignCenter, label);
    };
    for (int row = 0; row < photos.size(); ++row) {
        const QImage& photo = photos[row].second;
        place(row, 0, photo.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation),
              photos[row].first);
        for (int m = 0; m < media; ++m) {
            PaintRequest request;
            request.medium = cells[m].code;
            request.overrides = cells[m].overrides;
            request.bytesPerChannel = bytes;
            QString error;
            QElapsedTimer timer;
            timer.start();
            const QImage painting = PaintImage(photo, request, error);
            if (painting.isNull()) {
                std::fprintf(stderr, "pigmora_paint: %s in %s: %s\n", qPrintable(photos[row].first),
                             qPrintable(cells[m].name), qPrintable(error));
                return 1;
            }
            const QString& name = cells[m].name;
            place(row, 1 + m,
                  painting.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                  QStringLiteral("%1 (%2 ms)").arg(name).arg(timer.elapsed()));
            const QRect detail(std::max(0, (painting.width() - kCell) / 2),
                               std::max(0, (painting.height() - kCell) / 2), kCell, kCell);
            place(row, 1 + media + m, painting.copy(detail.intersected(painting.rect())),
                  name + QStringLiteral(", detail at full size"));
        }
    }
    painter.end();
    if (!sheet.save(output)) {
        std::fprintf(stderr, "pigmora_paint: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    RegisterMedia();
    QStringList args = app.arguments().mid(1);
    int bytes = 1;
    if (args.removeAll("-16") > 0)
        bytes = 2;
    if (args.size() == 3 && args[0] == "--contact-sheet")
        return ContactSheet(args[1], args[2], bytes);
    if (!args.isEmpty() && args[0] == "--paper-sheet") {
        PaperSheetRequest sheet;
        sheet.bytesPerChannel = bytes;
        const int papers = int(args.indexOf("--papers"));
        if (papers > 0 && papers + 1 < args.size()) {
            sheet.papers = args[papers + 1].split(',', Qt::SkipEmptyParts);
            args.remove(papers, 2);
        }
        if (args.size() != 3)
            return Usage();
        sheet.photo = args[1];
        sheet.output = args[2];
        return MakePaperSheet(sheet);
    }

    PaintRequest request;
    request.medium = kMedia[0].code;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "-m" && i + 1 < args.size()) {
            const QString name = args[++i];
            request.medium = 0;
            for (const Medium& m : kMedia)
                if (name == QLatin1String(m.name))
                    request.medium = m.code;
            if (request.medium == 0)
                return Usage();
        } else if (args[i] == "-s" && i + 1 < args.size()) {
            request.overrides.insert("RndS"_key, args[++i].toInt());
        } else if (args[i] == "-p" && i + 1 < args.size()) {
            if (!ParseOverride(args[++i], request.overrides))
                return Usage();
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2)
        return Usage();
    request.bytesPerChannel = bytes;
    const QImage photo(files[0]);
    if (photo.isNull()) {
        std::fprintf(stderr, "pigmora_paint: cannot read %s\n", qPrintable(files[0]));
        return 1;
    }
    QString error;
    const QImage painting = PaintImage(photo, request, error);
    if (painting.isNull()) {
        std::fprintf(stderr, "pigmora_paint: %s\n", qPrintable(error));
        return 1;
    }
    if (!painting.save(files[1])) {
        std::fprintf(stderr, "pigmora_paint: cannot write %s\n", qPrintable(files[1]));
        return 1;
    }
    std::printf("%s\n", qPrintable(files[1]));
    return 0;
}
