/*
 * Adds console output around the disk-saving delegate, which still begins and saves each image
 * itself. Before a path or an error is printed, the progress bar's line is ended, so the text does
 * not land behind the bar. The streams and the progress object are used but not released here, and
 * a null progress object is skipped.
 */
#include "app/ConsoleRenderDelegate.h"

namespace pigmora {

ConsoleRenderDelegate::ConsoleRenderDelegate(ConsoleProgress* progress, std::FILE* out,
                                             std::FILE* err, const QString& outputFolder,
                                             const QString& nameSuffix)
    : RenderAndSaveToDiskDelegate(progress, outputFolder, nameSuffix),
      progress_(progress),
      out_(out),
      err_(err) {}

void ConsoleRenderDelegate::BeginImage(int index, const QString& path,
                                       const ParameterMap& parameters) {
    RenderAndSaveToDiskDelegate::BeginImage(index, path, parameters);
    if (progress_)
        progress_->BeginImage(index, total, path);
}

void ConsoleRenderDelegate::SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result,
                                      QString& errors) {
    // Success is read from the list's growth: from 2 to 3 entries, the new last path is printed;
    // still at 2, nothing is.
    const qsizetype before = SavedPaths().size();
    RenderAndSaveToDiskDelegate::SaveImage(std::move(image), result, errors);
    if (progress_)
        progress_->Finish();
    if (SavedPaths().size() > before) {
        std::fprintf(out_, "%s\n", SavedPaths().last().toLocal8Bit().constData());
        std::fflush(out_);
    }
}

void ConsoleRenderDelegate::ShowErrors(const QString& errors) {
    if (progress_)
        progress_->Finish();
    if (errors.isEmpty())
        return;
    std::fprintf(err_, "%s", errors.toLocal8Bit().constData());
    if (!errors.endsWith('\n'))
        std::fputc('\n', err_);
    std::fflush(err_);
}

}  // namespace pigmora
