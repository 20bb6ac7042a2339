// pigmora_paint [-m oil|impasto] [-16] [-s seed] photo output
// pigmora_paint --contact-sheet folder output.png [-16]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "styles/Media.h"
#include "tools/paint/PaintFile.h"

using namespace pigmora;

namespace {

struct Medium {
    const char* name;
    ParameterKey code;
};
constexpr Medium kMedia[] = {{"oil", "FiOP"_key}, {"impasto", "FiIM"_key}};

int Usage() {
    std::fprintf(stderr,
                 "usage: pigmora_paint [-m oil|impasto] [-16] [-s seed] photo output\n"
                 "       pigmora_paint --contact-sheet folder output.png [-16]\n");
    return 2;
}

// The photos of the folder, each in every medium, one row a photo, 400 pixels a cell.
int ContactSheet(const QString& folder, const QString& output, int bytes) {
    const QStringList names =
        QDir(folder).entryList({"*.jpg", "*.jpeg", "*.png", "*.tif"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "pigmora_paint: no photos in %s\n", qPrintable(folder));
        return 1;
    }
    constexpr int kCell = 400, kGap = 8, kLabel = 20;
    const int columns = 1 + int(std::size(kMedia));
    QImage sheet(kGap + columns * (kCell + kGap),
                 kGap + int(names.size()) * (kCell + kLabel + kGap), QImage::Format_RGB888);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (int row = 0; row < names.size(); ++row) {
        const QImage photo(QDir(folder).filePath(names[row]));
        if (photo.isNull())
            continue;
        for (int column = 0; column < columns; ++column) {
            QImage cell = photo;
            QString label = names[row];
            if (column > 0) {
                PaintRequest request;
                request.medium = kMedia[column - 1].code;
                request.bytesPerChannel = bytes;
                QString error;
                QElapsedTimer timer;
                timer.start();
                cell = PaintImage(photo, request, error);
                if (cell.isNull()) {
                    std::fprintf(stderr, "pigmora_paint: %s in %s: %s\n", qPrintable(names[row]),
                                 kMedia[column - 1].name, qPrintable(error));
                    return 1;
                }
                label = QStringLiteral("%1 (%2 ms)")
                            .arg(QString::fromLatin1(kMedia[column - 1].name))
                            .arg(timer.elapsed());
            }
            const QImage scaled =
                cell.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const int x = kGap + column * (kCell + kGap);
            const int y = kGap + row * (kCell + kLabel + kGap);
            painter.drawImage(x + (kCell - scaled.width()) / 2, y + kLabel, scaled);
            painter.drawText(QRect(x, y, kCell, kLabel), Qt::AlignCenter, label);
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
