/*
 * Answers the render code's host calls from buffers held in memory. The constructor generates the
 * source, a zeroed output and, on request, a mask, which share one rectangle; the reads copy or
 * scale from them, and WriteOutputPixels copies rendered pixels into the output. A read whose
 * channel count or depth does not fit returns Error, except that ReadInputPixels can narrow 16
 * bits to 8. Once BuildPyramid has succeeded, ReadPyramidPixels can scale from a reduced level
 * instead of the full source.
 */
#include "support/FakeHostAdapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "image/ImageImpl.h"
#include "image/ImageResize.h"
#include "image/RandomGenerator.h"

namespace pigmora::test {

namespace {
// A photograph-like texture: smooth gradients, a few hard edges and seeded grain.
int TextureValue(int x, int y, int c, int w, int h, RandomGenerator& random) {
    // Channel 0 ramps across, channel 1 down, and the next one diagonally up to 127. The max calls
    // keep a one-pixel side from dividing by zero. At w = 64, x = 63 gives 63 * 255 / 63 = 255.
    const int gradient =
        (c == 0 ? x * 255 / std::max(w - 1, 1)
                : (c == 1 ? y * 255 / std::max(h - 1, 1) : (x + y) * 127 / std::max(w + h - 2, 1)));
    // Inside a centred circle of radius h / 4 the gradient is inverted, which makes the hard edge.
    // At h = 48 the squared distance must stay below 144.
    const bool disc = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4);
    // Each call draws once from the generator, so the order in which pixels and channels are
    // visited decides their grain. The clamp catches grain that leaves the range, such as 0 - 8.
    const int v = (disc ? 255 - gradient : gradient) + random.NextIntInRange(-8, 9);
    return std::clamp(v, 0, 255);
}
}  // namespace

FakeHostAdapter::FakeHostAdapter(const FakeImageOptions& options)
    : options_(options),
      rect_(0, 0, options.width, options.height),
      format_(kColorSpaceRGB, 3, options.alpha) {
    const int channels = format_.totalChannels;
    const int bpc = options.bytesPerChannel;
    source_ = std::make_shared<KVImageBuffer>(rect_, bpc, channels);
    output_ = std::make_shared<KVImageBuffer>(rect_, bpc, channels);
    // One generator runs through the whole image, so equal options give equal pixels. Alpha draws
    // nothing from it, so adding alpha leaves the colours of a seed as they were.
    RandomGenerator random(options.seed);
    for (int y = 0; y < options.height; ++y) {
        for (int x = 0; x < options.width; ++x) {
            unsigned char* p = source_->PixelAddress(x, y);
            for (int c = 0; c < channels; ++c) {
                // Alpha falls from 255 at the left edge to 255 - 255 / 2 = 128 at the right, so no
                // pixel is fully transparent.
                int v = c == 3 ? 255 - (x * 255 / std::max(options.width - 1, 1)) / 2
                               : TextureValue(x, y, c, options.width, options.height, random);
                if (bpc == 1) {
                    p[c] = static_cast<unsigned char>(v);
                } else {
                    // Full scale at 16 bits is 32768, not 65535. Adding 127 rounds to nearest: 255
                    // becomes 32768 and 128 becomes 16448.
                    const unsigned short w = static_cast<unsigned short>((v * 32768 + 127) / 255);
                    std::memcpy(p + 2 * c, &w, 2);
                }
            }
            // Zeroed so that pixels no write has reached have a known value.
            std::memset(output_->PixelAddress(x, y), 0, std::size_t(output_->pixelBytes));
        }
    }
    if (options.mask) {
        mask_ = std::make_shared<KVImageBuffer>(rect_, bpc, 1);
        for (int y = 0; y < options.height; ++y) {
            for (int x = 0; x < options.width; ++x) {
                // At 64 x 48 the divisor is 110: the top-left corner gets 0, the bottom-right 110
                // * 255 / 110 = 255, and x + y = 55 gives 127.
                const int v = std::clamp(
                    (x + y) * 255 / std::max(options.width + options.height - 2, 1), 0, 255);
                unsigned char* p = mask_->PixelAddress(x, y);
                if (bpc == 1) {
                    *p = static_cast<unsigned char>(v);
                } else {
                    const unsigned short w = static_cast<unsigned short>((v * 32768 + 127) / 255);
                    std::memcpy(p, &w, 2);
                }
            }
        }
    }
}

