/*
 * Binds the comics key to its pipeline record, setup task and tile task in one registry call,
 * along with the input reach function and the kSegmentedFinalCells choice.
 */
#include "styles/comics/ComicsMedium.h"

#include "render/MediumRegistry.h"
#include "styles/comics/ComicsPipelineData.h"
#include "styles/comics/ComicsRenderTask.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/comics/ComicsSetupTask.h"
#include "styles/segmenter/SegmenterSetup.h"

namespace pigmora {

void RegisterComics() {
    RegisterMediumTypes<ComicsPipelineData, SetupComicsRenderStageTask, ComicsRenderStageTask>(
        kComicsMedium, ComicsInputReach, kSegmentedFinalCells);
}

}  // namespace pigmora
