/*
 * Draws the ink of one tile in a fixed order: shading first, then the picture's pen strokes and
 * the mask layers' strokes gathered in a separate transparent image, and last that image over the
 * work image. ShadingMask decides where shading falls, and ColourThroughMask turns its mask into
 * pen-coloured pixels. All drawing goes through a view of the kept part of the work image, so the
 * results land in the caller's pixels without a copy back.
 */
#include "styles/stylize/StylizeTileRenderer.h"

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"
#include "imageops/CompositeImagesOver.h"
#include "imageops/MaskBlending.h"
#include "imageops/SmoothAlongEdges.h"
#include "styles/common/MediumLayers.h"
#include "styles/stylize/StylizeSettings.h"

namespace pigmora {

namespace {

// Full scale of a channel: 16-bit images top out at 32768, not 65535.
template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// Every pixel of the work image the pen colour, with the mask as its alpha.
template <typename T>
void ColourThroughMask(Image<T>& work, const SingleChannelImage<T>& mask, const Pixel<T>& pen,
                       AbortTester& abort) {
    const Rect& W = work.GetRect();
    // The colour is written without multiplying it by the mask, so the result is straight alpha.
    // The mask must cover the work rect, since its values are read at the same coordinates.
    const int a = work.format.AlphaIndex();
    for (int y = W.y0; y < W.y1; ++y) {
        abort.ThrowIfAborted();
        T* p = work.PixelPointer(W.x0, y);
        const T* m = mask.ValuePointer(W.x0, y);
        for (int x = W.x0; x < W.x1; ++x, p += work.pixelStep, ++m) {
            for (int c = 0; c < work.format.colorChannels; ++c)
                p[work.format.ColorIndex(c)] = pen.Color(c);
            p[a] = *m;
        }
    }
}

}  // namespace

template <typename T>
void ShadingMask(SingleChannelImage<T>& mask, const Image<T>& input, float shading,
                 AbortTester& abort, ProgressUpdateSink& progress) {
    const Rect& M = mask.GetRect();
    const Rect& in = input.GetRect();
    // The comparison below is strict and T is unsigned, so a threshold that converts to 0 marks no
    // pixel at all.
    const T threshold = FloatToChannel<T>(shading);
    for (int y = M.y0; y < M.y1; ++y) {
        abort.ThrowIfAborted();
        T* m = mask.ValuePointer(M.x0, y);
        for (int x = M.x0; x < M.x1; ++x, ++m) {
            T v = 0;
            if (!in.IsEmpty()) {
                const IntPoint q = in.ReflectPoint(IntPoint{x, y});
                if (T(PixelLuminance(input.PixelPointer(q.x, q.y), input.format)) < threshold)
                    v = T(kMax<T>);
            }
            *m = v;
        }
    }
    // Both passes smooth the mask in place, so the second one starts from the first one's result
    // and their order cannot be swapped or run side by side.
    ProgressRange first(&progress, 0.15, 0.2), second(&progress, 0.2, 0.25);
    SmoothAlongEdges(mask, 0.0, abort, &first);
    SmoothAlongEdges(mask, 0.0, abort, &second);
}

template <typename T>
void StylizeTileRenderer(const StylizeStrokeRenderer<T, unsigned char>& renderer,
                         const StageRunInfo<T>& run, const StyleSettings& settings, Image<T>& work,
                         const Rect& kept, const Image<T>& input,
                         const StylizePipelineData<T>& data, ProgressUpdateSink& progress) {
    const LayerSet layers = data.layers;
    const Rect W = work.GetRect();
    if (W.Width() <= 2 || W.Height() <= 2)
        return;
    // Past the shading's in-place smoothing every pixel depends on the paths over it and on
    // itself alone: the rest is drawn over the kept rect only.
    const Rect K = kept.Intersected(W);
    // The view shares the work image's pixels but carries its own copy of the format.
    Image<T> out = work.View(K);
    AbortTester& abort = *run.abortTester;
    const bool lineArt = settings.IsLineArt();
    if (lineArt) {
        const float shading = settings.GetShadingAmount();
        if (shading == 0.0f) {
            out.Fill(T(0));
        } else {
            ProgressRange shadingRange(&progress, 0.2, 0.5);
            // The mask spans the whole work rect although only the kept part is coloured:
            // smoothing looks at neighbours, and a mask cut to the kept rect would change the
            // pixels near its border.
            SingleChannelImage<T> mask(W);
            ShadingMask(mask, input, shading, abort, shadingRange);
            ColourThroughMask(out, mask, PenColour<T>(settings.parameters, work.format), abort);
        }
    }
    // Both formats need the flag because the view holds its own. It is set before the stroke
    // images are made, which take their format from the work image.
    work.format.straightAlpha = 1;
    out.format.straightAlpha = 1;

    Image<T> strokes(work.format, K);
    strokes.Fill(T(0));
    // With no lines the stroke image simply stays transparent, and the mask layers are still drawn
    // into it.
    if (settings.GetNumberOfLines() != 0.0f) {
        ProgressRange range(&progress, lineArt ? 0.25 : 0.5, 0.8);
        renderer.DrawPenStrokes(run, settings, PicturePenStyle(settings), strokes, renderer.paths,
                                &range, &renderer.pathBounds);
    }

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        const std::size_t li = std::size_t(i);
        // The layers split the last fifth of the progress evenly: with n = 4, layer 1 gets 0.85 to
        // 0.9. Multiplying by 0.2 first keeps the division in floating point.
        ProgressRange share(&progress, 0.8 + 0.2 * i / n, 0.8 + 0.2 * (i + 1) / n);
        ProgressRange drawing(&share, 0.1, 0.3);
        if (!LayerIsDrawn(layers, i) || li >= renderer.pathLists.size())
            continue;
        const auto mask = data.GetMaskBuffer(i, run.purpose);
        if (!mask)
            continue;
        const Rect b = NonZeroBoundingRect(*mask, K).Intersected(K);
        if (b.IsEmpty())
            continue;
        // Every pixel depends only on the paths over it: the layer's strokes are needed where
        // its mask can blend them in, nowhere else.
        Image<T> layerStrokes(work.format, b);
        layerStrokes.Fill(T(0));
        // The bounds list may be shorter than the path lists; a layer beyond its end is drawn with
        // a null bounds pointer.
        const auto* bounds =
            li < renderer.pathListBounds.size() ? &renderer.pathListBounds[li] : nullptr;
        renderer.DrawPenStrokes(run, settings,
                                LayerPenStyle(settings, LayerParametersOf(layers, i)), layerStrokes,
                                renderer.pathLists[li], &drawing, bounds);
        // Layers are blended in index order, so a later one works on the result of those before
        // it.
        BlendThroughMask(b, strokes, layerStrokes, *mask);
    }
    // Each row is its own: a large cell is composited in bands that the threads other cells
    // have released take, instead of on its own thread at the end of the render.
    if (K.Area() < kParallelArea) {
        // The view is both backdrop and destination, so the strokes are composited in place.
        CompositeImagesOver(K, strokes, out, out);
        return;
    }
    ParallelForRows(K, 16, nullptr, [&](int y0, int y1) {
        CompositeImagesOver(Rect(K.x0, y0, K.x1, y1), strokes, out, out);
    });
}

// The templates are defined in this source file, so each pixel type used elsewhere must be
// instantiated here or its callers fail to link.
template void ShadingMask(SingleChannelImage<unsigned char>&, const Image<unsigned char>&, float,
                          AbortTester&, ProgressUpdateSink&);
template void ShadingMask(SingleChannelImage<unsigned short>&, const Image<unsigned short>&, float,
                          AbortTester&, ProgressUpdateSink&);
template void StylizeTileRenderer(const StylizeStrokeRenderer<unsigned char, unsigned char>&,
                                  const StageRunInfo<unsigned char>&, const StyleSettings&,
                                  Image<unsigned char>&, const Rect&, const Image<unsigned char>&,
                                  const StylizePipelineData<unsigned char>&, ProgressUpdateSink&);
template void StylizeTileRenderer(const StylizeStrokeRenderer<unsigned short, unsigned char>&,
                                  const StageRunInfo<unsigned short>&, const StyleSettings&,
                                  Image<unsigned short>&, const Rect&, const Image<unsigned short>&,
                                  const StylizePipelineData<unsigned short>&, ProgressUpdateSink&);

}  // namespace pigmora