FakeHostAdapter::~FakeHostAdapter() {
    // Background work on the pyramid has to end before the members it may use are destroyed.
    if (pyramid_)
        pyramid_->CancelAndWait();
}

// Returns false if the build does not start or has not completed within ten seconds.
bool FakeHostAdapter::BuildPyramid() {
    auto level0 = std::make_shared<Image<unsigned char>>(format_, rect_);
    if (options_.bytesPerChannel == 1) {
        level0->buffer.CopyRectFrom(rect_, *source_);
    } else {
        // Pyramid levels are 8-bit, so a deeper source is narrowed first.
        const Image<unsigned short> wide(format_, *source_);
        wide.CopyTo8Bit(*level0);
    }
    pyramid_ = std::make_unique<ImagePyramid>();
    pyramidReady_ = false;
    // Connected before Build starts, so an early completion is not missed. Passing this as the
    // context runs the lambda in the adapter's thread.
    QObject::connect(pyramid_.get(), &ImagePyramid::PyramidCompleted, this,
                     [this] { pyramidReady_ = true; });
    if (pyramid_->Build(level0, nullptr).Code() != KVResult::Success)
        return false;
    QElapsedTimer clock;
    clock.start();
    // A completion signalled from another thread arrives as a queued event, so the loop must
    // process events; merely sleeping here would never see the flag change.
    while (!pyramidReady_ && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pyramidReady_;
}

KVResult FakeHostAdapter::ReadMask(const Rect& rect, KVImageBuffer& dest) {
    // A missing mask is an Error here, whereas ReadScaledMask reports Success for it.
    if (!mask_ || dest.bytesPerChannel != mask_->bytesPerChannel || dest.channels != 1) {
        return KVResult::Error;
    }
    dest.CopyRectFrom(rect, *mask_);
    return KVResult::Success;
}

KVResult FakeHostAdapter::ReadInputPixels(KVImageBuffer& dest) {
    if (dest.channels != source_->channels)
        return KVResult::Error;
    if (dest.bytesPerChannel == source_->bytesPerChannel) {
        dest.CopyRectFrom(dest.rect, *source_);
        return KVResult::Success;
    }
    // Depth is converted in this direction alone; an 8-bit source asked for 16-bit pixels ends in
    // the Error below.
    if (dest.bytesPerChannel == 1 && source_->bytesPerChannel == 2) {
        const Image<unsigned short> wide(format_, *source_);
        // Nothing is copied back to dest afterwards, so this relies on narrow writing into dest's
        // own memory.
        Image<unsigned char> narrow(format_, dest);
        wide.CopyTo8Bit(narrow);
        return KVResult::Success;
    }
    return KVResult::Error;
}

KVResult FakeHostAdapter::ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& size) {
    if (dest.bytesPerChannel != source_->bytesPerChannel || dest.channels != source_->channels) {
        return KVResult::Error;
    }
    KVResult result;
    // The zoom is given as the whole image mapped onto a rectangle at the origin: a size of 32 x
    // 24 halves a 64 x 48 image.
    return ImageResize::ScaleParallel(result, dest, *source_, dest.bytesPerChannel, format_, rect_,
                                      Rect(0, 0, size.x, size.y), 1, QThread::idealThreadCount());
}

