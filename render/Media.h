// The framework's tables of the ten media: the constants of each medium's StyleSettings and
// its stroke margin, the distance in render-scale pixels by which the strokes drawn for a tile
// may reach beyond it (never negative). Every caller of a medium's sizes derives them from
// here, so the setup, masking and render stages agree on them.
#pragma once

#include "filter/ParameterMap.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"

namespace pigmora {

struct MediumConstants {
    double a = 0;  // brush size at 'PTbs' 0, as a fraction of the mean image side
    double b = 0;  // brush size at 'PTbs' 100
    int n = 0;     // the working side
    float minimum = 0;
    double blurFactor = 0;
    bool firstStyleFlag = false;
    bool secondStyleFlag = false;
};

// The constants of a medium code, or null for a code that is no medium.
const MediumConstants* FindMediumConstants(ParameterKey medium);

// StyleSettings::Init with the medium's constants, then its blur factor (pen and ink's from
// 'PTet') and its style flags. False (settings untouched) for a code that is no medium.
bool InitStyleSettings(ParameterKey medium, StyleSettings& settings, const ParameterMap& map,
                       const Rect& imageRect, double inverseScale);
template <typename T>
bool InitStyleSettings(ParameterKey medium, StyleSettings& settings, const ParameterMap& map,
                       const StageRunInfo<T>* info) {
    return InitStyleSettings(medium, settings, map, info->imageRect, info->inverseScale);
}

// A mask layer's stroke length in percent: 'PTma' (strokeLength) moved towards 100 or 0 by the
// layer's 'BEbl', in single precision as the margins and the pen-and-ink strokes take it,
// rounded and held to 0..100.
int LayerStrokeLengthPercent(int strokeLength, const ParameterMap& layer);

// 0 for a code that is no medium.
float GetStrokeMargin(ParameterKey medium, const ParameterMap& map, const Rect& imageRect,
                      double inverseScale);
template <typename T>
float GetStrokeMargin(ParameterKey medium, const ParameterMap& map, const StageRunInfo<T>* info) {
    return GetStrokeMargin(medium, map, info->imageRect, info->inverseScale);
}

}  // namespace pigmora
