#include "render/Media.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "filter/LayerSet.h"

namespace pigmora {

namespace {

struct MediumEntry {
    ParameterKey code;
    MediumConstants constants;
};

// The blur factors are stored as the floats the media were tuned with, widened; comics'
// 0.5 is a double. Watercolor's brush fractions are the doubles one step below 0.00595 and
// one step above 0.0595: its stroke sizes were tuned with exactly these values.
const MediumEntry kMedia[] = {
    {"FiOP"_key, {0.00425, 0.051, 500, 5.0f, double(0.12f)}},
    {"FiIM"_key, {0.00425, 0.034, 400, 6.0f, double(0.15f)}},
    {"FiPA"_key, {0.00425, 0.034, 500, 5.0f, double(0.12f)}},
    {"FiPS"_key, {0.00255, 0.01275, 400, 3.0f, double(0.15f), false, true}},
    // Pen and ink's blur factor follows 'PTet'; see InitStyleSettings.
    {"FiIN"_key, {0.00425, 0.02125, 400, 5.0f, double(0.1f)}},
    {"FiCP"_key, {0.00255, 0.01275, 400, 3.0f, double(0.2f)}},
    {"FiCO"_key, {0.0085, 0.0425, 400, 1.0f, 0.5}},
    {"FiWA"_key, {0.0059499999999999996, 0.059500000000000004, 400, 5.0f, double(0.2f)}},
    {"FiPO"_key, {0.0085, 0.0255, 400, 5.0f, double(0.15f)}},
    {"FiST"_key, {0.00425, 0.051, 400, 5.0f, double(0.2f)}},
};

// max(a, b) as the margins were specified: a when a > b, else b.
float Larger(float a, float b) {
    return a > b ? a : b;
}

// The layers whose effect parameters can widen a stroke: 'PBco' gives the parameters and
// the mask texts decide how many layers are in use, exactly as the setup tasks read them.
LayerSet ReadLayers(const ParameterMap& map) {
    LayerSet layers;
    layers.FromString(GetStringParameter(map, "PBco"_key));
    const ParameterKey maskKeys[] = {"PBm1"_key, "PBm2"_key, "PBm3"_key};
    for (int i = 0; i < LayerSet::kLayerCount; ++i)
        layers.SetMaskString(i, GetStringParameter(map, maskKeys[i]));
    layers.HoldValuesToRanges();
    return layers;
}

const ParameterMap& LayerMap(const LayerSet& layers, int i) {
    return layers.layerParameters[i]->parameters;
}

// A layer's 'BEsi' is read as a float (its text after a round trip), scaled and clamped.
float LayerSizeOffset(const ParameterMap& layer) {
    const auto it = layer.constFind("BEsi"_key);
    bool ok = false;
    const float value = it == layer.cend() ? 0.0f : it->toFloat(&ok);
    return std::clamp((ok ? value : 0.0f) * 0.01f, -1.0f, 1.0f);
}

// Working pixels to render-scale pixels.
float WorkToRender(const StyleSettings& s, double inverseScale) {
    return float(double(s.imageRect.Width()) / (double(s.workRect.Width()) * inverseScale));
}

struct PaintShape {
    float lengthFactor;  // c1 in (length x c1 + c0)
    float lengthOffset;  // c0
    float finalFactor;
};

// Oil paint, impasto, pastel and pencil sketch: the longest stroke of the image or of a
// layer, whose brush is the layer's working brush size scaled back to render pixels.
float PaintLikeMargin(const StyleSettings& s, const ParameterMap& map, double inverseScale,
                      const PaintShape& shape) {
    const int strokeLength = GetIntParameter(map, "PTma"_key);
    float margin = (float(strokeLength) * shape.lengthFactor + shape.lengthOffset) * s.brushSize;
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i) {
        const ParameterMap& layer = LayerMap(layers, i);
        const float size =
            Larger(s.minBrushSize, s.workBrushSize * (1.0f + LayerSizeOffset(layer)));
        const int length = LayerStrokeLengthPercent(strokeLength, layer);
        const float candidate = WorkToRender(s, inverseScale) * size *
                                (float(length) * shape.lengthFactor + shape.lengthOffset);
        margin = Larger(margin, candidate);
    }
    return margin * shape.finalFactor;
}

// Pen and ink strokes keep the render brush size; only their length varies per layer.
float InkMargin(const StyleSettings& s, const ParameterMap& map) {
    const float b = s.brushSize;
    const int strokeLength = GetIntParameter(map, "PTma"_key);
    float margin = (float(strokeLength) * 0.008f + 0.2f) * b;
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i) {
        const int length = LayerStrokeLengthPercent(strokeLength, LayerMap(layers, i));
        margin = Larger(margin, (float(length) * 0.008f + 0.2f) * b);
    }
    return 3.0f * margin;
}

// Colour pencil: twice the widest brush in use.
float ColorPencilMargin(const StyleSettings& s, const ParameterMap& map) {
    const float b = s.brushSize;
    float margin = b;
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i)
        margin = Larger(margin, (LayerSizeOffset(LayerMap(layers, i)) + 1.0f) * b);
    return 2.0f * margin;
}

