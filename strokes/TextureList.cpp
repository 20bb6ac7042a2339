/*
 * Creates all groups' textures up front and hands out shared references to them.
 */
#include "strokes/TextureList.h"

#include <algorithm>

#include "image/RenderException.h"

namespace pigmora {

TextureList::TextureList(int groups, int kinds) : groupCount_(groups) {
    // Tested before the reserve, where a negative count would convert to a huge size.
    if (groups < 1 || kinds < 0) {
        throw RenderException();
    }
    groups_.reserve(static_cast<std::size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        groups_.push_back(std::make_shared<BrushTexture>(kinds));
    }
}

// With 4 groups, -2 gives group 0 and 9 gives group 3.
std::shared_ptr<BrushTexture> TextureList::GetBrushTexture(int group) const {
    return groups_[static_cast<std::size_t>(std::clamp(group, 0, groupCount_ - 1))];
}

}  // namespace pigmora
