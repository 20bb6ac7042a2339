/*
 * Turns a parameter map and an image rect into brush sizes and a reduced working rect, and answers
 * questions about the chosen style. InitFromRect has to run first, because it stores the map that
 * the getters read at each call; until then every key counts as absent. All reads pass through the
 * tolerant readers, so a missing or unusable value becomes 0, false or an empty string.
 * ParameterSnapshot holds a map of its own, against which a later map is compared.
 */
#include "render/StyleSettings.h"

#include <algorithm>
#include <cmath>

#include "filter/ParameterRegistry.h"

namespace pigmora {

namespace {

// Percentages are integers scaled in single precision, so that every medium derives the
// same floats from the same map.
float Percent(const ParameterMap& map, ParameterKey key) {
    return float(GetIntParameter(map, key)) * 0.01f;
}

// Limits 'PTsc' to 0..100 percent, so a stored 150 acts as 100; the other percentages are not
// clamped.
float ClampedCurvature(const ParameterMap& map) {
    return std::clamp(Percent(map, "PTsc"_key), 0.0f, 1.0f);
}

}  // namespace

int GetIntParameter(const ParameterMap& map, ParameterKey key) {
    const auto it = map.constFind(key);
    if (it == map.cend())
        return 0;
    if (it->typeId() == QMetaType::Int)
        return it->toInt();
    // Values of another type are converted: the text "12" reads as 12, while "abc" fails and reads
    // as 0.
    bool ok = false;
    const int value = it->toInt(&ok);
    return ok ? value : 0;
}

bool GetBoolParameter(const ParameterMap& map, ParameterKey key) {
    const auto it = map.constFind(key);
    if (it == map.cend())
        return false;
    if (it->typeId() == QMetaType::Bool)
        return it->toBool();
    return it->canConvert<bool>() && it->toBool();
}

QString GetStringParameter(const ParameterMap& map, ParameterKey key) {
    const auto it = map.constFind(key);
    if (it == map.cend())
        return QString();
    if (it->typeId() == QMetaType::QString)
        return it->toString();
    return it->canConvert<QString>() ? it->toString() : QString();
}

// Example: a 3000 x 2000 image at the origin with n = 500, a = 0.01, b = 0.05, 'PTbs' = 50 and
// divisor 2. The mean side is 2500, so size runs from 25 to 125 and is 75 at half way, and
// brushSize is 37.5. The working side is 600, which gives a 600 x 400 workRect and a workBrushSize
// of 600 / 3000 * 75 = 15.
void StyleSettings::InitFromRect(const ParameterMap& map, double a, double b, int n,
                                 const Rect& image, float minimum, double divisor) {
    parameters = map;
    seed = GetIntParameter(map, "RndS"_key);
    minBrushSize = minimum;
    brushSizeFraction = Percent(map, "PTbs"_key);

    const int w = image.x1 - image.x0;
    const int h = image.y1 - image.y0;
    const int longer = std::max(w, h);
    const int shorter = std::min(w, h);
    const int mean = (longer + shorter) / 2;

    // The longer working side is n, or a fifth of the longer image side once that is larger, but
    // at most 2 * n.
    int side = n;
    if (longer / 5 >= n)
        side = std::min(2 * n, longer / 5);

    imageRect = image;

    const float sizeAt0 = float(a * mean);
    const float sizeAt100 = float(b * mean);
    const float size = sizeAt0 + (sizeAt100 - sizeAt0) * brushSizeFraction;
    // The minimum applies after the division, so a strongly reduced render still gets a usable
    // brush. workBrushSize below starts from the undivided size and has no minimum.
    brushSize = std::max(minBrushSize, size / float(divisor));

    if (w <= 0 || h <= 0) {
        // Callers pass the run's image, which is never empty; an empty one yields no
        // working rect rather than a division by zero.
        workRect = Rect();
        workBrushSize = 0.0f;
        initialised = true;
        return;
    }

    // The longer image side maps to the working side and the other follows the aspect ratio.
    double x0 = image.x0, y0 = image.y0, x1, y1;
    if (w > h) {
        x1 = x0 + side;
        y1 = y0 + double(side) * h / w;
    } else {
        x1 = x0 + double(side) * w / h;
        y1 = y0 + side;
    }
    // A very elongated image still gets a working rect the analysis can use.
    if (x1 - x0 < 10.0) {
        const double f = 10.0 / (x1 - x0);
        x0 *= f, y0 *= f, x1 *= f, y1 *= f;
    }
    // Both sides grow by the same factor to keep the proportions: 4000 x 40 at the origin with n =
    // 500 first gives 800 x 8, then 1000 x 10.
    if (y1 - y0 < 10.0) {
        const double f = 10.0 / (y1 - y0);
        x0 *= f, y0 *= f, x1 *= f, y1 *= f;
    }
    workRect = Rect(int(x0), int(y0), int(x1), int(y1));
    // A small image is analysed at its own size.
    if (std::min(workRect.Width(), workRect.Height()) > shorter)
        workRect = imageRect;

    workBrushSize = float(workRect.Width()) / float(w) * size;
    initialised = true;
}

float StyleSettings::GetPhotorealism() const {
    return Percent(parameters, "PTet"_key);
}
float StyleSettings::GetCoverage() const {
    return Percent(parameters, "PTco"_key);
}
float StyleSettings::GetColorVariation() const {
    return Percent(parameters, "COcv"_key);
}
float StyleSettings::GetPaintThickness() const {
    return Percent(parameters, "PTth"_key);
}
float StyleSettings::GetCanvasThickness() const {
    return Percent(parameters, "CVpa"_key);
}
float StyleSettings::GetBrightness() const {
    return Percent(parameters, "CObb"_key);
}
float StyleSettings::GetContrast() const {
    return Percent(parameters, "COcb"_key);
}
float StyleSettings::GetRedChannelStrength() const {
    return Percent(parameters, "PSrc"_key);
}
float StyleSettings::GetGreenChannelStrength() const {
    return Percent(parameters, "PSgc"_key);
}
float StyleSettings::GetBlueChannelStrength() const {
    return Percent(parameters, "PSbc"_key);
}

bool StyleSettings::GetAutomaticColorConversion() const {
    return GetBoolParameter(parameters, "PSau"_key);
}

float StyleSettings::GetStrokeCurvature() const {
    return ClampedCurvature(parameters) * 0.8f;
}

// Squares the clamped value without the 0.8 of GetStrokeCurvature: 'PTsc' = 50 gives 0.25 here and
// 0.4 there.
float StyleSettings::GetStrokeCurvatureSquared() const {
    const float c = ClampedCurvature(parameters);
    return c * c;
}

// The angle is counted from the y axis: 'PIsd' = 0 gives about (0, 1) and 90 gives (1, 0).
DoublePoint StyleSettings::GetStrokeDirection() const {
    // The nine-digit degree factor is part of the result: stored strokes depend on it.
    const double t = (90 - GetIntParameter(parameters, "PIsd"_key)) * 0.017453292;
    const double x = std::cos(t);
    const double y = std::sin(t);
    const double length = std::sqrt(x * x + y * y);
    if (length < 1e-10)
        return {1.0, 0.0};
    return {x / length, y / length};
}

bool StyleSettings::IsLineArt() const {
    return GetIntParameter(parameters, "STsm"_key) == int("STla"_key);
}

// GetComicsShadingAmount reads the same key at twice this factor: 60 gives 0.3 here and 0.6 there.
float StyleSettings::GetShadingAmount() const {
    return float(GetIntParameter(parameters, "STtr"_key)) * 0.005f;
}

float StyleSettings::GetNumberOfLines() const {
    return Percent(parameters, "STnl"_key);
}

float StyleSettings::GetPenStyleEffect() const {
    return Percent(parameters, "STss"_key);
}

bool StyleSettings::IsFatStroke() const {
    return GetIntParameter(parameters, "PTst"_key) == 1;
}

bool StyleSettings::IsColorComics() const {
    return GetIntParameter(parameters, "COsm"_key) == int("COcm"_key);
}

float StyleSettings::GetComicsShadingAmount() const {
    return Percent(parameters, "STtr"_key);
}

float StyleSettings::GetShadingScale() const {
    return Percent(parameters, "COss"_key);
}

float StyleSettings::GetHalftoneStrength() const {
    return Percent(parameters, "PTth"_key) * (IsColorComics() ? 1.0f : 0.6f);
}

// The empty test comes first because a cleared snapshot holds an empty map, which could otherwise
// equal an empty argument. The inverse scale is not compared, so callers that depend on it must
// check it themselves.
bool ParameterSnapshot::Matches(const ParameterMap& map) const {
    return !empty && ParameterMapsEqual(parameters, map);
}

// Both sides are read as integers, so an absent key and a stored 0 count as unchanged, as do two
// different texts that are not numbers.
bool ParameterSnapshot::KeyChanged(const ParameterMap& map, ParameterKey key) const {
    return empty || GetIntParameter(parameters, key) != GetIntParameter(map, key);
}

void ParameterSnapshot::Store(const ParameterMap& map, double scale) {
    empty = false;
    parameters = map;
    inverseScale = scale;
}

// From here until the next Store, Matches is false for every map and KeyChanged is true for every
// key, which forces a full setup.
void ParameterSnapshot::Clear() {
    empty = true;
    parameters.clear();
    inverseScale = 0.0;
}

}  // namespace pigmora