// Comics and stylize: the widest brush in use, a layer's at least 2 pixels.
float PenMargin(const StyleSettings& s, const ParameterMap& map) {
    const float b = s.brushSize;
    float margin = b;
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i) {
        const float layerSize = (LayerSizeOffset(LayerMap(layers, i)) + 1.0f) * b;
        margin = Larger(margin, Larger(2.0f, layerSize));
    }
    return margin;
}

// Watercolor washes spread at least two brush widths.
float WatercolorMargin(const StyleSettings& s, const ParameterMap& map, double inverseScale) {
    const float b = Larger(s.minBrushSize, s.brushSize);
    const int strokeLength = GetIntParameter(map, "PTma"_key);
    float margin = b * (float(strokeLength) * 0.0075f + 0.25f);
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i) {
        const ParameterMap& layer = LayerMap(layers, i);
        const float size =
            Larger(s.minBrushSize, s.workBrushSize * (LayerSizeOffset(layer) + 1.0f));
        const int length = LayerStrokeLengthPercent(strokeLength, layer);
        const float candidate =
            (WorkToRender(s, inverseScale) * size) * (float(length) * 0.0075f + 0.25f);
        margin = Larger(margin, candidate);
    }
    return Larger(2.0f * b, 4.0f * margin);
}

float PointillismMargin(const StyleSettings& s, const ParameterMap& map, double inverseScale) {
    // One unit in the last place below 0.025f: the dot lengths were tuned with it.
    const float g = std::bit_cast<float>(std::uint32_t(0x3CCCCCCC));
    const int strokeLength = GetIntParameter(map, "PTma"_key);
    float margin = (float(strokeLength) * g + 0.5f) * s.brushSize;
    const LayerSet layers = ReadLayers(map);
    for (int i = 0; i < layers.layerCount; ++i) {
        const ParameterMap& layer = LayerMap(layers, i);
        const float size =
            Larger(s.minBrushSize, s.workBrushSize * (LayerSizeOffset(layer) + 1.0f));
        const int length = LayerStrokeLengthPercent(strokeLength, layer);
        const float candidate = (WorkToRender(s, inverseScale) * size) * (float(length) * g + 0.5f);
        margin = Larger(margin, candidate);
    }
    return margin + margin;
}

}  // namespace

int LayerStrokeLengthPercent(int strokeLength, const ParameterMap& layer) {
    const int effect = GetIntParameter(layer, "BEbl"_key);
    const float q = float(strokeLength) * 0.01f;
    const float f = float(effect) * 0.01f;
    const float r = q + f * (effect < 0 ? q : 1.0f - q);
    int length = int(std::floor(r * 100.0f + 0.5f));
    if (length >= 100)
        length = 100;
    if (length < 0)
        length = 0;
    return length;
}

const MediumConstants* FindMediumConstants(ParameterKey medium) {
    for (const MediumEntry& entry : kMedia) {
        if (entry.code == medium)
            return &entry.constants;
    }
    return nullptr;
}

bool InitStyleSettings(ParameterKey medium, StyleSettings& settings, const ParameterMap& map,
                       const Rect& imageRect, double inverseScale) {
    const MediumConstants* c = FindMediumConstants(medium);
    if (!c)
        return false;
    settings.InitFromRect(map, c->a, c->b, c->n, imageRect, c->minimum, inverseScale);
    if (medium == "FiIN"_key) {
        const float factor =
            float(GetIntParameter(settings.parameters, "PTet"_key)) * 0.0025f + 0.1f;
        settings.blurFactor = factor;
    } else {
        settings.blurFactor = c->blurFactor;
    }
    settings.firstStyleFlag = c->firstStyleFlag;
    settings.secondStyleFlag = c->secondStyleFlag;
    return true;
}

float GetStrokeMargin(ParameterKey medium, const ParameterMap& map, const Rect& imageRect,
                      double inverseScale) {
    StyleSettings s;
    if (!InitStyleSettings(medium, s, map, imageRect, inverseScale))
        return 0.0f;
    switch (medium) {
        case "FiOP"_key:
            return PaintLikeMargin(s, map, inverseScale, {0.009f, 0.1f, 3.0f});
        case "FiIM"_key:
            return PaintLikeMargin(s, map, inverseScale, {0.008f, 0.2f, 3.5f});
        case "FiPA"_key:
            return PaintLikeMargin(s, map, inverseScale, {0.008f, 0.2f, 3.0f});
        case "FiPS"_key:
            return PaintLikeMargin(s, map, inverseScale, {0.008f, 0.2f, 4.0f});
        case "FiIN"_key:
            return InkMargin(s, map);
        case "FiCP"_key:
            return ColorPencilMargin(s, map);
        case "FiCO"_key:
        case "FiST"_key:
            return PenMargin(s, map);
        case "FiWA"_key:
            return WatercolorMargin(s, map, inverseScale);
        case "FiPO"_key:
            return PointillismMargin(s, map, inverseScale);
        default:
            return 0.0f;
    }
}

}  // namespace pigmora
