/*
 * Prepares a paper grain and lays it over image tiles. ScalePaperTexture reduces a texture to one
 * grey channel and resizes it; MeasurePaperValues then finds its value range, and
 * FillTileWithPaperTexture repeats it across a tile with the contrast stretched by that range. The
 * pattern is anchored to the paper's rect and not to the tile, so tiles filled separately join
 * without seams. The same paper and range must be used for all tiles of one picture.
 */
#include "imageops/PaperTile.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "image/RenderException.h"
#include "image/Resampler.h"

namespace pigmora {

namespace {

// The full-scale value of the tile's channel type, to which the grain is stretched.
template <typename T>
constexpr int kChannelMax = 255;
template <>
constexpr int kChannelMax<unsigned short> = 32768;

// floor(extent * m + 0.5), at least 1 so that a small texture at a large pixel ratio still
// yields a paper to repeat; a size past the int range could never be allocated.
int ScaledExtent(int extent, double m) {
    // The limit is tested while the value is still a double, since converting a number beyond
    // int's range is undefined. An extent of 3 at m = 0.1 rounds down to 0 and is raised to 1.
    const double scaled = std::floor(double(extent) * m + 0.5);
    if (scaled >= double(INT_MAX))
        throw BadAllocation();
    return std::max(1, int(scaled));
}

}  // namespace

double PaperScaleFactor(int imageWidth, int imageHeight, int textureWidth, int textureHeight,
                        double zoom, double pixelRatio) {
    // The grain follows the smaller of a quarter of the image's long side and the texture's long
    // side. A 4000 x 3000 image with a 512 x 512 texture gives min(1000, 512) / 400 = 1.28, and
    // zoom 1 at pixel ratio 1 triples that to 3.84. The clamp also covers images below 4 pixels,
    // where the integer division gives 0.
    const int a = std::max(imageWidth, imageHeight) / 4;
    const int textureMax = std::max(textureWidth, textureHeight);
    const double base = std::clamp(double(std::min(a, textureMax)) / 400.0, 0.05, 5.0);
    return (2.0 * zoom + 1.0) * base / pixelRatio;
}

template <typename T>
double ScalePaperTexture(const std::shared_ptr<Image<unsigned char>>& texture,
                         std::shared_ptr<SingleChannelImage<unsigned char>>& out, double zoom,
                         const StageRunInfo<T>& run, AbortTester* /*abort*/,
                         ProgressUpdateSink* /*sink*/) {
    // Failure is signalled in two ways at once, an empty out and a return value of 0, so a paper
    // left from an earlier call cannot be mistaken for the new one.
    if (!texture || texture->IsEmpty() || texture->format.totalChannels < 1) {
        out.reset();
        return 0.0;
    }
    const Rect& textureRect = texture->GetRect();
    const double m =
        PaperScaleFactor(run.imageRect.Width(), run.imageRect.Height(), textureRect.Width(),
                         textureRect.Height(), zoom, run.inverseScale);
    // A canvas zoom at or below -50 % or a broken pixel ratio leaves nothing to scale to;
    // dividing by such a paper's size later would fail.
    if (!(m > 0.0) || !std::isfinite(m)) {
        out.reset();
        return 0.0;
    }
    const int width = ScaledExtent(textureRect.Width(), m);
    const int height = ScaledExtent(textureRect.Height(), m);

    const PixelFormat& format = texture->format;
    // Skips a leading alpha, so the first colour element serves as the grey. Further colour
    // channels are ignored, not averaged.
    const int grey = (format.hasAlpha && !format.alphaLast) ? 1 : 0;
    // The copy keeps the texture's rect, so both images are addressed with the same coordinates
    // and the resampler can take textureRect as its source area.
    SingleChannelImage<unsigned char> source(textureRect);
    for (int y = textureRect.y0; y < textureRect.y1; ++y) {
        const unsigned char* from = texture->PixelPointer(textureRect.x0, y) + grey;
        unsigned char* to = source.ValuePointer(textureRect.x0, y);
        for (int x = 0; x < textureRect.Width(); ++x, from += texture->pixelStep)
            to[x] = *from;
    }

    const Rect scaledRect(0, 0, width, height);
    // The result is built in a local and handed to out only when finished. If an allocation or the
    // resampling throws, out still holds its earlier image.
    auto scaled = std::make_shared<SingleChannelImage<unsigned char>>(scaledRect);
    scaled->outsideValue = 0;
    scaled->ResampleFrom(source, textureRect, scaledRect, kKernelCubic);
    out = std::move(scaled);
    return m;
}

// An empty paper skips the loop, and with it the division by its height, and returns the range as
// default-constructed.
PaperValueRange MeasurePaperValues(const SingleChannelImage<unsigned char>& paper,
                                   AbortTester* abort, ProgressUpdateSink* sink) {
    PaperValueRange range;
    const Rect& p = paper.GetRect();
    for (int y = p.y0; y < p.y1; ++y) {
        if (abort)
            abort->ThrowIfAborted();
        const unsigned char* row = paper.ValuePointer(p.x0, y);
        for (int x = 0; x < p.Width(); ++x) {
            range.smallest = std::min(range.smallest, row[x]);
            range.largest = std::max(range.largest, row[x]);
        }
        if (sink)
            sink->Update(double(y - p.y0 + 1) / double(p.Height()));
    }
    return range;
}

template <typename T>
void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>& paper,
                              SingleChannelImage<T>& tile, double /*zoom*/,
                              const StageRunInfo<T>& /*run*/, AbortTester& abort,
                              ProgressUpdateSink& sink) {
    // Tested before measuring, so an empty tile does not cost a scan of the whole paper.
    if (tile.GetRect().IsEmpty())
        return;
    // The range of the whole paper, so that every tile stretches its values alike.
    ProgressRange rangeProgress(&sink, 0.0, 0.5);
    // Measuring takes the first half of the progress and filling the second. A caller with many
    // tiles can measure once and call the other overload directly, with the same pixels as result;
    // its progress then starts at 0.5.
    FillTileWithPaperTexture(paper, MeasurePaperValues(paper, &abort, &rangeProgress), tile, abort,
                             sink);
}

