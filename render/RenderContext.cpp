#include "render/RenderContext.h"

#include "image/ImageImpl.h"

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
    buffer.CopyRectFrom(rect.Intersected(fullMask->rect), *fullMask);
    return KVResult::Success;
}

namespace {
template <typename T>
void CopyOrScale(const KVImageBuffer& source, KVImageBuffer& buffer, const PixelFormat& format,
                 const Rect& target) {
    if (source.rect == target) {
        buffer.CopyRectFrom(buffer.rect, source);
        return;
    }
    const Image<T> from(format, source);
    Image<T> to(format, buffer);
    to.ResampleFrom(from, from.GetRect(), target, 1);
}
}  // namespace

KVResult RenderContext::ReadScaledSource(KVImageBuffer& buffer, IntPoint size) const {
    if (hostAdapter)
        return hostAdapter->ReadScaledInputPixels(buffer, size);
    if (!input)
        return KVResult::Error;
    const Rect target(0, 0, size.x, size.y);
    PixelFormat format(pixelFormat);
    if (buffer.bytesPerChannel == 1) {
        if (input->bytesPerChannel == 1) {
            CopyOrScale<unsigned char>(*input, buffer, format, target);
        } else if (input->bytesPerChannel == 2) {
            Image<unsigned char> narrow(format, input->rect);
            const Image<unsigned short> wide(format, *input);
            wide.CopyTo8Bit(narrow);
            CopyOrScale<unsigned char>(narrow.buffer, buffer, format, target);
        } else {
            return KVResult::Error;
        }
        return KVResult::Success;
    }
    if (buffer.bytesPerChannel == 2 && input->bytesPerChannel == 2) {
        CopyOrScale<unsigned short>(*input, buffer, format, target);
        return KVResult::Success;
    }
    return KVResult::Error;
}

bool RenderContext::IsUserAborted() const {
    return progressAbort ? progressAbort->IsAborted() : false;
}

}  // namespace pigmora
