// pigmora_make_guide --chapters DIR --looks DIR --shots DIR --out FILE.pdf
// Builds the user guide from its Markdown chapters, the factory looks' pictures and the
// window's pictures. Exit code 0 when the PDF was written, 1 when a source is missing or
// unreadable, 2 for bad arguments.
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

#include "tools/guide/GuideDocument.h"

int main(int argc, char** argv) {
    // The PDF writer lists the fonts in the order of a hash, which a random seed would change
    // from run to run.
    QHashSeed::setDeterministicGlobalSeed();
    // Fonts need no runtime folder; a private one keeps Qt from warning about a missing one.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("chapters"), QStringLiteral("Markdown chapters"), "dir"});
    parser.addOption({QStringLiteral("looks"), QStringLiteral("factory looks"), "dir"});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("window pictures"), "dir"});
    parser.addOption({QStringLiteral("out"), QStringLiteral("the PDF"), "file"});
    parser.process(app);
    const pigmora::GuideSources sources{parser.value("chapters"), parser.value("looks"),
                                        parser.value("shots")};
    const QString out = parser.value("out");
    if (sources.chapters.isEmpty() || sources.looks.isEmpty() || sources.shots.isEmpty() ||
        out.isEmpty()) {
        std::fprintf(stderr,
                     "usage: pigmora_make_guide --chapters DIR --looks DIR --shots DIR --out "
                     "FILE.pdf\n");
        return 2;
    }
    QTextDocument document;
    QString error;
    if (!pigmora::BuildGuideDocument(sources, document, error) ||
        !pigmora::WriteGuidePdf(document, QStringLiteral("Pigmora 3 User Guide"), out, error)) {
        std::fprintf(stderr, "pigmora_make_guide: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
