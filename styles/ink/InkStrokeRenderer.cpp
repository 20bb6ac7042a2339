/*
 * Draws a pen-and-ink picture one tile at a time from stroke lists placed beforehand. PrepareTiles
 * first makes the dabs and anchor indices from the finished lists; RenderTile, which is const,
 * then only reads them. A tile derives tone and gradient from the source, draws its hatching and
 * cuts it by tone, then draws the contours in an image of their own, masks them to the edges and
 * lays them over the ink. Each drawn mask layer repeats this in a scratch image that is blended
 * into the ink. The tone modulation comes last, because it turns the premultiplied ink into
 * straight alpha.
 */
#include "styles/ink/InkStrokeRenderer.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "imageops/ColorAdjuster.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "imageops/Lighting.h"
#include "imageops/MaskBlending.h"
#include "strokes/BrushTexture.h"
#include "strokes/RenderStrokeQuadsWithOperations.h"
#include "strokes/StrokeListStore.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"
#include "styles/ink/InkStrokePlacement.h"
#include "styles/ink/InkToneOperation.h"

namespace pigmora {

namespace {

constexpr int kOperations = 20;

// One drawing pass: the dab size (output pixels) and the brushes.
struct InkPass {
    float size = 0.0f;
    int group = 0;
    int kind = 0;  // 0 the three hatching pens, 1 the contour pen
};

// The three passes of the base drawing or of one mask layer, in drawing order.
struct InkPassSet {
    InkPass hatch, crossHatch, contours;
};

// PrepareTiles and RenderTile both take their passes from here and from LayerPasses, so the dabs
// held in advance are made from the same sizes, groups and kinds that a tile asks for later. A
// change made in only one of the two callers would break that match.
InkPassSet BasePasses(const StyleSettings& s) {
    const int group = GetIntParameter(s.parameters, "PTbp"_key);
    return {{s.brushSize, group, 0}, {s.brushSize, group, 0}, {s.brushSize, group, 1}};
}

// A layer's hatching takes its own size, never below the smallest brush; its contours keep
// the base size.
InkPassSet LayerPasses(const StyleSettings& s, const InkLayerValues& v) {
    const float size = s.minBrushSize > v.size ? s.minBrushSize : v.size;
    return {{size, v.group, 0}, {size, v.group, 0}, {s.brushSize, v.group, 1}};
}

// The layer's size is worked out from the output-pixel brush size because these values serve the
// dabs; the placement works in working pixels instead.
InkLayerValues LayerValuesOf(const StyleSettings& s, const LayerSet& layers, int i) {
    return InkLayerValuesOf(s, s.brushSize, LayerParametersOf(layers, i));
}

// The one way from a pass to its recipes, used for the prepared dabs and for drawing alike, so
// both name the same dabs.
std::vector<DabRecipe> RecipesOf(const InkPass& pass, const TextureList& textures) {
    return InkDabRecipes(kOperations, pass.size,
                         textures.GetBrushTexture(pass.group)->GetTextures(pass.kind));
}

void AddRecipes(const InkPassSet& passes, const TextureList& textures,
                std::vector<DabRecipe>& out) {
    for (const InkPass* pass : {&passes.hatch, &passes.crossHatch, &passes.contours}) {
        const std::vector<DabRecipe> r = RecipesOf(*pass, textures);
        out.insert(out.end(), r.begin(), r.end());
    }
}

// What a pass draws with, shared by all its strokes: the dabs of the setup where it made them.
struct PassContext {
    // The context holds references, so it must not outlive the renderer's textures and dabs or the
    // run's abort tester; RenderTile keeps it on its own stack.
    const TextureList& textures;
    const DabImageCache& dabs;
    float scale;  // working pixels to output pixels
    float reach;  // of every list, working pixels
    AbortTester& abort;
};

// Every stroke that can reach the target is drawn, wherever its anchor lies.
template <typename T>
void DrawStrokes(const std::vector<StrokeRecord>& strokes, const InkPass& pass,
                 const PassContext& c, const StrokeAnchorIndex* index, Image<T>& target,
                 ProgressUpdateSink& progress) {
    // An empty list returns before any dab is looked up or made, which is the usual way out for a
    // layer without lists, since Entry then hands over kNoStrokes.
    if (strokes.empty())
        return;
    InkOperationList<T> ops;
    // The operations are bound to this target and belong to this call, so tiles running at once
    // share the dab images but no operation. A pen without textures gives no recipes, hence no
    // operations, and the pass draws nothing.
    BindInkOperations(target, MakeDabImages(RecipesOf(pass, c.textures), &c.dabs), ops);
    if (ops.empty())
        return;
    // The bounds are the target's rect widened by the longest reach, so strokes anchored outside a
    // tile or a layer's clip still paint the part that falls inside.
    RenderStrokeQuadsWithOperations(strokes, target,
                                    QuadAnchorBounds(target.GetRect(), c.reach, c.scale), ops,
                                    c.scale, c.abort, progress, index);
}

// Entry returns a reference, so the empty case needs a list that outlives the call.
const std::vector<StrokeRecord> kNoStrokes;

const std::vector<StrokeRecord>& Entry(const std::vector<std::vector<StrokeRecord>>& lists, int i) {
    return i >= 0 && std::size_t(i) < lists.size() ? lists[std::size_t(i)] : kNoStrokes;
}

// InkSourceReach and RenderTile both use this sigma, so the margin callers are told to supply
// matches the blur that is run. A brush size of 8 with a blur factor of 1 gives 2 pixels.
float ToneSigma(const StyleSettings& s) {
    return 0.25f * s.brushSize * float(s.blurFactor);
}

// The contours of a pass masked to the edges of this photorealism, laid over the target.
template <typename T>
void MaskContours(Image<T>& contours, const SingleChannelImage<float>& gradient,
                  const SingleChannelImage<unsigned short>& tone, const Image<T>& source,
                  float photorealism, Image<T>& target, AbortTester& abort,
                  ProgressUpdateSink& progress) {
    // The mask must be applied before compositing: once the contours lie over the target, they can
    // no longer be cut without cutting the hatching beneath them.
    SingleChannelImage<T> mask(contours.GetRect());
    InkEdgeMask(gradient, tone, source, photorealism, mask, abort);
    MultiplyByMask(contours, mask, contours.GetRect(), &abort, &progress);
    CompositePremultipliedOver(contours.GetRect(), contours, target);
}

}  // namespace

PixelFormat InkImageFormat() {
    return PixelFormat(kColorSpaceGray, 1, true, 0, 1);
}

int InkSourceReach(const StyleSettings& settings) {
    return 1 + BlurReach(ToneSigma(settings));
}

template <typename T>
void InkEdgeMask(const SingleChannelImage<float>& gradient,
                 const SingleChannelImage<unsigned short>& tone, const Image<T>& source, float p,
                 SingleChannelImage<T>& mask, AbortTester& abort) {
    // Full scale is 32768 for 16-bit channels, not 65535.
    constexpr float kMax = sizeof(T) == 1 ? 255.0f : 32768.0f;
    const float g0 = p * -0.02f + 0.08f;
    const float t0 = p * p * 0.55f + 0.3f;
    const Rect r = mask.GetRect();
    const Rect g = gradient.GetRect().Intersected(tone.GetRect());
    const bool alpha = source.format.hasAlpha;
    const int alphaIndex = source.format.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        T* m = mask.ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++m) {
            *m = T(0);
            // The mask may be larger than the analysed area. Such pixels keep the 0 just written,
            // and the gradient, tone and source are not read there.
            if (x < g.x0 || x >= g.x1 || y < g.y0 || y >= g.y1)
                continue;
            if (!(*gradient.ValuePointer(x, y) > g0 &&
                  float(*tone.ValuePointer(x, y)) * (1.0f / 32768.0f) < t0))
                continue;
            const float a = alpha ? float(source.PixelPointer(x, y)[alphaIndex]) / kMax : 1.0f;
            *m = T(a * kMax);
        }
    }
}

