// What the comics tile tasks take from the setup besides the segmenter: the shading textures
// of the run. Comics places no strokes, so the record holds the textures alone; the setup
// makes a new one every run and the tile tasks only read it.
#pragma once

#include <memory>

#include "strokes/TextureList.h"

namespace pigmora {

// T: the pipeline's channel type; S: the colour type of stroke records (unused by comics).
template <typename T, typename S>
struct ComicsStrokeRenderer {
    std::shared_ptr<TextureList> textures;
};

}  // namespace pigmora
