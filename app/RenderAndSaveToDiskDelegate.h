// The render delegate of the stand-alone batch: it loads each image file with its own ImageIO,
// and saves the result with the same object, so that the source's resolution, metadata and
// compression carry over. A result goes to its own output path when one is given for its
// index, else to outputFolder (the source's folder when empty) under the source's base name
// (up to its first dot), nameSuffix, a dot and the source's complete suffix: with neither
// folder nor suffix, the source's own path. Each output is checked before its image is loaded
// and rendered: an output that cannot be written (its suffix, its folder, the file there), a
// photo of the batch, or a result already written in this batch is refused with an error line
// naming the source (and the output where it differs), and that image is never painted. Only a
// delegate told that it replaces
// its sources (the window's batch) writes a result over its own photo; the painting is written
// to a temporary file and renamed over the photo once complete, so a failed or cancelled run
// leaves the photo as it was.
//
// Progress and cancellation are forwarded to the progress receiver (none: never aborted).
// Errors are shown once in a modal report box (nothing for an empty text). GUI thread.
#pragma once

#include <QSet>
#include <functional>

#include "app/RenderDelegate.h"

namespace pigmora {

class ImageIO;

class RenderAndSaveToDiskDelegate : public RenderDelegate {
public:
    RenderAndSaveToDiskDelegate(ProgressAbortDelegate* progressReceiver,
                                const QString& outputFolder, const QString& nameSuffix);
    ~RenderAndSaveToDiskDelegate() override;

    // Output files by image index; an empty entry (or none) uses the folder and suffix.
    void SetOutputPaths(const QStringList& paths) { outputPaths = paths; }
    // Whether each result may replace its own source photo (never another photo).
    void SetReplacesSources(bool replaces) { replacesSources = replaces; }
    // Told of each image as it begins (index, number of images, source path).
    void SetImageBegun(std::function<void(int, int, const QString&)> handler) {
        imageBegun = std::move(handler);
    }

    bool IsAborted() override;
    void SetProgress(double fraction) override;
    void SetBatchProgress(double fraction) override;

    bool BeginRendering(const QStringList& paths) override;
    void BeginImage(int index, const QString& path, const ParameterMap& parameters) override;
    std::shared_ptr<KVImageBuffer> LoadImage(QString& errors, PixelFormat& format, Rect& imageRect,
                                             Rect& documentRect, Rect& filterRect) override;
    void SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result, QString& errors) override;
    void ShowErrors(const QString& errors) override;
    QString GetOutputPath(const QString& sourcePath) override;

    // The refusals of the outputs of a whole batch of sources (as BeginRendering takes
    // them), each as SaveImage would give it, checked before anything is loaded: empty when
    // every result may be written. Two sources with one output are refused too.
    QString RefusedOutputs(const QStringList& sources);

    // The output files written so far, in order.
    const QStringList& SavedPaths() const { return savedPaths; }
    const QString& LastOutputPath() const { return lastOutputPath; }

protected:
    ProgressAbortDelegate* progressReceiver;
    QString outputFolder;
    QString nameSuffix;
    QStringList outputPaths;
    QString currentPath;
    int total = 0;
    int currentIndex = 0;
    int done = 0;
    std::shared_ptr<ImageIO> imageIO;
    QString lastOutputPath;
    QStringList savedPaths;
    QSet<QString> sourceFiles;   // canonical paths of the batch's sources
    QSet<QString> writtenFiles;  // canonical paths of the results written
    std::function<void(int, int, const QString&)> imageBegun;
    bool replacesSources = false;

private:
    // "Unable to save 'source'" (" to 'output'" where it differs) ": reason".
    QString SaveError(const QString& output, const QString& reason) const;
    // Empty when the result of the current image may be written to output.
    QString OutputRefusal(const QString& output) const;
};

}  // namespace pigmora
