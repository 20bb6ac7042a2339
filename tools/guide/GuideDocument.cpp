#include "tools/guide/GuideDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace pigmora {

namespace {

// How wide pictures may be drawn, in the units the layout gives them (pixels at 96 dpi): 160 mm,
// a little less than the text column QTextDocument::print leaves on an A4 page between its
// margins (about 166 mm), so that a line of pictures never wraps.
constexpr double kTextWidth = 160.0 / 25.4 * 96.0;
// Between two pictures on one line.
constexpr double kPictureGap = 12.0;
// A line of its own that starts a new page with the block after it.
const QString kNewPage = QStringLiteral("{{new page}}");

const QRegularExpression& PictureLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*!\[([^\]]*)\]\(([^)\s]+)\)\s*$)"));
    return re;
}

const QRegularExpression& LooksLine() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*\{\{looks(?:\s+([^}]*?))?\s*\}\}\s*$)"));
    return re;
}

// "window/x.png" and "looks/x.png" name files of the two picture folders.
QString PicturePath(const GuideSources& sources, const QString& reference) {
    const int slash = reference.indexOf('/');
    if (slash < 0)
        return QString();
    const QString folder = reference.left(slash);
    const QString name = QUrl::fromPercentEncoding(reference.mid(slash + 1).toUtf8());
    if (name.isEmpty() || name.contains('/') || name.startsWith('.'))
        return QString();
    if (folder == QLatin1String("window"))
        return QDir(sources.shots).filePath(name);
    if (folder == QLatin1String("looks"))
        return QDir(sources.looks).filePath(name);
    return QString();
}

// Markdown takes a file name with blanks only when they are escaped.
QString Reference(const QString& folder, const QString& file) {
    return folder + '/' + QString::fromUtf8(QUrl::toPercentEncoding(file));
}

// A look: its name, its description and its two pictures side by side on one line, which a
// page never splits.
QString LooksMarkdown(const QList<GuideLook>& looks) {
    QString md;
    for (const GuideLook& look : looks) {
        md += QStringLiteral("### %1\n\n").arg(look.name);
        if (!look.description.isEmpty())
            md += look.description + QStringLiteral("\n\n");
        md += QStringLiteral("![%1](%2) ![%3](%4)\n\n")
                  .arg(look.name, Reference(QStringLiteral("looks"), look.picture),
                       look.name + QStringLiteral(", detail"),
                       Reference(QStringLiteral("looks"), look.detail));
        md += QStringLiteral("*Left: the whole picture. Right: a detail at 100 %.*\n\n");
    }
    return md;
}

// The named parts of a window picture: "NAME.tsv" beside "NAME.png", one "number<TAB>part"
// a line, as a numbered list under the picture.
QString PartsMarkdown(const QString& picturePath) {
    QFile parts(QFileInfo(picturePath).path() + '/' + QFileInfo(picturePath).completeBaseName() +
                QStringLiteral(".tsv"));
    if (!parts.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString md;
    for (const QString& line : QString::fromUtf8(parts.readAll()).split('\n')) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 2 && !fields[1].trimmed().isEmpty())
            md += QStringLiteral("%1. %2\n").arg(fields[0].trimmed(), fields[1].trimmed());
    }
    return md.isEmpty() ? md : md + '\n';
}

QString ChapterText(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Pictures are the document's resources. A picture alone on its line is drawn as wide as the
// column allows and never wider than its own pixels at 96 dpi; pictures that share a line
// (a look and its detail) are drawn at one height that fills the column.
bool ShapePictures(const GuideSources& sources, QTextDocument& document, QString& error) {
    QHash<QString, QImage> loaded;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<QTextFragment> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                fragments.append(it.fragment());
        }
        double aspects = 0.0;  // the line's width per unit of height
        for (const QTextFragment& fragment : fragments) {
            const QString reference = fragment.charFormat().toImageFormat().name();
            if (!loaded.contains(reference)) {
                const QString path = PicturePath(sources, reference);
                const QImage picture(path);
                if (picture.isNull()) {
                    error = QStringLiteral("cannot read the picture %1").arg(path);
                    return false;
                }
                loaded.insert(reference, picture);
                document.addResource(QTextDocument::ImageResource, QUrl(reference), picture);
            }
            aspects += double(loaded[reference].width()) / loaded[reference].height();
        }
        const double lineHeight =
            (kTextWidth - kPictureGap * double(fragments.size() - 1)) / std::max(aspects, 1e-9);
        for (const QTextFragment& fragment : fragments) {
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QImage& picture = loaded[image.name()];
            const double aspect = double(picture.width()) / picture.height();
            const double width = fragments.size() == 1
                                     ? std::min<double>(picture.width(), kTextWidth)
                                     : lineHeight * aspect;
            image.setWidth(width);
            image.setHeight(width / aspect);
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    return true;
}

// Tables as one grid of thin lines across the column, their heading row shaded.
void ShapeTables(QTextDocument& document) {
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(0.5);
        format.setBorderBrush(QColor(150, 150, 150));
        format.setCellSpacing(0);
        format.setCellPadding(3);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextCharFormat shaded = cell.format();
            shaded.setBackground(QColor(230, 230, 230));
            cell.setFormat(shaded);
        }
    }
}

