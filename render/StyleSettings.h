// How the media read the render's parameters: StyleSettings (sizes derived from the image
// geometry and a medium's constants), the tolerant readers GetIntParameter / GetBoolParameter
// (absent or unconvertible values read as 0 / false), and ParameterSnapshot, the change
// detection of a medium's cached setup. Plain values, private to their caller; no locks.
#pragma once

#include "filter/ParameterMap.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T>
struct StageRunInfo;

int GetIntParameter(const ParameterMap& map, ParameterKey key);
bool GetBoolParameter(const ParameterMap& map, ParameterKey key);
// A string value unchanged, another value as text, absent as "".
QString GetStringParameter(const ParameterMap& map, ParameterKey key);

class StyleSettings {
public:
    bool initialised = false;
    ParameterMap parameters;
    Rect imageRect;
    Rect workRect;
    float brushSize = 10.0f;
    float workBrushSize = 0.0f;
    float brushSizeFraction = 0.0f;
    int seed = 0;
    double blurFactor = 0.15;
    // Set by the medium's constants: the pencil sketch draws with the second, no medium yet
    // with the first.
    bool firstStyleFlag = false;
    bool secondStyleFlag = false;
    float minBrushSize = 5.0f;

    // a, b: brush sizes as fractions of the mean image side; n: the working side; divisor:
    // the run's inverse scale. The run's image rect must not be empty.
    template <typename T>
    void Init(const ParameterMap& map, double a, double b, int n, const StageRunInfo<T>* info,
              float minimum, double divisor) {
        InitFromRect(map, a, b, n, info->imageRect, minimum, divisor);
    }
    void InitFromRect(const ParameterMap& map, double a, double b, int n, const Rect& image,
                      float minimum, double divisor);

    float GetPhotorealism() const;
    float GetCoverage() const;
    float GetColorVariation() const;
    float GetPaintThickness() const;
    float GetCanvasThickness() const;
    float GetBrightness() const;
    float GetContrast() const;
    float GetRedChannelStrength() const;
    float GetGreenChannelStrength() const;
    float GetBlueChannelStrength() const;
    bool GetAutomaticColorConversion() const;
    float GetStrokeCurvature() const;
    float GetStrokeCurvatureSquared() const;
    DoublePoint GetStrokeDirection() const;

    // Stylize: 'STsm' is "Line Art" ('STla'); anything else draws a coloured illustration.
    bool IsLineArt() const;
    // 'STtr' x 0.005: the grey below which line art is shaded, and the segmenter's black.
    float GetShadingAmount() const;
    // 'STnl' x 0.01 and 'STss' x 0.01: how many edges become lines, and how far the pen style
    // varies along them.
    float GetNumberOfLines() const;
    float GetPenStyleEffect() const;
    // 'PTst' is "Fat Stroke" (1), as against tapered (0) and wavy (2).
    bool IsFatStroke() const;
    // Comics: 'COsm' is "Color Comics" ('COcm'); anything else draws in black and white.
    bool IsColorComics() const;
    // 'STtr' x 0.01 and 'COss' x 0.01: how much of the darks is shaded, and the size of the
    // shading patterns.
    float GetComicsShadingAmount() const;
    float GetShadingScale() const;
    // 'PTth' x 0.01, weakened to 0.6 of it in black and white, where the dots carry the whole
    // tone.
    float GetHalftoneStrength() const;
};

// The parameters a medium's cached setup results were built from. A setup that replaces
// cached members first calls Clear() and stores only after every member was rebuilt, so an
// aborted setup is never mistaken for a valid cache.
class ParameterSnapshot {
public:
    bool empty = true;
    ParameterMap parameters;
    double inverseScale = 0.0;

    // False while empty; otherwise the same keys with equal values (compared as the
    // registered type of each key).
    bool Matches(const ParameterMap& map) const;
    // True while empty; otherwise whether the integer values of the key differ.
    bool KeyChanged(const ParameterMap& map, ParameterKey key) const;
    void Store(const ParameterMap& map, double inverseScale);
    void Clear();
};

}  // namespace pigmora
