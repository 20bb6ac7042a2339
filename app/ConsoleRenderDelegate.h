// The render delegate of a start without a window: it loads and saves like the stand-alone
// batch, shows progress on standard error (ConsoleProgress), writes each saved file's path to
// standard output, one a line, and reports the collected errors on standard error instead of
// in a box, so that nothing ever waits for a user.
#pragma once

#include <cstdio>

#include "app/ConsoleProgress.h"
#include "app/RenderAndSaveToDiskDelegate.h"

namespace pigmora {

class ConsoleRenderDelegate : public RenderAndSaveToDiskDelegate {
public:
    ConsoleRenderDelegate(ConsoleProgress* progress, std::FILE* out, std::FILE* err,
                          const QString& outputFolder, const QString& nameSuffix);

    void BeginImage(int index, const QString& path, const ParameterMap& parameters) override;
    void SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result, QString& errors) override;
    void ShowErrors(const QString& errors) override;

private:
    ConsoleProgress* progress_;
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace pigmora