template <typename T, typename S>
InkStrokeRenderer<T, S>::~InkStrokeRenderer() {
    GiveBackStrokeLists(layerContourStrokes);
    GiveBackStrokeLists(layerCrossHatchStrokes);
    GiveBackStrokeLists(layerHatchStrokes);
    GiveBackStrokeList(contourStrokes);
    GiveBackStrokeList(crossHatchStrokes);
    GiveBackStrokeList(hatchStrokes);
}

template <typename T, typename S>
void InkStrokeRenderer<T, S>::RenderTile(StageRunInfo<T>* info, const StyleSettings& settings,
                                         Image<T>& ink, const Image<T>& source,
                                         const InkPipelineData<T>& data,
                                         ProgressUpdateSink& progress) const {
    const Rect R = ink.GetRect();
    const LayerSet layers = data.layers;
    if (R.Width() <= 2 || R.Height() <= 2 || !textures)
        return;
    AbortTester& abort = *info->abortTester;
    const ParameterMap& p = settings.parameters;
    ProgressRange Ra(&progress, 0.0, 0.1), Rb(&progress, 0.1, 0.7), Rc(&progress, 0.7, 0.9),
        Rd(&progress, 0.9, 1.0);

    // The photograph under the ink and one pixel around it, for the gradient: grey, its tone
    // curve, blurred within the blur's reach of each pixel only, so that bands agree on it.
    const float sigma = ToneSigma(settings);
    // The margin is cut to the source's rect, so at the picture's border the blur has fewer pixels
    // to read than inside it.
    const Rect read = R.Inflated(InkSourceReach(settings)).Intersected(source.GetRect());
    if (read.IsEmpty())
        return;
    std::shared_ptr<Image<T>> grey;
    {
        ProgressRange grayRange(&Ra, 0.0, 0.1), blurRange(&Ra, 0.2, 0.8);
        const Image<T> view = source.View(read);
        ConvertToGray(view, grey, settings.GetRedChannelStrength(),
                      settings.GetGreenChannelStrength(), settings.GetBlueChannelStrength(),
                      settings.GetAutomaticColorConversion(), abort, grayRange);
        AdjustBrightnessContrast(*grey, GetIntParameter(p, "COcb"_key) * 0.01,
                                 GetIntParameter(p, "CObb"_key) * 0.01);
        grey = BlurredSourceRegion(*grey, R.Inflated(1), sigma, abort, &blurRange);
    }
    if (!grey || grey->IsEmpty())
        return;
    // Tone and gradient take whatever rect the blurred grey has, which need not cover the ink.
    // That is why InkEdgeMask tests its bounds and ModulateInkAlphaByTone mirrors into the tone's
    // rect.
    SingleChannelImage<unsigned short> tone(grey->GetRect());
    ExtractLuminance(*grey, tone, abort);
    SingleChannelImage<float> gradient(grey->GetRect());
    {
        ProgressRange gradientRange(&Ra, 0.8, 1.0);
        ComputeGradientMagnitude(tone, gradient, source, abort, gradientRange, 0.0f, false);
    }
    // Tone and gradient carry what the later steps need, so the grey image is let go before the
    // drawing images are allocated.
    grey.reset();

    const PassContext context{*textures, dabs, WorkingToOutputScale(settings, info->inverseScale),
                              strokeReach, abort};
    // Entry 0 belongs to the base and i + 1 to layer i. Without PrepareTiles the vector is empty
    // and the result is null, which makes DrawStrokes work without an index.
    const auto LookupsOf = [&](int pass) {
        return std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
    };
    {
        const InkPassSet passes = BasePasses(settings);
        const InkPassLookups* base = LookupsOf(0);
        ProgressRange B1(&Rb, 0.0, 0.2), B2(&Rb, 0.2, 0.4), B3(&Rb, 0.4, 0.8), B4a(&Rb, 0.8, 0.84),
            B4b(&Rb, 0.84, 1.0);
        DrawStrokes(hatchStrokes, passes.hatch, context, base ? &base->hatch : nullptr, ink, B1);
        DrawStrokes(crossHatchStrokes, passes.crossHatch, context,
                    base ? &base->crossHatch : nullptr, ink, B2);
        // The ink's grey is 0 throughout, so its alpha can be cut without making it straight.
        ClearAlphaOutsideToneRange(ink, tone, 0.0f, settings.GetCoverage(), &abort, &B3);
        // The contours need an image of their own: the edge mask would otherwise cut the hatching
        // too, and the coverage cut above would remove contours in the lighter tones.
        Image<T> contours(InkImageFormat(), R);
        contours.Fill(T(0));
        DrawStrokes(contourStrokes, passes.contours, context, base ? &base->contours : nullptr,
                    contours, B4a);
        MaskContours(contours, gradient, tone, source, settings.GetPhotorealism(), ink, abort, B4b);
    }

    const int n = layers.layerCount;
    for (int i = 0; i < n; ++i) {
        // The layers share their progress range evenly, skipped ones included. With 4 layers,
        // layer 1 owns 0.25 to 0.5, and its piece from 0.4 to 0.7 runs from 0.35 to 0.425.
        const double lo = std::clamp(double(float(i) / float(n)), 0.0, 1.0);
        const double hi = std::clamp(double(float(i) / float(n) + 1.0f / float(n)), 0.0, 1.0);
        const auto piece = [&](double a, double b) {
            return ProgressRange(&Rc, lo + (hi - lo) * a, lo + (hi - lo) * b);
        };
        if (!LayerIsDrawn(layers, i))
            continue;
        const auto mask = data.GetMaskBuffer(i, info->purpose);
        if (!mask)
            continue;
        // Only where this ink image and the painted part of the mask meet.
        const Rect clip = NonZeroBoundingRect(*mask, R.Intersected(mask->GetRect())).Intersected(R);
        if (clip.IsEmpty())
            continue;
        const InkLayerValues values = LayerValuesOf(settings, layers, i);
        const InkPassSet passes = LayerPasses(settings, values);
        const InkPassLookups* own = LookupsOf(i + 1);
        ProgressRange L1 = piece(0.0, 0.2), L2 = piece(0.2, 0.4), L3 = piece(0.4, 0.7),
                      L4 = piece(0.7, 0.9), L5 = piece(0.9, 1.0);
        // The scratch images cover only the clip, which saves work where a mask touches a corner
        // of the tile.
        Image<T> layer(InkImageFormat(), clip);
        layer.Fill(T(0));
        DrawStrokes(Entry(layerHatchStrokes, i), passes.hatch, context, own ? &own->hatch : nullptr,
                    layer, L1);
        DrawStrokes(Entry(layerCrossHatchStrokes, i), passes.crossHatch, context,
                    own ? &own->crossHatch : nullptr, layer, L2);
        ClearAlphaOutsideToneRange(layer, tone, 0.0f, values.coverage, &abort, &L3);
        Image<T> contours(InkImageFormat(), clip);
        contours.Fill(T(0));
        DrawStrokes(Entry(layerContourStrokes, i), passes.contours, context,
                    own ? &own->contours : nullptr, contours, L4);
        MaskContours(contours, gradient, tone, source, values.photorealism, layer, abort, L5);
        // Blending comes after the layer's own tone cut and contours, so the mask acts on its
        // finished drawing. Later layers are blended over the result of earlier ones.
        BlendThroughMask(clip, ink, layer, *mask);
    }

    // This must stay the last step and run once: it works on base and layers together, and the
    // drawing steps before it expect premultiplied ink.
    ModulateInkAlphaByTone(ink, tone, source, &abort, &Rd, 1.0);
}

