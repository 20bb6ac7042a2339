// One final render of one image: where pixels come from and go to, who hears of progress and
// is asked about aborts, the filter and its parameters (a copy), the render scale, the pixel
// format, the rects and the purpose. Built on the caller's stack, handed to RenderFinalImage
// and destroyed when it returns; GUI thread only. Tasks see its per-run view, StageRunInfo.
#pragma once

#include <memory>

#include "filter/Filter.h"
#include "filter/IHostAdapter.h"
#include "filter/ParameterMap.h"
#include "image/KVImageBuffer.h"
#include "image/KVResult.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace pigmora {

class RenderContext {
public:
    IHostAdapter* hostAdapter = nullptr;             // only when rendering for the plug-in
    ProgressAbortDelegate* progressAbort = nullptr;  // may be null
    std::shared_ptr<Filter> filter;
    double scale = 1.0;
    bool useAllThreads = true;
    ParameterMap parameters;
    PixelFormat pixelFormat;
    Rect imageRect;
    Rect filterRect;
    Rect documentRect;
    int purpose = 0;
    std::shared_ptr<KVImageBuffer> input;   // without a host adapter
    std::shared_ptr<KVImageBuffer> output;  // without a host adapter
    std::shared_ptr<KVImageBuffer>
        renderMask;  // one channel, at render scale, over the scaled filter rect
    std::shared_ptr<KVImageBuffer> fullMask;  // one channel, full resolution, over the filter rect
    // Handed on to the run record as they are; callers that know them set them after
    // construction.
    bool sessionFlag = false;
    int seed = 0;

    RenderContext(IHostAdapter* host, ProgressAbortDelegate* progress,
                  std::shared_ptr<Filter> renderFilter, double renderScale, bool allThreads,
                  const ParameterMap& renderParameters, const PixelFormat& format,
                  const Rect& image, const Rect& filterArea, const Rect& document,
                  int renderPurpose, std::shared_ptr<KVImageBuffer> source,
                  std::shared_ptr<KVImageBuffer> destination,
                  std::shared_ptr<KVImageBuffer> scaledMask, std::shared_ptr<KVImageBuffer> mask);
    ~RenderContext();

    const Rect& GetImageRect() const { return imageRect; }
    bool HasMask() const;
    // The full-resolution mask over rect into the buffer.
    KVResult ReadMask(const Rect& rect, KVImageBuffer& buffer) const;
    // The buffer's rect of the whole source scaled to size (origin 0, 0); a 16-bit source is
    // reduced to 8 bits for an 8-bit buffer, never the other way.
    KVResult ReadScaledSource(KVImageBuffer& buffer, IntPoint size) const;
    bool IsUserAborted() const;
};

}  // namespace pigmora
