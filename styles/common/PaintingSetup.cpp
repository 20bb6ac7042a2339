/*
 * Prepares a painting medium's cached record for a run and turns its analysis images into stroke
 * lists. A medium first calls BeginPaintingSetup, which refreshes masks, paper and textures and,
 * when the parameters differ from the stored snapshot, empties that snapshot and runs the
 * analysis. A true result means strokes must be placed again, which PlacePaintStrokes does from
 * the images just analysed. The snapshot stays empty on that path, so the medium has to store it
 * once its strokes are complete.
 */
#include "styles/common/PaintingSetup.h"

#include <algorithm>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "render/Media.h"
#include "strokes/PaintEdgeStrokes.h"
#include "strokes/StrokePlacement.h"
#include "styles/common/MediumLayers.h"

namespace pigmora {

// The result is false in two cases: a run that only refreshes masks, and one whose parameters
// match the snapshot. Settings and mask layers are brought up to date before either is decided, so
// the caller can use them whatever comes back.
template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        const AnalysisStep& analyse, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress) {
    info->abortTester->ThrowIfAborted();
    const ParameterMap& p = *info->parameters;
    InitStyleSettings(medium, settings, p, info);
    UpdateMaskLayers(medium, data, info);
    if (RefreshesOnlyMasks(*info))
        return false;
    // Thrown before the snapshot is cleared, so a run without a source leaves the cached record as
    // it was.
    if (!data.sourceImage)
        throw RenderException();
    // Both answers must be taken before Clear() below, which empties the snapshot they compare
    // against.
    const bool matches = data.setupParameters.Matches(p);
    const bool paperChanged = data.setupParameters.KeyChanged(p, "CVpt"_key);
    // From here on cached members are replaced: until the end they must not look valid.
    if (!matches)
        data.setupParameters.Clear();
    // The analysis, the brushes and the paper are separate members, read from separate
    // sources: side by side, each telling its progress only on the calling thread.
    CallingThreadProgress analysisProgress(&progress.analysis), textureProgress(&progress.textures),
        paperProgress(&progress.paper);
    // The paper and texture branches run even when the strokes still match; only the analysis
    // depends on the mismatch.
    ParallelFor(3, [&](int i) {
        if (i == 0) {
            if (!matches)
                analyse(settings, analysisProgress);
        } else if (i == 1) {
            UpdatePaper(data, data.paperScale, info, paperChanged, paperProgress);
            // Measured after UpdatePaper in the same branch, because the range has to describe the
            // paper this run uses. Without a scaled paper it falls back to a default range.
            data.paperRange =
                data.scaledPaper ? MeasurePaperValues(*data.scaledPaper) : PaperValueRange();
            data.measuredPaper = data.scaledPaper;
        } else if (!data.brushTextures && textures.fileCount > 0) {
            LoadBrushTextures(data.brushTextures, textures.groups, textures.kinds, textures.files,
                              textures.fileCount, textureProgress);
        }
    });
    return !matches;
}

template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        AnalysisOptionsFor analysis, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress) {
    // Decided before the snapshot is emptied: the analysis is kept while 'PTbs' is.
    const bool sizeChanged = data.setupParameters.KeyChanged(*info->parameters, "PTbs"_key);
    // Captures by reference are enough, since the step runs inside the call below and is finished
    // when that returns. A change to another parameter leaves existing working images in place and
    // only the strokes are redone.
    const auto analyse = [&](const StyleSettings& s, ProgressUpdateSink& sink) {
        if (sizeChanged || !data.analysis.working)
            AnalyseWorkingSource(*data.sourceImage, analysis(s), data.analysis, *info->abortTester,
                                 sink);
    };
    // The AnalysisStep argument selects the other overload, so this does not call itself.
    return BeginPaintingSetup<T>(medium, textures, AnalysisStep(analyse), data, info, settings,
                                 progress);
}

void TracePaintEdges(const AnalysisImages& a, double lengthFactor, double brushFactor,
                     float colorVariation, int seed, float width, int minimumPoints,
                     std::vector<StrokePath>& out, AbortTester& abort, ProgressUpdateSink& progress,
                     float minimumWidth) {
    PaintEdgeStrokes<unsigned char> edges(a.working.get(), a.luminance.get(), a.edges.get(),
                                          a.strength.get(), 0.05, 0.5, 0.0, lengthFactor,
                                          brushFactor, 0.75, colorVariation, seed);
    // Width comes before point count here, the reverse of this function's own parameters; swapped
    // arguments would still compile through implicit conversion.
    edges.TraceEdgeCurves(out, width, abort, &progress, minimumWidth, minimumPoints);
}