template <typename T, typename S>
void InkStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings, const LayerSet& layers) {
    // Old dabs and indices go first, so that a return or an exception below leaves none behind
    // that describe earlier strokes.
    dabs.Clear();
    lookups.clear();
    if (!textures)
        return;
    std::vector<DabRecipe> all;
    AddRecipes(BasePasses(settings), *textures, all);
    std::vector<int> drawn;
    for (int i = 0; i < layers.layerCount; ++i)
        if (LayerIsDrawn(layers, i)) {
            AddRecipes(LayerPasses(settings, LayerValuesOf(settings, layers, i)), *textures, all);
            drawn.push_back(i);
        }
    // Slots exist for undrawn layers too, so that a layer's number finds its slot directly; theirs
    // stay default-made and RenderTile skips those layers.
    std::vector<InkPassLookups> made(std::size_t(std::max(layers.layerCount, 0)) + 1);
    // The dabs and each list's index are made from separate lists into separate members.
    ParallelFor(int(drawn.size()) * 3 + 4, [&](int job) {
        if (job == 0) {
            dabs.Hold(all);
            return;
        }
        const int list = (job - 1) % 3;
        const int layer = (job - 1) / 3 - 1;  // -1 the base passes
        InkPassLookups& own = made[std::size_t(layer < 0 ? 0 : drawn[std::size_t(layer)] + 1)];
        const int i = layer < 0 ? -1 : drawn[std::size_t(layer)];
        const auto& strokes = list == 0 ? (i < 0 ? hatchStrokes : Entry(layerHatchStrokes, i))
                              : list == 1
                                  ? (i < 0 ? crossHatchStrokes : Entry(layerCrossHatchStrokes, i))
                                  : (i < 0 ? contourStrokes : Entry(layerContourStrokes, i));
        (list == 0   ? own.hatch
         : list == 1 ? own.crossHatch
                     : own.contours) = StrokeAnchorIndex(strokes);
    });
    // The indices are published only after the parallel jobs have finished.
    lookups = std::move(made);
}

template class InkStrokeRenderer<unsigned char, unsigned char>;
template class InkStrokeRenderer<unsigned short, unsigned char>;
template void InkEdgeMask(const SingleChannelImage<float>&,
                          const SingleChannelImage<unsigned short>&, const Image<unsigned char>&,
                          float, SingleChannelImage<unsigned char>&, AbortTester&);
template void InkEdgeMask(const SingleChannelImage<float>&,
                          const SingleChannelImage<unsigned short>&, const Image<unsigned short>&,
                          float, SingleChannelImage<unsigned short>&, AbortTester&);

}  // namespace pigmora
