/*
 * Fills the pipeline record that the tile tasks read. Run hands BeginPaintingSetup the texture
 * table and a segmentation step; the step leaves its result in a local variable, and the record
 * takes it over only after that call has returned. How far Run goes then depends on the run: a
 * mask refresh stops at once, a setup that was not rebuilt renews just the renderer record, and a
 * rebuilt one also takes the segmenter and stores its parameters.
 */
#include "styles/comics/ComicsSetupTask.h"

#include <algorithm>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "render/RenderPipeline.h"
#include "styles/comics/ComicsPipelineData.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/common/PaintingSetup.h"
#include "styles/segmenter/SegmenterSetup.h"

namespace pigmora {

// Every group needs at least one row of each kind, because the shading throws when the chosen
// group has an empty kind.
const BrushTextureFile kComicsTextureFiles[16] = {
    {0, 0, "Comics1-00.png"}, {0, 0, "Comics1-01.png"}, {0, 0, "Comics1-10.png"},
    {0, 1, "Comics1-11.png"}, {1, 0, "Comics2-00.png"}, {1, 0, "Comics2-01.png"},
    {1, 0, "Comics2-10.png"}, {1, 1, "Comics2-11.png"}, {2, 0, "Comics3-00.png"},
    {2, 0, "Comics3-01.png"}, {2, 0, "Comics3-10.png"}, {2, 1, "Comics3-11.png"},
    {3, 0, "Comics4-00.png"}, {3, 0, "Comics4-01.png"}, {3, 0, "Comics4-10.png"},
    {3, 1, "Comics4-11.png"},
};

template <typename T>
void SetupComicsRenderStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    auto* data = this->stage->pipeline->template DataAs<ComicsPipelineData<T>>();
    StyleSettings s;
    // Segmentation over 0.1..0.6; nothing is placed afterwards.
    SetupProgress progress(this->progress.get(), 0.6, 1.0);
    const BrushTextureTable table{kComicsTextureGroups, kComicsTextureKinds, kComicsTextureFiles,
                                  int(std::size(kComicsTextureFiles))};
    // Held locally so that an exception during the setup leaves the record's earlier segmenter in
    // place.
    std::shared_ptr<Segmenter<T, unsigned char>> segmenter;
    // Captures locals by reference, so it must not be called after Run returns. The blur is 0 when
    // the work rect equals the image rect; otherwise a work brush of 17 gives 3.4 and one of 2 is
    // held at 0.5.
    const auto segment = [&](const StyleSettings& settings, ProgressUpdateSink& range) {
        if (settings.IsColorComics())
            // A reduced source is blurred first, so that the colours clustered are those the
            // tiles see after their own blur at render scale.
            segmenter =
                SegmentWorkingSource<T>(*data->sourceImage, info->imageRect,
                                        settings.imageRect == settings.workRect
                                            ? 0.0
                                            : std::max(0.5, double(settings.workBrushSize) * 0.2),
                                        ComicsClusterCount(settings.parameters), 0.0, settings.seed,
                                        *info->abortTester, range);
    };
    const bool rebuilt = BeginPaintingSetup<T>(kComicsMedium, table, AnalysisStep(segment), *data,
                                               info, s, progress);
    // A mask refresh keeps the renderer record of the previous setup.
    if (RefreshesOnlyMasks(*info))
        return;
    // A new object is made instead of changing the old one, so holders of the earlier record see
    // no change.
    auto renderer = std::make_shared<ComicsStrokeRenderer<T, unsigned char>>();
    renderer->textures = data->brushTextures;
    data->strokeRenderer = renderer;
    if (!rebuilt)
        return;
    // Null when the step did not segment, as in black and white; an unguarded assignment would
    // drop the earlier palette.
    if (segmenter)
        data->segmenter = segmenter;
    data->setupParameters.Store(*info->parameters, info->inverseScale);
}

template class SetupComicsRenderStageTask<unsigned char>;
template class SetupComicsRenderStageTask<unsigned short>;

}  // namespace pigmora
