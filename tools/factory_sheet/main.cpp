// pigmora_factory_sheet [--photo P] [--width W] [--looks DIR] [--sheet DIR]
//
// Renders every factory look as it ships, read back from the factory settings folder with the
// product's own reader, on one photo through the final render:
//   --looks DIR  for each setting file X.f1s, DIR/X.png (the whole picture at fit view, W
//                pixels wide) and DIR/X-detail.png (a crop at 100 %), and DIR/index.tsv with
//                one line per look: category, name, description and the two file names,
//                tab-separated, "Factory Default" first, then the categories and their looks
//                in the order the factory tree lists them;
//   --sheet DIR  one page per category (DIR/looks-<n>.png, every look at fit view with its
//                detail beside it) and DIR/layer-effects.png, every layer-effect preset of
//                every medium painted over the right half of the photo.
// Exit code 1 when a look cannot be read or rendered, 2 for a bad command line.
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "filter/LayerSet.h"
#include "filter/PigmoraParameters.h"
#include "filter/PresetReference.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/MemoryReuse.h"
#include "styles/Media.h"
#include "tools/factory_settings/FactoryLibrary.h"
#include "tools/paint/PaintFile.h"

using namespace pigmora;

namespace {

// One factory look as it was read back from disk. ReadLooks fills it and main renders it; the base
// name of the setting file, not the display name, names its pictures and identifies it in
// messages.
struct Look {
    QString file;  // base name of the setting file
    QString name, category, description;
    ParameterMap parameters;
};

// The factory tree's order: settings without a category first, then the categories, each
// sorted as the tree sorts them.
QList<Look> ReadLooks(const QString& folder, QString& error) {
    // An empty result means one of two things, which main tells apart by the error text: a file
    // that could not be read sets it, a folder without setting files leaves it empty. One
    // unreadable file discards the whole list.
    PigmoraFilterDescription filter;
    filter.InitParameters();
    ParameterMap defaults;
    filter.ResetParameters(defaults);
    const QString filterId = filter.GetFilterID();
    QList<Look> looks;
    const QDir dir(folder + "/" + filterId);
    for (const QString& file : dir.entryList({"*.f1s"}, QDir::Files, QDir::Name)) {
        Look look;
        // Drops the four characters of ".f1s".
        look.file = file.chopped(4);
        const QString path = dir.filePath(file);
        // Reading starts from a full copy of the registry's defaults, so the map handed to Read
        // already has a value for the parameters the registry knows.
        look.parameters = defaults;
        if (!SettingFile().ReadHeader(path, filterId, look.name, look.category, look.description) ||
            !SettingFile().Read(path, look.parameters)) {
            error = QStringLiteral("cannot read %1").arg(path);
            return {};
        }
        looks.append(look);
    }
    // The directory listing is already sorted by file name, and the stable sort keeps that order
    // for looks that compare equal, so the pages and the index come out in the same order on each
    // run.
    QCollator collator;
    std::stable_sort(looks.begin(), looks.end(), [&](const Look& a, const Look& b) {
        // When exactly one of the two has no category, that one goes first; when both have none,
        // the comparison falls through to the names.
        if (a.category.isEmpty() != b.category.isEmpty())
            return a.category.isEmpty();
        if (a.category != b.category)
            return collator.compare(a.category, b.category) < 0;
        return collator.compare(a.name, b.name) < 0;
    });
    return looks;
}

QImage Render(const QImage& photo, const ParameterMap& parameters, QString& error) {
    // The medium is taken out of the look's own parameters, so a look is never rendered with a
    // medium other than the one it names. Callers detect failure by a null image and then use the
    // error text.
    PaintRequest request;
    request.medium = parameters.value("FiMO"_key).toInt();
    request.overrides = parameters;
    return PaintImage(photo, request, error);
}

QSize DetailSize(const QImage& picture, int width) {
    // For a width of 900 this gives at most 600 x 450, cut down to the picture where that is
    // smaller.
    return QSize(std::min(picture.width(), width * 2 / 3), std::min(picture.height(), width / 2));
}

// The detail shows where the photo has the most structure (the sum of its grey gradients over
// the window, on a reduced copy), which is where strokes, hatching and dots show best.
QRect DetailRect(const QImage& photo, QSize size) {
    // The search runs on a copy reduced eight times, which keeps it cheap and ignores pixel noise.
    // A 600 x 450 detail becomes a window of 75 x 56 reduced pixels that moves by a quarter of
    // itself, 18 across and 14 down, which is 144 and 112 pixels of the photo.
    constexpr int kStep = 8;
    const QImage grey = photo.scaled(photo.width() / kStep, photo.height() / kStep)
                            .convertToFormat(QImage::Format_Grayscale8);
    const int w = std::max(1, size.width() / kStep), h = std::max(1, size.height() / kStep);
    // Starting below zero lets the first window win even on a flat photo whose energy is 0. Only a
    // strictly larger sum replaces it, so among equals the topmost, then leftmost, window stays.
    // If no window fits, the corner stays at the origin.
    long best = -1;
    QPoint at;
    for (int y0 = 0; y0 + h <= grey.height(); y0 += std::max(1, h / 4)) {
        for (int x0 = 0; x0 + w <= grey.width(); x0 += std::max(1, w / 4)) {
            long energy = 0;
            // Each pixel is compared with its right and lower neighbour, so both loops stop one
            // short of the window's edge and never read outside it.
            for (int y = y0; y + 1 < y0 + h; ++y) {
                const uchar* row = grey.constScanLine(y);
                const uchar* below = grey.constScanLine(y + 1);
                for (int x = x0; x + 1 < x0 + w; ++x)
                    energy += std::abs(row[x + 1] - row[x]) + std::abs(below[x] - row[x]);
            }
            if (energy > best) {
                best = energy;
                at = QPoint(x0 * kStep, y0 * kStep);
            }
        }
    }
    // The divisions by the step round down, so a window that fits the reduced copy can reach up to
    // 7 pixels past the photo. The cut keeps the rectangle inside, and callers must use its
    // resulting size, not the one they asked for.
    return QRect(at, size).intersected(photo.rect());
}

// Three broad strokes down the right half of the picture, as a user paints a mask.
QString RightHalfMask() {
    // The counts written into the text must agree with the loops: 3 for the three x positions, and
    // 21 for the points of each stroke, whose y runs from 0 to 1 in steps of 0.05. Changing a loop
    // means changing its count.
    QStringList parts{QStringLiteral("3")};
    for (const double x : {0.62, 0.78, 0.94}) {
        parts << "0.8"
              << "0"
              << "1"
              << "21";
        for (int i = 0; i <= 20; ++i)
            parts << QString::number(x) << QString::number(i * 0.05);
    }
    return parts.join(' ');
}

// Returns the exit code, so that callers can report and leave in a single statement.
int Fail(const QString& message) {
    std::fprintf(stderr, "pigmora_factory_sheet: %s\n", qPrintable(message));
    return 1;
}

// The image format follows from the file suffix. A failure is reported here, so callers only have
// to pass on exit code 1.
bool Save(const QImage& image, const QString& path) {
    if (image.save(path))
        return true;
    std::fprintf(stderr, "pigmora_factory_sheet: cannot write %s\n", qPrintable(path));
    return false;
}

int LayerEffectSheet(const QImage& photo, const QString& path) {
    constexpr int kCell = 480, kGap = 8, kLabel = 20, kRender = 960;
    // A smaller photo is kept at its own width and not enlarged. Painting at up to twice the cell
    // width and scaling down afterwards leaves the strokes finer in the sheet.
    const QImage small =
        photo.scaledToWidth(std::min(kRender, photo.width()), Qt::SmoothTransformation);
    PigmoraFilterDescription filter;
    filter.InitParameters();
    ParameterMap defaults;
    filter.ResetParameters(defaults);

    // Lists each medium once, in the order of the library's looks. "Factory Default" has no
    // category and is passed over, so it neither adds a row nor serves as a base below.
    QList<ParameterKey> media;
    for (const FactoryLook& look : FactoryLooks()) {
        if (!look.category.isEmpty() && !media.contains(look.medium))
            media.append(look.medium);
    }
    // The sheet is as wide as the medium with the most layer-effect presets needs; rows with fewer
    // leave their last cells blank.
    int columns = 0;
    for (ParameterKey medium : media) {
        int n = 0;
        for (const FactoryPresetFile& p : FactoryPresets())
            n += p.group == LayerEffectGroupOf(medium)->name;
        columns = std::max(columns, n);
    }
    // The cell keeps the photo's proportions: a 960 x 640 copy gives 480 x 320.
    const int cellHeight = kCell * small.height() / small.width();
    QImage sheet(kGap + columns * (kCell + kGap),
                 kGap + int(media.size()) * (cellHeight + kLabel + kGap), QImage::Format_RGB888);
    sheet.fill(QColor(40, 40, 40));
    // Declared after the sheet, so that an early return destroys the painter before the image it
    // paints on.
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    for (int row = 0; row < media.size(); ++row) {
        // The medium's first look with a category is the background of the whole row. One always
        // exists, because the media list was built from the same looks with the same condition.
        const FactoryLook* base = nullptr;
        for (const FactoryLook& look : FactoryLooks()) {
            if (!base && !look.category.isEmpty() && look.medium == media[row])
                base = &look;
        }
        const FactoryPresetGroup* group = LayerEffectGroupOf(media[row]);
        int column = 0;
        for (const FactoryPresetFile& preset : FactoryPresets()) {
            if (preset.group != group->name)
                continue;
            // Built afresh for each preset, so that the layer and mask of one cell do not carry
            // over into the next.
            ParameterMap parameters;
            QString error;
            if (!BuildLookParameters(*base, defaults, parameters, error))
                return Fail(error);
            // The preset's values go into a map of their own that becomes a layer, and are not
            // merged into the base look, whose parameters remain the background's. The reference
            // stored with them names the preset they came from.
            ParameterMap layer = PresetParameterValues(preset, defaults);
            layer.insert("BEse"_key,
                         PresetReference(FactoryPreset, group->name, preset.name).ToString());
            LayerSet layers;
            layers.AddLayer(layer);
            parameters.insert("PBco"_key, layers.ToString());
            parameters.insert("PBm1"_key, RightHalfMask());
            const QImage painting = Render(small, parameters, error);
            if (painting.isNull())
                return Fail(QStringLiteral("%1 over %2: %3").arg(preset.name, base->name, error));
            const int x = kGap + column * (kCell + kGap);
            const int y = kGap + row * (cellHeight + kLabel + kGap);
            painter.drawText(QRect(x, y, kCell, kLabel), Qt::AlignCenter,
                             QStringLiteral("%1 / %2: %3 (right half)")
                                 .arg(MediumCategory(media[row]), base->name, preset.name));
            painter.drawImage(x, y + kLabel,
                              painting.scaledToWidth(kCell, Qt::SmoothTransformation));
            ++column;
        }
    }
    // Painting has to end before the sheet is saved.
    painter.end();
    return Save(sheet, path) ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: pigmora_factory_sheet [--photo P] [--width W] [--looks DIR] "
                 "[--sheet DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    // Qt reads this variable while the application object is constructed, so it must be set before
    // that. The offscreen platform lets the tool run without a display; a platform already chosen
    // in the environment is respected.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterMedia();
    QString photoPath = QStringLiteral(PIGMORA_SAMPLE_PHOTO), looksDir, sheetDir;
    int width = 900;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // An option that comes last without its value matches no branch and ends in the usage
        // message.
        const bool more = i + 1 < args.size();
        if (args[i] == "--photo" && more)
            photoPath = args[++i];
        else if (args[i] == "--width" && more)
            width = args[++i].toInt();
        else if (args[i] == "--looks" && more)
            looksDir = args[++i];
        else if (args[i] == "--sheet" && more)
            sheetDir = args[++i];
        else
            return Usage();
    }
    // A width that is not a number converts to 0 and is rejected here too.
    if (width < 64 || (looksDir.isEmpty() && sheetDir.isEmpty()))
        return Usage();

