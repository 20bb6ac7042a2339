#include "styles/common/PaintingTile.h"

#include "imageops/ColorAdjuster.h"
#include "imageops/PaperTile.h"
#include "imageops/TileVignette.h"
#include "render/Media.h"

namespace pigmora {

template <typename T>
PaintingTile<T>::PaintingTile(ParameterKey medium, StageRunInfo<T>* runInfo, Image<T>& tileImage,
                              ProgressUpdateSink* task, int padding)
    : info(runInfo),
      abort(*runInfo->abortTester),
      parameters(*runInfo->parameters),
      tile(tileImage),
      tileRect(tileImage.GetRect()),
      source(runInfo->stageInput.get()),
      root(task, 0.0, 1.0),
      paperRange(&root, 0.0, 0.1),
      strokeRange(&root, 0.1, 0.85),
      colorRange(&root, 0.85, 0.88),
      vignetteRange(&root, 0.88, 0.9),
      reliefRange(&root, 0.9, 0.95),
      finishRange(&root, 0.95, 1.0) {
    abort.ThrowIfAborted();
    if (source)
        tile.CopyRectFrom(*source, tileRect.Intersected(source->GetRect()));
    else
        source = &tile;
    InitStyleSettings(medium, settings, parameters, info);
    padded = tileRect.Inflated(padding >= 0 ? padding
                                            : CeilToInt(GetStrokeMargin(medium, parameters, info)));
}

template <typename T>
void PaintingTile<T>::MakeLayers(const PaintingPipelineData<T>& data, bool heightMap) {
    canvas = CanvasPixel<T>(parameters, tile.format);
    paint = Image<T>(PaintLayerFormat(tile.format), padded);
    paint.Fill(T(0));
    abort.ThrowIfAborted();
    if (heightMap) {
        height = Image<unsigned short>(PixelFormat(kColorSpaceGray, 1, true, 0, 1), padded);
        height.Fill(0);
        abort.ThrowIfAborted();
    }
    paper = SingleChannelImage<T>(padded);
    FillPaperTile(data, paper, *info, abort, paperRange);
}

template <typename T>
void FillPaperTile(const PaintingPipelineData<T>& data, SingleChannelImage<T>& paper,
                   const StageRunInfo<T>& info, AbortTester& abort, ProgressUpdateSink& progress) {
    const ParameterMap& parameters = *info.parameters;
    if (GetIntParameter(parameters, "CVpt"_key) == "CVp0"_key || !data.scaledPaper)
        paper.Fill(T(0));
    else if (data.measuredPaper == data.scaledPaper)
        FillTileWithPaperTexture(*data.scaledPaper, data.paperRange, paper, abort, progress);
    else
        FillTileWithPaperTexture(*data.scaledPaper, paper,
                                 GetIntParameter(parameters, "CVcs"_key) * 0.01, info, abort,
                                 progress);
}

template <typename T>
void PaintingTile<T>::AdjustColorsAndVignette() {
    ColorAdjuster<T> adjuster(paint);
    adjuster.Apply(GetIntParameter(parameters, "COwa"_key) * 0.01,
                   GetIntParameter(parameters, "COsb"_key) * 0.01,
                   GetIntParameter(parameters, "COcb"_key) * 0.01,
                   GetIntParameter(parameters, "CObb"_key) * 0.01, abort, &colorRange);
    ApplyTileVignette(VignetteSettings::FromRun(*info), padded, paint,
                      height.IsEmpty() ? nullptr : &height, abort, &vignetteRange);
}

template class PaintingTile<unsigned char>;
template class PaintingTile<unsigned short>;
template void FillPaperTile(const PaintingPipelineData<unsigned char>&,
                            SingleChannelImage<unsigned char>&, const StageRunInfo<unsigned char>&,
                            AbortTester&, ProgressUpdateSink&);
template void FillPaperTile(const PaintingPipelineData<unsigned short>&,
                            SingleChannelImage<unsigned short>&,
                            const StageRunInfo<unsigned short>&, AbortTester&, ProgressUpdateSink&);

}  // namespace pigmora
