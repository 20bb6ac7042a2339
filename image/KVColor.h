// The colour value of the whole system: a colour space (the PixelFormat codes 0..4) and four
// signed 16-bit components, as the host's colour services record it, with a text form
// ("RGB: 204 204 204 ") used in parameters, preferences and setting files. Conversions go
// through one process-wide callback that the general filter points at its host adapter.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include "image/Pixel.h"

namespace pigmora {

// source space, four source components, target space, four target components to fill.
using ConvertColorCallback = void (*)(int sourceSpace, const short* source, int targetSpace,
                                      short* target);

// Installed once at start-up; null until then.
void SetConvertColorCallback(ConvertColorCallback callback);
ConvertColorCallback GetConvertColorCallback();

class KVColor {
public:
    int space = 0;
    short components[4] = {192, 192, 192, 0};

    KVColor() = default;
    explicit KVColor(const QColor& c);
    KVColor(unsigned char r, unsigned char g, unsigned char b);
    // RGB from the low bytes of three ints.
    KVColor(int r, int g, int b)
        : KVColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                  static_cast<unsigned char>(b)) {}
    KVColor(int colorSpace, short c0, short c1, short c2, short c3 = 0);

    // The colour converted to RGB: low eight bits of the first three components.
    QColor ToQColor() const;
    void ToRGBArray(unsigned char* rgb) const;
    void ToRGB(unsigned char& r, unsigned char& g, unsigned char& b) const;
    // Converted to the pixel's colour space; each colour channel (low eight bits) / 255.
    // The pixel's alpha is left alone.
    void ToPixel(Pixel<float>& pixel) const;

    // Keyword of the space and each used component followed by a blank.
    QString ToString() const;
    // Reads a text form in place; an empty or unrecognised text changes nothing, missing or
    // malformed numbers read as 0.
    void FromString(const QString& text);

    // Components a space uses: 4 for CMYK, 1 for Gray, 3 otherwise.
    static int UsedComponents(int colorSpace);

    friend bool operator==(const KVColor& a, const KVColor& b) {
        return a.space == b.space && a.components[0] == b.components[0] &&
               a.components[1] == b.components[1] && a.components[2] == b.components[2] &&
               a.components[3] == b.components[3];
    }

private:
    void ConvertTo(int targetSpace, short* target) const;
};

}  // namespace pigmora

Q_DECLARE_METATYPE(pigmora::KVColor)
