// What the stylize stages and tasks derive from the parameters: the settings (brush size from
// 0.00425 to 0.051 of the mean side, working side 400, minimum 5, blur factor 0.2 as a float),
// the stroke margin (the widest pen in use, a mask layer's at least 2 pixels), and the pen of
// the picture and of each mask layer: how its edges are traced in the setup and how its
// lines are drawn in the tiles.
//
// A mask layer's value moves the picture's fraction toward 1 (positive) or 0 (negative) by its
// share, read as value x 0.01 held to -1..1, so that settings from outside the sliders' range
// act as the nearest end of it. Single precision throughout, as the pen was tuned with it. Plain
// functions of their arguments; any thread may call them.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Rect.h"
#include "render/StyleSettings.h"

namespace pigmora {

constexpr ParameterKey kStylizeMedium = "FiST"_key;

void InitStylizeSettings(StyleSettings& settings, const ParameterMap& parameters,
                         const Rect& imageRect, double inverseScale);
// Render-scale pixels; callers take its ceiling.
float GetStylizeStrokeMargin(const ParameterMap& parameters, const Rect& imageRect,
                             double inverseScale);

// How far beyond a tile the render stage reads the picture: the margin, and as much again as
// the flat colour is segmented wider than its work image.
int StylizeInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale);

// A mask layer's value of `key` as a share: value x 0.01 held to -1..1 (0 when absent).
float LayerShare(const ParameterMap& layer, ParameterKey key);
// p moved toward 1 by a positive share s (p + s (1 - p)), toward 0 by a negative one (p + s p).
float MoveFraction(float p, float s);

// How one pen's edges are traced on the working source.
struct PenTrace {
    float quantile = 1.0f;     // share of the edge strengths below the high threshold
    double widthFactor = 1.0;  // 1.25 for stiff lines down to 0.75 for flexible ones
    double styleValue = 0.5;   // 1 - pen style effect for the fat pen, else 0.5
    float traceWidth = 0.0f;   // working pixels
};
// The picture's: 'STnl', 'STss', 'PTst', 'STpa' and the working brush size.
PenTrace PicturePenTrace(const StyleSettings& settings);
// A layer's: the picture's values moved by its 'BEco', 'BEbt' and 'BEcu', its own pen style
// 'BEps', and the working brush size times 1 + 'BEsi' x 0.005 ('BEsi' held to -100..100).
PenTrace LayerPenTrace(const StyleSettings& settings, const ParameterMap& layer);

// How one pen's lines are drawn: width and style amount 0..1, style 0 tapered, 1 fat, 2 wavy
// (other values draw as fat).
struct PenStyle {
    float width = 0.0f;
    float amount = 0.0f;
    int style = 0;
};
// The picture's: 'STpw' x 0.01, 'STss' x 0.01, 'PTst'.
PenStyle PicturePenStyle(const StyleSettings& settings);
// A layer's: the picture's width and amount moved by its 'BEsi' and 'BEbt', its own 'BEps'.
PenStyle LayerPenStyle(const StyleSettings& settings, const ParameterMap& layer);

}  // namespace pigmora
