/*
 * Draws the strokes placed by the setup into the paint layer and height map of one tile, and
 * prepares the data that makes this fast and independent of the tile. RenderTile draws the base
 * pass, then each drawn mask layer on its own canvas, which is masked and composited over the
 * result; within a pass the order is dabs, impasto paths, edge paths. Colours stay premultiplied
 * until the last step. PrepareDabs, PrepareLookups and ComputePickups fill the members that
 * RenderTile, being const, only reads; they must finish before tiles are drawn. In the per-pass
 * lists entry 0 is the base and entry i + 1 is mask layer i.
 */
#include "styles/impasto/ImpastoStrokeRenderer.h"

#include <algorithm>
#include <cmath>

#include "filter/LayerSet.h"
#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageops/MaskBlending.h"
#include "imageops/TextureApplication.h"
#include "strokes/ColorOperation.h"
#include "strokes/PolygonRasterizer.h"
#include "strokes/RenderStrokeQuads.h"
#include "strokes/StrokePathDrawing.h"
#include "styles/common/BlurredSource.h"
#include "styles/common/MediumLayers.h"
#include "styles/common/StrokeBounds.h"
#include "styles/impasto/ImpastoDabOperations.h"
#include "styles/impasto/ImpastoPickups.h"

namespace pigmora {

namespace {

// Scales the squared photorealism setting into the blend amount: 1 gives 0.35, 0.5 only 0.0875.
constexpr float kPhotorealismFactor = 0.35f;
constexpr double kPhotorealismBias = 0.2;

// A layer value as its text after a round trip, or a number; missing or unreadable gives 0.
double LayerValue(const ParameterMap& map, ParameterKey key) {
    const auto it = map.constFind(key);
    if (it == map.cend())
        return 0.0;
    bool ok = false;
    const double v = it->toDouble(&ok);
    // For the size offset 0 means the base brush unchanged, but for the brush group it selects
    // group 0.
    return ok ? v : 0.0;
}

// What one pass (the base or one mask layer) draws with.
struct PassValues {
    // Twice the brush size of the pass, as the dab recipes expect it.
    float dabSize = 0;
    double coverage = 0;
    double colorVariation = 0;
    int group = 0;
};

// Layer i's list, or an empty one where the setup made fewer lists than there are layers.
template <typename L>
const L& ListOfLayer(const std::vector<L>& lists, int i) {
    // One shared empty list per list type; being static, it can be returned by reference and
    // outlives the call.
    static const L kEmpty;
    return std::size_t(i) < lists.size() ? lists[std::size_t(i)] : kEmpty;
}

// Output pixels per working-rect unit: image width / (working width x render scale).
float DrawingScale(const StyleSettings& settings, double inverseScale) {
    // A picture 4000 wide with a working width of 1000 and an inverse scale of 2 gives 2. The
    // stroke lists are in working units, so all drawing and all lookups go through this factor.
    return float(double(settings.imageRect.Width()) /
                 (double(settings.workRect.Width()) * inverseScale));
}

// The base pass (layer -1) or mask layer i's values.
PassValues ValuesOfPass(const StyleSettings& settings, const LayerSet& layers, int layer) {
    // Setting up, pickups and drawing all take a pass's values from here, so the dabs they ask for
    // agree.
    PassValues v;
    if (layer < 0) {
        v.dabSize = 2.0f * settings.brushSize;
        v.coverage = settings.GetCoverage();
        v.colorVariation = settings.GetColorVariation();
        v.group = GetIntParameter(settings.parameters, "PTbp"_key);
        return v;
    }
    const ParameterMap parameters = LayerParametersOf(layers, layer);
    // Clamped so that the factor below stays between 0 and 2. With a brush of 20, an offset of 50
    // gives a dab size of 60; an offset of -100 would give 0 and falls back to twice the smallest
    // brush.
    const float sizeOffset =
        std::clamp(float(LayerValue(parameters, "BEsi"_key) / 100.0), -1.0f, 1.0f);
    v.dabSize = 2.0f * std::max(settings.minBrushSize, settings.brushSize * (1.0f + sizeOffset));
    v.coverage = AdjustTowards(settings.GetCoverage(), LayerValue(parameters, "BEco"_key) / 100.0);
    v.colorVariation =
        AdjustTowards(settings.GetColorVariation(), LayerValue(parameters, "BEcv"_key) / 100.0);
    // The group is the layer's own and is not derived from the base's 'PTbp'.
    v.group = int(LayerValue(parameters, "BEbs"_key));
    return v;
}

// The dabs of a pass's three operation sets; a kind without strokes gets none (every set seeds
// its own generator, so leaving one out changes no other).
struct PassRecipes {
    std::vector<DabRecipe> dabs, paths, edges;
};

// Derives the recipes from the settings and pass values alone. PrepareDabs and BuildPassOperations
// both call it, which is what lets a drawn pass find its dabs in the cache; a change made for only
// one of them would have the dabs made again for each tile.
PassRecipes RecipesOf(const TextureList& textures, const StyleSettings& settings,
                      const PassValues& v, bool dabs, bool paths, bool edges) {
    const std::shared_ptr<BrushTexture> group = textures.GetBrushTexture(v.group);
    const int seed = settings.seed;
    const int n = ImpastoStrokeRenderer<unsigned char, unsigned char>::kOperationsPerSet;
    const double c = v.coverage, cv = v.colorVariation;
    PassRecipes r;
    if (dabs)
        r.dabs = ImpastoPaintRecipes(n, v.dabSize, 0.25, 0.25 + 0.25 * c, 1.0, seed,
                                     group->GetTextures(0));
    // Paths and edges differ only in the texture kind and in how far coverage raises the second
    // range: at coverage 1 both reach 0.75 in the first, while the paths reach 1.0 and the edges
    // 0.9 in the second.
    if (paths)
        r.paths = ImpastoDabRecipes(n, v.dabSize, 0.25, 0.25 + 0.5 * c, 0.5 + 0.5 * c,
                                    0.5 + 0.5 * cv, seed, group->GetTextures(1));
    if (edges)
        r.edges = ImpastoDabRecipes(n, v.dabSize, 0.25, 0.25 + 0.5 * c, 0.5 + 0.4 * c,
                                    0.5 + 0.5 * cv, seed, group->GetTextures(2));
    return r;
}

// The three operation sets of a pass over one canvas, on the dabs the cache holds (the others
// made here).
template <typename T>
void BuildPassOperations(const TextureList& textures, const StyleSettings& settings,
                         const PassValues& v, bool dabs, bool paths, bool edges, Image<T>& canvas,
                         Image<unsigned short>& height, const DabImageCache& cache,
                         ImpastoPassOperations<T>& out) {
    // The operations are bound to this canvas and height map, so each pass that draws on other
    // images needs a set of its own. The dab images behind them come from the cache where
    // possible.
    const PassRecipes r = RecipesOf(textures, settings, v, dabs, paths, edges);
    BindDabOperations(canvas, height, MakeDabImages(r.dabs, &cache), out.dabs);
    BindDabOperations(canvas, height, MakeDabImages(r.paths, &cache), out.paths);
    BindDabOperations(canvas, height, MakeDabImages(r.edges, &cache), out.edges);
}

// A vector of pointers to a derived class does not convert to one of base pointers, so the
// pointers are copied; the operations themselves stay shared.
template <typename Operation, typename T>
std::vector<std::shared_ptr<ColorOperation<T>>> AsColorOperations(
    const std::vector<std::shared_ptr<Operation>>& operations) {
    return std::vector<std::shared_ptr<ColorOperation<T>>>(operations.begin(), operations.end());
}

}  // namespace

// Grows with the brush, so that the photorealism blend shows less detail under a coarser brush: a
// size of 20 with a blur factor of 1 gives a sigma of 6.
template <typename T, typename S>
float ImpastoStrokeRenderer<T, S>::BlurSigma(const StyleSettings& settings) {
    return 0.30000001f * settings.brushSize * float(settings.blurFactor);
}

// Finds the part of the source that has to be blurred for one tile, so that the whole picture need
// not be. An empty result makes RenderTile skip both the blur and the blend.
template <typename T, typename S>
Rect ImpastoStrokeRenderer<T, S>::PhotorealismRegion(const Rect& tileRect, const Rect& sourceRect) {
    if (tileRect.IsEmpty() || sourceRect.IsEmpty())
        return Rect();
    // The pixels the blend samples: the tile's own inside the source, mirrored (and clamped)
    // where the tile passes the source's border. Mirroring works on each axis alone, so one
    // row and one column of the tile give the bounds.
    int x0 = sourceRect.x1, x1 = sourceRect.x0, y0 = sourceRect.y1, y1 = sourceRect.y0;
    // The bounds start inverted, with x0 at the source's right end, so the first column sets both.
    // The upper bound is v + 1 because rectangles exclude their end.
    for (int x = tileRect.x0; x < tileRect.x1; ++x) {
        const int v = sourceRect.ReflectPoint({x, sourceRect.y0}).x;
        x0 = std::min(x0, v);
        x1 = std::max(x1, v + 1);
    }
    for (int y = tileRect.y0; y < tileRect.y1; ++y) {
        const int v = sourceRect.ReflectPoint({sourceRect.x0, y}).y;
        y0 = std::min(y0, v);
        y1 = std::max(y1, v + 1);
    }
    Rect r(x0, y0, x1, y1);
    // The blend mirrors at the blurred copy's border: where the tile passes the source's, that
    // border must be the source's.
    if (tileRect.x0 < sourceRect.x0)
        r.x0 = sourceRect.x0;
    // For a tile from 90 to 110 over a source from 0 to 100, the last ten columns are mirrored
    // back inside. The region must then end at exactly 100, or the blend would mirror at a
    // different column.
    if (tileRect.x1 > sourceRect.x1)
        r.x1 = sourceRect.x1;
    if (tileRect.y0 < sourceRect.y0)
        r.y0 = sourceRect.y0;
    if (tileRect.y1 > sourceRect.y1)
        r.y1 = sourceRect.y1;
    return r;
}

// Draws the paths in list order, which matters twice: later paths cover earlier ones, and without
// pickups a path takes its canvas colour from what the earlier ones left. Pickups and bounds are
// optional and may be null.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::DrawPaths(
    const std::vector<StrokePath>& paths, Image<T>& target,
    const std::vector<std::shared_ptr<ImpastoOperation<T>>>& operations, float scale,
    AbortTester& abort, ProgressUpdateSink& progress, const std::vector<PickupColor<T>>* pickups,
    const std::vector<Rect>* bounds) const {
    const std::size_t count = operations.size();
    // Bounds that do not match the list are ignored and each path is measured instead.
    if (bounds && bounds->size() != paths.size())
        bounds = nullptr;
    const Rect& targetRect = target.GetRect();
    // The test for no operations also protects the modulo below from a division by zero.
    if (count == 0 || paths.empty() || targetRect.IsEmpty())
        return;
    PolygonRasterizer rasterizer(targetRect);
    Pixel<T> color;
    const double n = double(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const StrokePath& path = paths[i];
        if ((bounds ? (*bounds)[i] : StrokePathDrawBounds(path, scale))
                .Intersected(targetRect)
                .IsEmpty())
            continue;
        // A path that passes the bounds test must have at least one point. The first one, scaled
        // to output pixels, is where the brush picks up its canvas colour.
        const double x = path.points[0].x * scale;
        const double y = path.points[0].y * scale;
        if (i % 50 == 0) {
            progress.Update(double(i) / n);
            abort.ThrowIfAborted();
        }
        // Chosen by the index in the full list, not by the number of paths drawn. With 4
        // operations path 9 uses operation 1 in every tile, whichever paths were skipped there;
        // counting drawn paths would make strokes change at tile borders.
        ImpastoOperation<T>& op = *operations[i % count];
        StrokeColorFor(path.color, color);
        op.SetColor(color);
        // A colour read beforehand does not depend on this tile's canvas, so neighbouring tiles
        // draw the path alike.
        if (pickups && i < pickups->size()) {
            PickupColor<T> canvas = (*pickups)[i];
            op.SetCanvasColor(Pixel<T>(target.format, canvas.data()));
        } else {
            // Rounds to the nearest pixel with floor, because a plain cast would round negative
            // positions towards zero. Starts outside the target are clamped to its border, so 12.5
            // becomes 13 and -3.2 becomes the first column of a target that starts at 0.
            const IntPoint start =
                targetRect.ClampPoint({int(std::floor(x + 0.5)), int(std::floor(y + 0.5))});
            op.SetCanvasColor(Pixel<T>(target.format, target.PixelPointer(start.x, start.y)));
        }
        int result = 0;
        DrawStrokePath(result, rasterizer, path, static_cast<TextureOperation<T>&>(op), true,
                       scale);
    }
}

