// What differs between the callers of the render-files loops (Renderer): where an image's
// pixels come from, what happens to the result, the largest output side, how progress and
// cancellation are reported and how the collected errors are shown. Every failure of an image
// becomes one line of the error text; the loop shows them all once, at the end. GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "filter/IHostAdapter.h"
#include "filter/ParameterMap.h"
#include "image/KVImageBuffer.h"
#include "image/KVResult.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace pigmora {

class RenderDelegate : public ProgressAbortDelegate {
public:
    ~RenderDelegate() override;

    // False renders nothing.
    virtual bool BeginRendering(const QStringList& paths) = 0;
    virtual void BeginImage(int index, const QString& path, const ParameterMap& parameters) = 0;
    // The image to render with its format and rects; empty, with a line appended to errors,
    // when it cannot be had.
    virtual std::shared_ptr<KVImageBuffer> LoadImage(QString& errors, PixelFormat& format,
                                                     Rect& imageRect, Rect& documentRect,
                                                     Rect& filterRect) = 0;
    // The largest output side in pixels; 0 or less for no limit.
    virtual int GetMaximumOutputSize() { return 0; }
    // True scales a smaller image up to that side too; saving to disk never enlarges.
    virtual bool EnlargesToMaximumOutputSize() { return false; }
    // Called once for every image that was rendered, whatever the result.
    virtual void SaveImage(std::shared_ptr<KVImageBuffer> image, KVResult result,
                           QString& errors) = 0;
    virtual void ShowErrors(const QString& errors) = 0;
    virtual QString GetOutputPath(const QString& sourcePath) = 0;
};

}  // namespace pigmora