void PlacePaintStrokes(PaintStrokeLists& lists, const AnalysisImages& analysis,
                       const LayerSet& layers, int seed, float minimumSize, double brushFactor,
                       const PaintLayerPlacement& base, const LayerPlacementOf& layerPlacement,
                       AbortTester& abort, SetupProgress& progress, double baseEdgeEnd,
                       double baseStrokeStart, const std::function<void()>& beside) {
    const StrokeImageSet guides = analysis.Guides();
    const auto place = [&](const PaintLayerPlacement& l, std::vector<StrokeRecord>& strokes,
                           ProgressUpdateSink& sink) {
        PlaceStrokes(strokes, l.size, abort, guides, seed, l.coverage, minimumSize, l.lengthFactor,
                     l.colorVariation, sink);
    };
    const auto trace = [&](const PaintLayerPlacement& l, std::vector<StrokePath>& paths,
                           ProgressUpdateSink& sink) {
        TracePaintEdges(analysis, l.edgeLengthFactor, brushFactor, l.edgeColorVariation, seed,
                        l.edgeWidth, l.edgeMinimumPoints, paths, abort, sink);
    };
    {
        // The edges and the placed strokes read the same analysis and fill their own lists.
        ProgressRange edgeRange(&progress.base, 0.0, baseEdgeEnd),
            strokeRange(&progress.base, baseStrokeStart, 1.0);
        CallingThreadProgress edgeProgress(&edgeRange), strokeProgress(&strokeRange);
        // Index 2 exists only when beside holds a function; calling an empty std::function would
        // throw.
        ParallelFor(beside ? 3 : 2, [&](int i) {
            if (i == 0)
                trace(base, lists.edgePaths, edgeProgress);
            else if (i == 1)
                place(base, lists.strokes, strokeProgress);
            else
                beside();
        });
    }
    const int n = layers.layerCount;
    // Each layer gets a slot, drawn or not, so index i means the same layer in both lists. The max
    // keeps a negative count from becoming a huge size in the cast.
    lists.layerStrokes.resize(std::size_t(std::max(n, 0)));
    lists.layerEdgePaths.resize(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        // With four layers, layer 1 spans 0.25 to 0.5: strokes report over 0.25 to 0.375, edges
        // over 0.375 to 0.5. A count of zero never reaches the division.
        const double lo = double(float(i) / float(n)), hi = double(float(i + 1) / float(n));
        ProgressRange strokeRange(&progress.layers, lo, lo + (hi - lo) * 0.5),
            edgeRange(&progress.layers, lo + (hi - lo) * 0.5, hi);
        if (!LayerIsDrawn(layers, i))
            continue;
        const PaintLayerPlacement l = layerPlacement(LayerParametersOf(layers, i));
        // Layers are handled one after another on the calling thread, so the ranges are passed
        // without the CallingThreadProgress wrapper.
        place(l, lists.layerStrokes[std::size_t(i)], strokeRange);
        trace(l, lists.layerEdgePaths[std::size_t(i)], edgeRange);
    }
    // Has to stay last, after the base and layer lists are filled.
    lists.MeasureReach();
}

// The template bodies live in this source file, so both overloads are instantiated here for each
// pixel type; another type would need its own lines.
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, AnalysisOptionsFor,
                                 PaintingPipelineData<unsigned char>&, StageRunInfo<unsigned char>*,
                                 StyleSettings&, SetupProgress&);
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, const AnalysisStep&,
                                 PaintingPipelineData<unsigned char>&, StageRunInfo<unsigned char>*,
                                 StyleSettings&, SetupProgress&);
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, const AnalysisStep&,
                                 PaintingPipelineData<unsigned short>&,
                                 StageRunInfo<unsigned short>*, StyleSettings&, SetupProgress&);
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, AnalysisOptionsFor,
                                 PaintingPipelineData<unsigned short>&,
                                 StageRunInfo<unsigned short>*, StyleSettings&, SetupProgress&);

}  // namespace pigmora