// Expects a transparent stroke layer and height map and leaves the layer with straight alpha. The
// layer's rectangle is the tile grown by its margin, while `tileRect` is the tile itself. The
// paper is passed but takes no part here.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::RenderTile(const StageRunInfo<T>* info,
                                             const StyleSettings& settings, Image<T>& strokeLayer,
                                             const Image<T>& source, const Rect& tileRect,
                                             const ImpastoPipelineData<T>& data,
                                             Image<unsigned short>& heightMap,
                                             const SingleChannelImage<T>&,
                                             ProgressUpdateSink& progress) const {
    const LayerSet layers(data.layers);
    const Rect& padded = strokeLayer.GetRect();
    // With the one-pixel margin used for bands, a side of 2 is margin only and there is no tile to
    // paint.
    if (padded.Width() <= 2 || padded.Height() <= 2)
        return;
    DummyAbortTester noAbort;
    // Without run info the tile is drawn at an inverse scale of 1 and cannot be aborted.
    AbortTester& abort = info && info->abortTester ? *info->abortTester : noAbort;
    const double inverseScale = info ? info->inverseScale : 1.0;
    const int purpose = info ? info->purpose : 0;

    ProgressRange blurRange(&progress, 0.0, 0.1);
    ProgressRange baseRange(&progress, 0.1, 0.6);
    ProgressRange photoRange(&progress, 0.6, 0.7);
    ProgressRange layersRange(&progress, 0.7, 1.0);

    const float sigma = BlurSigma(settings);
    const Rect region = PhotorealismRegion(tileRect, source.GetRect());
    // Made once per tile and shared by the base and all mask layers.
    const std::shared_ptr<Image<T>> blurred =
        region.IsEmpty() ? nullptr : BlurredSourceRegion(source, region, sigma, abort, &blurRange);

    const float scale = DrawingScale(settings, inverseScale);

    // The pickups read from the whole picture, when they were made for this drawing.
    const bool picked = HasPickupsFor(settings, inverseScale, strokeLayer.format);
    // Null when the pickups were made for another scale or pixel format; DrawPaths then reads the
    // colours from the canvas.
    const auto pickupsOf = [&](int pass) -> const ImpastoPassPickups<T>* {
        return picked && std::size_t(pass) < pickups.size() ? &pickups[std::size_t(pass)] : nullptr;
    };
    // One pass of the three stroke kinds onto one canvas.
    const auto drawPass =
        [&](const PassValues& v, const std::vector<StrokeRecord>& dabs,
            const std::vector<StrokePath>& paths, const std::vector<StrokePath>& edges,
            Image<T>& canvas, Image<unsigned short>& height, ProgressUpdateSink& dabRange,
            ProgressUpdateSink& pathRange, ProgressUpdateSink& edgeRange, int pass) {
            // Comes before the check for textures, so a pass without strokes needs none, while one
            // with strokes throws.
            if (dabs.empty() && paths.empty() && edges.empty())
                return;
            if (!textures)
                throw RenderException();
            // Hides the flag of the same name: from here on it is this pass's pickups, or null.
            const ImpastoPassPickups<T>* picked = pickupsOf(pass);
            const PassLookups* found =
                std::size_t(pass) < lookups.size() ? &lookups[std::size_t(pass)] : nullptr;
            ImpastoPassOperations<T> ops;
            BuildPassOperations(*textures, settings, v, !dabs.empty(), !paths.empty(),
                                !edges.empty(), canvas, height, this->dabs, ops);
            if (!dabs.empty()) {
                // The index is used only if it was built from as many strokes as the list holds.
                // Otherwise the reach is measured from the list and the strokes are gone through
                // without an index.
                const bool indexed = found && found->dabs.StrokeCount() == dabs.size();
                const float reach = indexed ? found->dabReach : StrokeReach(dabs);
                RenderStrokeQuads(dabs, canvas, height,
                                  QuadAnchorBounds(canvas.GetRect(), reach, scale),
                                  AsColorOperations<PaintOperation<T>, T>(ops.dabs), scale, abort,
                                  dabRange, indexed ? &found->dabs : nullptr);
            }
            // Follows the dabs because the paths lie over them. ComputePickups is given the dabs
            // as well, so that its colours take them into account.
            if (!paths.empty())
                DrawPaths(paths, canvas, ops.paths, scale, abort, pathRange,
                          picked && picked->paths.size() == paths.size() ? &picked->paths : nullptr,
                          found ? found->paths.For(paths, scale) : nullptr);
            // Last of the three, so edge strokes end up on top of the pass. As for the paths,
            // pickups of a different count are dropped.
            if (!edges.empty())
                DrawPaths(edges, canvas, ops.edges, scale, abort, edgeRange,
                          picked && picked->edges.size() == edges.size() ? &picked->edges : nullptr,
                          found ? found->edges.For(edges, scale) : nullptr);
        };
    const auto applyPhotorealism = [&](Image<T>& canvas, float amount, ProgressUpdateSink& range) {
        if (blurred && !blurred->IsEmpty())
            MultiplyBlendTexture(canvas, *blurred, tileRect, amount, abort, &range,
                                 kPhotorealismBias);
    };

    // Base layer.
    {
        const PassValues v = ValuesOfPass(settings, layers, -1);
        const float p = settings.GetPhotorealism();
        ProgressRange dabRange(&baseRange, 0.0, 0.5);
        ProgressRange pathRange(&baseRange, 0.5, 0.8);
        ProgressRange edgeRange(&baseRange, 0.8, 1.0);
        drawPass(v, strokes, impastoPaths, edgePaths, strokeLayer, heightMap, dabRange, pathRange,
                 edgeRange, 0);
        // Blended before any mask layer is laid on, so the base's amount does not touch their
        // paint. A setting of 0.6 gives 0.35 * 0.36 = 0.126.
        applyPhotorealism(strokeLayer, Clamp01(kPhotorealismFactor * p * p), photoRange);
    }

    // Mask layers.
    const int n = layers.layerCount;
    // Layers are laid in index order, each over the result of those before it.
    for (int i = 0; i < n; ++i) {
        ProgressRange layerRange(&layersRange, double(i) / n, double(i + 1) / n);
        ProgressRange dabRange(&layerRange, 0.1, 0.3);
        ProgressRange pathRange(&layerRange, 0.3, 0.6);
        ProgressRange edgeRange(&layerRange, 0.6, 0.7);
        ProgressRange layerPhotoRange(&layerRange, 0.7, 0.8);
        ProgressRange maskRange(&layerRange, 0.8, 0.9);
        ProgressRange heightRange(&layerRange, 0.9, 1.0);
        const auto& dabs = ListOfLayer(layerStrokes, i);
        const auto& paths = ListOfLayer(layerImpastoPaths, i);
        const auto& edges = ListOfLayer(layerEdgePaths, i);
        // A layer without strokes would lay an empty canvas over the tile.
        if (!LayerIsDrawn(layers, i) || (dabs.empty() && paths.empty() && edges.empty()))
            continue;
        // The buffer is chosen by layer and by the purpose of the run; a layer without one is
        // skipped.
        const std::shared_ptr<SingleChannelImage<T>> mask = data.GetMaskBuffer(i, purpose);
        if (!mask)
            continue;
        // Only the mask over this tile: where it is 0 the layer lays nothing, so the bounds of
        // the rest of the picture would change no byte here.
        const Rect rect = NonZeroBoundingRect(*mask, padded);
        if (rect.IsEmpty())
            continue;

        // The layer gets its own transparent canvas because the mask has to fade the finished
        // layer as a whole; drawn straight onto the base, its strokes could no longer be told
        // apart from the paint below. Without pickups its paths also take colours from this canvas
        // only.
        Image<T> canvas(strokeLayer.format, padded);
        canvas.Fill(T(0));
        Image<unsigned short> height(heightMap.format, heightMap.GetRect());
        height.Fill(0);

        const ParameterMap parameters = LayerParametersOf(layers, i);
        const PassValues v = ValuesOfPass(settings, layers, i);
        // The offset from the base's photorealism is limited to the range -1 to 1 before it is
        // applied.
        const float p =
            float(AdjustTowards(settings.GetPhotorealism(),
                                std::clamp(LayerValue(parameters, "BEpr"_key) / 100.0, -1.0, 1.0)));
        // Pass i + 1, since pass 0 is the base.
        drawPass(v, dabs, paths, edges, canvas, height, dabRange, pathRange, edgeRange, i + 1);
        applyPhotorealism(canvas, kPhotorealismFactor * p * p, layerPhotoRange);

        // Masking must precede compositing. In premultiplied pixels colour and alpha shrink
        // together: under a half mask an alpha of 200 becomes about 100, and the paint below shows
        // through accordingly.
        MultiplyByMask(canvas, *mask, rect, &abort, &maskRange);
        CompositePremultipliedOver(rect, canvas, strokeLayer);
        // The heights get the same mask and the same compositing as the colours, so that the
        // relief matches the paint that is visible.
        MultiplyByScaledMask(height, *mask, rect, 1.0f, &abort, &heightRange);
        CompositePremultipliedOver(rect, height, heightMap);
    }

    // Has to stay after the last composite, because the steps above work on premultiplied colours.
    strokeLayer.Unpremultiply();
}

