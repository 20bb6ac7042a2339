// The vignette as every tile render task runs it after its colour adjustment: the settings
// derived from 'BKva' (opacity), 'BKvs' (size), 'BKvf' (feather), 'BKda' (distortion) and
// 'RndS' (seed), then a mask over the task's working rect, two noise fields, the alpha of
// the painted image scaled (progress 0..0.5) and, for the media with relief, the height map
// (0.5..1).
//
// Geometry is that of the whole image (the rect at render resolution; the noise cell from
// the rect at full resolution), so the result at a pixel does not depend on the tiling.
// Everything is owned by the call; it may run in many tasks at once.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"
#include "render/StageRunInfo.h"

namespace pigmora {

struct VignetteSettings {
    // False for 'BKva' 0 (or below), and for an empty image rect, which has no ellipse.
    bool enabled = false;
    float amount = 0.0f;
    IntPoint centre;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float feather = 0.0f;
    double cell = 1.0;
    double amplitude = 0.0;
    double zoom = 1.0;
    int seed = 0;
    IntPoint tileSize;

    // imageRect at full resolution, scaledImageRect at render resolution, zoom the
    // full-resolution pixels per render pixel (values not above 0 are taken as 1).
    static VignetteSettings FromParameters(const ParameterMap& parameters, const Rect& imageRect,
                                           const Rect& scaledImageRect, const Rect& filterRect,
                                           double zoom);
    template <typename T>
    static VignetteSettings FromRun(const StageRunInfo<T>& info) {
        return FromParameters(*info.parameters, info.imageRect, info.scaledImageRect,
                              info.filterRect, info.inverseScale);
    }
};

// Renders the mask over workRect (which must cover what the task paints) and applies it to
// painted's alpha and, when heightMap is not null, to the height map. Does nothing when the
// settings are not enabled. Throws RenderAbortException and std::bad_alloc.
template <typename T>
void ApplyTileVignette(const VignetteSettings& settings, const Rect& workRect, Image<T>& painted,
                       Image<unsigned short>* heightMap, AbortTester& abort,
                       ProgressUpdateSink* progress);

}  // namespace pigmora
