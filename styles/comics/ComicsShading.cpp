/*
 * Darkens an ink plane with cell patterns wherever the tone plane is dark. ApplyShadingTextures
 * checks its input and builds one grid for each kind: AddKind resamples the textures to cell size,
 * then DrawCellTextures picks one for each cell. That order is required, since the draw ranges
 * over the number of textures already added. With the grids complete, it looks up cells and texels
 * by column and row and scales the ink pixel by pixel. The grids live for one call only; the
 * factor table is shared between calls.
 */
#include "styles/comics/ComicsShading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"

namespace pigmora {

namespace {

// Cells beyond this side would take gigabytes per texture; no picture needs them.
constexpr double kLargestCell = 1 << 20;

// texel / 255 - 1 for every texel, as the depth reads it: 16-bit ink sees the texel on its
// own 0..32768 scale first.
template <typename T>
std::array<double, 256> TexelFactors() {
    // White (255) gives 0 and leaves the ink as it is; black (0) gives -1 and removes it at full
    // fade. Texel 128 in 16-bit ink becomes 16448 in whole numbers first, so its factor differs
    // slightly from the 8-bit 128 / 255 - 1.
    std::array<double, 256> factors{};
    for (int t = 0; t < 256; ++t) {
        if constexpr (std::is_same_v<T, unsigned char>) {
            factors[t] = t / 255.0 - 1.0;
        } else {
            factors[t] = ((t * 32768 + 128) / 255) * 3.0517578125e-05 - 1.0;
        }
    }
    return factors;
}

// Every cell's texture index, drawn in row-major order from a fresh generator.
void DrawCellTextures(ShadingTextureGrid& grid, int seed) {
    // Widened before multiplying, so that a large grid does not overflow int.
    const std::size_t cells = std::size_t(grid.GridWidth()) * std::size_t(grid.GridHeight());
    grid.cellTextures.assign(cells, 0);
    const int count = int(grid.textures.size());
    // A lone texture needs no draw, as the zeros just assigned already select it. Kind 1 of the
    // comics groups is such a case.
    if (count < 2)
        return;
    RandomGenerator random(seed);
    for (int& index : grid.cellTextures)
        index = random.NextInt(count);
}

// A failed AddTexture becomes an exception here, while the grids are still local and the ink is
// unchanged.
void AddKind(ShadingTextureGrid& grid, const BrushTexture& textures, int kind) {
    const BrushTexture::ImageList list = textures.GetTextures(kind);
    if (list.empty())
        throw RenderException();
    for (const auto& texture : list)
        ThrowOnResult(grid.AddTexture(texture));
}

}  // namespace

ShadingTextureGrid::ShadingTextureGrid(const Rect& r, int cellSize)
    : rect(r), cellRect(0, 0, cellSize, cellSize) {}

KVResult ShadingTextureGrid::AddTexture(const std::shared_ptr<Image<unsigned char>>& texture) {
    if (!texture || cellRect.IsEmpty())
        return KVResult::Error;
    const Rect& tr = texture->GetRect();
    // The first texture fixes the size for the whole grid; later ones must have the same rect.
    if (textures.empty()) {
        textureRect = tr;
    } else if (!(tr == textureRect)) {
        return KVResult::Error;
    }
    auto cell = std::make_shared<Image<unsigned char>>(texture->format, cellRect);
    // Source texels per cell pixel, sampled without interpolation: a texture 100 wide in a cell of
    // 40 gives 2.5, so x = 3 reads column 7. In a cell of 200 the step is 0.5 and each column is
    // read twice.
    const double qx = double(tr.Width()) / double(cellRect.Width());
    const double qy = double(tr.Height()) / double(cellRect.Height());
    const bool alpha = texture->format.hasAlpha;
    const int alphaIndex = texture->format.AlphaIndex();
    const int first = texture->format.ColorIndex(0);
    for (int y = cellRect.y0; y < cellRect.y1; ++y) {
        const int sy = int(std::floor(y * qy));
        unsigned char* out = cell->PixelPointer(cellRect.x0, y);
        for (int x = cellRect.x0; x < cellRect.x1; ++x, out += cell->pixelStep) {
            const int sx = int(std::floor(x * qx));
            // Offsets from the texture's own corner: loaded textures start at (0, 0).
            if (sx < tr.Width() && sy < tr.Height()) {
                const unsigned char* in = texture->PixelPointer(tr.x0 + sx, tr.y0 + sy);
                // Just the first colour channel is filled, which is the one the shading reads.
                out[first] = in[first];
                if (alpha)
                    out[alphaIndex] = in[alphaIndex];
            } else {
                // White has factor 0, so a point beyond the texture does not darken the ink.
                out[first] = 255;
                if (alpha)
                    out[alphaIndex] = 255;
            }
        }
    }
    textures.push_back(std::move(cell));
    return KVResult::Success;
}

// Rounded up so that a partial cell covers the remainder: a width of 1000 with cells of 300 needs
// 4. A cell without width gives 0 instead of a division by zero.
int ShadingTextureGrid::GridWidth() const {
    const int n = cellRect.Width();
    return n > 0 ? int(std::ceil(double(rect.Width()) / double(n))) : 0;
}

int ShadingTextureGrid::GridHeight() const {
    const int n = cellRect.Height();
    return n > 0 ? int(std::ceil(double(rect.Height()) / double(n))) : 0;
}

template <typename T>
void ApplyShadingTextures(const StageRunInfo<T>& run, SingleChannelImage<T>& ink,
                          const SingleChannelImage<unsigned short>& tone, double cellSize, int seed,
                          float amount, const BrushTexture& textures, AbortTester& abort,
                          ProgressUpdateSink* sink) {
    // Comes before the checks, so an amount of 0 returns without throwing whatever the other
    // arguments are.
    if (amount == 0.0f)
        return;
    const Rect& r = ink.GetRect();
    const Rect& image = run.imageRect;
    // Written as a negated comparison so that NaN is rejected too; a plain test for 0 or less
    // would let it through.
    if (!(cellSize > 0.0) || cellSize > kLargestCell || image.IsEmpty() ||
        !r.IsInside(tone.GetRect()))
        throw RenderException();
    // Cells have whole pixel sides, so 15.2 becomes 16.
    const int n = int(std::ceil(cellSize));

    // Both grids are complete before the first ink value changes.
    ShadingTextureGrid dark(image, n), light(image, n);
    AddKind(dark, textures, 0);
    AddKind(light, textures, 1);
    DrawCellTextures(dark, seed);
    DrawCellTextures(light, seed);

    // Tone limits for kind 0, kind 1 and solid ink. An amount of 0.5 puts them at 0.25, 0.325 and
    // 0.05.
    const double t1 = double(0.5f * amount);
    const double t2 = double(0.65f * amount);
    const double t0 = double(amount) * 0.1;
    // Built once for each depth, on the first call that gets this far, and only read afterwards.
    static const std::array<double, 256> factors = TexelFactors<T>();

    // Points are clamped into the picture one axis at a time, so each column's cell and texel
    // column, and each row's, are found once.
    const int gridWidth = dark.GridWidth();
    const int lastCell = gridWidth * dark.GridHeight() - 1;
    std::vector<int> columnCells(std::size_t(r.Width()));
    std::vector<int> columnTexels(std::size_t(r.Width()));
    for (int x = r.x0; x < r.x1; ++x) {
        const int px = image.ClampPoint({x, image.y0}).x;
        columnCells[std::size_t(x - r.x0)] = int(std::floor(double(px) / double(n)));
        columnTexels[std::size_t(x - r.x0)] = PositiveModulo(px, n);
    }
    auto texel = [&](const ShadingTextureGrid& grid, int rowCell, int rowTexel,
                     std::size_t column) {
        // The column's cell plus the row's offset is an index into cellTextures, and the clamp
        // keeps it within that vector.
        const int cell = std::clamp(columnCells[column] + rowCell, 0, lastCell);
        const Image<unsigned char>& t =
            *grid.textures[std::size_t(grid.cellTextures[std::size_t(cell)])];
        return t.PixelPointer(columnTexels[column], rowTexel)[t.format.ColorIndex(0)];
    };

    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const int py = image.ClampPoint({image.x0, y}).y;
        // The row's offset into the row-major cells: with n = 16 and 4 cells to a row, py = 20
        // lies in cell row 1, giving offset 4 and texel row 4.
        const int rowCell = int(std::floor(double(py) / double(n))) * gridWidth;
        const int rowTexel = PositiveModulo(py, n);
        T* v = ink.ValuePointer(r.x0, y);
        const unsigned short* g = tone.ValuePointer(r.x0, y);
        for (std::size_t column = 0; column < std::size_t(r.Width()); ++column, ++v, ++g) {
            // Brings the 0..32768 tone to 0..1, the scale of the limits; 16384 becomes 0.5.
            const double level = *g * 3.0517578125e-05;
            // Above both pattern thresholds the solid-ink one, lower still, is not reached.
            if (!(t1 > level) && !(t2 > level))
                continue;
            double value = *v;
            if (t1 > level) {
                // Full strength is reached 0.01 below the limit. With t1 = 0.25 and a level near
                // 0.245, f is about 0.5, so a black texel takes away about half the ink value.
                const double f = std::clamp((t1 - level) / 0.01, 0.0, 1.0);
                value =
                    std::trunc(value * (factors[texel(dark, rowCell, rowTexel, column)] * f + 1.0));
            }
            // Works on the value already scaled and truncated above. For a positive amount t2
            // exceeds t1, so a tone below t1 gets both patterns.
            if (t2 > level) {
                const double f = std::clamp((t2 - level) / 0.01, 0.0, 1.0);
                value = std::trunc(value *
                                   (factors[texel(light, rowCell, rowTexel, column)] * f + 1.0));
            }
            // A hard step with no fade, placed last so that it overrides both patterns.
            if (t0 > level)
                value = 0.0;
            *v = T(value);
        }
        // Counts finished rows, so the last row reports exactly 1.
        if (sink)
            sink->Update(double(y - r.y0 + 1) / double(r.Height()));
    }
}

// The template's body is in this source file, so callers elsewhere can link only against the two
// depths instantiated here.
template void ApplyShadingTextures<unsigned char>(const StageRunInfo<unsigned char>&,
                                                  SingleChannelImage<unsigned char>&,
                                                  const SingleChannelImage<unsigned short>&, double,
                                                  int, float, const BrushTexture&, AbortTester&,
                                                  ProgressUpdateSink*);
template void ApplyShadingTextures<unsigned short>(const StageRunInfo<unsigned short>&,
                                                   SingleChannelImage<unsigned short>&,
                                                   const SingleChannelImage<unsigned short>&,
                                                   double, int, float, const BrushTexture&,
                                                   AbortTester&, ProgressUpdateSink*);

}  // namespace pigmora