// The scale is compared exactly because both sides come from DrawingScale, which gives the same
// float for the same input. The format must match too, as the pickups are stored as raw pixel
// values of the layer format.
template <typename T, typename S>
bool ImpastoStrokeRenderer<T, S>::HasPickupsFor(const StyleSettings& settings, double inverseScale,
                                                const PixelFormat& layerFormat) const {
    const float scale = DrawingScale(settings, inverseScale);
    return !pickups.empty() && pickupScale == scale && pickupFormat == layerFormat;
}

// Reads the canvas colours of all paths and edges for the whole picture. The stroke lists must be
// complete, and the dab cache should be filled already, or the dabs are made again here.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::ComputePickups(const StyleSettings& settings, double inverseScale,
                                                 const LayerSet& layers,
                                                 const PixelFormat& layerFormat, AbortTester& abort,
                                                 ProgressUpdateSink& progress) {
    // Emptied first, so that if an abort throws midway HasPickupsFor answers false instead of
    // accepting old colours.
    pickups.clear();
    pickupScale = 0.0f;
    if (!textures)
        return;
    const float scale = DrawingScale(settings, inverseScale);
    const int n = std::max(layers.layerCount, 0);
    std::vector<ImpastoPassPickups<T>> made(std::size_t(n) + 1);
    // Operations cannot be built without a canvas and a height map to bind to, so one-pixel images
    // serve here.
    Image<T> canvas(layerFormat, Rect(0, 0, 1, 1));
    Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), Rect(0, 0, 1, 1));
    for (int pass = 0; pass <= n; ++pass) {
        // Every pass has an equal share, skipped ones included: with three mask layers each gets a
        // quarter.
        ProgressRange range(&progress, double(pass) / (n + 1), double(pass + 1) / (n + 1));
        const int layer = pass - 1;
        if (layer >= 0 && !LayerIsDrawn(layers, layer))
            continue;
        const auto& dabs = layer < 0 ? strokes : ListOfLayer(layerStrokes, layer);
        const auto& paths = layer < 0 ? impastoPaths : ListOfLayer(layerImpastoPaths, layer);
        const auto& edges = layer < 0 ? edgePaths : ListOfLayer(layerEdgePaths, layer);
        // Only paths and edges pick up colour from the canvas, so a pass of dabs alone needs no
        // entry.
        if (paths.empty() && edges.empty())
            continue;
        ImpastoPassOperations<T> ops;
        BuildPassOperations(*textures, settings, ValuesOfPass(settings, layers, layer),
                            !dabs.empty(), !paths.empty(), !edges.empty(), canvas, height,
                            this->dabs, ops);
        ComputeImpastoPickups(dabs, paths, edges, ops, layerFormat, scale, abort, range,
                              made[std::size_t(pass)]);
    }
    // Published together at the end, once every pass has succeeded.
    pickups = std::move(made);
    pickupFormat = layerFormat;
    pickupScale = scale;
}

