/*
 * Derives from the parameter map the numbers that the setup traces pens with and the tiles draw
 * them with. Each layer pen starts from the picture's own values, so a change to the picture's pen
 * carries through to the layers, and the layer's shares then move them. Nothing is kept between
 * calls.
 */
#include "styles/stylize/StylizeSettings.h"

#include <algorithm>

#include "imageops/Lighting.h"
#include "render/Media.h"
#include "styles/segmenter/SegmenterSetup.h"

namespace pigmora {

namespace {

float Percent(const ParameterMap& parameters, ParameterKey key) {
    return float(GetIntParameter(parameters, key)) * 0.01f;
}

// More lines mean a lower quantile and so more edges over the threshold: 0.5 gives 1 - 0.17 =
// 0.83, and 1 gives 0.66.
float EdgeQuantile(float lines) {
    return std::clamp(1.0f - 0.34f * lines, 0.0f, 1.0f);
}

// Flexibility 0.4 gives 0.6 x 0.5 + 0.75 = 1.05.
double WidthFactor(float flexibility) {
    return double(std::clamp(1.0f - flexibility, 0.0f, 1.0f) * 0.5f + 0.75f);
}

double StyleValue(bool fat, float effect) {
    return fat ? double(1.0f - effect) : 0.5;
}

}  // namespace

void InitStylizeSettings(StyleSettings& settings, const ParameterMap& parameters,
                         const Rect& imageRect, double inverseScale) {
    InitStyleSettings(kStylizeMedium, settings, parameters, imageRect, inverseScale);
}

float GetStylizeStrokeMargin(const ParameterMap& parameters, const Rect& imageRect,
                             double inverseScale) {
    return GetStrokeMargin(kStylizeMedium, parameters, imageRect, inverseScale);
}

int StylizeInputReach(const ParameterMap& parameters, const Rect& imageRect, double inverseScale) {
    // An empty picture gets a reach of 1 without a margin being worked out.
    if (imageRect.IsEmpty())
        return 1;
    return CeilToInt(GetStylizeStrokeMargin(parameters, imageRect, inverseScale)) +
           kSegmentTileReach;
}

float LayerShare(const ParameterMap& layer, ParameterKey key) {
    return std::clamp(GetFloatParameter(layer, key) * 0.01f, -1.0f, 1.0f);
}

// From p = 0.6, a share of 0.5 leads to 0.8 and a share of -0.5 to 0.3. With p in 0..1 and s in
// -1..1 the result cannot leave 0..1, which is why layer values pass through LayerShare first.
float MoveFraction(float p, float s) {
    return s >= 0.0f ? p + s * (1.0f - p) : p + s * p;
}

PenTrace PicturePenTrace(const StyleSettings& s) {
    PenTrace t;
    t.quantile = EdgeQuantile(s.GetNumberOfLines());
    t.widthFactor = WidthFactor(Percent(s.parameters, "STpa"_key));
    t.styleValue = StyleValue(s.IsFatStroke(), s.GetPenStyleEffect());
    t.traceWidth = s.workBrushSize;
    return t;
}

PenTrace LayerPenTrace(const StyleSettings& s, const ParameterMap& layer) {
    PenTrace t;
    t.quantile = EdgeQuantile(MoveFraction(s.GetNumberOfLines(), LayerShare(layer, "BEco"_key)));
    t.widthFactor =
        WidthFactor(MoveFraction(Percent(s.parameters, "STpa"_key), LayerShare(layer, "BEcu"_key)));
    t.styleValue = StyleValue(GetIntParameter(layer, "BEps"_key) == 1,
                              MoveFraction(s.GetPenStyleEffect(), LayerShare(layer, "BEbt"_key)));
    // Holding the size to 100 either way keeps the factor between 0.5 and 1.5, so a layer can
    // neither cancel nor reverse the tracing width.
    const float size = std::clamp(GetFloatParameter(layer, "BEsi"_key), -100.0f, 100.0f);
    t.traceWidth = s.workBrushSize * (1.0f + size * 0.005f);
    return t;
}

PenStyle PicturePenStyle(const StyleSettings& s) {
    PenStyle p;
    p.width = Percent(s.parameters, "STpw"_key);
    p.amount = s.GetPenStyleEffect();
    p.style = GetIntParameter(s.parameters, "PTst"_key);
    return p;
}

PenStyle LayerPenStyle(const StyleSettings& s, const ParameterMap& layer) {
    const PenStyle picture = PicturePenStyle(s);
    PenStyle p;
    // The same key scales the tracing width in LayerPenTrace, but here it moves the drawn width as
    // a share, so one slider acts on both stages by different rules.
    p.width = MoveFraction(picture.width, LayerShare(layer, "BEsi"_key));
    p.amount = MoveFraction(picture.amount, LayerShare(layer, "BEbt"_key));
    p.style = GetIntParameter(layer, "BEps"_key);
    return p;
}

}  // namespace pigmora