KVResult FakeHostAdapter::ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& size,
                                            bool useReducedCopies) {
    const Rect zoomed(0, 0, size.x, size.y);
    if (useReducedCopies && pyramidReady_) {
        const ImagePyramid::Level level = pyramid_->GetLevelFor(zoomed);
        KVResult result;
        return ImageResize::ScaleParallel(result, dest.buffer, level->buffer, 1, level->format,
                                          level->GetRect(), zoomed, 1, QThread::idealThreadCount());
    }
    // The fallback scales the source into an 8-bit destination without converting depth. A 16-bit
    // image therefore needs a finished pyramid and useReducedCopies.
    if (options_.bytesPerChannel != 1)
        return KVResult::Error;
    return ReadScaledInputPixels(dest.buffer, size);
}

KVResult FakeHostAdapter::ReadScaledMask(KVImageBuffer& dest, const IntPoint& size) {
    // Success without a mask leaves dest untouched, so callers must ask HasMask to know whether it
    // was filled.
    if (!mask_)
        return KVResult::Success;
    if (dest.bytesPerChannel != mask_->bytesPerChannel || dest.channels != 1) {
        return KVResult::Error;
    }
    KVResult result;
    return ImageResize::ScaleParallel(result, dest, *mask_, dest.bytesPerChannel,
                                      PixelFormat::SingleChannel(), rect_,
                                      Rect(0, 0, size.x, size.y), 1, QThread::idealThreadCount());
}

KVResult FakeHostAdapter::WriteOutputPixels(const KVImageBuffer& rendered) {
    if (rendered.bytesPerChannel != output_->bytesPerChannel ||
        rendered.channels != output_->channels) {
        return KVResult::Error;
    }
    // Just the rendered rectangle is replaced, so successive tiles add up to the full output. A
    // rejected buffer is not counted in writes.
    output_->CopyRectFrom(rendered.rect, rendered);
    ++writes;
    return KVResult::Success;
}

PixelFormat FakeHostAdapter::GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) {
    if (!buffer)
        return format_;
    return PixelFormat(kColorSpaceRGB, 3, buffer->channels == 4);
}

void FakeHostAdapter::ConvertColor(int sourceSpace, const short* source, int targetSpace,
                                   short* target) {
    // Counts requests, including those for a pair of spaces not handled below, which leave target
    // unchanged.
    ++colorConversions;
    if (sourceSpace == targetSpace) {
        std::copy(source, source + 4, target);
    } else if (sourceSpace == kColorSpaceRGB && targetSpace == kColorSpaceGray) {
        // The + 1 rounds the mean to nearest: 10, 21, 31 gives 63 / 3 = 21 instead of 20. All four
        // components receive it.
        std::fill(target, target + 4, short((source[0] + source[1] + source[2] + 1) / 3));
    }
}

KVResult FakeHostAdapter::PickColor(int& space, short* components) {
    // Cancelling is the default, and it leaves space and components as the caller had them.
    if (cancelPick)
        return KVResult::Cancelled;
    space = kColorSpaceRGB;
    components[0] = 10, components[1] = 20, components[2] = 30, components[3] = 0;
    return KVResult::Success;
}

void FakeHostAdapter::GetForegroundColor(int& space, short* components) {
    space = kColorSpaceRGB;
    components[0] = components[1] = components[2] = 170;
    components[3] = 0;
}

void FakeHostAdapter::GetBackgroundColor(int& space, short* components) {
    space = kColorSpaceRGB;
    components[0] = components[1] = components[2] = 85;
    components[3] = 0;
}

void FakeHostAdapter::SetImageParameters(int imageId, const ParameterMap& parameters) {
    // Parameters for another id are dropped silently; reading them back gives an empty map.
    if (imageId == 1)
        parameters_.insert(imageId, parameters);
}

std::shared_ptr<KVImageBuffer> FakeHostAdapter::LoadImage(int imageId, PixelFormat& format) {
    if (imageId != 1)
        return nullptr;
    format = format_;
    // The caller gets its own copy, so changing it cannot alter the source that later reads and
    // comparisons use.
    auto copy = std::make_shared<KVImageBuffer>(rect_, source_->bytesPerChannel, source_->channels);
    copy->CopyRectFrom(rect_, *source_);
    return copy;
}

}  // namespace pigmora::test
