// The patterns that shade the darks of a comics page. Two layers of square cells lie over the
// whole picture, aligned to its origin; each cell shows one texture of its layer, scaled to
// the cell, chosen from the seed for every cell in row-major order. Every tile draws the full
// grid from the same seed, so tiles sharing a cell show the same variant and patterns run on
// across tile borders.
//
// ApplyShadingTextures multiplies the ink image (full scale = paper, 0 = ink) by kind 1's
// pattern where the tone is below 0.65 amount, by kind 0's too below 0.5 amount (each fading
// in over 0.01 of the tone range), and makes it solid ink below 0.1 amount. amount 0 leaves it
// untouched. Points outside the run's image rect take the pattern of the nearest border point.
//
// T = unsigned char (0..255), unsigned short (0..32768): the ink image's depth; the textures
// and the grid are 8-bit at both. These throw RenderException before the ink image is
// touched: a kind whose textures differ in size, a BrushTexture with fewer than two kinds or
// with an empty kind 0 or 1, a cell size outside (0, 2^20], an empty run image rect, a tone
// that does not cover the ink image. Aborts leave as RenderAbortException at a row start.
#pragma once

#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/StageRunInfo.h"
#include "strokes/BrushTexture.h"

namespace pigmora {

class ShadingTextureGrid {
public:
    // rect: the area the grid covers; cellSize n: the side of a cell in pixels.
    ShadingTextureGrid(const Rect& rect, int cellSize);

    // Resamples the texture to a cell and appends it: 0, or -1 (nothing added) when its rect
    // differs from the first texture's.
    KVResult AddTexture(const std::shared_ptr<Image<unsigned char>>& texture);

    int GridWidth() const;
    int GridHeight() const;

    Rect rect;
    Rect cellRect;
    Rect textureRect;
    std::vector<std::shared_ptr<Image<unsigned char>>> textures;
    std::vector<int> cellTextures;
};

template <typename T>
void ApplyShadingTextures(const StageRunInfo<T>& run, SingleChannelImage<T>& ink,
                          const SingleChannelImage<unsigned short>& tone, double cellSize, int seed,
                          float amount, const BrushTexture& textures, AbortTester& abort,
                          ProgressUpdateSink* sink);

}  // namespace pigmora
