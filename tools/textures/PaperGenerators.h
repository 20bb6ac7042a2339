// The paper and canvas generators. Each returns a w x h relief (higher = raised) that repeats
// seamlessly in both directions; its range is arbitrary, the caller stretches it to 0..255.
#pragma once

#include <cstdint>

#include "TextureMath.h"

namespace pigmora::textures {

using PaperGenerator = Field (*)(int w, int h, std::uint64_t seed);

Field CanvasPaper(int w, int h, std::uint64_t seed);
Field CloseWeavePaper(int w, int h, std::uint64_t seed);
Field RoughWeavePaper(int w, int h, std::uint64_t seed);
Field CanvasClothPaper(int w, int h, std::uint64_t seed);
Field TwillCanvasPaper(int w, int h, std::uint64_t seed);
Field ParchmentPaper(int w, int h, std::uint64_t seed);
Field RoughPaper(int w, int h, std::uint64_t seed);
Field ColdPressPaper(int w, int h, std::uint64_t seed);
Field HotPressPaper(int w, int h, std::uint64_t seed);
Field CardboardPaper(int w, int h, std::uint64_t seed);
Field BrickWallPaper(int w, int h, std::uint64_t seed);
Field LeatherPaper(int w, int h, std::uint64_t seed);
Field WoodPaper(int w, int h, std::uint64_t seed);

}  // namespace pigmora::textures
