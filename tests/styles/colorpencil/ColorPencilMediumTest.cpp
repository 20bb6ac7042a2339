#include <gtest/gtest.h>

#include "styles/colorpencil/ColorPencilPipelineData.h"
#include "styles/colorpencil/ColorPencilStrokeRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

const test::MediumCase kColorPencil{.code = "FiCP"_key,
                                    .brushFiles = "ColorPencilBrush*.png",
                                    .missingBrush = "ColorPencilBrush-10.png",
                                    .cache = test::PaintingCache<ColorPencilPipelineData>,
                                    .splitLayerSize = 60};
INSTANTIATE_TEST_SUITE_P(ColorPencil, MediumContract, ::testing::Values(kColorPencil));

}  // namespace
}  // namespace pigmora
