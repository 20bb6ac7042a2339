/*
 * Runs the shared medium contract tests on the impasto medium. The one case passes the medium's
 * key, its brush image names and a function that reads the renderer, the analysis and the stroke
 * counts out of the pipeline data.
 */
#include <gtest/gtest.h>

#include "styles/impasto/ImpastoPipelineData.h"
#include "styles/impasto/ImpastoStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

test::MediumCache ImpastoCache(PigmoraPipelineData<unsigned char>* base) {
    auto* data = static_cast<ImpastoPipelineData<unsigned char>*>(base);
    test::MediumCache c;
    c.renderer = data->strokeRenderer.get();
    c.analysis = data->analysis.working.get();
    if (const auto& r = data->strokeRenderer) {
        c.baseStrokes = r->strokes.size() + r->impastoPaths.size();
        c.baseEdgePaths = r->edgePaths.size();
        // The emptiness of layerStrokes decides for both lists, so layerImpastoPaths needs a first
        // entry whenever layerStrokes has one.
        c.firstLayerStrokes = r->layerStrokes.empty()
                                  ? 0
                                  : r->layerStrokes[0].size() + r->layerImpastoPaths[0].size();
    }
    return c;
}

// The paths pick up the paint of the whole picture, so cells and tiles give the same bytes.
INSTANTIATE_TEST_SUITE_P(Impasto, MediumContract,
                         ::testing::Values(test::MediumCase{"FiIM"_key, "ImpastoBrush*.png",
                                                            "ImpastoBrush3-11.png", ImpastoCache}));

}  // namespace
}  // namespace pigmora
