// pigmora_paint (installed as pigmora-paint): paints a photo with a medium or a setting and
// saves the painting as JPEG or TIFF through the product's own image files code; or paints
// the contact sheet of a folder or the reference sheet of the papers (PNG). Exit 0 when done,
// 1 when a file cannot be read, painted or written, 2 for a bad command line.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "filter/ParameterMap.h"
#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/SettingFile.h"
#include "filter/SettingListing.h"
#include "imageio/ImageIO.h"
#include "platform/AppFolders.h"
#include "platform/FileIdentity.h"
#include "platform/FileNameText.h"
#include "platform/MemoryReuse.h"
#include "platform/RuntimeFolder.h"
#include "styles/Media.h"
#include "tools/paint/PaintFile.h"
#include "tools/paint/PaperSheet.h"

using namespace pigmora;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;

// The short names, in the order of the parameter table's media (filter/PigmoraParameters).
struct ShortName {
    const char* name;
    ParameterKey code;
};
// SheetColumns also walks this table, so its order is the order of the contact sheet's columns.
constexpr ShortName kShortNames[] = {
    {"oil", "FiOP"_key},     {"impasto", "FiIM"_key},    {"pastel", "FiPA"_key},
    {"pencil", "FiPS"_key},  {"ink", "FiIN"_key},        {"colorpencil", "FiCP"_key},
    {"comics", "FiCO"_key},  {"watercolor", "FiWA"_key}, {"pointillism", "FiPO"_key},
    {"stylize", "FiST"_key},
};

QString ShortNameOf(ParameterKey code) {
    for (const ShortName& s : kShortNames)
        if (s.code == code)
            return QString::fromLatin1(s.name);
    return QString();
}

// The window's names ("Pen & Ink") and the short ones ("ink"), without regard to case.
ParameterKey MediumNamed(const QString& name) {
    for (const MediumInfo& m : Media()) {
        if (name.compare(QString::fromUtf8(m.displayName), Qt::CaseInsensitive) == 0 ||
            name.compare(ShortNameOf(m.code), Qt::CaseInsensitive) == 0)
            return m.code;
    }
    // 0 means that no medium has the name. PaintRequest reads 0 as the setting's own medium, so
    // main refuses it before it gets there.
    return 0;
}

QString MediaList() {
    QStringList names;
    for (const MediumInfo& m : Media())
        names << QStringLiteral("\"%1\" (%2)")
                     .arg(QString::fromUtf8(m.displayName), ShortNameOf(m.code));
    return names.join(", ");
}

// As it is installed (pigmora-paint) or built (pigmora_paint): the name the user typed.
QString ProgramName() {
    return QCoreApplication::applicationName();
}

