// pigmora_paint run as a process on small photos in a temporary folder: what it refuses, what
// it reads and writes through the product's image files code, and the settings it paints with.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "filter/ParameterMap.h"
#include "filter/SettingFile.h"
#include "imageio/ImageIO.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

using test::ReadBytes;

class PaintCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::JpegOptions photo;
        photo.width = 48;
        photo.height = 32;
        photo.quality = 90;
        test::WriteJpegFile(P("photo.jpg"), photo);
        photoBytes_ = ReadBytes(P("photo.jpg"));
    }

    QString P(const QString& name) const { return dir_.path() + "/" + name; }

    struct Run {
        int exitCode = -100;
        QString out, err;
    };
    Run Paint(const QStringList& arguments, const QString& factoryData = QString(),
              const QString& program = QStringLiteral(PIGMORA_PAINT_PATH)) const {
        QProcess paint;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", dir_.path());
        if (!factoryData.isEmpty())
            env.insert("PIGMORA_COMMON_APPDATA", factoryData);
        paint.setProcessEnvironment(env);
        paint.setWorkingDirectory(dir_.path());
        paint.start(program, arguments);
        Run run;
        if (!paint.waitForFinished(120000)) {
            paint.kill();
            paint.waitForFinished();
            return run;
        }
        run.exitCode = paint.exitStatus() == QProcess::NormalExit ? paint.exitCode() : -200;
        run.out = QString::fromLocal8Bit(paint.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(paint.readAllStandardError());
        return run;
    }

    // A factory folder of its own, <root>/Corvane/Pigmora 3/Pigmora/<file>.f1s, with the
    // build's textures beside it.
    void WriteFactorySetting(const QString& root, const QString& file, const QString& category,
                             const QString& name, ParameterKey medium) const {
        const QString product = root + "/Corvane/Pigmora 3";
        const QString folder = product + "/Pigmora";
        QDir().mkpath(folder);
        for (const char* textures : {"BrushTextures", "PaperTextures"})
            QFile::link(QStringLiteral(PIGMORA_FACTORY_DATA_DIR "/Corvane/Pigmora 3/") + textures,
                        product + "/" + textures);
        ParameterMap map;
        map.insert("FiMO"_key, int(medium));
        map.insert("SEls"_key, QVariantMap{{"en_US", name}});
        map.insert("SElc"_key, QVariantMap{{"en_US", category}});
        map.insert("SEld"_key, QVariantMap{{"en_US", QString()}});
        ASSERT_TRUE(SettingFile().Write(folder + "/" + file, map, "Pigmora"));
    }

    QTemporaryDir dir_;
    QByteArray photoBytes_;
};

