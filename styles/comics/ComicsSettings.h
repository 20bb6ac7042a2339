// What the comics stages and tasks derive from the parameters and the image geometry: the
// settings (brush size from 0.0085 to 0.0425 of the mean side, working side 400, minimum 1,
// blur factor 0.5), the stroke margin (the widest brush in use, a mask layer's at least 2
// pixels), the cluster count of the flat colour, and how far the line art reads the picture
// beyond the work rect. Plain functions of their arguments; any thread may call them.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Rect.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"

namespace pigmora {

constexpr ParameterKey kComicsMedium = "FiCO"_key;

// The comics constants into `settings`, for an image rect at full resolution and the run's
// inverse scale.
void InitComicsSettings(StyleSettings& settings, const ParameterMap& parameters,
                        const Rect& imageRect, double inverseScale);
template <typename T>
void InitComicsSettings(StyleSettings& settings, const ParameterMap& parameters,
                        const StageRunInfo<T>& info, double inverseScale) {
    InitComicsSettings(settings, parameters, info.imageRect, inverseScale);
}

// Render-scale pixels; callers take its ceiling.
float GetComicsStrokeMargin(const ParameterMap& parameters, const Rect& imageRect,
                            double inverseScale);
template <typename T>
float GetComicsStrokeMargin(const ParameterMap& parameters, const StageRunInfo<T>& info) {
    return GetComicsStrokeMargin(parameters, info.imageRect, info.inverseScale);
}

// 'STcl' held to 3..256: labels are bytes, and fewer than 3 tones is no posterisation.
int ComicsClusterCount(const ParameterMap& parameters);

// The brush size of a mask layer: max(2, (1 + clamp('BEsi' x 0.01, -1, 1)) d).
float ComicsLayerBrushSize(float brushSize, const ParameterMap& layer);

// How far the line art's neighbourhood blur (sigma = styleFactor x brush size) reaches:
// ceil(4 sigma). The tone it thresholds is made this much wider than the work rect, so that
// the lines near a cell's border see the picture there, not an extended edge.
int ComicsLineArtReach(float brushSize, double styleFactor);

// How far the black and white dots' own blur of the tone (0.6 dot cells of max(3, 0.3 d))
// reaches: ceil(4 sigma). The dots are printed that much wider than the work rect, for the
// same reason.
int ComicsMonoHalftoneReach(float brushSize);
// How much wider than the work rect the flat colour is segmented: the segmenter's despeckling
// and edge smoothing work in place, row after row, and carry what they see at their image's
// border this far at most, in practice.
constexpr int kComicsSegmentReach = 16;

// The black and white dot cell: max(3, 0.3 d), in double precision.
double ComicsMonoCellSize(float brushSize);

// The render stage's input beyond a tile: the work rect's margin plus the widest reach of the
// line art (base and mask layers), of the black and white dots and of the segmentation.
int ComicsInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale);

}  // namespace pigmora