void Print(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

int Refuse(const QString& text) {
    // One arg call fills both places at once, so a %1 inside the text, such as from a file name,
    // stays as it is. Returning the exit code lets a caller refuse and leave in one statement.
    Print(stderr, QStringLiteral("%1: %2 (%1 --help shows the usage)").arg(ProgramName(), text));
    return kExitBadArguments;
}

int Fail(const QString& text) {
    Print(stderr, ProgramName() + QStringLiteral(": ") + text);
    return kExitFailed;
}

QString Usage() {
    return QStringLiteral(
               "usage: %2 [-m MEDIUM] [-f SETTING] [-16] [-s SEED] [-p KEY=VALUE ...] "
               "photo painting\n"
               "       %2 --contact-sheet folder sheet.png [-16]\n"
               "       %2 --paper-sheet photo sheet.png [-16] [--papers a,b,...]\n"
               "       %2 --keys\n"
               "\n"
               "Paints a JPEG or TIFF photo and saves the painting as JPEG (.jpg, .jpeg) or TIFF\n"
               "(.tif, .tiff) by its suffix; the photo itself is never written.\n"
               "  -m MEDIUM      the medium, by the window's name or the short one (any case):\n"
               "                 %1;\n"
               "                 oil paint when neither -m nor -f is given\n"
               "  -f SETTING     a setting file (.f1s), or a factory setting named "
               "\"Category/Name\" or\n"
               "                 by its name alone when no other factory setting has it; -m "
               "then\n"
               "                 changes only the medium\n"
               "  -16            paint at 16 bits per channel (a TIFF painting is then 16-bit)\n"
               "  -s SEED        the random seed\n"
               "  -p KEY=VALUE   one parameter, after the setting and the medium: a four-letter\n"
               "                 key set to a number (within the range of its slider), a\n"
               "                 four-letter code or, for a text parameter, a text; --keys lists\n"
               "                 every key with its name and what it takes\n")
        .arg(MediaList(), ProgramName());
}

// Every key -p takes, with its name and what it takes (a slider's range), one a line.
QString KeyList() {
    QString text;
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    const auto& records = registry.Records();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (registry.IsDebugParameter(it.key()) || it->type == kParameterLocaleMap)
            continue;
        QString takes;
        // Tested before the types, as in ParseOverride: FiMO takes none but the codes of media.
        if (it.key() == "FiMO"_key)
            takes = QStringLiteral("the code of a medium: ") + MediaCodesText();
        else if (it->type == kParameterInt && it->ranged)
            takes =
                QStringLiteral("a whole number from %1 to %2").arg(it->minimum).arg(it->maximum);
        else if (it->type == kParameterInt)
            takes = QStringLiteral("a four-letter code or a number");
        else if (it->type == kParameterBool)
            takes = QStringLiteral("true or false");
        else
            takes = QStringLiteral("a text");
        // A value above 0xffffff needs its fourth byte, so it is taken for four packed characters
        // and shown as text; a smaller one such as 80 is shown as a number. Ranged parameters are
        // shown as numbers whatever their size.
        const QString fallback =
            it->type == kParameterInt && !it->ranged && it->defaultValue.toInt() > 0xffffff
                ? KeyToText(it->defaultValue.toInt())
                : it->defaultValue.toString();
        // A long default (a whole layer text) says nothing on one line.
        text += QStringLiteral("%1  %2: %3%4\n")
                    .arg(KeyToText(it.key()), it->displayName, takes,
                         fallback.size() > 24 ? QString()
                                              : QStringLiteral(" (default %1)").arg(fallback));
    }
    return text;
}

// A text of four Latin-1 characters as a key.
ParameterKey KeyOf(const QString& text) {
    // The fifth byte stays 0 and ends the string. Exactly four bytes are read, so callers must
    // have checked that the Latin-1 form has four; a shorter text would be read past its end.
    char spelled[5] = {};
    std::copy_n(text.toLatin1().constData(), 4, spelled);
    return MakeKey(spelled);
}

// "CVpt=CVp9", "CVpa=80": a registered key of four characters and a value of its type.
bool ParseOverride(const QString& text, ParameterMap& overrides, QString& problem) {
    // Splits at the first '=', so the value of a text parameter may itself contain one. The map is
    // changed only when the result is true, and problem is set only when it is false.
    const qsizetype equals = text.indexOf('=');
    const QString key = equals < 0 ? text : text.left(equals);
    const QString value = equals < 0 ? QString() : text.mid(equals + 1);
    if (equals < 0 || key.size() != 4 || key.toLatin1().size() != 4) {
        problem = QStringLiteral("-p %1 is not KEY=VALUE with a key of four letters").arg(text);
        return false;
    }
    const ParameterKey code = KeyOf(key);
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    if (!registry.IsRegistered(code)) {
        problem = QStringLiteral("unknown parameter key %1").arg(key);
        return false;
    }
    bool number = false;
    const int integer = value.toInt(&number);
    int minimum = 0, maximum = 0;
    // A parameter with a range is settled in this block and never reaches the codes below. With a
    // range of 0 to 100, 80 is stored, while 101 and CVp9 are both refused, the latter because it
    // is not a number at all.
    if (registry.GetType(code) == kParameterInt && registry.GetRange(code, minimum, maximum)) {
        // The same ranges a setting file is held to: a value past them asks the render for
        // endless work or memory, and a code is no number of a slider.
        if (number && integer >= minimum && integer <= maximum) {
            overrides.insert(code, integer);
            return true;
        }
        problem = QStringLiteral("%1 (%2) takes a whole number from %3 to %4, not %5")
                      .arg(key, registry.GetDisplayName(code))
                      .arg(minimum)
                      .arg(maximum)
                      .arg(value);
        return false;
    }
    if (code == "FiMO"_key) {
        // The length is tested first because KeyOf reads four bytes whatever it is given.
        const ParameterKey medium =
            value.size() == 4 && value.toLatin1().size() == 4 ? KeyOf(value) : 0;
        if (IsMediumCode(medium)) {
            // PaintBuffer applies the overrides last, so this medium wins over one given with -m,
            // in whichever order the two options stand.
            overrides.insert(code, int(medium));
            return true;
        }
        problem = QStringLiteral("FiMO takes the code of a medium (%1), not %2")
                      .arg(MediaCodesText(), value);
        return false;
    }
    switch (registry.GetType(code)) {
        case kParameterString:
            overrides.insert(code, value);
            return true;
        case kParameterBool:
            if (value == "true" || value == "1" || value == "false" || value == "0") {
                overrides.insert(code, value == "true" || value == "1");
                return true;
            }
            problem = QStringLiteral("%1 takes true or false, not %2").arg(key, value);
            return false;
        default:
            // A number is tried before a code: 1234 is stored as the number 1234 although it also
            // has four characters, and CVp9 becomes a packed key.
            if (number) {
                overrides.insert(code, integer);
                return true;
            }
            if (value.size() == 4 && value.toLatin1().size() == 4) {
                overrides.insert(code, int(KeyOf(value)));
                return true;
            }
            problem =
                QStringLiteral("%1 takes a number or a four-letter code, not %2").arg(key, value);
            return false;
    }
}

