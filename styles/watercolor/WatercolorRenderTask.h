// One tile of a watercolor picture: the source copied into the tile, the washes of the strokes
// that reach it painted into a transparent work image (WatercolorStrokeRenderer), colour
// adjustment and vignette, and then, pixel by pixel, the washes laid over the canvas colour,
// shaded and lit by the paper's relief, brightened by 5 % and written into the tile (its alpha
// too unless 'CVpr' keeps the source's). Nothing raises the paint, so there is no height map:
// its relief is a flat surface's highlight.
//
// The tile image views the output over the task's own cell, painted in bands any thread takes;
// tasks of a run write disjoint cells and only read the pipeline data. Without brush textures
// or a stroke renderer (no setup completed) the tile keeps the source pixels. T = unsigned
// char, unsigned short (0..32768).
#pragma once

#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class WatercolorRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// The weight of the paper in the relief, per paper value: the paper scale halved (at least
// 0.5, or 0.25 for the low preview), times 'CVpa' / 100, over the channel maximum.
template <typename T>
float WatercolorPaperRelief(double paperScale, bool lowPreview, int canvasThickness);

// How far beyond its tile a band reads the source: one pixel for the relief and the reach of
// the photograph's blur.
int WatercolorInputReach(const ParameterMap& parameters, const Rect& imageRect,
                         double inverseScale);

extern template class WatercolorRenderStageTask<unsigned char>;
extern template class WatercolorRenderStageTask<unsigned short>;

}  // namespace pigmora
