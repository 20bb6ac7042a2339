/*
 * Loads the photos of a batch from disk, names and checks their outputs, and saves the painted
 * results, passing progress on to an optional receiver. BeginRendering resets the batch, then each
 * image goes through BeginImage, LoadImage and SaveImage in that order, because the last two work
 * on the current path and index that BeginImage sets. Problems are appended to the caller's error
 * text, so one bad image does not end the batch. The sets of source and written files keep a
 * result from replacing an original photo or an earlier result.
 */
#include "app/RenderAndSaveToDiskDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <new>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "imageio/ImageIO.h"
#include "platform/FileIdentity.h"

namespace pigmora {

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("QObject", text);
}

IHostAdapter* Host() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}
}  // namespace

RenderAndSaveToDiskDelegate::RenderAndSaveToDiskDelegate(ProgressAbortDelegate* progressReceiver,
                                                         const QString& outputFolder,
                                                         const QString& nameSuffix)
    : progressReceiver(progressReceiver),
      outputFolder(outputFolder),
      nameSuffix(nameSuffix),
      imageIO(std::make_shared<ImageIO>()) {}

RenderAndSaveToDiskDelegate::~RenderAndSaveToDiskDelegate() = default;

// Without a receiver there is nobody to abort the batch, so it runs to its end.
bool RenderAndSaveToDiskDelegate::IsAborted() {
    return progressReceiver ? progressReceiver->IsAborted() : false;
}

void RenderAndSaveToDiskDelegate::SetProgress(double fraction) {
    if (progressReceiver)
        progressReceiver->SetProgress(fraction);
}

void RenderAndSaveToDiskDelegate::SetBatchProgress(double fraction) {
    if (progressReceiver)
        progressReceiver->SetBatchProgress(fraction);
}

bool RenderAndSaveToDiskDelegate::BeginRendering(const QStringList& paths) {
    total = int(paths.size());
    done = 0;
    sourceFiles.clear();
    writtenFiles.clear();
    // All sources are recorded before the first save, so an early image cannot overwrite a photo
    // that is only due later.
    for (const QString& p : paths)
        sourceFiles.insert(FileIdentity(p));
    return true;
}

void RenderAndSaveToDiskDelegate::BeginImage(int index, const QString& path, const ParameterMap&) {
    currentIndex = index;
    currentPath = path;
    if (imageBegun)
        imageBegun(index, total, path);
    // Counts finished images, not the one beginning: the third of four starts at 2 / 4 = 0.5. An
    // empty batch gives 0 instead of dividing by zero.
    SetBatchProgress(total > 0 ? double(done) / double(total) : 0.0);
}

std::shared_ptr<KVImageBuffer> RenderAndSaveToDiskDelegate::LoadImage(
    QString& errors, PixelFormat& format, Rect& imageRect, Rect& documentRect, Rect& filterRect) {
    format = PixelFormat();
    imageRect = documentRect = filterRect = Rect(0, 0, 0, 0);
    // An output that cannot be written is refused before the render, not after it.
    const QString refusal = OutputRefusal(GetOutputPath(currentPath));
    if (!refusal.isEmpty()) {
        errors += refusal;
        return nullptr;
    }
    try {
        // Read leaves its result in imageIO->image, and SaveImage later uses the same imageIO
        // object.
        imageIO->Read(currentPath);
        std::shared_ptr<KVImageBuffer> image = imageIO->image;
        IHostAdapter* host = Host();
        // The host decides the format if there is one; otherwise four channels mean RGBA and any
        // other number RGB.
        format = host ? host->GetPixelFormat(image)
                      : (image->channels == 4 ? PixelFormat::RGBA() : PixelFormat::RGB());
        // A photo from disk is its own document, so all three rectangles are the whole image.
        imageRect = documentRect = filterRect = image->rect;
        return image;
    } catch (const ImageIOException& e) {
        errors += Tr("Unable to load '%1': %2\n").arg(currentPath, e.MessageAbout(currentPath));
    } catch (const std::bad_alloc&) {
        errors += Tr("Unable to load '%1': Ran out of memory.\n").arg(currentPath);
    } catch (...) {
        errors += Tr("Unable to load '%1'. Please verify that it is a valid TIFF image.\n")
                      .arg(currentPath);
    }
    // The format may have been set before the exception, so a failed load hands back the default
    // one with the null image.
    format = PixelFormat();
    return nullptr;
}

void RenderAndSaveToDiskDelegate::SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result,
                                            QString& errors) {
    // The render's polls sample its progress and the last one may come well before its end:
    // a painted photo's bar ends full.
    if (result.Code() == KVResult::Success)
        SetProgress(1.0);
    // Failed and aborted images count too, so the batch bar still reaches its end.
    ++done;
    SetBatchProgress(total > 0 ? double(done) / double(total) : 0.0);
    if (result.Code() != KVResult::Success)
        return;
    lastOutputPath = GetOutputPath(currentPath);
    // Checked before the render too; an output path never changes between the two.
    const QString refusal = OutputRefusal(lastOutputPath);
    if (!refusal.isEmpty()) {
        errors += refusal;
        return;
    }
    try {
        imageIO->Save(currentPath, lastOutputPath, image, 0.9f);
        // Recorded only after Save returned without an exception, so a failed output does not
        // block a later image from using the same path.
        writtenFiles.insert(FileIdentity(lastOutputPath));
        savedPaths.append(lastOutputPath);
        // Saved, but without a block or value its format cannot hold: the report says which.
        for (const QString& line : imageIO->leftOut)
            errors += line + "\n";
    } catch (const ImageIOException& e) {
        errors += SaveError(lastOutputPath, e.MessageAbout(lastOutputPath));
    } catch (const std::bad_alloc&) {
        errors += SaveError(lastOutputPath, Tr("Ran out of memory."));
    } catch (...) {
        errors += (lastOutputPath == currentPath
                       ? Tr("Unable to save '%1'. Please verify that it is a valid TIFF image.")
                             .arg(currentPath)
                       : Tr("Unable to save '%1' to '%2'. Please verify that it is a valid TIFF "
                            "image.")
                             .arg(currentPath, lastOutputPath)) +
                  "\n";
    }
}