// Makes the dab cache and the lookups in one call, without the pickups. The stroke lists must be
// in place, since the lookups are built from them.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::PrepareTiles(const StyleSettings& settings, double inverseScale,
                                               const LayerSet& layers) {
    PrepareDabs(settings, layers);
    PrepareLookups(settings, inverseScale, layers);
}

// Collects the recipes of all drawn passes and has the cache make them in one go. With `everyKind`
// it may run while the lists are still being filled, at the price of dabs for kinds that turn out
// to have no strokes.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::PrepareDabs(const StyleSettings& settings, const LayerSet& layers,
                                              bool everyKind) {
    // An empty cache is a valid state: BuildPassOperations then makes the dabs it needs itself.
    dabs.Clear();
    if (!textures)
        return;
    std::vector<DabRecipe> all;
    for (int layer = -1; layer < layers.layerCount; ++layer) {
        if (layer >= 0 && !LayerIsDrawn(layers, layer))
            continue;
        // Short-circuited: with everyKind no list is read.
        const bool d =
            everyKind || !(layer < 0 ? strokes : ListOfLayer(layerStrokes, layer)).empty();
        const bool p = everyKind ||
                       !(layer < 0 ? impastoPaths : ListOfLayer(layerImpastoPaths, layer)).empty();
        const bool e =
            everyKind || !(layer < 0 ? edgePaths : ListOfLayer(layerEdgePaths, layer)).empty();
        const PassRecipes r =
            RecipesOf(*textures, settings, ValuesOfPass(settings, layers, layer), d, p, e);
        for (const auto* list : {&r.dabs, &r.paths, &r.edges})
            all.insert(all.end(), list->begin(), list->end());
    }
    dabs.Hold(all);
}

