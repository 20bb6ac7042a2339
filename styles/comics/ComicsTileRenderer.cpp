#include "styles/comics/ComicsTileRenderer.h"

#include <algorithm>
#include <cstdlib>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/AdaptiveThreshold.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "imageops/SmoothAlongEdges.h"
#include "styles/comics/ComicsHalftone.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/comics/ComicsShading.h"
#include "styles/common/MediumLayers.h"

namespace pigmora {

namespace {

template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// The grey of one stored pixel in the input's own scale.
template <typename T>
unsigned Grey(const T* s, const PixelFormat& f) {
    const auto rgb = [](unsigned r, unsigned g, unsigned b) {
        return (r * 9798u + g * 19234u + b * 3736u + 16384u) >> 15;
    };
    switch (f.colorSpace) {
        case kColorSpaceRGB:
            return rgb(s[f.ColorIndex(0)], s[f.ColorIndex(1)], s[f.ColorIndex(2)]);
        case kColorSpaceHSB:
            return s[f.ColorIndex(2)];
        case kColorSpaceCMYK: {
            const unsigned k = s[f.ColorIndex(3)];
            const auto times = [k](unsigned c) {
                if constexpr (sizeof(T) == 1)
                    return c * k / 255u;
                else
                    return (c * k) >> 15;
            };
            return rgb(times(s[f.ColorIndex(0)]), times(s[f.ColorIndex(1)]),
                       times(s[f.ColorIndex(2)]));
        }
        case kColorSpaceLab:
            return s[f.ColorIndex(0)];
        case kColorSpaceGray:
        case kColorSpaceDuotone:
            return s[0];
        default:
            return 0;
    }
}

// How far around a pixel its ink is read: the speck test's neighbours (1), then the two
// smoothings, each reading two pixels around and treating its image's border apart (2 + 2).
constexpr int kComicsInkReach = 5;

float LayerOffset(const ParameterMap& layer, ParameterKey key) {
    return std::clamp(GetFloatParameter(layer, key) * 0.01f, -1.0f, 1.0f);
}

// The ink of one pass over the work rect W: line art when `lineArt`, then the shading
// patterns, then the smoothing along edges. The tone is taken from the input over W grown by
// the line art's reach and blurred by 0.05 brush sizes.
struct InkPass {
    float size = 0.0f;
    bool lineArt = true;
    double photorealism = 0.0;
    float shadingAmount = 0.0f;
    float shadingScale = 0.0f;
    int textureGroup = 0;
    double smoothing = 0.0;
};

// Progress of a pass: blur, threshold, shading, smoothing.
struct InkProgress {
    ProgressRange blur, threshold, shading, smoothing;
};

template <typename T>
void DrawInk(const InkPass& pass, const ComicsStrokeRenderer<T, unsigned char>& renderer,
             const StageRunInfo<T>& run, const StyleSettings& settings,
             SingleChannelImage<unsigned short>& tone, SingleChannelImage<T>& ink,
             AbortTester& abort, InkProgress& progress) {
    const float d = pass.size;
    ThrowOnResult(
        GaussianBlurSingleChannel(tone, double(d * 0.05f), abort, true, &progress.blur, 0, 1));
    if (pass.lineArt)
        AdaptiveThresholdInContext(ink, tone, double(float(settings.blurFactor) * d),
                                   double(float(0.11 * pass.photorealism + 0.85)), T(0), abort,
                                   progress.threshold);
    const auto texture = renderer.textures->GetBrushTexture(pass.textureGroup);
    ApplyShadingTextures(run, ink, tone,
                         double(std::max(15.0f, (3.0f * pass.shadingScale + 1.0f) * d)),
                         settings.seed, pass.shadingAmount, *texture, abort, &progress.shading);
    // From a copy: smoothed in place, a pixel would depend on the work rect's border through
    // the pixels before it, and cells would not join.
    SingleChannelImage<T> unsmoothed(ink.GetRect());
    unsmoothed.CopyFrom(ink);
    SmoothAlongEdges(unsmoothed, ink, ink.GetRect(), pass.smoothing, abort, &progress.smoothing);
}

// The tone a pass needs: over W, grown by the line art's reach when it draws line art, and
// covering `also`.
SingleChannelImage<unsigned short> ToneFor(const Rect& W, const InkPass& pass, double styleFactor,
                                           const Rect& also) {
    Rect r = pass.lineArt ? W.Inflated(ComicsLineArtReach(pass.size, styleFactor)) : W;
    r = Rect(std::min(r.x0, also.x0), std::min(r.y0, also.y0), std::max(r.x1, also.x1),
             std::max(r.y1, also.y1));
    return SingleChannelImage<unsigned short>(r);
}

}  // namespace

template <typename T>
void MultiplyComicsInk(const SingleChannelImage<T>& ink, Image<T>& work, AbortTester& abort) {
    constexpr int M = kMax<T>;
    constexpr int H = sizeof(T) == 1 ? 127 : 16384;
    const Rect& W = work.GetRect();
    const Rect inner = ink.GetRect().Inflated(-1);
    const std::ptrdiff_t stride = ink.rowStep;
    // A pixel reads the ink around it and writes only itself: bands of rows run side by side.
    ProgressRange none;
    ForRowsParallelWhenLarge(W, none, [&](int y0, int y1, ProgressUpdateSink*) {
        Pixel<T> pixel(work.format, work.PixelPointer(W.x0, y0));
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const T* l = ink.ValuePointer(W.x0, y);
            pixel.values = work.PixelPointer(W.x0, y);
            const bool innerRow = y >= inner.y0 && y < inner.y1;
            for (int x = W.x0; x < W.x1; ++x, ++l, pixel.values += work.pixelStep) {
                const int v = *l;
                bool speck = innerRow && x >= inner.x0 && x < inner.x1;
                if (speck) {
                    const T* n[8] = {l - stride - 1, l - stride, l - stride + 1, l - 1, l + 1,
                                     l + stride - 1, l + stride, l + stride + 1};
                    for (const T* q : n) {
                        if (std::abs(v - int(*q)) < H) {
                            speck = false;
                            break;
                        }
                    }
                }
                const double fraction = double(v) / M;
                const double factor = speck ? 1.0 - fraction : fraction;
                if (factor != 1.0)
                    pixel.ScaleColor(factor);
            }
        }
    });
}

