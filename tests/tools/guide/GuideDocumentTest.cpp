// The guide builder on small chapters, looks and window pictures of the test's own: looks go
// where a chapter names their category and none is left out, window pictures carry their named
// parts, a missing source is an error that names it, and the PDF's bytes do not depend on when
// or how often it is written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "tools/guide/GuideDocument.h"

namespace pigmora::test {
namespace {

// Each test writes chapters, a table of looks and plain-coloured pictures into a temporary folder,
// then builds a text document from them and inspects it block by block. The helpers share the
// folder, the source paths and the growing index text, so the sources must be written before the
// build that reads them. Tests that expect success go through Build, while the one on missing
// sources calls BuildGuideDocument itself because it needs the error text. The last test carries
// the document on to a PDF and compares bytes.
class GuideDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QFile and QImage create no parent folders, so these must exist before Write or Picture
        // saves into them.
        for (const char* folder : {"chapters", "looks", "window"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        sources = {dir.filePath("chapters"), dir.filePath("looks"), dir.filePath("window")};
    }
    // Opening with WriteOnly truncates, so a second call with the same path replaces the text. A
    // failed ASSERT leaves only this helper; the test that called it runs on with the failure
    // recorded.
    void Write(const QString& path, const QByteArray& text) {
        QFile file(dir.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void Picture(const QString& path, QColor color, QSize size = {60, 40}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(dir.filePath(path)));
    }
    // A look of `category` with its two pictures.
    void Look(const QString& category, const QString& name, QColor color) {
        // The category prefix keeps looks of the same name in different categories apart: "Comics"
        // and "Bold Dots" give "Comics__Bold Dots", and an empty category gives the name alone.
        const QString file = (category.isEmpty() ? QString() : category + "__") + name;
        Picture("looks/" + file + ".png", color);
        Picture("looks/" + file + "-detail.png", color.darker());
        // One row has five fields separated by tabs: category, name, description, picture, detail
        // picture. The row joins those of earlier calls and the whole index is written again, so
        // rows stand in call order.
        index += (category + '\t' + name + '\t' + "About " + name + '\t' + file + ".png\t" + file +
                  "-detail.png\n")
                     .toUtf8();
        Write("looks/index.tsv", index);
    }
    QString Build(QTextDocument& document) {
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // returns a string.
        EXPECT_TRUE(BuildGuideDocument(sources, document, error)) << error.toStdString();
        return document.toPlainText();
    }

    QTemporaryDir dir;
    GuideSources sources;
    QByteArray index;
};

TEST_F(GuideDocumentTest, LooksGoWhereTheirCategoryIsNamedAndNoneIsLeftOut) {
    Look("", "Factory Default", Qt::red);
    Look("Pen & Ink", "Fine Hatching", Qt::green);
    Look("Comics", "Bold Dots", Qt::blue);
    // The bare marker takes the looks with an empty category. The other names its category in
    // lower case although the index has "Pen & Ink", so the match must ignore case. Comics is left
    // unnamed on purpose.
    Write("chapters/01-one.md",
          "# Start\n\n{{looks}}\n\n{{new page}}\n\nOn a page of its own.\n\n# Media\n\n## Pen & "
          "Ink\n\n{{looks pen & ink}}\n");
    QTextDocument document;
    const QString text = Build(document);

    // indexOf gives -1 for missing text. Checking that the first position is at least 0 is enough,
    // since the chain of comparisons below then forces the others to be found too.
    const qsizetype start = text.indexOf("Factory Default");
    const qsizetype ink = text.indexOf("Fine Hatching");
    const qsizetype more = text.indexOf("More factory looks");
    const qsizetype comics = text.indexOf("Bold Dots");
    EXPECT_GE(start, 0);
    EXPECT_LT(start, ink);
    EXPECT_LT(ink, more) << "a named category stays in its chapter";
    EXPECT_LT(more, comics) << "the category no chapter names comes last";
    EXPECT_TRUE(text.contains("About Fine Hatching"));
    EXPECT_FALSE(text.contains("{{")) << text.toStdString();
    for (const char* starts : {"On a page of its own.", "Media", "More factory looks"}) {
        // The plain text has one character per document position, pictures included, so an index
        // into it can be used to find the block.
        const QTextBlock block = document.findBlock(int(text.indexOf(starts)));
        EXPECT_EQ(block.text(), starts);
        EXPECT_EQ(block.blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore)
            << starts;
    }

    // Every look's two pictures are the document's, side by side at one height within the
    // column.
    int pictures = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<QTextImageFormat> line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                line.append(it.fragment().charFormat().toImageFormat());
        }
        if (line.isEmpty())
            continue;
        ASSERT_EQ(line.size(), 2) << "a look and its detail share a line";
        for (const QTextImageFormat& image : line) {
            ++pictures;
            EXPECT_FALSE(
                document.resource(QTextDocument::ImageResource, QUrl(image.name())).isNull())
                << image.name().toStdString();
            // The default picture size of 60 by 40 must survive scaling as a ratio of 1.5.
            EXPECT_NEAR(image.width() / image.height(), 60.0 / 40.0, 1e-9);
        }
        // With both pictures at 3:2, equal heights mean equal widths, so the limits on the sum
        // hold each one between 275 and 310 units.
        EXPECT_NEAR(line[0].height(), line[1].height(), 1e-9);
        // The printed column is about 166 mm (628 units) wide: with the blank between them, the
        // two must fit or the detail wraps below its look.
        EXPECT_GT(line[0].width() + line[1].width(), 550.0);
        EXPECT_LT(line[0].width() + line[1].width(), 620.0);
    }
    // Three looks with two pictures each; the count also fails if the loop met no pictures at all.
    EXPECT_EQ(pictures, 6);
}

TEST_F(GuideDocumentTest, AWindowPictureNamesItsPartsAndWidePicturesFitTheColumn) {
    // No chapter places this look, but without it there would be no index, which is an error.
    Look("", "Factory Default", Qt::red);
    Picture("window/window.png", Qt::gray, {1280, 800});
    Write("window/window.tsv", "1\tThe preview\n2\tThe factory settings\n");
    Write("chapters/01.md", "# The window\n\n![The window](window/window.png)\n\nAfter.\n");
    QTextDocument document;
    const QString text = Build(document);
    EXPECT_TRUE(text.contains("The preview")) << text.toStdString();
    EXPECT_LT(text.indexOf("The preview"), text.indexOf("The factory settings"));
    EXPECT_LT(text.indexOf("The factory settings"), text.indexOf("After."));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && format.toImageFormat().name().startsWith("window/")) {
                EXPECT_LE(format.toImageFormat().width(), 620.0) << "wider than the printed column";
                // At the full 620 units, a picture of 1280 by 800 would be 387.5 high.
                EXPECT_NEAR(format.toImageFormat().height() / format.toImageFormat().width(),
                            800.0 / 1280.0, 1e-9);
            }
        }
    }
}

