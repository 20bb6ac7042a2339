// The guide this build made: a PDF in the data folder with more pages than media, every
// medium's name and every factory look's two pictures, and the help address that names it when
// the maker names none.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "app/BaseGraphicsApplication.h"
#include "app/MakerConfiguration.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/guide/GuideDocument.h"

namespace pigmora::test {
namespace {

const QString kGuide =
    QStringLiteral(PIGMORA_FACTORY_DATA_DIR "/Corvane/Pigmora 3/Pigmora 3 User Guide.pdf");
// As the window's medium list names them.
const QStringList kMedia = {"Oil Paint",     "Impasto",   "Watercolor",  "Pastel", "Color Pencil",
                            "Pencil Sketch", "Pen & Ink", "Pointillism", "Comics", "Stylize"};

QByteArray ReadGuide() {
    QFile file(kGuide);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype Count(const QByteArray& pdf, const char* pattern) {
    qsizetype count = 0;
    for (auto it = QRegularExpression(pattern).globalMatch(QString::fromLatin1(pdf)); it.hasNext();
         it.next())
        ++count;
    return count;
}

TEST(BuiltGuideTest, IsAPdfOfMorePagesThanMediaWithEveryLooksPictures) {
    const QByteArray pdf = ReadGuide();
    ASSERT_TRUE(pdf.startsWith("%PDF-")) << kGuide.toStdString();
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_GT(Count(pdf, R"(/Type\s*/Page\b(?!s))"), kMedia.size());

    QList<GuideLook> looks;
    QString error;
    ASSERT_TRUE(ReadGuideLooks(PIGMORA_GUIDE_LOOKS_DIR "/index.tsv", looks, error))
        << error.toStdString();
    QSet<QString> categories;
    for (const GuideLook& look : looks)
        categories.insert(look.category);
    for (const QString& medium : kMedia)
        EXPECT_TRUE(categories.contains(medium)) << "no looks of " << medium.toStdString();

    // The document the PDF was printed from: every medium named, every look's pictures in it.
    QTextDocument document;
    ASSERT_TRUE(BuildGuideDocument(
        {PIGMORA_GUIDE_CHAPTERS_DIR, PIGMORA_GUIDE_LOOKS_DIR, PIGMORA_GUIDE_SHOTS_DIR}, document,
        error))
        << error.toStdString();
    const QString text = document.toPlainText();
    for (const QString& medium : kMedia)
        EXPECT_TRUE(text.contains(medium)) << medium.toStdString();
    QSet<QString> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                pictures.insert(QUrl::fromPercentEncoding(
                    it.fragment().charFormat().toImageFormat().name().toUtf8()));
        }
    }
    for (const GuideLook& look : looks) {
        EXPECT_TRUE(text.contains(look.name)) << look.name.toStdString();
        EXPECT_TRUE(pictures.contains("looks/" + look.picture)) << look.picture.toStdString();
        EXPECT_TRUE(pictures.contains("looks/" + look.detail)) << look.detail.toStdString();
    }
    for (const char* shot :
         {"window/window.png", "window/split.png", "window/mask.png", "window/batch.png"})
        EXPECT_TRUE(pictures.contains(shot)) << shot;
    // Each picture is drawn into the PDF as an image of its own.
    EXPECT_GE(Count(pdf, R"(/Subtype\s*/Image\b)"), pictures.size());
}

TEST(BuiltGuideTest, EveryRunOfTheBuilderWritesTheSameBytes) {
    // Each run is a process of its own, with whatever hash seed and heap it gets. The runs are
    // compared with each other, not with the build's guide: that one was set in the fonts the
    // machine had then, and a face installed since changes the bytes (the build follows it).
    QTemporaryDir dir;
    QByteArray first;
    for (int run = 0; run < 2; ++run) {
        const QString out = dir.filePath(QString("guide%1.pdf").arg(run));
        QProcess builder;
        builder.start(PIGMORA_MAKE_GUIDE,
                      {"--chapters", PIGMORA_GUIDE_CHAPTERS_DIR, "--looks", PIGMORA_GUIDE_LOOKS_DIR,
                       "--shots", PIGMORA_GUIDE_SHOTS_DIR, "--out", out});
        ASSERT_TRUE(builder.waitForFinished(60000));
        ASSERT_EQ(builder.exitCode(), 0) << builder.readAllStandardError().toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        ASSERT_TRUE(pdf.startsWith("%PDF-"));
        if (run == 0)
            first = pdf;
        else
            EXPECT_TRUE(pdf == first) << "two runs of the builder differ";
    }
}

TEST(BuiltGuideTest, TheHelpAddressNamesTheGuideWhenTheMakerNamesNone) {
    ScopedEnvironment data("PIGMORA_COMMON_APPDATA", PIGMORA_FACTORY_DATA_DIR);
    MakerConfiguration::ResetForTests();
    ASSERT_TRUE(MakerConfiguration::Installed().helpUrl.isEmpty())
        << "this build installs a maker configuration with a help address";
    const QUrl help(BaseGraphicsApplication::HelpUrl());
    MakerConfiguration::ResetForTests();
    EXPECT_EQ(help.scheme(), "file");
    EXPECT_TRUE(QFile::exists(help.toLocalFile())) << help.toString().toStdString();
    EXPECT_EQ(QUrl::fromLocalFile(kGuide).toLocalFile(), help.toLocalFile());
}

}  // namespace
}  // namespace pigmora::test
