// The analysis images a setup task hands to the stroke generators. All images of one set cover
// the same rectangle; an image no generator of the medium reads may be left empty (null).
// The generators only read them, so one set may be shared by several generators in turn.
#pragma once

#include <memory>

#include "image/Image.h"

namespace pigmora {

struct StrokeImageSet {
    std::shared_ptr<Image<unsigned char>> color;                    // the working colour image
    std::shared_ptr<SingleChannelImage<float>> strength;            // direction strength 0..1
    std::shared_ptr<SingleChannelImage<float>> smoothStrength;      // Pencil Sketch only
    std::shared_ptr<SingleChannelImage<unsigned char>> edges;       // non-zero: an edge pixel
    std::shared_ptr<SingleChannelImage<unsigned short>> luminance;  // 0..32768
    std::shared_ptr<SingleChannelImage<float>> directionX;
    std::shared_ptr<SingleChannelImage<float>> directionY;
};

}  // namespace pigmora