// A setting file, or a factory setting by "Category/Name" or by its name alone when unique.
bool LoadSetting(const QString& which, ParameterMap& setting, QString& problem) {
    // In the factory search path is the latest match and byName the list of matches, and the
    // setting is read only when there is no more than one. A file of that name comes first, so it
    // hides a factory setting named alike.
    QString path;
    if (QFileInfo(which).isFile()) {
        path = which;
    } else {
        const QString folder = FactorySettingsFolder();
        const QList<ListedSetting> factory = folder.isEmpty()
                                                 ? QList<ListedSetting>()
                                                 : ListSettings(folder + "/Pigmora", "Pigmora");
        QStringList byName;
        for (const ListedSetting& s : factory) {
            const QString full = s.category.isEmpty() ? s.name : s.category + "/" + s.name;
            if (full.compare(which, Qt::CaseInsensitive) == 0) {
                path = s.path;
                // A full name settles the matter: it drops the matches by name alone found so far
                // and ends the loop. For settings A/Soft and B/Soft, "Soft" collects two names and
                // is refused, while "b/soft" leaves just B/Soft. A setting without a category has
                // its bare name as full name, so it wins over namesakes in categories.
                byName = {full};
                break;
            }
            if (s.name.compare(which, Qt::CaseInsensitive) == 0) {
                path = s.path;
                byName << full;
            }
        }
        if (byName.size() > 1) {
            problem = QStringLiteral(
                          "the setting \"%1\" is in more than one category: name one "
                          "of \"%2\"")
                          .arg(which, byName.join("\", \""));
            return false;
        }
        if (path.isEmpty()) {
            problem = QStringLiteral(
                          "unknown setting \"%1\": neither a setting file nor a "
                          "factory setting in %2")
                          .arg(which, folder.isEmpty() ? QStringLiteral("(no factory data folder)")
                                                       : folder);
            return false;
        }
    }
    // Making the defaults fills the registry that Read needs, so it comes first. The caller's map
    // is overwritten even when the read then fails; main stops in that case.
    setting = DefaultParameters();
    QString why;
    if (!SettingFile().Read(path, setting, &why)) {
        problem = QStringLiteral("cannot read the setting %1%2")
                      .arg(path, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    return true;
}

bool IsPaintingSuffix(const QString& path) {
    // suffix() is what follows the last dot, and lower case lets PHOTO.JPG through. Only the name
    // is looked at.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "jpg" || suffix == "jpeg" || suffix == "tif" || suffix == "tiff";
}

// The contact sheet's columns: every medium at its factory settings, then the variants a
// medium's mode makes look unlike its default.
struct SheetColumn {
    QString name;
    ParameterKey code;
    ParameterMap overrides;
};
QList<SheetColumn> SheetColumns() {
    QList<SheetColumn> columns;
    // Ten media and two variants make twelve columns, in this order; the names become the labels
    // on the sheet.
    for (const ShortName& m : kShortNames)
        columns.append({QString::fromLatin1(m.name), m.code, {}});
    ParameterMap blackAndWhite;
    blackAndWhite.insert("COsm"_key, "CObm"_key);
    columns.append({QStringLiteral("comics b/w"), "FiCO"_key, blackAndWhite});
    ParameterMap lineArt;
    lineArt.insert("STsm"_key, "STla"_key);
    columns.append({QStringLiteral("stylize line art"), "FiST"_key, lineArt});
    return columns;
}

// The photos of the folder, one row each: the photo and its painting in every medium scaled
// into 400-pixel cells, then a 400-pixel detail of each painting at full size, where the
// strokes, the canvas and the relief light show.
int ContactSheet(const QString& folder, const QString& output, int bytes) {
    // All photos are decoded and held before painting starts, since the height of the sheet
    // depends on how many could be read.
    QList<QPair<QString, std::shared_ptr<KVImageBuffer>>> photos;
    for (const QString& name :
         QDir(folder).entryList({"*.jpg", "*.jpeg", "*.tif", "*.tiff"}, QDir::Files, QDir::Name)) {
        try {
            ImageIO io;
            io.Read(QDir(folder).filePath(name));
            photos.append({name, io.image});
        } catch (const ImageIOException& e) {
            // A photo that cannot be read gets no row, and the others go on; the exit code does
            // not show it.
            Print(stderr,
                  QStringLiteral("%1: skipping %2: %3").arg(ProgramName(), name, e.message));
        }
    }
    if (photos.isEmpty())
        return Fail(QStringLiteral("no photos in %1").arg(folder));
    constexpr int kCell = 400, kGap = 8, kLabel = 20;
    const QList<SheetColumn> cells = SheetColumns();
    const int media = int(cells.size());
    // The photo, twelve paintings and twelve details make 25 columns, 8 + 25 * 408 = 10208 pixels
    // wide. Each photo adds 428 pixels of height.
    const int columns = 1 + 2 * media;
    QImage sheet(kGap + columns * (kCell + kGap),
                 kGap + int(photos.size()) * (kCell + kLabel + kGap), QImage::Format_RGB888);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    auto place = [&](int row, int column, const QImage& cell, const QString& label) {
        // The cell is centred across its column: one 300 pixels wide moves 50 to the right. In
        // height it is not centred but starts right under the label.
        const int x = kGap + column * (kCell + kGap);
        const int y = kGap + row * (kCell + kLabel + kGap);
        painter.drawImage(x + (kCell - cell.width()) / 2, y + kLabel, cell);
        painter.drawText(QRect(x, y, kCell, kLabel), Qt::AlignCenter, label);
    };
    for (int row = 0; row < photos.size(); ++row) {
        const KVImageBuffer& photo = *photos[row].second;
        place(row, 0,
              ToQImage(photo).scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation),
              photos[row].first);
        for (int m = 0; m < media; ++m) {
            PaintRequest request;
            request.medium = cells[m].code;
            request.overrides = cells[m].overrides;
            request.bytesPerChannel = bytes;
            QString error;
            QElapsedTimer timer;
            timer.start();
            const auto buffer = PaintBuffer(photo, request, error);
            // One failed painting gives up the whole sheet, the finished ones included, and
            // nothing is written.
            if (!buffer)
                return Fail(
                    QStringLiteral("%1 in %2: %3").arg(photos[row].first, cells[m].name, error));
            // The time on the label is read after this conversion, so it covers more than the
            // painting.
            const QImage painting = ToQImage(*buffer);
            const QString& name = cells[m].name;
            place(row, 1 + m,
                  painting.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                  QStringLiteral("%1 (%2 ms)").arg(name).arg(timer.elapsed()));
            // Cut from the middle: (1800, 1300) in a painting of 4000 x 3000. A painting smaller
            // than the cell starts at 0, and the intersection keeps copy from adding blank pixels
            // outside it.
            const QRect detail(std::max(0, (painting.width() - kCell) / 2),
                               std::max(0, (painting.height() - kCell) / 2), kCell, kCell);
            // The details follow the whole paintings in the same order, so oil stands in columns 1
            // and 13.
            place(row, 1 + media + m, painting.copy(detail.intersected(painting.rect())),
                  name + QStringLiteral(", detail at full size"));
        }
    }
    // The painter must let go of the sheet before it is saved, so that all drawing has reached the
    // pixels.
    painter.end();
    if (!sheet.save(output))
        return Fail(QStringLiteral("cannot write %1").arg(output));
    Print(stdout, output);
    return 0;
}

int PaintPhoto(const QString& photoPath, const QString& outputPath, const PaintRequest& request) {
    ImageIO io;
    try {
        io.Read(photoPath);
    } catch (const ImageIOException& e) {
        return Fail(QStringLiteral("cannot read %1: %2").arg(photoPath, e.MessageAbout(photoPath)));
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("cannot read %1: out of memory").arg(photoPath));
    }
    QString error;
    const auto painting = PaintBuffer(*io.image, request, error);
    if (!painting)
        return Fail(QStringLiteral("cannot paint %1: %2").arg(photoPath, error));
    try {
        // Written beside the target and renamed into place when complete, with the photo's
        // resolution, profile and metadata.
        io.Save(photoPath, outputPath, painting, 0.9f);
    } catch (const ImageIOException& e) {
        return Fail(
            QStringLiteral("cannot write %1: %2").arg(outputPath, e.MessageAbout(outputPath)));
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("cannot write %1: out of memory").arg(outputPath));
    }
    // These lines go to stderr and leave the exit code at 0, so stdout holds nothing but the path
    // of the painting.
    for (const QString& line : io.leftOut)
        Print(stderr, ProgramName() + QStringLiteral(": ") + line);
    Print(stdout, outputPath);
    return 0;
}

}  // namespace

