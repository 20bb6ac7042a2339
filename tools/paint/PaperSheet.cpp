/*
 * Paints one photo and a flat grey picture of its size on each chosen paper, then the photo in two
 * media, and puts cut-outs of the paintings into one labelled picture. MakePaperSheet drives it:
 * Paint runs a render and reports its time or error, Detail picks the cut-out and Sheet draws it
 * at a running height y. The sheet's size is fixed before the first painting, so the steps of y
 * must add up to what the Sheet constructor reserved. The first failed painting ends the work, and
 * nothing is saved.
 */
#include "tools/paint/PaperSheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "strokes/PaperTexture.h"
#include "tools/paint/PaintFile.h"

namespace pigmora {

namespace {

struct Paper {
    QString name;  // the file's name without ".png"
    ParameterKey code;
};
// Every 'CVpt' value that names a file of its own ('CVpF' names Canvas.png again).
constexpr ParameterKey kPaperCodes[] = {"CVp1"_key, "CVp3"_key, "CVp4"_key, "CVp5"_key, "CVp7"_key,
                                        "CVp8"_key, "CVp9"_key, "CVpA"_key, "CVpB"_key, "CVpC"_key,
                                        "CVpD"_key, "CVpE"_key, "CVpG"_key};

constexpr int kCell = 360, kGap = 8, kLabel = 20;

// Where the details are cut, as fractions of the painting: a smooth patch (the sky of a
// landscape) and a busy one below the middle.
QRect Detail(const QImage& painting, double fx, double fy) {
    // The cut-out is centred on the given fraction and pushed back inside the picture. With kBusy
    // on 4000 x 3000 pixels it starts at 1400 - 180 = 1220 and 2340 - 180 = 2160. The max keeps
    // the clamp's upper bound from falling below 0 on a picture smaller than a cell, and the
    // intersection then shrinks the cut-out.
    const int x = std::clamp(int(fx * painting.width()) - kCell / 2, 0,
                             std::max(0, painting.width() - kCell));
    const int y = std::clamp(int(fy * painting.height()) - kCell / 2, 0,
                             std::max(0, painting.height() - kCell));
    return QRect(x, y, kCell, kCell).intersected(painting.rect());
}
constexpr double kSmooth[2] = {0.5, 0.18};
constexpr double kBusy[2] = {0.35, 0.78};

class Sheet {
public:
    // Leaves room for the paper rows and exactly two fit rows, one for each medium in
    // MakePaperSheet's last loop. Four columns and thirteen papers make 1480 x 6564 pixels.
    Sheet(int columns, int rows, int fitRowHeight)
        : image_(kGap + columns * (kCell + kGap),
                 kGap + rows * (kCell + kLabel + kGap) + 2 * (fitRowHeight + kLabel + kGap),
                 QImage::Format_RGB888) {
        image_.fill(QColor(40, 40, 40));
    }
    // Cell (row, column) of the paper rows; the fit rows follow them with their own height.
    void Place(int y, int column, const QImage& cell, const QString& label) {
        // y is in pixels while column counts cells; the label takes the kLabel pixels above the
        // cell. The painter ends with the call, so the picture is free to be saved afterwards.
        QPainter painter(&image_);
        painter.setPen(Qt::white);
        const int x = kGap + column * (kCell + kGap);
        painter.drawImage(x, y + kLabel, cell);
        painter.drawText(QRect(x, y, std::max(kCell, cell.width()), kLabel),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

QImage Paint(const QImage& photo, ParameterKey medium, const ParameterMap& overrides, int bytes,
             const QString& what) {
    PaintRequest request;
    request.medium = medium;
    request.bytesPerChannel = bytes;
    request.overrides = overrides;
    QString error;
    QElapsedTimer timer;
    timer.start();
    QImage painting = PaintImage(photo, request, error);
    if (painting.isNull())
        std::fprintf(stderr, "%s: %s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(what), qPrintable(error));
    else
        std::fprintf(stderr, "  %s: %.1f s\n", qPrintable(what), timer.elapsed() / 1000.0);
    return painting;
}

}  // namespace

int MakePaperSheet(const PaperSheetRequest& request) {
    const QImage photo(request.photo);
    if (photo.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(request.photo));
        return 1;
    }
    std::vector<Paper> papers;
    for (const ParameterKey code : kPaperCodes) {
        // Cuts off ".png". Names must match in case, and an unknown name is passed over as long as
        // another one matches.
        const QString name = QString::fromLatin1(PaperFileName(code)).chopped(4);
        if (request.papers.isEmpty() || request.papers.contains(name))
            papers.push_back({name, code});
    }
    if (papers.empty()) {
        std::fprintf(stderr, "%s: no paper of that name\n",
                     qPrintable(QCoreApplication::applicationName()));
        return 1;
    }
    // A mid-grey picture of the photo's size, so the paper and the strokes come out at the
    // scale they have on the photo.
    QImage grey(photo.size(), QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));

    const int fitHeight = kCell * 2 + kGap;
    // The view is 728 pixels high; its width follows the photo, up to three cells with their gaps
    // (1096), so a column stays free for the details. A 4000 x 3000 photo gets 970.
    const int fitWidth =
        std::min(3 * kCell + 2 * kGap, fitHeight * photo.width() / std::max(1, photo.height()));
    Sheet sheet(4, int(papers.size()), fitHeight);
    const int bytes = request.bytesPerChannel;
    int y = kGap;
    for (const Paper& p : papers) {
        const QString& name = p.name;
        ParameterMap paper;
        paper.insert("CVpt"_key, p.code);
        ParameterMap alone = paper;
        alone.insert("PTth"_key, 0);
        alone.insert("COcv"_key, 0);
        // Three renders a paper, at the photo's full size: with all thirteen papers and the two
        // media at the end that makes 41.
        const QImage lit = Paint(grey, "FiOP"_key, alone, bytes, name + " alone");
        const QImage flat = Paint(grey, "FiOP"_key, paper, bytes, name + " on grey");
        const QImage painted = Paint(photo, "FiOP"_key, paper, bytes, name + " photo");
        if (lit.isNull() || flat.isNull() || painted.isNull())
            return 1;
        sheet.Place(y, 0, lit.copy(Detail(lit, 0.5, 0.5)), name + ": the paper alone");
        sheet.Place(y, 1, flat.copy(Detail(flat, 0.5, 0.5)), name + ": oil paint on grey");
        sheet.Place(y, 2, painted.copy(Detail(painted, kSmooth[0], kSmooth[1])),
                    name + ": oil paint, smooth");
        sheet.Place(y, 3, painted.copy(Detail(painted, kBusy[0], kBusy[1])),
                    name + ": oil paint, busy");
        y += kCell + kLabel + kGap;
    }
    struct Medium {
        const char* name;
        ParameterKey code;
    };
    for (const Medium& m : {Medium{"oil paint", "FiOP"_key}, Medium{"impasto", "FiIM"_key}}) {
        const QString name = QLatin1String(m.name);
        const QImage painting = Paint(photo, m.code, ParameterMap(), bytes, name);
        if (painting.isNull())
            return 1;
        sheet.Place(
            y, 0,
            painting.scaled(fitWidth, fitHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            name + ", factory settings, fit view");
        // The first column that starts to the right of the fit view: 970 wide gives 1338 / 368 =
        // 3, and a portrait view 546 wide gives 914 / 368 = 2.
        const int detailColumn = (fitWidth + kGap + kCell) / (kCell + kGap);
        QImage details(kCell, fitHeight, QImage::Format_RGB888);
        // A new QImage holds undefined pixels, and the gap between the two details is not drawn
        // over.
        details.fill(QColor(40, 40, 40));
        {
            // The block ends the painter before details is drawn onto the sheet.
            QPainter painter(&details);
            painter.drawImage(0, 0, painting.copy(Detail(painting, kSmooth[0], kSmooth[1])));
            painter.drawImage(0, kCell + kGap, painting.copy(Detail(painting, kBusy[0], kBusy[1])));
        }
        sheet.Place(y, detailColumn, details, name + ", 100 %");
        y += fitHeight + kLabel + kGap;
    }
    if (!sheet.Image().save(request.output)) {
        std::fprintf(stderr, "%s: cannot write %s\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(request.output));
        return 1;
    }
    std::printf("%s\n", qPrintable(request.output));
    return 0;
}

}  // namespace pigmora