TEST_F(PaintCommandTest, HelpPrintsTheUsageWithTheWindowsMediumNames) {
    const Run run = Paint({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text : {"usage: pigmora_paint", "\"Pen & Ink\" (ink)", "\"Color Pencil\"",
                             "\"Pencil Sketch\" (pencil)", "-f SETTING"})
        EXPECT_TRUE(run.out.contains(text)) << text << "\n" << run.out.toStdString();
}

// --keys names every key -p takes with what it takes, so the README's examples can be found.
TEST_F(PaintCommandTest, KeysListsEveryParameterWithWhatItTakes) {
    const Run run = Paint({"--keys"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* line :
         {"\nCVpa  Canvas Thickness: a whole number from 0 to 100 (default 50)\n",
          "\nCVpt  Canvas Texture: a four-letter code or a number (default CVp1)\n",
          "\nFiMO  Filter Mode (artistic media): the code of a medium: FiOP Oil Paint, ",
          "\nPBco  Painting Control: a text\n"})
        EXPECT_TRUE(run.out.contains(line)) << line << "\n" << run.out.toStdString();
}

// Every bad command line ends with 2 before anything is painted, names what is wrong, and
// leaves the photo as it was.
TEST_F(PaintCommandTest, BadCommandLinesAreRefusedNamingTheCulprit) {
    QFile::link(P("photo.jpg"), P("link.jpg"));
    QDir(dir_.path()).mkdir("sub");
    const struct {
        QStringList arguments;
        const char* named;
    } cases[] = {
        {{"-m", "gouache", "photo.jpg", "out.jpg"}, "unknown medium \"gouache\""},
        {{"--sharpen", "photo.jpg", "out.jpg"}, "unknown option --sharpen"},
        {{"-p", "ZZZZ=12", "photo.jpg", "out.jpg"}, "unknown parameter key ZZZZ"},
        {{"-p", "CVpa", "photo.jpg", "out.jpg"}, "-p CVpa is not KEY=VALUE"},
        {{"-p", "CVpa=x", "photo.jpg", "out.jpg"},
         "CVpa (Canvas Thickness) takes a whole number from 0 to 100, not x"},
        // The ranges a setting file is held to: past them a render runs for minutes or
        // runs out of memory.
        {{"-p", "PTbs=100000", "photo.jpg", "out.jpg"},
         "PTbs (Brush Size) takes a whole number from 0 to 100, not 100000"},
        {{"-p", "PTco=101", "photo.jpg", "out.jpg"}, "PTco (Coverage) takes a whole number"},
        {{"-p", "CVcs=-1", "photo.jpg", "out.jpg"}, "CVcs (Canvas Zoom) takes a whole number"},
        {{"-p", "BEsi=-101", "photo.jpg", "out.jpg"}, "from -100 to 100, not -101"},
        {{"-p", "PTma=abcd", "photo.jpg", "out.jpg"}, "from 0 to 100, not abcd"},
        {{"-p", "FiMO=nonsense", "photo.jpg", "out.jpg"},
         "FiMO takes the code of a medium (FiOP Oil Paint,"},
        {{"-p", "FiMO=abcd", "photo.jpg", "out.jpg"}, "FiMO takes the code of a medium"},
        {{"-s", "x1", "photo.jpg", "out.jpg"}, "the seed x1"},
        {{"photo.jpg", "out.jpg", "-m"}, "-m needs a value"},
        {{"-f", "No Such Look", "photo.jpg", "out.jpg"}, "unknown setting \"No Such Look\""},
        {{"photo.jpg", "out.png"}, "out.png is saved as JPEG"},
        // Known before the photo is painted, not after.
        {{"photo.jpg", "none/out.jpg"}, "cannot write none/out.jpg: '"},
        {{"photo.jpg"}, "name one photo and one painting"},
        {{"photo.jpg", "photo.jpg"}, "would replace the photo"},
        {{"photo.jpg", "./sub/../photo.jpg"}, "would replace the photo"},
        {{"photo.jpg", "link.jpg"}, "would replace the photo"},
        {{"link.jpg", P("photo.jpg")}, "would replace the photo"},
    };
    for (const auto& c : cases) {
        const Run run = Paint(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.named)) << c.arguments.join(' ').toStdString() << "\n"
                                               << run.err.toStdString();
        EXPECT_EQ(ReadBytes(P("photo.jpg")), photoBytes_) << c.arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(P("out.jpg")));
    EXPECT_FALSE(QFile::exists(P("out.png")));
}

// A name that is not valid UTF-8 has no text that opens the file: it is named as such, with its
// bytes, not called missing. The names go in as bytes, through the shell.
TEST_F(PaintCommandTest, NamesThatAreNotUtf8AreRefusedByTheirBytes) {
    const QByteArray odd = QFile::encodeName(dir_.path()) + "/bad\xff.jpg";
    ASSERT_TRUE(QFile::copy(P("photo.jpg"), P("copy.jpg")));
    ASSERT_EQ(::rename(QFile::encodeName(P("copy.jpg")).constData(), odd.constData()), 0);
    const struct {
        const char* script;
        const char* named;
    } cases[] = {
        {"exec \"$0\" \"$(printf 'bad\\377.jpg')\" out.jpg", "bad\\xff.jpg"},
        {"exec \"$0\" photo.jpg \"$(printf 'out\\376.jpg')\"", "out\\xfe.jpg"},
    };
    for (const auto& c : cases) {
        const Run run = Paint({"-c", c.script, PIGMORA_PAINT_PATH}, QString(), "/bin/sh");
        EXPECT_EQ(run.exitCode, 2) << c.script << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("%1 cannot be opened by name here: its name is "
                                                    "not valid UTF-8")
                                         .arg(c.named)))
            << run.err.toStdString();
    }
    EXPECT_EQ(QDir(dir_.path()).entryList({"out*"}, QDir::Files), QStringList{});
}

