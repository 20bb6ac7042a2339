// A medium's brush textures for one render: a fixed number of groups, each a BrushTexture
// with the same number of kinds. Built and filled by the medium's setup task, kept in the
// pipeline data and then shared read-only by the tile render tasks.
//
// A list has at least one group: fewer, or a negative kind count, throws RenderException, so
// GetBrushTexture always has a group to return. GetBrushTexture clamps the group into
// 0..groups - 1.
#pragma once

#include <memory>
#include <vector>

#include "strokes/BrushTexture.h"

namespace pigmora {

class TextureList {
public:
    TextureList(int groups, int kinds);

    int GroupCount() const { return groupCount_; }
    // A new reference to the group's shared texture.
    std::shared_ptr<BrushTexture> GetBrushTexture(int group) const;

private:
    int groupCount_ = 0;
    std::vector<std::shared_ptr<BrushTexture>> groups_;
};

}  // namespace pigmora
