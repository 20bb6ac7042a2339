// The paper and canvas generators. Each returns a w x h relief (higher = raised) that repeats
// seamlessly in both directions; its range is arbitrary, PaperBytes turns it into the file's
// grey values.
#pragma once

#include <cstdint>
#include <vector>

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

// The grey values of a relief, highest 255 and lowest 255 - depth, with a pit of 0 at its
// deepest point. The media stretch a paper from its minimum and turn the lowest quarter of
// the range above that minimum into 0, a cliff wherever a value crosses it; so a paper keeps
// its relief above that quarter (depth at most 191) and pins its minimum with the one pit, and
// depth is then the strength of its relief in every medium. Pores drawn from seed keep that
// pit company. Empty for a flat relief.
std::vector<std::uint8_t> PaperBytes(const Field& relief, double depth, std::uint64_t seed);

}  // namespace pigmora::textures
