/*
 * Resizes 8-bit images by sending each request down one of three routes: a plain copy, bilinear
 * interpolation or a one-axis Gaussian reduction. ResizeImage compares the two sizes; a same-size
 * copy or a change that shrinks no axis takes one step, a change along a single axis goes through
 * ResizeAlongAxis, and the remaining cases run two one-axis passes through an intermediate image.
 * The routes validate their own pair of images through CheckImages and map positions through
 * ScaleFactor, so the passes agree on geometry. The outcome travels in result, which has to be
 * tested between passes because the next pass overwrites it.
 */
#include "imageops/ResizeImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "imageops/PixelSampling.h"

namespace pigmora {

namespace {

// Maps end to end: the first and last destination positions land on the first and last source
// positions. A source length of 5 and a destination length of 3 give 4 / 2 = 2, so positions 0, 1,
// 2 read 0, 2, 4. Equal lengths of 2 or more give exactly 1, and a one-pixel source gives 0 for a
// longer destination. For a single destination pixel the factor is multiplied by offset 0, so it
// affects only the width of the reduction's window.
double ScaleFactor(int sourceLength, int destinationLength) {
    return destinationLength >= 2 ? double(sourceLength - 1) / double(destinationLength - 1) : 0.5;
}

// The channel layout every route writes with: the source's, read pixel for pixel into the
// destination's.
bool SameLayout(const Image<unsigned char>& source, const Image<unsigned char>& destination) {
    // Pixel and row steps are not compared, because the routes advance each image by its own
    // steps.
    const PixelFormat& s = source.format;
    const PixelFormat& d = destination.format;
    return s.totalChannels == d.totalChannels && s.colorChannels == d.colorChannels &&
           s.hasAlpha == d.hasAlpha && s.alphaLast == d.alphaLast;
}

// -1 when the pair cannot be resized at all; 0 with `empty` set when there is nothing to do.
KVResult CheckImages(const Image<unsigned char>& source, const Image<unsigned char>& destination,
                     bool& empty) {
    // Tested before the source, so an empty destination succeeds even with an empty source or
    // another layout. It also keeps the callers from dividing by a zero area or line count.
    empty = destination.IsEmpty();
    if (empty)
        return KVResult::Success;
    if (source.IsEmpty() || !SameLayout(source, destination))
        return KVResult::Error;
    return KVResult::Success;
}

// done and count are in pixels and count must not be zero. With from 0.5, to 1.0 and 25 of 100
// pixels done, the sink gets 0.625.
void ReportRow(ProgressUpdateSink* sink, double from, double to, double done, double count) {
    if (sink)
        sink->Update(from + (to - from) * done / count);
}

// Sizes are equal: every pixel copied unchanged; no abort test.
void CopyRoute(const Image<unsigned char>& source, Image<unsigned char>& destination,
               ProgressUpdateSink* sink, double from, double to) {
    const Rect& s = source.GetRect();
    const Rect& d = destination.GetRect();
    const int channels = source.format.totalChannels;
    const double count = double(d.Area());
    double done = 0.0;
    for (int y = d.y0; y < d.y1; ++y) {
        const unsigned char* p = source.PixelPointer(s.x0, y - d.y0 + s.y0);
        unsigned char* q = destination.PixelPointer(d.x0, y);
        // Only the channel bytes are copied; when pixelStep is larger than the channel count, the
        // bytes between pixels keep their value.
        for (int x = d.x0; x < d.x1; ++x, p += source.pixelStep, q += destination.pixelStep)
            std::copy_n(p, channels, q);
        done += d.Width();
        ReportRow(sink, from, to, done, count);
    }
}

}  // namespace

void ResizeImageBilinear(KVResult& result, const Image<unsigned char>& source,
                         Image<unsigned char>& destination, AbortTester* abort,
                         ProgressUpdateSink* sink, double from, double to) {
    bool empty = false;
    result = CheckImages(source, destination, empty);
    if (empty || result != KVResult::Success)
        return;
    const Rect& s = source.GetRect();
    const Rect& d = destination.GetRect();
    const double kx = ScaleFactor(s.Width(), d.Width());
    const double ky = ScaleFactor(s.Height(), d.Height());
    const double count = double(d.Area());
    double done = 0.0;
    // One Pixel serves the whole image: its values pointer is moved to the current destination
    // pixel, which SampleBilinear then writes directly.
    Pixel<unsigned char> out(destination.format, destination.Data());
    for (int y = d.y0; y < d.y1; ++y) {
        if (abort && abort->IsAborted()) {
            result = KVResult::Cancelled;
            return;
        }
        // The offset is taken from the destination's origin and added to the source's, so rects
        // with different origins line up. The value is constant along the row.
        const double sy = (y - d.y0) * ky + s.y0;
        unsigned char* q = destination.PixelPointer(d.x0, y);
        for (int x = d.x0; x < d.x1; ++x, q += destination.pixelStep) {
            out.values = q;
            SampleBilinear(source, (x - d.x0) * kx + s.x0, sy, out);
        }
        done += d.Width();
        ReportRow(sink, from, to, done, count);
    }
}

void ShrinkImageAlongAxis(KVResult& result, const Image<unsigned char>& source,
                          Image<unsigned char>& destination, bool horizontal, AbortTester* abort,
                          ProgressUpdateSink* sink, double from, double to) {
    bool empty = false;
    result = CheckImages(source, destination, empty);
    if (empty || result != KVResult::Success)
        return;
    const Rect& s = source.GetRect();
    const Rect& d = destination.GetRect();
    // The reduction filters one axis only, so a difference on the other one is rejected before
    // anything is written.
    if (horizontal ? s.Height() != d.Height() : s.Width() != d.Width()) {
        result = KVResult::Error;
        return;
    }
    const double kx = ScaleFactor(s.Width(), d.Width());
    const double ky = ScaleFactor(s.Height(), d.Height());
    const double k = horizontal ? kx : ky;
    // The window reaches half a step to either side and sigma is half of that, so the Gaussian is
    // cut near two sigma. For lengths 6 to 3, k is 2.5, the radius 1.25 and sigma 0.625.
    const double radius = 0.5 * k;
    const double sigma = 0.25 * k;
    const double twoSigmaSquared = 2.0 * sigma * sigma;
    const int channels = destination.format.totalChannels;
    // Along the pass axis: the source interval and the step between neighbouring positions.
    const int s0 = horizontal ? s.x0 : s.y0, s1 = horizontal ? s.x1 : s.y1;
    // Bytes from one source pixel to the next along the pass axis, which lets the same inner loop
    // walk rows and columns.
    const int passStep = horizontal ? source.pixelStep : source.rowStep;
    const int lines = horizontal ? d.Height() : d.Width();
    const int length = horizontal ? d.Width() : d.Height();
    // Channels in blocks, so that any channel count works without a heap buffer.
    constexpr int kBlock = 16;
    std::array<double, kBlock> sums{};
    for (int i = 0; i < lines; ++i) {
        if (sink)
            sink->Update(from + (to - from) * i / lines);
        if (abort && abort->IsAborted()) {
            result = KVResult::Cancelled;
            return;
        }
        for (int j = 0; j < length; ++j) {
            const int px = horizontal ? d.x0 + j : d.x0 + i;
            const int py = horizontal ? d.y0 + i : d.y0 + j;
            const double cx = (px - d.x0) * kx + s.x0;
            const double cy = (py - d.y0) * ky + s.y0;
            const double centre = horizontal ? cx : cy;
            // The other coordinate is a whole pixel when that axis keeps its size.
            const double other = horizontal ? cy : cx;
            const int line = int(std::floor(other));
            // Window positions outside the source contribute nothing, so skip them.
            const int first = std::max(s0, int(std::floor(centre - radius)));
            // last is exclusive. With source positions 0 to 5, k = 2.5 and centre 2.5, first is 1
            // and last is 4, so pixels 1, 2 and 3 are weighted at distances -1.5, -0.5 and 0.5.
            const int last = std::min(s1, int(std::ceil(centre + radius)));
            // Zero when the other axis keeps its size: its factor is 1, or its only offset is 0,
            // so the weight depends on the pass axis alone.
            const double otherDistance = line - other;
            unsigned char* out = destination.PixelPointer(px, py);
            const unsigned char* base =
                horizontal ? source.PixelPointer(s.x0, line) : source.PixelPointer(line, s.y0);
            // Each block scans the same window again and rebuilds total; 20 channels take one
            // block of 16 and one of 4.
            for (int c0 = 0; c0 < channels; c0 += kBlock) {
                const int block = std::min(kBlock, channels - c0);
                std::fill_n(sums.begin(), block, 0.0);
                double total = 0.0;
                for (int q = first; q < last; ++q) {
                    const double distance = q - centre;
                    const double w = std::exp(
                        -(distance * distance + otherDistance * otherDistance) / twoSigmaSquared);
                    // The offset is widened to ptrdiff_t before the multiplication, since rows
                    // times rowStep can exceed an int in a large image.
                    const unsigned char* p = base + std::ptrdiff_t(q - s0) * passStep + c0;
                    for (int c = 0; c < block; ++c)
                        sums[c] += p[c] * w;
                    total += w;
                }
                // An empty window leaves total at 0, and dividing by it would give NaN, whose
                // conversion to a byte is undefined.
                if (!(total > 0.0)) {
                    // A window without weight (a zero scale factor when a single pass is
                    // asked to grow a one-pixel axis): take the pixel under the centre.
                    const int q =
                        std::clamp(int(std::floor(std::clamp(centre, double(s0), double(s1 - 1)))),
                                   s0, s1 - 1);
                    const unsigned char* p = base + std::ptrdiff_t(q - s0) * passStep + c0;
                    std::copy_n(p, block, out + c0);
                    continue;
                }
                for (int c = 0; c < block; ++c) {
                    // Dividing by the weights actually used keeps the brightness where the source
                    // border cuts the window short. Adding 0.5 before the truncating cast rounds
                    // to nearest: 127.6 becomes 128.1 and is stored as 128. The clamp has to
                    // precede the cast, as 255 + 0.5 is limited to 255 here.
                    const double v = std::clamp(sums[c] / total + 0.5, 0.0, 255.0);
                    out[c0 + c] = static_cast<unsigned char>(v);
                }
            }
        }
    }
    result = KVResult::Success;
}

namespace {

// Chooses the route by comparing lengths along the pass axis; the chosen route sets the final
// result.
void ResizeAlongAxis(KVResult& result, const Image<unsigned char>& source,
                     Image<unsigned char>& destination, bool horizontal, AbortTester* abort,
                     ProgressUpdateSink* sink, double from, double to) {
    bool empty = false;
    result = CheckImages(source, destination, empty);
    if (empty || result != KVResult::Success)
        return;
    const Rect& s = source.GetRect();
    const Rect& d = destination.GetRect();
    const int sourceLength = horizontal ? s.Width() : s.Height();
    const int destinationLength = horizontal ? d.Width() : d.Height();
    // Checked here because neither the copy nor the bilinear route tests the other axis: a copy
    // would walk the source by the destination's size, and the bilinear route would resize both
    // axes.
    if (horizontal ? s.Height() != d.Height() : s.Width() != d.Width()) {
        result = KVResult::Error;
        return;
    }
    if (sourceLength == destinationLength) {
        CopyRoute(source, destination, sink, from, to);
        result = KVResult::Success;
    } else if (destinationLength < sourceLength) {
        ShrinkImageAlongAxis(result, source, destination, horizontal, abort, sink, from, to);
    } else {
        ResizeImageBilinear(result, source, destination, abort, sink, from, to);
    }
}

}  // namespace

void ResizeImageHorizontally(KVResult& result, const Image<unsigned char>& source,
                             Image<unsigned char>& destination, AbortTester* abort,
                             ProgressUpdateSink* sink, double from, double to) {
    ResizeAlongAxis(result, source, destination, true, abort, sink, from, to);
}

void ResizeImageVertically(KVResult& result, const Image<unsigned char>& source,
                           Image<unsigned char>& destination, AbortTester* abort,
                           ProgressUpdateSink* sink, double from, double to) {
    ResizeAlongAxis(result, source, destination, false, abort, sink, from, to);
}

void ResizeImage(KVResult& result, const Image<unsigned char>& source,
                 Image<unsigned char>& destination, AbortTester* abort, ProgressUpdateSink* sink,
                 double from, double to) {
    bool empty = false;
    result = CheckImages(source, destination, empty);
    if (empty || result != KVResult::Success)
        return;
    const Rect& s = source.GetRect();
    const Rect& d = destination.GetRect();
    const int sW = s.Width(), sH = s.Height(), dW = d.Width(), dH = d.Height();
    if (sW == dW && sH == dH) {
        CopyRoute(source, destination, sink, from, to);
        result = KVResult::Success;
        return;
    }
    // Nothing shrinks, so one bilinear pass handles both axes; an axis of equal length is sampled
    // at whole positions.
    if (dW >= sW && dH >= sH) {
        ResizeImageBilinear(result, source, destination, abort, sink, from, to);
        return;
    }
    if (sW == dW) {
        ResizeImageVertically(result, source, destination, abort, sink, from, to);
        return;
    }
    if (sH == dH) {
        ResizeImageHorizontally(result, source, destination, abort, sink, from, to);
        return;
    }
    // The axis that grows goes first, so the reduction sees the interpolated lines; when both
    // shrink the vertical pass comes first.
    const bool horizontalFirst = dW > sW && dH < sH;
    // Takes the destination's range on the axis resized first and the source's on the other, so
    // each pass changes one axis. From 100 x 50 to 200 x 20 the middle is 200 x 50; from 100 x 80
    // to 50 x 20 it is 100 x 20.
    const Rect middle =
        horizontalFirst ? Rect(d.x0, s.y0, d.x1, s.y1) : Rect(s.x0, d.y0, s.x1, d.y1);
    Image<unsigned char> intermediate;
    try {
        // Uses the source's format so that both passes find matching layouts in CheckImages.
        intermediate = Image<unsigned char>(source.format, middle);
    } catch (const std::bad_alloc&) {
        result = KVResult::OutOfMemory;
        return;
    }
    // A bilinear first pass leaves colour unwritten under zero alpha, and the reduction averages
    // colour without alpha weighting: start from zeros, not from whatever the memory held.
    intermediate.Fill(0);
    // Each pass gets half of the progress range, whatever its share of the work.
    const double mid = from + (to - from) * 0.5;
    if (horizontalFirst) {
        ResizeImageHorizontally(result, source, intermediate, abort, sink, from, mid);
        // Without this return the second pass would reset result to Success and reduce a partly
        // filled intermediate into the destination.
        if (result != KVResult::Success)
            return;
        ResizeImageVertically(result, intermediate, destination, abort, sink, mid, to);
    } else {
        ResizeImageVertically(result, source, intermediate, abort, sink, from, mid);
        if (result != KVResult::Success)
            return;
        ResizeImageHorizontally(result, intermediate, destination, abort, sink, mid, to);
    }
}

}  // namespace pigmora
