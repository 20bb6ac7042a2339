/*
 * Turns the style parameters into vignette geometry, then draws a single mask and applies it to
 * the painted alpha and, if one is given, the height map. FromParameters must run first, since its
 * result carries all the geometry the drawing step needs. It leaves the settings disabled when
 * there is nothing to draw, and ApplyTileVignette then returns before allocating the mask.
 */
#include "imageops/TileVignette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageops/NoiseField.h"
#include "imageops/VignetteMask.h"
#include "render/StyleSettings.h"

namespace pigmora {

VignetteSettings VignetteSettings::FromParameters(const ParameterMap& parameters,
                                                  const Rect& imageRect,
                                                  const Rect& scaledImageRect,
                                                  const Rect& filterRect, double zoom) {
    VignetteSettings s;
    const int v = GetIntParameter(parameters, "BKva"_key);
    // A zero width or height would make the scale infinite: there is no ellipse to draw.
    if (!(double(v) > 1e-7) || scaledImageRect.IsEmpty())
        return s;
    s.enabled = true;
    s.amount = float(v * 0.01);

    const Rect& r = scaledImageRect;
    // The edges are added in 64 bits so that the sum cannot overflow; edges 0 and 101 give 50.
    s.centre = {int((std::int64_t(r.x0) + r.x1) / 2), int((std::int64_t(r.y0) + r.y1) / 2)};
    // Reciprocal of half the width: 200 pixels give 0.01, so an offset of 100 from the centre
    // scales to 1.
    s.scaleX = 1.0f / (float(r.x1 - r.x0) * 0.5f);
    s.scaleY = 1.0f / (float(r.y1 - r.y0) * 0.5f);

    const int z = GetIntParameter(parameters, "BKvs"_key);
    // The slope differs by sign: 100 gives a divisor of 1.4, -100 gives 0.5. The floor below keeps
    // the divisor positive from -200 down.
    const float k = z > 0 ? 0.004f : 0.005f;
    const float e = 1.0f / std::max(1e-7f, float(z) * k + 1.0f);
    s.scaleX *= e;
    s.scaleY *= e;

    const int feather = GetIntParameter(parameters, "BKvf"_key);
    // Maps 0 to 0.004, 50 to 0.202 and 100 to 0.4, so a feather of 0 still leaves a small positive
    // width.
    s.feather = float((feather * 0.01 - 1.0) * 0.99) * 0.4f + 0.4f;

    // A zoom that is not a positive number would make the amplitude and cells infinite.
    s.zoom = (zoom > 0.0 && std::isfinite(zoom)) ? zoom : 1.0;
    const std::int64_t sides = std::int64_t(imageRect.Width()) + imageRect.Height();
    // Integer division: 4000 by 3000 gives 7000 / 8 = 875. The minimum of 1 keeps tiny images from
    // getting a zero cell.
    s.cell = double(std::max<std::int64_t>(1, sides / 8));
    // With cell 875, distortion 100 and zoom 2 this is 131.25; dividing by zoom brings it to
    // render pixels.
    s.amplitude = 0.003 * s.cell * GetIntParameter(parameters, "BKda"_key) / s.zoom;
    s.seed = GetIntParameter(parameters, "RndS"_key);
    s.tileSize = {filterRect.Width(), filterRect.Height()};
    return s;
}

template <typename T>
void ApplyTileVignette(const VignetteSettings& settings, const Rect& workRect, Image<T>& painted,
                       Image<unsigned short>* heightMap, AbortTester& abort,
                       ProgressUpdateSink* progress) {
    if (!settings.enabled)
        return;
    ProgressRange alphaRange, heightRange;
    if (progress) {
        alphaRange.SetRange(progress, 0.0, 0.5);
        heightRange.SetRange(progress, 0.5, 1.0);
    }
    VignetteMask<T> mask;
    mask.Allocate(workRect);
    const DoublePoint cell{settings.cell, settings.cell};
    const NoiseField<double> noiseX(cell, settings.amplitude, settings.seed, settings.zoom, false,
                                    settings.tileSize, true);
    // Seed + 1 wraps like the int it is read as.
    const int seedY = int(unsigned(settings.seed) + 1u);
    // Differs from noiseX only in its seed.
    const NoiseField<double> noiseY(cell, settings.amplitude, seedY, settings.zoom, false,
                                    settings.tileSize, true);
    mask.Render(noiseX, noiseY, settings.centre, settings.scaleX, settings.scaleY, 0.0f, 1.0f,
                settings.feather, 1.0f);
    ApplyVignetteToAlpha(painted, *mask.mask, settings.amount, abort,
                         progress ? &alphaRange : nullptr);
    // Reuses the mask already applied to the alpha, so both images get the same distorted outline.
    if (heightMap)
        ApplyVignetteToHeightMap(*heightMap, *mask.mask, settings.amount, abort,
                                 progress ? &heightRange : nullptr);
}

// The template body is in this source file, so callers elsewhere link against these two pixel
// types.
template void ApplyTileVignette(const VignetteSettings&, const Rect&, Image<unsigned char>&,
                                Image<unsigned short>*, AbortTester&, ProgressUpdateSink*);
template void ApplyTileVignette(const VignetteSettings&, const Rect&, Image<unsigned short>&,
                                Image<unsigned short>*, AbortTester&, ProgressUpdateSink*);

}  // namespace pigmora