template <typename T>
void ComputeToneImage(const Image<T>& input, SingleChannelImage<unsigned short>& tone) {
    const Rect& r = tone.GetRect();
    const Rect& in = input.GetRect();
    if (in.IsEmpty()) {
        tone.Fill(0);
        return;
    }
    const PixelFormat& f = input.format;
    const bool alpha = f.hasAlpha;
    const int ai = f.AlphaIndex();
    ProgressRange none;
    ForRowsParallelWhenLarge(r, none, [&](int y0, int y1, ProgressUpdateSink*) {
        for (int y = y0; y < y1; ++y) {
            unsigned short* t = tone.ValuePointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x) {
                const IntPoint q = in.ReflectPoint(IntPoint{x, y});
                const T* s = input.PixelPointer(q.x, q.y);
                unsigned g = 0;
                if (!alpha || s[ai] != 0) {
                    g = Grey(s, f);
                    if constexpr (sizeof(T) == 1)
                        g = (g * 32768u + 128u) / 255u;
                }
                *t++ = static_cast<unsigned short>(g);
            }
        }
    });
}

template <typename T>
void RenderComicsTile(const ComicsStrokeRenderer<T, unsigned char>& renderer,
                      const StageRunInfo<T>& run, const StyleSettings& settings, Image<T>& work,
                      const Rect& kept, const Image<T>& input, const ComicsPipelineData<T>& data,
                      ProgressUpdateSink& progress) {
    constexpr int M = kMax<T>;
    const LayerSet layers = data.layers;
    const Rect W = work.GetRect();
    if (W.Width() < 3 || W.Height() < 3)
        return;
    AbortTester& abort = *run.abortTester;
    ProgressRange halftoneRange(&progress, 0.5, 0.7), layersRange(&progress, 0.95, 0.98);
    InkProgress baseProgress{{&progress, 0.7, 0.75},
                             {&progress, 0.75, 0.85},
                             {&progress, 0.85, 0.9},
                             {&progress, 0.9, 0.95}};
    const float d = settings.brushSize;
    const double t = settings.GetPhotorealism();
    InkPass base;
    base.size = d;
    base.lineArt = t != 0.0;
    base.photorealism = t;
    base.shadingAmount = settings.GetComicsShadingAmount();
    base.shadingScale = settings.GetShadingScale();
    base.textureGroup = GetIntParameter(*run.parameters, "PTbp"_key);
    base.smoothing = 0.0;

    const bool colour = settings.IsColorComics();
    // The black and white dots blur the tone under them: printed over a wider rect, they see
    // the picture near the work rect's border as a neighbouring cell does.
    const Rect dotRect = colour ? W : W.Inflated(ComicsMonoHalftoneReach(d));
    SingleChannelImage<unsigned short> tone = ToneFor(W, base, settings.blurFactor, dotRect);
    ComputeToneImage(input, tone);

    // The colour dots and everything after them read each pixel alone (the ink a pixel or two
    // around it): they run over the kept rect only, the ink over what its smoothing and speck
    // test read around that.
    Image<T> out = work.View(kept.Intersected(W));
    // The mono dots follow the tone before it is blurred.
    if (colour) {
        RenderColorHalftone(out, std::max(3.0, double(d) * 0.25), settings.GetHalftoneStrength(),
                            run, abort, &halftoneRange);
    } else {
        Image<T> dots(work.format, dotRect);
        dots.Fill(T(M));
        RenderMonoHalftone(dots, tone, input, ComicsMonoCellSize(d), settings.GetHalftoneStrength(),
                           run, abort, &halftoneRange);
        out.CopyFrom(dots);
    }
    out.Premultiply();

    const Rect inkRect = out.GetRect().Inflated(kComicsInkReach).Intersected(W);
    SingleChannelImage<T> ink(inkRect);
    ink.Fill(T(M));
    DrawInk(base, renderer, run, settings, tone, ink, abort, baseProgress);
    tone = SingleChannelImage<unsigned short>();

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        const double lo = double(i) / n, hi = double(i + 1) / n;
        ProgressRange layerRange(&layersRange, lo, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, run.purpose);
        if (!mask)
            continue;
        // Outside the mask's non-zero bounds the layer leaves the base ink as it is.
        const Rect inside = NonZeroBoundingRect(*mask).Intersected(inkRect);
        if (inside.IsEmpty())
            continue;
        const ParameterMap p = LayerParametersOf(layers, i);
        InkPass layer;
        layer.size = ComicsLayerBrushSize(d, p);
        layer.lineArt = true;
        layer.photorealism = AdjustTowards(t, LayerOffset(p, "BEpr"_key));
        layer.shadingAmount = float(AdjustTowards(base.shadingAmount, LayerOffset(p, "BEco"_key)));
        layer.shadingScale = float(AdjustTowards(base.shadingScale, LayerOffset(p, "BEbt"_key)));
        layer.textureGroup = p.value("BEbs"_key).toInt();
        layer.smoothing = 0.01;
        InkProgress layerProgress{{&layerRange, 0.0, 0.2},
                                  {&layerRange, 0.2, 0.4},
                                  {&layerRange, 0.4, 0.7},
                                  {&layerRange, 0.7, 1.0}};
        SingleChannelImage<unsigned short> layerTone = ToneFor(W, layer, settings.blurFactor, W);
        ComputeToneImage(input, layerTone);
        SingleChannelImage<T> layerInk(inkRect);
        layerInk.Fill(T(M));
        DrawInk(layer, renderer, run, settings, layerTone, layerInk, abort, layerProgress);

        // The base ink leaves the mask, the layer's ink stays inside it, and the two multiply.
        for (int y = inside.y0; y < inside.y1; ++y) {
            abort.ThrowIfAborted();
            const T* m = mask->ValuePointer(inside.x0, y);
            T* l = ink.ValuePointer(inside.x0, y);
            T* k = layerInk.ValuePointer(inside.x0, y);
            for (int x = inside.x0; x < inside.x1; ++x, ++m, ++l, ++k) {
                const double share = double(*m) / M;
                const int outside = int(double(*l) * (1.0 - share)) + int(*m);
                const int kept = int(double(*k) * (1.0 - (1.0 - share))) + (M - int(*m));
                *l = T(int(float(outside) * float(kept) / float(M)));
            }
        }
    }

    MultiplyComicsInk(ink, out, abort);
    out.Unpremultiply();
}

template void RenderComicsTile(const ComicsStrokeRenderer<unsigned char, unsigned char>&,
                               const StageRunInfo<unsigned char>&, const StyleSettings&,
                               Image<unsigned char>&, const Rect&, const Image<unsigned char>&,
                               const ComicsPipelineData<unsigned char>&, ProgressUpdateSink&);
template void RenderComicsTile(const ComicsStrokeRenderer<unsigned short, unsigned char>&,
                               const StageRunInfo<unsigned short>&, const StyleSettings&,
                               Image<unsigned short>&, const Rect&, const Image<unsigned short>&,
                               const ComicsPipelineData<unsigned short>&, ProgressUpdateSink&);
template void MultiplyComicsInk(const SingleChannelImage<unsigned char>&, Image<unsigned char>&,
                                AbortTester&);
template void MultiplyComicsInk(const SingleChannelImage<unsigned short>&, Image<unsigned short>&,
                                AbortTester&);
template void ComputeToneImage(const Image<unsigned char>&, SingleChannelImage<unsigned short>&);
template void ComputeToneImage(const Image<unsigned short>&, SingleChannelImage<unsigned short>&);

}  // namespace pigmora