template <typename T>
void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>& paper,
                              const PaperValueRange& range, SingleChannelImage<T>& tile,
                              AbortTester& abort, ProgressUpdateSink& sink) {
    const Rect& t = tile.GetRect();
    if (t.IsEmpty())
        return;
    ProgressRange fillProgress(&sink, 0.5, 1.0);
    const Rect& p = paper.GetRect();
    const int tileWidth = t.Width();
    const int tileHeight = t.Height();

    // Has to come before the modulo operations below, which would divide by a width or height of
    // 0. The tile becomes 0 everywhere.
    if (p.IsEmpty()) {
        for (int y = t.y0; y < t.y1; ++y) {
            abort.ThrowIfAborted();
            std::fill_n(tile.ValuePointer(t.x0, y), tileWidth, T(0));
            fillProgress.Update(double(y - t.y0 + 1) / double(tileHeight));
        }
        return;
    }
    const int paperWidth = p.Width();
    const int paperHeight = p.Height();

    // Paper values are bytes, so the whole mapping fits a table. The stretch divides by the
    // largest value, not by the span: the grain's look was tuned that way.
    constexpr int S = kChannelMax<T>;
    // An all-black paper has a largest value of 0; the 1 avoids a division by zero, and its pixels
    // still map to 0.
    const int divisor = range.largest == 0 ? 1 : range.largest;
    T table[256];
    for (int v = 0; v < 256; ++v) {
        // With a range of 50..200 and 8-bit output, byte 200 gives 150 * 255 / 200 = 191, so full
        // scale is reached only when the smallest value is 0. Results below a quarter of full
        // scale are cut to 0: byte 100 gives 63 and becomes 0, while 101 gives 65 and stays. The
        // clamp covers bytes outside the given range.
        const int q = std::clamp((v - range.smallest) * S / divisor, 0, S);
        table[v] = T(4 * q < S ? 0 : q);
    }

    // Distance from the paper's left edge, wrapped into its width: a tile starting at 250 over a
    // paper spanning 0..100 begins at column 50. It is the same for each row, so it is computed
    // once.
    const int firstColumn = PositiveModulo(t.x0 - p.x0, paperWidth);
    for (int y = t.y0; y < t.y1; ++y) {
        abort.ThrowIfAborted();
        const unsigned char* source =
            paper.ValuePointer(p.x0, p.y0 + PositiveModulo(y - p.y0, paperHeight));
        T* to = tile.ValuePointer(t.x0, y);
        int u = firstColumn;
        for (int x = 0; x < tileWidth; ++x) {
            to[x] = table[source[u]];
            // Wrapping by comparison replaces a modulo per pixel and works because u starts inside
            // the paper and grows by one.
            if (++u == paperWidth)
                u = 0;
        }
        fillProgress.Update(double(y - t.y0 + 1) / double(tileHeight));
    }
}

// The texture and the scaled paper are bytes in both instantiations; T only selects the type of
// the run information.
template double ScalePaperTexture<unsigned char>(
    const std::shared_ptr<Image<unsigned char>>&,
    std::shared_ptr<SingleChannelImage<unsigned char>>&, double, const StageRunInfo<unsigned char>&,
    AbortTester*, ProgressUpdateSink*);
template double ScalePaperTexture<unsigned short>(
    const std::shared_ptr<Image<unsigned char>>&,
    std::shared_ptr<SingleChannelImage<unsigned char>>&, double,
    const StageRunInfo<unsigned short>&, AbortTester*, ProgressUpdateSink*);
template void FillTileWithPaperTexture<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                      SingleChannelImage<unsigned char>&, double,
                                                      const StageRunInfo<unsigned char>&,
                                                      AbortTester&, ProgressUpdateSink&);
template void FillTileWithPaperTexture<unsigned short>(const SingleChannelImage<unsigned char>&,
                                                       SingleChannelImage<unsigned short>&, double,
                                                       const StageRunInfo<unsigned short>&,
                                                       AbortTester&, ProgressUpdateSink&);
template void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>&,
                                       const PaperValueRange&, SingleChannelImage<unsigned char>&,
                                       AbortTester&, ProgressUpdateSink&);
template void FillTileWithPaperTexture(const SingleChannelImage<unsigned char>&,
                                       const PaperValueRange&, SingleChannelImage<unsigned short>&,
                                       AbortTester&, ProgressUpdateSink&);

}  // namespace pigmora
