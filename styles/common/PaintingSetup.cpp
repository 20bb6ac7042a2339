#include "styles/common/PaintingSetup.h"

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "render/Media.h"

namespace pigmora {

template <typename T>
bool BeginPaintingSetup(ParameterKey medium, const BrushTextureTable& textures,
                        PaintingPipelineData<T>& data, StageRunInfo<T>* info,
                        StyleSettings& settings, SetupProgress& progress, bool& analyse) {
    info->abortTester->ThrowIfAborted();
    const ParameterMap& p = *info->parameters;
    InitStyleSettings(medium, settings, p, info);
    UpdateMaskLayers(medium, data, info);
    if (!data.sourceImage)
        throw RenderException();
    // The brushes and the paper are separate members, read from separate files: side by side.
    CallingThreadProgress textureProgress(&progress.textures), paperProgress(&progress.paper);
    ParallelFor(2, [&](int i) {
        if (i == 1)
            UpdatePaper(data, data.paperScale, info, paperProgress);
        else if (!data.brushTextures)
            LoadBrushTextures(data.brushTextures, textures.groups, textures.kinds, textures.files,
                              textures.fileCount, textureProgress);
    });
    if (data.setupParameters.Matches(p))
        return false;
    analyse = data.setupParameters.KeyChanged(p, "PTbs"_key) || !data.analysis.working;
    // From here on cached members are replaced: until the end they must not look valid.
    data.setupParameters.Clear();
    return true;
}

template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&,
                                 PaintingPipelineData<unsigned char>&, StageRunInfo<unsigned char>*,
                                 StyleSettings&, SetupProgress&, bool&);
template bool BeginPaintingSetup(ParameterKey, const BrushTextureTable&,
                                 PaintingPipelineData<unsigned short>&,
                                 StageRunInfo<unsigned short>*, StyleSettings&, SetupProgress&,
                                 bool&);

}  // namespace pigmora
