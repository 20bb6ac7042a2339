// The first steps every painting medium's setup task takes: the abort test, the mask layers,
// the end of a run that only refreshes them (a later piece of a final render, or the skip-setup
// flag), the cache test, then side by side the brush textures (once per record; a medium drawn with
// no textures gives a table without files and keeps brushTextures empty), the paper and, when the
// strokes must be placed again and the analysis images are missing or 'PTbs' changed, the analysis
// of the working source with the medium's options. When the cached strokes still match the run's
// parameters there is nothing more to do; otherwise the snapshot is emptied before anything cached
// is replaced, so that a setup that stops part-way is rebuilt by the next run whatever its
// parameters, and the medium rebuilds its strokes and stores the snapshot when done.
//
// The progress ranges every medium's setup reports on: textures 0..0.05, paper 0.05..0.1,
// analysis 0.1..a, base strokes a..b, mask layers b..1, with a = 0.2 and b = 0.6 unless the
// medium gives its own (the pencil sketch analyses more and places its layers quicker).
#pragma once

#include <functional>
#include <vector>

#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "strokes/StrokePath.h"
#include "styles/common/MediumSetup.h"
#include "styles/common/PaintPasses.h"
#include "styles/common/PaintingPipelineData.h"

namespace pigmora {

struct SetupProgress {
    explicit SetupProgress(ProgressUpdateSink* task, double analysisEnd = 0.2, double baseEnd = 0.6)
        : root(task, 0.0, 1.0),
          textures(&root, 0.0, 0.05),
          paper(&root, 0.05, 0.1),
          analysis(&root, 0.1, analysisEnd),
          base(&root, analysisEnd, baseEnd),
          layers(&root, baseEnd, 1.0) {}
    SetupProgress(const SetupProgress&) = delete;
    SetupProgress& operator=(const SetupProgress&) = delete;

    ProgressRange root, textures, paper, analysis, base, layers;
};

struct BrushTextureTable {
    int groups;
    int kinds;
    const BrushTextureFile* files;
    int fileCount;
};

// A run that only brings the layer set and the mask buffers up to date: the strokes, textures,
// paper and analysis of the first piece (or of the last complete setup) stay in use.
template <typename T>
bool RefreshesOnlyMasks(const StageRunInfo<T>& info) {
    return info.skipSetup != 0 || info.pieceIndex != 0;
}

// The medium's analysis options for the run's settings.
using AnalysisOptionsFor = AnalysisOptions (*)(const StyleSettings&);

// True when the medium must place its strokes again (the snapshot is then empty and the
// analysis images current). `settings` comes back initialised with the medium's constants.
template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        AnalysisOptionsFor analysis, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress);

// The same for a medium with an analysis of its own, which it keeps or not: `analyse` runs,
// beside the textures and the paper, whenever the strokes must be placed again, with the
// initialised settings and the analysis range (its progress reaches the task from the calling
// thread only).
using AnalysisStep = std::function<void(const StyleSettings&, ProgressUpdateSink&)>;
template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        const AnalysisStep& analyse, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress);

// The edge strokes of a painting layer over the analysis images: curves traced along the edge
// mask at `width` working pixels (no path narrower than minimumWidth), coloured from the
// working image with the layer's colour variation; curves of fewer than minimumPoints points
// are dropped.
void TracePaintEdges(const AnalysisImages& analysis, double lengthFactor, double brushFactor,
                     float colorVariation, int seed, float width, int minimumPoints,
                     std::vector<StrokePath>& out, AbortTester& abort, ProgressUpdateSink& progress,
                     float minimumWidth = 4.0f);

// What a painting medium places for one layer, in working pixels.
struct PaintLayerPlacement {
    float size = 0.0f;  // of the strokes
    double coverage = 0.0;
    double lengthFactor = 0.0;
    float colorVariation = 0.0f;
    double edgeLengthFactor = 0.0;
    float edgeColorVariation = 0.0f;
    float edgeWidth = 0.0f;
    int edgeMinimumPoints = 2;
};
using LayerPlacementOf = std::function<PaintLayerPlacement(const ParameterMap& layer)>;

// Fills the lists from the analysis: the base layer's edge paths and strokes side by side
// (progress over the base range: edges 0..baseEdgeEnd, strokes baseStrokeStart..1), then the
// strokes and edge paths of every drawn mask layer (the first and second half of its share of
// the layers range), and measures the strokes' reach. `beside`, when given, runs beside the
// base layer's two and must read none of the lists (the dabs, PrepareDabs).
void PlacePaintStrokes(PaintStrokeLists& lists, const AnalysisImages& analysis,
                       const LayerSet& layers, int seed, float minimumSize, double brushFactor,
                       const PaintLayerPlacement& base, const LayerPlacementOf& layerPlacement,
                       AbortTester& abort, SetupProgress& progress, double baseEdgeEnd,
                       double baseStrokeStart, const std::function<void()>& beside = nullptr);

}  // namespace pigmora
