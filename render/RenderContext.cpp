/*
 * Supplies a final render with source and mask pixels from one of two origins: the host adapter
 * when there is one, else the buffers handed to the constructor. The adapter's result is returned
 * as it is, so the buffers are no fallback for a host that fails. Without an adapter, source reads
 * copy or resample in row bands or tiles, after reducing 16 bits to 8 where the destination needs
 * it.
 */
#include "render/RenderContext.h"

#include <QThread>

#include "image/ImageImpl.h"
#include "image/ImageResize.h"
#include "image/ParallelFor.h"

namespace pigmora {

RenderContext::RenderContext(IHostAdapter* host, ProgressAbortDelegate* progress,
                             std::shared_ptr<Filter> renderFilter, double renderScale,
                             bool allThreads, const ParameterMap& renderParameters,
                             const PixelFormat& format, const Rect& image, const Rect& filterArea,
                             const Rect& document, int renderPurpose,
                             std::shared_ptr<KVImageBuffer> source,
                             std::shared_ptr<KVImageBuffer> destination,
                             std::shared_ptr<KVImageBuffer> scaledMask,
                             std::shared_ptr<KVImageBuffer> mask)
    : hostAdapter(host),
      progressAbort(progress),
      filter(std::move(renderFilter)),
      scale(renderScale),
      useAllThreads(allThreads),
      parameters(renderParameters),
      pixelFormat(format),
      imageRect(image),
      filterRect(filterArea),
      documentRect(document),
      purpose(renderPurpose),
      input(std::move(source)),
      output(std::move(destination)),
      renderMask(std::move(scaledMask)),
      fullMask(std::move(mask)) {}

// Releases the buffers, the parameters and then the filter, in reverse order of declaration. The
// host and progress pointers are raw and stay with their owners.
RenderContext::~RenderContext() {
    fullMask.reset();
    renderMask.reset();
    output.reset();
    input.reset();
    parameters.clear();
    filter.reset();
}

bool RenderContext::HasMask() const {
    return hostAdapter ? hostAdapter->HasMask() : bool(renderMask);
}

KVResult RenderContext::ReadMask(const Rect& rect, KVImageBuffer& buffer) const {
    if (hostAdapter)
        return hostAdapter->ReadMask(rect, buffer);
    if (!fullMask)
        return KVResult::Error;
    // Only the overlap with the mask is copied; a rect reaching past the mask still returns
    // Success, with nothing requested for the outer part.
    buffer.CopyRectFrom(rect.Intersected(fullMask->rect), *fullMask);
    return KVResult::Success;
}

namespace {

// The whole source onto the target rect, written where the buffer lies. The tiled scaling
// gives the bytes of one whole-image resample; the copies run in row bands for the same reason:
// on the thread that drives the render, everything done alone holds up every worker.
template <typename T>
KVResult CopyOrScale(const KVImageBuffer& source, KVImageBuffer& buffer, const PixelFormat& format,
                     const Rect& target, int tiles) {
    // The target starts at (0, 0), so a source of the same size but another origin does not match
    // here and goes through the resampler.
    if (source.rect == target) {
        // The buffer may cover just a part of the target, so the copy is limited to what both
        // hold.
        const Rect r = buffer.rect.Intersected(source.rect);
        ParallelForRows(r, 64, nullptr, [&](int y0, int y1) {
            buffer.CopyRectFrom(Rect(r.x0, y0, r.x1, y1), source);
        });
        return KVResult::Success;
    }
    KVResult result = KVResult::Success;
    return ImageResize::ScaleParallel(result, buffer, source, int(sizeof(T)), format, source.rect,
                                      target, 1, tiles);
}

}  // namespace

KVResult RenderContext::ReadScaledSource(KVImageBuffer& buffer, IntPoint size) const {
    if (hostAdapter)
        return hostAdapter->ReadScaledInputPixels(buffer, size);
    if (!input)
        return KVResult::Error;
    const Rect target(0, 0, size.x, size.y);
    PixelFormat format(pixelFormat);
    const int tiles = useAllThreads ? QThread::idealThreadCount() : 1;
    if (buffer.bytesPerChannel == 1) {
        if (input->bytesPerChannel == 1)
            return CopyOrScale<unsigned char>(*input, buffer, format, target, tiles);
        if (input->bytesPerChannel == 2) {
            // The whole source is narrowed at full size before scaling, so this path needs an
            // extra 8-bit image as large as the input.
            Image<unsigned char> narrow(format, input->rect);
            const Image<unsigned short> wide(format, *input);
            const Rect& r = input->rect;
            ParallelForRows(r, 64, nullptr, [&](int y0, int y1) {
                const Rect band(r.x0, y0, r.x1, y1);
                // Each task writes through a view of its own rows, so the bands never overlap.
                Image<unsigned char> to = narrow.View(band);
                wide.View(band).CopyTo8Bit(to);
            });
            return CopyOrScale<unsigned char>(narrow.buffer, buffer, format, target, tiles);
        }
        return KVResult::Error;
    }
    if (buffer.bytesPerChannel == 2 && input->bytesPerChannel == 2)
        return CopyOrScale<unsigned short>(*input, buffer, format, target, tiles);
    // Reached by an 8-bit source with a 16-bit buffer, among other depth pairs: nothing is
    // widened.
    return KVResult::Error;
}

bool RenderContext::IsUserAborted() const {
    return progressAbort ? progressAbort->IsAborted() : false;
}

}  // namespace pigmora
