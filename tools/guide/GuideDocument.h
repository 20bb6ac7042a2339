// The user guide, built from the Markdown chapters kept in docs/guide into one paged document
// and written as PDF through Qt's own writer.
//
// Chapters are the folder's *.md files in name order. Three kinds of line are ours:
//   ![caption](window/NAME.png)  a window picture from the shots folder; when NAME.tsv lies
//                                beside it (number, part name), the named parts follow as a list
//   ![caption](looks/FILE.png)   a picture from the looks folder
//   {{looks CATEGORY}}           every factory look of that category of the looks index
//                                (no category: the looks without one), whole picture and detail
//   {{new page}}                 the next block starts a page
// Looks of a category no chapter names are added after the last chapter, so none is left out.
// The looks index is index.tsv: category, name, description, picture file, detail file, one
// look a line. Level-one headings start a page too. The PDF carries fixed dates and a document
// id made from its content, so the same sources give the same bytes, in every process whose
// hash seed is fixed (QHashSeed::setDeterministicGlobalSeed, as pigmora_make_guide does: the
// writer lists fonts in hash order). GUI thread; needs a QGuiApplication (fonts).
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace pigmora {

struct GuideLook {
    QString category;
    QString name;
    QString description;
    QString picture;  // file names inside the looks folder
    QString detail;
};

struct GuideSources {
    QString chapters;  // folder of the Markdown chapters
    QString looks;     // folder of index.tsv and the looks' pictures
    QString shots;     // folder of the window pictures and their part lists
};

// The looks of index.tsv in its order; false with a message when it cannot be read or a line
// lacks a field.
bool ReadGuideLooks(const QString& indexPath, QList<GuideLook>& looks, QString& error);

// The chapters with our lines expanded into plain Markdown; false with a message when a
// chapter, the looks index or a named picture is missing.
bool ExpandGuideMarkdown(const GuideSources& sources, QString& markdown, QString& error);

// Lays the guide out in document; every picture it names is loaded as the document's
// resource. False with a message as above.
bool BuildGuideDocument(const GuideSources& sources, QTextDocument& document, QString& error);

// Prints the document on A4 pages with page numbers into path (replaced only when writing
// succeeded); false with a message.
bool WriteGuidePdf(QTextDocument& document, const QString& title, const QString& path,
                   QString& error);

// The PDF writer's creation date and document id replaced by fixed values of the same length,
// so the cross-reference offsets stay right.
QByteArray MakePdfReproducible(QByteArray pdf);

}  // namespace pigmora