TEST_F(GuideDocumentTest, AMissingSourceIsAnErrorThatNamesIt) {
    struct Case {
        const char* what;
        // Empty means that no index file is written.
        QByteArray index;
        QByteArray chapter;
        const char* named;
    };
    // Each case breaks one thing: the second row has four fields instead of five, and the last two
    // rows are complete but name a picture that does not exist.
    const Case cases[] = {
        {"no looks index", "", "# A\n", "index.tsv"},
        {"a line without its detail", "\tLook\tAbout\tLook.png\n", "# A\n", ":1:"},
        {"a window picture not made", "\tLook\tAbout\tLook.png\tLook-detail.png\n",
         "# A\n\n![x](window/gone.png)\n", "window/gone.png"},
        {"a look's picture not made", "\tLook\tAbout\tLook.png\tLook-missing.png\n",
         "# A\n\n{{looks}}\n", "Look-missing.png"},
    };
    Picture("looks/Look.png", Qt::red);
    Picture("looks/Look-detail.png", Qt::red);
    for (const Case& c : cases) {
        // Drops the index of the case before, which would otherwise hide a missing one.
        QFile::remove(dir.filePath("looks/index.tsv"));
        if (!c.index.isEmpty())
            Write("looks/index.tsv", c.index);
        Write("chapters/01.md", c.chapter);
        QTextDocument document;
        QString error;
        EXPECT_FALSE(BuildGuideDocument(sources, document, error)) << c.what;
        EXPECT_TRUE(error.contains(c.named)) << c.what << ": " << error.toStdString();
    }
}

TEST_F(GuideDocumentTest, ThePdfIsTheSameBytesEveryTime) {
    Look("", "Factory Default", Qt::red);
    Write("chapters/01.md", "# Guide\n\nText.\n\n{{looks}}\n\n# Second\n\nMore.\n");
    QByteArray first;
    for (int run = 0; run < 2; ++run) {
        QTextDocument document;
        Build(document);
        // The two runs write to different names, so the output path must not reach the bytes
        // either.
        const QString path = dir.filePath(QString("guide%1.pdf").arg(run));
        QString error;
        ASSERT_TRUE(WriteGuidePdf(document, "Guide", path, error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        ASSERT_TRUE(pdf.startsWith("%PDF-"));
        if (run == 0)
            first = pdf;
        else
            EXPECT_TRUE(pdf == first) << "a random document id or the clock got in";
    }

    // The writer's clock is replaced even where a second has passed between two runs.
    const QByteArray written = "/CreationDate (D:20261218013559+01'00')\n/ID [<0a1b> <2c3d>]";
    // Both runs above may fall within one second, which would hide a clock left in the file. Here
    // the time moves from 01:35:59 to 01:36:00 and both halves of the ID differ.
    const QByteArray later = "/CreationDate (D:20261218013600+01'00')\n/ID [<9f8e> <7d6c>]";
    const QByteArray fixed = MakePdfReproducible(written);
    EXPECT_EQ(fixed, MakePdfReproducible(later));
    // A PDF's cross-reference table holds byte offsets, so replacements must be as long as what
    // they replace.
    EXPECT_EQ(fixed.size(), written.size()) << "cross-reference offsets would move";
    EXPECT_FALSE(fixed.contains("2026"));
}

}  // namespace
}  // namespace pigmora::test
