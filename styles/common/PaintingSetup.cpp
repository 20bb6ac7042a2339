#include "styles/common/PaintingSetup.h"

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "render/Media.h"

namespace pigmora {

template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        AnalysisOptionsFor analysis, PaintingPipelineData<T>& data,
                        StageRunInfo<T>* info, StyleSettings& settings, SetupProgress& progress) {
    info->abortTester->ThrowIfAborted();
    const ParameterMap& p = *info->parameters;
    InitStyleSettings(medium, settings, p, info);
    UpdateMaskLayers(medium, data, info);
    if (!data.sourceImage)
        throw RenderException();
    const bool matches = data.setupParameters.Matches(p);
    const bool paperChanged = data.setupParameters.KeyChanged(p, "CVpt"_key);
    const bool analyse =
        !matches && (data.setupParameters.KeyChanged(p, "PTbs"_key) || !data.analysis.working);
    // From here on cached members are replaced: until the end they must not look valid.
    if (!matches)
        data.setupParameters.Clear();
    // The analysis, the brushes and the paper are separate members, read from separate
    // sources: side by side, each telling its progress only on the calling thread.
    CallingThreadProgress analysisProgress(&progress.analysis), textureProgress(&progress.textures),
        paperProgress(&progress.paper);
    ParallelFor(3, [&](int i) {
        if (i == 0) {
            if (analyse)
                AnalyseWorkingSource(*data.sourceImage, analysis(settings), data.analysis,
                                     *info->abortTester, analysisProgress);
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

template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, AnalysisOptionsFor,
                                 PaintingPipelineData<unsigned char>&, StageRunInfo<unsigned char>*,
                                 StyleSettings&, SetupProgress&);
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&, AnalysisOptionsFor,
                                 PaintingPipelineData<unsigned short>&,
                                 StageRunInfo<unsigned short>*, StyleSettings&, SetupProgress&);

}  // namespace pigmora
