#include "app/RemoteRenderDelegate.h"

namespace pigmora {

bool RemoteRenderDelegate::BeginRendering(const QStringList& paths) {
    // The counters start from the list so that the reported fraction means something.
    total = int(paths.size());
    done = 0;
    return true;
}

void RemoteRenderDelegate::SaveImage(std::shared_ptr<KVImageBuffer>, KVResult, QString&) {
    ++done;
    SetBatchProgress(total > 0 ? double(done) / double(total) : 0.0);
}

void RemoteRenderDelegate::ShowErrors(const QString& errors) {
    if (!err_ || errors.isEmpty())
        return;
    std::fprintf(err_, "%s", errors.toLocal8Bit().constData());
    if (!errors.endsWith('\n'))
        std::fputc('\n', err_);
    std::fflush(err_);
}

}  // namespace pigmora