// Whether the command draws a sheet, whose labels need the fonts of a GUI application.
bool DrawsSheet(int argc, char** argv) {
    // Works on the raw arguments because it decides which application object is made, before Qt
    // has parsed them. It finds the option at any place, whereas main acts on it only as the first
    // argument left over.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--contact-sheet") == 0 ||
            std::strcmp(argv[i], "--paper-sheet") == 0)
            return true;
    return false;
}

// The argument whose text is this one, when the system's bytes of it have no text that
// opens the file again (an empty array when they have).
QByteArray UntextedArgument(int argc, char** argv, const QString& text) {
    // The bytes have to come from argv: decoding replaces what is not valid, so they cannot be won
    // back from the text.
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QString::fromLocal8Bit(raw) == text && !HasTextName(raw))
            return raw;
    }
    return QByteArray();
}

// Checks go from the cheap to the costly. The application, the media and the registry are set up
// first, then --help, --keys and the two sheets are answered and left. For a painting the options
// are gathered in one loop, both file names are checked, the setting is loaded, and only then does
// PaintPhoto read and render. What is refused on the way there ends with exit code 2.
int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    UsePrivateRuntimeFolderWhenUnset();
    // Qt reads this variable when the QGuiApplication is made, so it must be set by then. The
    // offscreen platform lets the sheets be drawn without a display; a value set by the user is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A painting needs no fonts: without a GUI application the command neither starts a
    // platform nor reads the font configuration, which Qt would do at exit at the latest.
    const std::unique_ptr<QCoreApplication> app =
        DrawsSheet(argc, argv) ? std::make_unique<QGuiApplication>(argc, argv)
                               : std::make_unique<QCoreApplication>(argc, argv);
    // Comes before the arguments are read, since the media names in the usage and in -m are looked
    // up through Media().
    RegisterMedia();
    // Fills the parameter registry, which -p and -f check against.
    DefaultParameters();
    QStringList args = app->arguments().mid(1);
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(Usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (args == QStringList{"--keys"}) {
        std::fputs(KeyList().toLocal8Bit().constData(), stdout);
        return 0;
    }
    int bytes = 1;
    // Taken out before the sheets and the painting options are parsed, so it may stand before
    // --contact-sheet or between the file names without upsetting the counts below.
    if (args.removeAll("-16") > 0)
        bytes = 2;
    if (!args.isEmpty() && args[0] == "--contact-sheet") {
        if (args.size() != 3)
            return Refuse(QStringLiteral("--contact-sheet takes a folder and an output"));
        return ContactSheet(args[1], args[2], bytes);
    }
    if (!args.isEmpty() && args[0] == "--paper-sheet") {
        PaperSheetRequest sheet;
        sheet.bytesPerChannel = bytes;
        // The option and its list are removed, which leaves the sheet option, photo and output to
        // be counted: with --papers at index 3 and Canvas after it, five arguments become three.
        // After photo and output, a --papers without a list stays in and makes four, which are
        // refused. Empty parts are dropped, so a list of commas alone means all papers.
        const int papers = int(args.indexOf("--papers"));
        if (papers > 0 && papers + 1 < args.size()) {
            sheet.papers = args[papers + 1].split(',', Qt::SkipEmptyParts);
            args.remove(papers, 2);
        }
        if (args.size() != 3)
            return Refuse(QStringLiteral("--paper-sheet takes a photo and an output"));
        sheet.photo = args[1];
        sheet.output = args[2];
        return MakePaperSheet(sheet);
    }

    PaintRequest request;
    request.bytesPerChannel = bytes;
    QString setting;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Once a value is known to follow, ++i in the branches stays within args. The value may
        // begin with a dash, so -s -5 sets the seed -5.
        const bool takesValue = a == "-m" || a == "-f" || a == "-s" || a == "-p";
        if (takesValue && i + 1 >= args.size())
            return Refuse(QStringLiteral("%1 needs a value").arg(a));
        QString problem;
        if (a == "-m") {
            const QString name = args[++i];
            request.medium = MediumNamed(name);
            if (request.medium == 0)
                return Refuse(QStringLiteral("unknown medium \"%1\"; the media are %2")
                                  .arg(name, MediaList()));
        } else if (a == "-f") {
            // Only noted here, and the last -f counts. It is loaded after the loop, when the file
            // names have passed and it is known whether a medium was named.
            setting = args[++i];
        } else if (a == "-s") {
            bool number = false;
            const int seed = args[++i].toInt(&number);
            if (!number)
                return Refuse(QStringLiteral("the seed %1 is not a number").arg(args[i]));
            // The seed shares the map with -p, so when both set RndS the later option on the
            // command line holds.
            request.overrides.insert("RndS"_key, seed);
        } else if (a == "-p") {
            if (!ParseOverride(args[++i], request.overrides, problem))
                return Refuse(problem);
        } else if (a.startsWith('-') && a.size() > 1) {
            // A lone dash is no option and counts as a file name.
            return Refuse(QStringLiteral("unknown option %1").arg(a));
        } else {
            files << a;
        }
    }
    if (files.size() != 2)
        return Refuse(QStringLiteral("name one photo and one painting"));
    if (!IsPaintingSuffix(files[1]))
        return Refuse(QStringLiteral("the painting %1 is saved as JPEG (.jpg, .jpeg) or TIFF "
                                     "(.tif, .tiff): name it so")
                          .arg(files[1]));
    // Keeps the usage's promise that the photo is never written. Identities are compared, not the
    // two texts.
    if (FileIdentity(files[0]) == FileIdentity(files[1]))
        return Refuse(QStringLiteral("the painting %1 would replace the photo").arg(files[1]));
    for (const QString& file : files) {
        const QByteArray raw = UntextedArgument(argc, argv, file);
        if (!raw.isEmpty())
            return Refuse(QStringLiteral("%1 cannot be opened by name here: its name is not "
                                         "valid UTF-8, and files are opened and written by "
                                         "UTF-8 names only (rename it)")
                              .arg(PrintableFileName(raw)));
    }
    // A painting that could not be written is known before the photo is painted.
    try {
        // Trouble found here is a refusal with exit code 2; when the later Save fails, it is 1.
        ImageIO::CheckOutput(files[1]);
    } catch (const ImageIOException& e) {
        return Refuse(QStringLiteral("cannot write %1: %2").arg(files[1], e.message));
    }
    if (!setting.isEmpty()) {
        QString problem;
        if (!LoadSetting(setting, request.setting, problem))
            return Refuse(problem);
        // A medium named on the command line replaces the setting's, whatever it was.
        const QString medium = request.medium != 0 || request.overrides.contains("FiMO"_key)
                                   ? QString()
                                   : MediumProblem(request.setting);
        // The text is empty when the medium was named on the command line or nothing is wrong with
        // the setting's own. With -m ink, for example, a setting is taken without asking about its
        // FiMO.
        if (!medium.isEmpty())
            return Refuse(
                QStringLiteral("the setting %1 cannot be painted: %2").arg(setting, medium));
    } else if (request.medium == 0) {
        // Also set when -p has given FiMO; the override is applied later in PaintBuffer and
        // replaces oil.
        request.medium = "FiOP"_key;
    }
    return PaintPhoto(files[0], files[1], request);
}