// Names the file once when it is saved over its source, and both paths otherwise.
QString RenderAndSaveToDiskDelegate::SaveError(const QString& output, const QString& reason) const {
    if (output == currentPath)
        return Tr("Unable to save '%1': %2\n").arg(currentPath, reason);
    return Tr("Unable to save '%1' to '%2': %3\n").arg(currentPath, output, reason);
}

// Returns the reason why the output may not be written, or an empty string when nothing speaks
// against it. It depends on currentPath, both for the wording and to recognise the image's own
// source.
QString RenderAndSaveToDiskDelegate::OutputRefusal(const QString& output) const {
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix != "jpg" && suffix != "jpeg" && suffix != "tif" && suffix != "tiff")
        return SaveError(output, Tr("Unsupported image format. A painting is saved as JPEG "
                                    "(.jpg, .jpeg) or TIFF (.tif, .tiff), by the suffix of its "
                                    "name."));
    // Files are compared by identity and not by path text, the same way the two sets were filled.
    const QString target = FileIdentity(output);
    // With replacesSources set, an image may overwrite its own source, but still not the source of
    // another image in the batch.
    const bool ownSource = replacesSources && target == FileIdentity(currentPath);
    if (sourceFiles.contains(target) && !ownSource)
        return SaveError(output, Tr("the painting would replace an original photo."));
    if (writtenFiles.contains(target))
        return SaveError(output, Tr("it already holds another result of this batch."));
    try {
        // Throws when the path cannot be used; the exception's text becomes the refusal.
        ImageIO::CheckOutput(output);
    } catch (const ImageIOException& e) {
        return SaveError(output, e.MessageAbout(output));
    }
    return QString();
}

// Shows the collected errors in a modal dialog and returns once it is closed; with no errors no
// dialog appears.
void RenderAndSaveToDiskDelegate::ShowErrors(const QString& errors) {
    if (errors.isEmpty())
        return;
    QDialog report(QApplication::activeWindow(), Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    report.setWindowTitle(BaseGraphicsApplication::ProductName());
    auto* layout = new QVBoxLayout(&report);
    auto* ok = new QPushButton(Tr("OK"), &report);
    ok->setObjectName(QStringLiteral("errorReportOk"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    auto* text = new QTextEdit(&report);
    text->setObjectName(QStringLiteral("errorReportText"));
    text->setReadOnly(true);
    text->setMinimumWidth(450);
    text->setPlainText(errors);
    layout->addWidget(text);
    QObject::connect(ok, &QPushButton::clicked, &report, &QDialog::accept);
    report.exec();
}

// Plays the batch through without rendering and returns all refusals together, so they can be
// known before any work starts. It resets the counters and file sets through BeginRendering, so it
// must not be called while a batch is running.
QString RenderAndSaveToDiskDelegate::RefusedOutputs(const QStringList& sources) {
    BeginRendering(sources);
    QString refusals;
    for (int i = 0; i < sources.size(); ++i) {
        currentIndex = i;
        currentPath = sources[i];
        const QString output = GetOutputPath(currentPath);
        const QString refusal = OutputRefusal(output);
        refusals += refusal;
        // Marks the output as if it had been written, so a clash inside the batch shows up. Two
        // photos named "sea.tif" from different folders with one output folder get the same path,
        // and the second is refused.
        if (refusal.isEmpty())
            writtenFiles.insert(FileIdentity(output));
    }
    // The batch itself begins afresh.
    writtenFiles.clear();
    currentIndex = 0;
    // With the current path cleared, an explicit output path no longer matches a real source until
    // BeginImage sets the path again.
    currentPath.clear();
    return refusals;
}

// An explicit path from outputPaths wins, but only for the current image and only if its entry is
// not empty; otherwise the name is built from the source.
QString RenderAndSaveToDiskDelegate::GetOutputPath(const QString& sourcePath) {
    if (currentIndex >= 0 && currentIndex < outputPaths.size() &&
        !outputPaths[currentIndex].isEmpty() && sourcePath == currentPath)
        return outputPaths[currentIndex];
    const QFileInfo source(sourcePath);
    const QString folder = outputFolder.isEmpty() ? source.absolutePath() : outputFolder;
    // Splits at the first dot, so the name suffix goes before it: "sea.v2.tif" with "_p" becomes
    // "sea_p.v2.tif". With no output folder and an empty suffix the result is normally the
    // source's own path.
    return folder + "/" + source.baseName() + nameSuffix + "." + source.completeSuffix();
}

}  // namespace pigmora
