#include "styles/common/PaintingSetup.h"

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "render/Media.h"

namespace pigmora {

template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        const AnalysisStep& analyse, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress) {
    info->abortTester->ThrowIfAborted();
    const ParameterMap& p = *info->parameters;
    InitStyleSettings(medium, settings, p, info);
    UpdateMaskLayers(medium, data, info);
    if (!data.sourceImage)
        throw RenderException();
    const bool matches = data.setupParameters.Matches(p);
    const bool paperChanged = data.setupParameters.KeyChanged(p, "CVpt"_key);
    // From here on cached members are replaced: until the end they must not look valid.
    if (!matches)
        data.setupParameters.Clear();
    // The analysis, the brushes and the paper are separate members, read from separate
    // sources: side by side, each telling its progress only on the calling thread.
    CallingThreadProgress analysisProgress(&progress.analysis), textureProgress(&progress.textures),
        paperProgress(&progress.paper);
    ParallelFor(3, [&](int i) {
        if (i == 0) {
            if (!matches)
                analyse(settings, analysisProgress);
        } else if (i == 1) {
            UpdatePaper(data, data.paperScale, info, paperChanged, paperProgress);
            data.paperRange =
                data.scaledPaper ? MeasurePaperValues(*data.scaledPaper) : PaperValueRange();
            data.measuredPaper = data.scaledPaper;
        } else if (!data.brushTextures) {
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
    const auto analyse = [&](const StyleSettings& s, ProgressUpdateSink& sink) {
        if (sizeChanged || !data.analysis.working)
            AnalyseWorkingSource(*data.sourceImage, analysis(s), data.analysis, *info->abortTester,
                                 sink);
    };
    return BeginPaintingSetup<T>(medium, textures, AnalysisStep(analyse), data, info, settings,
                                 progress);
}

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