// The photo is read as the product reads it: turned upright by its EXIF orientation, and a
// damaged file is refused without leaving a painting behind.
TEST_F(PaintCommandTest, ReadsThroughTheProductsReaderUprightAndRefusesDamagedFiles) {
    test::JpegOptions rotated;
    rotated.width = 40;
    rotated.height = 24;
    rotated.exifOrientation = 6;
    test::WriteJpegFile(P("rotated.jpg"), rotated);
    const Run run = Paint({"-m", "ink", "rotated.jpg", "upright.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), "upright.jpg");
    const test::JpegContents painted = test::ReadJpegFile(P("upright.jpg"));
    EXPECT_EQ(painted.width, 24);
    EXPECT_EQ(painted.height, 40);

    const QByteArray whole = test::JpegBytes(rotated);
    test::WriteBytes(P("cut.jpg"), whole.left(whole.size() / 2));
    const Run cut = Paint({"cut.jpg", "cut-painting.jpg"});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.contains("cannot read cut.jpg")) << cut.err.toStdString();
    EXPECT_FALSE(QFile::exists(P("cut-painting.jpg")));
}

// -16 paints at 16 bits and a TIFF painting keeps them; a JPEG painting has 8 bits; the
// medium may be named as the window names it, in any case, or by its short name.
TEST_F(PaintCommandTest, WritesTiffAtTheChosenDepthAndJpegWithEitherMediumName) {
    ASSERT_EQ(Paint({"-16", "-m", "Pencil Sketch", "photo.jpg", "deep.tif"}).exitCode, 0);
    EXPECT_EQ(test::ReadTiffFile(P("deep.tif")).bitsPerSample, 16);
    // A 16-bit TIFF photo reads as well.
    ASSERT_EQ(Paint({"-m", "pencil", "deep.tif", "flat.tif"}).exitCode, 0);
    const test::TiffContents flat = test::ReadTiffFile(P("flat.tif"));
    EXPECT_EQ(flat.bitsPerSample, 8);
    EXPECT_EQ(flat.width, 48);

    ASSERT_EQ(Paint({"-m", "pen & ink", "photo.jpg", "a.jpg"}).exitCode, 0);
    ASSERT_EQ(Paint({"-m", "INK", "photo.jpg", "b.jpg"}).exitCode, 0);
    EXPECT_EQ(ReadBytes(P("a.jpg")), ReadBytes(P("b.jpg")));
    EXPECT_EQ(ReadBytes(P("photo.jpg")), photoBytes_);
}

// -f finds a factory setting by "Category/Name" or by a name no other setting has, or reads
// a file; -m then changes the medium alone and -p single values. The painting is compared
// with the same parameters given by -m, so a setting that was not applied shows.
TEST_F(PaintCommandTest, SettingsComeFromTheFactoryListingOrAFile) {
    const QString factory = P("factory");
    WriteFactorySetting(factory, "Lines__Fine.f1s", "Lines", "Fine", "FiIN"_key);
    WriteFactorySetting(factory, "Washes__Fine.f1s", "Washes", "Fine", "FiWA"_key);
    WriteFactorySetting(factory, "Washes__Soft Wash.f1s", "Washes", "Soft Wash", "FiWA"_key);
    auto painted = [&](const QStringList& arguments, const QString& output) {
        const Run run = Paint(arguments + QStringList{"photo.jpg", output}, factory);
        EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString() << "\n"
                                   << run.err.toStdString();
        return ReadBytes(P(output));
    };
    const QByteArray ink = painted({"-m", "ink"}, "ink.jpg");
    const QByteArray watercolor = painted({"-m", "watercolor"}, "watercolor.jpg");
    ASSERT_NE(ink, watercolor);
    EXPECT_EQ(painted({"-f", "Lines/Fine"}, "1.jpg"), ink);
    EXPECT_EQ(painted({"-f", "washes/fine"}, "2.jpg"), watercolor);
    EXPECT_EQ(painted({"-f", "Soft Wash"}, "3.jpg"), watercolor);
    EXPECT_EQ(painted({"-f", factory + "/Corvane/Pigmora 3/Pigmora/Lines__Fine.f1s"}, "4.jpg"),
              ink);
    EXPECT_EQ(painted({"-f", "Lines/Fine", "-m", "watercolor"}, "5.jpg"), watercolor);
    EXPECT_EQ(painted({"-f", "Soft Wash", "-p", "FiMO=FiIN"}, "6.jpg"), ink);

    const Run ambiguous = Paint({"-f", "Fine", "photo.jpg", "7.jpg"}, factory);
    EXPECT_EQ(ambiguous.exitCode, 2);
    EXPECT_TRUE(ambiguous.err.contains("\"Lines/Fine\", \"Washes/Fine\""))
        << ambiguous.err.toStdString();
    test::WriteBytes(P("broken.f1s"), "<setting");
    const Run broken = Paint({"-f", "broken.f1s", "photo.jpg", "8.jpg"}, factory);
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.err.contains("cannot read the setting broken.f1s"))
        << broken.err.toStdString();
    EXPECT_FALSE(QFile::exists(P("7.jpg")) || QFile::exists(P("8.jpg")));
}