// Prepares, for each drawn pass, what lets a tile find the strokes that reach it without measuring
// the whole list. It reads the stroke lists, so these must be finished and must not change
// afterwards.
template <typename T, typename S>
void ImpastoStrokeRenderer<T, S>::PrepareLookups(const StyleSettings& settings, double inverseScale,
                                                 const LayerSet& layers) {
    lookups.clear();
    if (!textures)
        return;
    const float scale = DrawingScale(settings, inverseScale);
    // Passes that are not drawn keep their default entry, so the index stays layer + 1 for all.
    std::vector<PassLookups> made(std::size_t(std::max(layers.layerCount, 0)) + 1);
    // Holds only the passes with work, so no job is spent on a skipped layer. The base is in it
    // even when there are no mask layers.
    std::vector<int> drawn;
    for (int layer = -1; layer < layers.layerCount; ++layer)
        if (layer < 0 || LayerIsDrawn(layers, layer))
            drawn.push_back(layer);
    // Each pass's lookups are made from its own lists into its own entry.
    ParallelFor(int(drawn.size()), [&](int job) {
        const int layer = drawn[std::size_t(job)];
        PassLookups& l = made[std::size_t(layer + 1)];
        const auto& d = layer < 0 ? strokes : ListOfLayer(layerStrokes, layer);
        l.dabs = StrokeAnchorIndex(d);
        // Kept beside the index because it belongs to the whole list; finding it again would mean
        // going through all strokes for each tile.
        l.dabReach = StrokeReach(d);
        l.paths = StrokePathListBounds(
            layer < 0 ? impastoPaths : ListOfLayer(layerImpastoPaths, layer), scale);
        l.edges =
            StrokePathListBounds(layer < 0 ? edgePaths : ListOfLayer(layerEdgePaths, layer), scale);
    });
    // Replaced only after all jobs are done, so an exception leaves no half-filled lookups.
    lookups = std::move(made);
}

template class ImpastoStrokeRenderer<unsigned char, unsigned char>;
template class ImpastoStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
