// One tile of a pointillist picture: the source copied into the tile, the dots that reach it
// drawn into a transparent paint layer and a 16-bit height map with the paper grain, colour
// adjustment and vignette, and then, pixel by pixel, the dots laid over the canvas colour, lit
// by the relief of the paper and of the paint, brightened by 1.2 and written into the tile (its
// alpha too unless 'CVpr' keeps the source's).
//
// The tile image views the output over the task's own cell, painted in bands; tasks of a run
// write disjoint cells and only read the pipeline data. Without brush textures or dots (a setup
// that did not finish) the tile keeps the source pixels. T = unsigned char, unsigned short
// (0..32768).
#pragma once

#include "filter/ParameterMap.h"
#include "image/Rect.h"
#include "render/RenderStage.h"

namespace pigmora {

template <typename T>
class PointillismRenderStageTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override;
};

// How far beyond its pixels a band reads the photograph, in render-scale pixels: the blur of
// the photograph the dots are pulled towards, and the pixel around the band its relief needs.
int PointillismInputReach(const ParameterMap& parameters, const Rect& imageRect,
                          double inverseScale);

// The slope of the paint per height-map value: max(0.5, 0.1 brush sizes) (0.01 / 32768) 'PTth'.
float PointillismHeightScale(float brushSize, int paintThickness);
// The slope of the paper per paper value: the paper scale (at least 0.5, or 0.25 for the low
// preview) times 'CVpa' times 0.01 over the channel maximum.
template <typename T>
float PointillismPaperRelief(double paperScale, bool lowPreview, int canvasThickness);

extern template class PointillismRenderStageTask<unsigned char>;
extern template class PointillismRenderStageTask<unsigned short>;

}  // namespace pigmora