    QImageReader reader(photoPath);
    // Applies the orientation stored in the photo's metadata, so that a picture taken upright is
    // not painted lying on its side.
    reader.setAutoTransform(true);
    const QImage photo = reader.read();
    if (photo.isNull())
        return Fail(QStringLiteral("cannot read %1: %2").arg(photoPath, reader.errorString()));
    const QString factory = FactorySettingsFolder();
    if (factory.isEmpty())
        return Fail(QStringLiteral("no factory settings folder"));
    QString error;
    const QList<Look> looks = ReadLooks(factory, error);
    if (looks.isEmpty())
        return Fail(error.isEmpty() ? QStringLiteral("no factory looks") : error);

    for (const QString& dir : {looksDir, sheetDir}) {
        if (!dir.isEmpty() && !QDir().mkpath(dir))
            return Fail(QStringLiteral("cannot make %1").arg(dir));
    }
    // Without a looks folder this path is meaningless, but the file is then never opened and
    // nothing is written to the stream on it.
    QFile index(looksDir + "/index.tsv");
    if (!looksDir.isEmpty() && !index.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(QStringLiteral("cannot write %1").arg(index.fileName()));
    QTextStream tsv(&index);

    // One sheet page per category, every look at fit view with its detail beside it.
    constexpr int kGap = 8, kLabel = 22;
    // With a 3000 x 2000 photo and a width of 900, the fit view is 600 high and the detail 600 x
    // 450, so a row takes 22 + 600 + 8 = 630 pixels and a page is 24 + 900 + 600 = 1524 wide.
    const int fitHeight = width * photo.height() / photo.width();
    // Chosen once, on the photo, so every look shows the same spot and the details can be
    // compared.
    const QRect detailRect = DetailRect(photo, DetailSize(photo, width));
    const QSize detailSize = detailRect.size();
    const int rowHeight = kLabel + std::max(fitHeight, detailSize.height()) + kGap;
    QImage page;
    QPainter painter;
    QString pageCategory;
    int pageNumber = 0, pageRow = 0;
    // Closes the page in progress and saves the rows it has filled. With no page open, as before
    // the first look or without a sheet folder, it does nothing and succeeds. The painter must end
    // here before main replaces the page image under it.
    auto finishPage = [&]() {
        if (!painter.isActive())
            return true;
        painter.end();
        return Save(page.copy(0, 0, page.width(), kGap + pageRow * rowHeight),
                    QStringLiteral("%1/looks-%2.png")
                        .arg(sheetDir)
                        .arg(pageNumber, 2, 10, QLatin1Char('0')));
    };

    for (const Look& look : looks) {
        QElapsedTimer timer;
        timer.start();
        const QImage painting = Render(photo, look.parameters, error);
        if (painting.isNull())
            return Fail(QStringLiteral("%1: %2").arg(look.file, error));
        // Taken before the scaling and saving, so the figure covers the render alone.
        const qint64 ms = timer.elapsed();
        const QImage fit = painting.scaledToWidth(width, Qt::SmoothTransformation);
        // Cut from the unscaled painting, because the rectangle is in the photo's pixels.
        const QImage detail = painting.copy(detailRect);
        std::printf("%s: %lld ms\n", qPrintable(look.file), static_cast<long long>(ms));
        // Shows progress after each look even when the output goes to a pipe.
        std::fflush(stdout);
        if (!looksDir.isEmpty()) {
            const QString fitFile = look.file + ".png", detailFile = look.file + "-detail.png";
            if (!Save(fit, looksDir + "/" + fitFile) || !Save(detail, looksDir + "/" + detailFile))
                return 1;
            // ReadGuideLooks takes these five fields by position, so the order here and there must
            // change together. It accepts an empty category or description, but no empty name or
            // picture file.
            tsv << look.category << '\t' << look.name << '\t' << look.description << '\t' << fitFile
                << '\t' << detailFile << '\n';
        }
        if (sheetDir.isEmpty())
            continue;
        // The painter test opens the first page: the looks without a category come first, and
        // their empty category equals the initial value of pageCategory. Later pages rely on the
        // looks being sorted by category.
        if (!painter.isActive() || look.category != pageCategory) {
            if (!finishPage())
                return 1;
            ++pageNumber;
            pageRow = 0;
            pageCategory = look.category;
            // The page is sized in advance for all looks of the category.
            int rows = 0;
            for (const Look& l : looks)
                rows += l.category == look.category;
            page = QImage(kGap * 3 + width + detailSize.width(), kGap + rows * rowHeight,
                          QImage::Format_RGB888);
            page.fill(QColor(40, 40, 40));
            painter.begin(&page);
            painter.setPen(Qt::white);
        }
        const int y = kGap + pageRow * rowHeight;
        painter.drawText(
            QRect(kGap, y, page.width() - 2 * kGap, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1%2 (%3 ms): %4")
                .arg(look.category.isEmpty() ? QString() : look.category + " / ", look.name)
                .arg(ms)
                .arg(look.description));
        painter.drawImage(kGap, y + kLabel, fit);
        painter.drawImage(2 * kGap + width, y + kLabel, detail);
        ++pageRow;
    }
    // No change of category follows the last look, so its page is saved here.
    if (!finishPage())
        return 1;
    if (!looksDir.isEmpty()) {
        // Both buffers, the stream's and the file's, have to be emptied before the result is
        // known; a full disk may show only now.
        tsv.flush();
        if (tsv.status() != QTextStream::Ok || !index.flush())
            return Fail(QStringLiteral("cannot write %1").arg(index.fileName()));
    }
    if (!sheetDir.isEmpty())
        return LayerEffectSheet(photo, sheetDir + "/layer-effects.png");
    return 0;
}