// A block that is nothing but pictures.
bool IsPictureLine(const QTextBlock& block) {
    bool pictures = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            pictures = true;
        else if (!it.fragment().text().trimmed().isEmpty())
            return false;
    }
    return pictures;
}

// A heading stays on the page of what follows it, the text just above a line of pictures (a
// look's description) with the pictures, and pictures with a short caption under them, so no
// page ends on a title whose pictures are overleaf. Tables split where they must.
bool KeepsWithNext(const QTextBlock& block) {
    const QTextBlock next = block.next();
    if (!next.isValid() || QTextCursor(block).currentTable() || QTextCursor(next).currentTable())
        return false;
    // Told by its length: a block below the page being laid out has no lines yet.
    const bool caption = IsPictureLine(block) && !IsPictureLine(next) && next.length() <= 80;
    return block.blockFormat().headingLevel() > 0 || IsPictureLine(next) || caption;
}

// The layout follows a changed block format only in part (a page break added in the middle
// leaves later pages unpainted); a change of the page size lays the whole document out again.
void LayOutAgain(QTextDocument& document) {
    const QSizeF page = document.pageSize();
    document.setPageSize(page + QSizeF(0, 1));
    document.setPageSize(page);
}

// Moves each group that a page would split to the top of the next page. A group taller than
// half a page is left to split where it must. A group that reaches into the bottom margin counts
// as split: the layout moves such a last line overleaf when it paints.
void KeepGroupsTogether(QTextDocument& document, double pageHeight, double bottomMargin) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    auto page = [&](double y) { return int(y / pageHeight); };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!KeepsWithNext(block))
            continue;
        QTextBlock first = block;
        while (first.previous().isValid() && KeepsWithNext(first.previous()))
            first = first.previous();
        QTextBlock last = block.next();
        while (KeepsWithNext(last))
            last = last.next();
        // The group's own height, without the gap of a page break inside it.
        double height = 0.0;
        for (QTextBlock b = first;; b = b.next()) {
            height += layout->blockBoundingRect(b).height();
            if (b == last)
                break;
        }
        const QRectF top = layout->blockBoundingRect(first);
        const QRectF bottom = layout->blockBoundingRect(last);
        const double pageEnd = (page(top.top()) + 1) * pageHeight - bottomMargin;
        if (bottom.bottom() <= pageEnd || height > pageHeight / 2 ||
            first.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            continue;
        QTextBlockFormat format = first.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(first).setBlockFormat(format);
        LayOutAgain(document);
        block = last;
    }
}

// Lays the document out on the writer's A4 pages, in its own resolution, with 2 cm margins
// and the page number at the foot of each page, and paints the pages.
void PrintPages(QTextDocument& document, QPdfWriter& writer) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    layout->setPaintDevice(&writer);
    // The layout takes frame margins in pixels at 96 dpi and scales them to the device.
    const double margin = 2.0 / 2.54 * writer.logicalDpiY();
    const QSizeF page(writer.width(), writer.height());
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(2.0 / 2.54 * 96.0);
    document.rootFrame()->setFrameFormat(frame);
    document.setPageSize(page);
    KeepGroupsTogether(document, page.height(), margin);

    QPainter painter(&writer);
    QFont numberFont = document.defaultFont();
    numberFont.setPointSizeF(9);
    for (int number = 1; number <= document.pageCount(); ++number) {
        if (number > 1)
            writer.newPage();
        painter.save();
        painter.translate(0, -(number - 1) * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, (number - 1) * page.height(), page.width(), page.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);
        painter.restore();
        painter.setFont(numberFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, page.height() - margin, page.width(), margin / 2),
                         Qt::AlignCenter, QString::number(number));
    }
    // The writer goes when printing is done; the layout must not keep it.
    layout->setPaintDevice(nullptr);
}

}  // namespace

bool ReadGuideLooks(const QString& indexPath, QList<GuideLook>& looks, QString& error) {
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read the looks index %1").arg(indexPath);
        return false;
    }
    looks.clear();
    int number = 0;
    for (const QString& line : QString::fromUtf8(index.readAll()).split('\n')) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split('\t');
        if (fields.size() < 5 || fields[1].isEmpty() || fields[3].isEmpty() ||
            fields[4].isEmpty()) {
            error = QStringLiteral(
                        "%1:%2: expected category, name, description, picture and "
                        "detail separated by tabs")
                        .arg(indexPath)
                        .arg(number);
            return false;
        }
        looks.append({fields[0], fields[1], fields[2], fields[3], fields[4].trimmed()});
    }
    if (looks.isEmpty()) {
        error = QStringLiteral("the looks index %1 names no look").arg(indexPath);
        return false;
    }
    return true;
}