// The ends of a range paint.
TEST_F(PaintCommandTest, RangeEndsPaint) {
    EXPECT_EQ(
        Paint({"-m", "ink", "-p", "PTbs=100", "-p", "BEsi=-100", "photo.jpg", "a.jpg"}).exitCode,
        0);
}

// A setting file whose medium code is none of the media is refused before the render, as
// -p FiMO is, with the code escaped (a code of NUL bytes once cut the message short); a medium
// named on the command line replaces it and paints.
TEST_F(PaintCommandTest, ASettingWithoutAMediumIsRefusedBeforeThePainting) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"0", "'\\x00\\x00\\x00\\x00' (0)"},   {"-1", "'\\xFF\\xFF\\xFF\\xFF' (-1)"},
        {"1.5", "'\\x00\\x00\\x00\\x01' (1)"}, {"1e300", "'\\x7F\\xFF\\xFF\\xFF' (2147483647)"},
        {"2147483647", "(2147483647)"},        {"1633837924", "'abcd' (1633837924)"},
    };
    for (const auto& c : cases) {
        test::WriteBytes(P("odd.f1s"),
                         QByteArray("<?xml version=\"1.0\"?><setting set=\"Pigmora 3\" "
                                    "filter=\"Pigmora\" kvxml_version=\"1\"><languages><lang "
                                    "locale=\"en_US\" name=\"Odd\" category=\"\" desc=\"\"/>"
                                    "</languages><parameters><param keyid=\"1181306191\">") +
                             c.value + "</param></parameters></setting>");
        const Run run = Paint({"-f", "odd.f1s", "photo.jpg", "b.jpg"});
        EXPECT_EQ(run.exitCode, 2) << c.value << "\n" << run.err.toStdString();
        for (const QString& text : {QStringLiteral("the setting odd.f1s cannot be painted: FiMO "
                                                   "takes the code of a medium (FiOP Oil Paint,"),
                                    QString::fromLatin1(c.shown)})
            EXPECT_TRUE(run.err.contains(text)) << c.value << "\n" << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << c.value << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QChar(0))) << c.value;
        EXPECT_FALSE(QFile::exists(P("b.jpg"))) << c.value;
        EXPECT_EQ(Paint({"-f", "odd.f1s", "-m", "ink", "photo.jpg", "c.jpg"}).exitCode, 0)
            << c.value;
    }
}

// A setting file far larger than any setting is refused before it is read, saying why; the
// file is sparse, so the case costs no disk.
TEST_F(PaintCommandTest, ASettingFileOfGigabytesIsRefusedUnread) {
    QFile huge(P("huge.f1s"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("<?xml version=\"1.0\"?><setting");
    ASSERT_TRUE(huge.resize(qint64(1) << 30));
    huge.close();
    const Run run = Paint({"-f", "huge.f1s", "photo.jpg", "b.jpg"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(
        run.err.contains("cannot read the setting huge.f1s: it holds 1024 MB, more than the 64 MB "
                         "any setting takes"))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(P("b.jpg")));
}

// The program sets a private runtime folder of its own, so Qt has nothing to warn about.
TEST_F(PaintCommandTest, NoRuntimeFolderWarning) {
    const Run run = Paint({"-m", "ink", "photo.jpg", "quiet.jpg"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.err.contains("XDG_RUNTIME_DIR")) << run.err.toStdString();
}

}  // namespace
}  // namespace pigmora
