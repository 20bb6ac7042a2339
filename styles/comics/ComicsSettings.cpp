/*
 * Turns the parameters and image geometry into the pixel sizes that the comics stages share.
 * ComicsInputReach brings the others together: it fills the settings, takes the stroke margin and
 * adds the largest of three reaches. The file keeps no state of its own between calls.
 */
#include "styles/comics/ComicsSettings.h"

#include <algorithm>

#include "render/Media.h"

namespace pigmora {

void InitComicsSettings(StyleSettings& settings, const ParameterMap& parameters,
                        const Rect& imageRect, double inverseScale) {
    InitStyleSettings(kComicsMedium, settings, parameters, imageRect, inverseScale);
}

float GetComicsStrokeMargin(const ParameterMap& parameters, const Rect& imageRect,
                            double inverseScale) {
    return GetStrokeMargin(kComicsMedium, parameters, imageRect, inverseScale);
}

int ComicsClusterCount(const ParameterMap& parameters) {
    return std::clamp(GetIntParameter(parameters, "STcl"_key), 3, 256);
}

// An absent or unreadable 'BEsi' counts as 0 and keeps the base size. With a base of 20, a value
// of 50 gives 30, and -100 gives 0, which is raised to 2.
float ComicsLayerBrushSize(float brushSize, const ParameterMap& layer) {
    const auto it = layer.constFind("BEsi"_key);
    bool ok = false;
    const float value = it == layer.cend() ? 0.0f : it->toFloat(&ok);
    const float offset = std::clamp((ok ? value : 0.0f) * 0.01f, -1.0f, 1.0f);
    return std::max(2.0f, (1.0f + offset) * brushSize);
}

int ComicsLineArtReach(float brushSize, double styleFactor) {
    return CeilToInt(double(4.0f * (float(styleFactor) * brushSize)));
}

double ComicsMonoCellSize(float brushSize) {
    return std::max(3.0, double(brushSize) * 0.3);
}

// A brush of 20 has cells of 6, so the reach is 14.4 rounded up to 15.
int ComicsMonoHalftoneReach(float brushSize) {
    return CeilToInt(4.0 * 0.6 * ComicsMonoCellSize(brushSize));
}

int ComicsInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale) {
    StyleSettings settings;
    if (imageRect.IsEmpty())
        return 1;
    InitComicsSettings(settings, parameters, imageRect, inverseScale);
    // The margin is the widest brush of the base and of every layer in use.
    const float margin = GetComicsStrokeMargin(parameters, imageRect, inverseScale);
    // With a margin of 20 and a blur factor of 0.5 the reaches are 40, 15 and 16, so the result is
    // 20 + 40 = 60.
    return CeilToInt(margin) + std::max({ComicsLineArtReach(margin, settings.blurFactor),
                                         ComicsMonoHalftoneReach(margin), kComicsSegmentReach});
}

}  // namespace pigmora