bool ExpandGuideMarkdown(const GuideSources& sources, QString& markdown, QString& error) {
    QList<GuideLook> looks;
    if (!ReadGuideLooks(QDir(sources.looks).filePath(QStringLiteral("index.tsv")), looks, error))
        return false;
    const QStringList chapters =
        QDir(sources.chapters).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    if (chapters.isEmpty()) {
        error = QStringLiteral("no chapters (*.md) in %1").arg(sources.chapters);
        return false;
    }
    QStringList shownCategories;
    auto looksOf = [&](const QString& category) {
        QList<GuideLook> chosen;
        for (const GuideLook& look : looks) {
            if (look.category.compare(category, Qt::CaseInsensitive) == 0)
                chosen.append(look);
        }
        return chosen;
    };
    markdown.clear();
    for (const QString& chapter : chapters) {
        const QString text = ChapterText(QDir(sources.chapters).filePath(chapter), error);
        if (!error.isEmpty())
            return false;
        for (const QString& line : text.split('\n')) {
            if (const QRegularExpressionMatch m = LooksLine().match(line); m.hasMatch()) {
                const QString category = m.captured(1).trimmed();
                shownCategories.append(category.toLower());
                markdown += LooksMarkdown(looksOf(category));
                continue;
            }
            markdown += line + '\n';
            if (const QRegularExpressionMatch m = PictureLine().match(line); m.hasMatch()) {
                const QString path = PicturePath(sources, m.captured(2));
                if (path.isEmpty() || !QFileInfo::exists(path)) {
                    error = QStringLiteral("%1: no picture %2").arg(chapter, m.captured(2));
                    return false;
                }
                markdown += '\n' + PartsMarkdown(path);
            }
        }
        markdown += '\n';
    }
    // Looks of categories no chapter shows come last, under their own names.
    QStringList leftOver;
    for (const GuideLook& look : looks) {
        if (!shownCategories.contains(look.category.toLower()) &&
            !leftOver.contains(look.category, Qt::CaseInsensitive))
            leftOver.append(look.category);
    }
    if (!leftOver.isEmpty()) {
        markdown += QStringLiteral("# More factory looks\n\n");
        for (const QString& category : leftOver) {
            markdown += QStringLiteral("## %1\n\n")
                            .arg(category.isEmpty() ? QStringLiteral("Other looks") : category);
            markdown += LooksMarkdown(looksOf(category));
        }
    }
    return true;
}

bool BuildGuideDocument(const GuideSources& sources, QTextDocument& document, QString& error) {
    QString markdown;
    if (!ExpandGuideMarkdown(sources, markdown, error))
        return false;
    // A font every build machine of ours has, so the pages do not depend on the desktop's.
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    // "{{new page}}" lines go, and the block after each starts a page; so does every chapter.
    QList<int> newPages;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed() == kNewPage)
            newPages.prepend(block.position());
    }
    for (int position : newPages) {
        const QTextBlock marker = document.findBlock(position);
        QTextBlock next = marker.next();
        if (!next.isValid() || position == 0)
            continue;
        // The marker and the separator before it go; the block before and after stay.
        QTextCursor cursor(&document);
        cursor.setPosition(position - 1);
        cursor.setPosition(position + marker.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        next = document.findBlock(position - 1).next();
        QTextBlockFormat format = next.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(next).setBlockFormat(format);
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 1 && block.position() > 0) {
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
        }
    }
    if (!ShapePictures(sources, document, error))
        return false;
    ShapeTables(document);
    return true;
}

QByteArray MakePdfReproducible(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral(R"(/CreationDate \(D:(\d{14}))"));
    static const QRegularExpression id(
        QStringLiteral(R"(/ID \[\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>)"));
    QString text = QString::fromLatin1(pdf);
    for (auto it = date.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text.replace(m.capturedStart(1), 14, QStringLiteral("20000101000000"));
    }
    // Everything but the id itself names the document: the content's digest becomes its id.
    QList<QRegularExpressionMatch> ids;
    for (auto it = id.globalMatch(text); it.hasNext();)
        ids.append(it.next());
    for (const QRegularExpressionMatch& m : ids) {
        for (int part = 1; part <= 2; ++part)
            text.replace(m.capturedStart(part), m.capturedLength(part),
                         QString(m.capturedLength(part), '0'));
    }
    const QByteArray digest =
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex();
    for (const QRegularExpressionMatch& m : ids) {
        for (int part = 1; part <= 2; ++part)
            text.replace(m.capturedStart(part), m.capturedLength(part),
                         QString::fromLatin1(digest.left(m.capturedLength(part))));
    }
    return text.toLatin1();
}

bool WriteGuidePdf(QTextDocument& document, const QString& title, const QString& path,
                   QString& error) {
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setTitle(title);
        writer.setCreator(title);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(300);
        // Our own metadata: the writer's would carry the clock and a random id.
        writer.setDocumentXmpMetadata(
            QStringLiteral(
                "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
                "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt>"
                "</dc:title>\n"
                "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
                .arg(title.toHtmlEscaped())
                .toUtf8());
        PrintPages(document, writer);
    }
    if (pdf.isEmpty()) {
        error = QStringLiteral("the PDF writer wrote nothing");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(MakePdfReproducible(pdf)) < 0 ||
        !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace pigmora
