/*
 * Converts colours by plain arithmetic on the caller's arrays. The L*a*b* work sits in templates
 * over the number type, and the float and double functions just choose the precision. On the way
 * to L*a*b* each channel passes the sRGB curve, then a matrix gives x, y and z, then a cube root
 * follows; FromLab takes these steps in reverse order. Both directions clamp x, y and z to 0..1.
 */
#include "image/ColorConversion.h"

#include <algorithm>
#include <cmath>

namespace pigmora {

void HsvToRgb(const double* hsv, double* rgb) {
    double h = hsv[0];
    const double s = hsv[1], v = hsv[2];
    if (h == 1.0)
        h = 0.0;
    // i is the sector of the colour circle and f the place within it. h = 0.25 with s = v = 1
    // gives i = 1, f = 0.5, q = 0.5 and p = 0, so RGB 0.5, 1, 0.
    const int i = int(6.0 * h);
    const double f = 6.0 * h - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    double r, g, b;
    switch (i) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            return;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void RgbToHsv(const double* rgb, double* hsv) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // The limit avoids dividing by almost nothing, so black gets saturation 0; greys keep hue 0 by
    // the same limit below.
    const double s = mx > 1e-7 ? (mx - mn) / mx : 0.0;
    double h = 0.0;
    if (!(mx - mn < 1e-7)) {
        const double d = mx - mn;
        if (r == mx) {
            h = (g - b) / d;
        } else if (g == mx) {
            h = (b - r) / d + 2.0;
        } else {
            h = (r - g) / d + 4.0;
        }
        h /= 6.0;
        // Negative when red is largest and blue exceeds green: RGB 1, 0, 0.5 gives -0.083, moved
        // to 0.917.
        if (h < 0.0)
            h += 1.0;
    }
    hsv[0] = h;
    hsv[1] = s;
    hsv[2] = mx;
}

namespace {

template <typename F>
F Clamp(F v, F lo, F hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

template <typename F>
F ToLinear(F c) {
    return c <= F(0.004045) ? c / F(12.92) : F(std::pow((c + F(0.055)) / F(1.055), F(2.4)));
}

template <typename F>
void LinearToLab(const F* lin, F* lab) {
    // The sums are not divided by a white point and FromLab multiplies by none, so the two must
    // change together.
    F x = F(0.4360747) * lin[0] + F(0.3850649) * lin[1] + F(0.1430804) * lin[2];
    F y = F(0.2225045) * lin[0] + F(0.7168786) * lin[1] + F(0.0606169) * lin[2];
    F z = F(0.0139322) * lin[0] + F(0.0971045) * lin[1] + F(0.7141733) * lin[2];
    x = Clamp(x, F(0), F(1));
    y = Clamp(y, F(0), F(1));
    z = Clamp(z, F(0), F(1));
    auto f = [](F t) {
        return t > F(0.008856) ? F(std::cbrt(t)) : (F(903.3) * t + F(16)) / F(116);
    };
    const F fx = f(x), fy = f(y), fz = f(z);
    lab[0] = Clamp(F(116) * fy - F(16), F(0), F(100));
    lab[1] = F(500) * (fx - fy);
    lab[2] = F(200) * (fy - fz);
}

template <typename F>
void ToLab(const F* rgb, F* lab) {
    const F lin[3] = {ToLinear(rgb[0]), ToLinear(rgb[1]), ToLinear(rgb[2])};
    LinearToLab(lin, lab);
}

template <typename F>
void FromLab(const F* lab, F* rgb) {
    const F L = lab[0], a = lab[1], b = lab[2];
    const F fy0 = (L + F(16)) / F(116);
    // Undoes L = 116 * fy - 16: L = 50 gives fy0 = 0.569 and y = 0.184. Dark values use the
    // straight part of the curve.
    F y = L > F(7.9996248) ? fy0 * fy0 * fy0 : L / F(903.3);
    const F fy = y > F(0.008856) ? (L + F(16)) / F(116) : (F(903.3) * y + F(16)) / F(116);
    const F fx = a / F(500) + fy;
    const F fx3 = fx * fx * fx;
    F x = fx3 > F(0.008856) ? fx3 : (F(116) * fx - F(16)) / F(903.3);
    const F fz = fy - b / F(200);
    const F fz3 = fz * fz * fz;
    F z = fz3 > F(0.008856) ? fz3 : (F(116) * fz - F(16)) / F(903.3);
    x = Clamp(x, F(0), F(1));
    y = Clamp(y, F(0), F(1));
    z = Clamp(z, F(0), F(1));
    const F lin[3] = {
        F(3.1338561) * x + F(-1.6168667) * y + F(-0.4906146) * z,
        F(-0.9787684) * x + F(1.9161415) * y + F(0.0334540) * z,
        F(0.0719453) * x + F(-0.2289914) * y + F(1.4052427) * z,
    };
    for (int i = 0; i < 3; ++i) {
        const F c = lin[i];
        // Colours outside the RGB range can make c negative; these take the straight part, so pow
        // gets no negative base, and the clamp turns them into 0.
        const F v =
            c < F(0.0031308) ? F(12.92) * c : F(1.055) * F(std::pow(c, F(1) / F(2.4))) - F(0.055);
        rgb[i] = Clamp(v, F(0), F(1));
    }
}

}  // namespace

void RgbToLab(const float* rgb, float* lab) {
    ToLab(rgb, lab);
}
float SrgbToLinear(float c) {
    return ToLinear(c);
}
void LinearRgbToLab(const float* linear, float* lab) {
    LinearToLab(linear, lab);
}
void RgbToLab(const double* rgb, double* lab) {
    ToLab(rgb, lab);
}
void LabToRgb(const float* lab, float* rgb) {
    FromLab(lab, rgb);
}
void LabToRgb(const double* lab, double* rgb) {
    FromLab(lab, rgb);
}

void CmykToRgb(const double* cmyk, double* rgb) {
    const double k = cmyk[3];
    // Black covers a share of what the ink leaves: ink 0.5 with k = 0.2 gives 0.6 and a channel of
    // 0.4.
    for (int i = 0; i < 3; ++i)
        rgb[i] = 1.0 - Clamp(cmyk[i] * (1.0 - k) + k, 0.0, 1.0);
}

}  // namespace pigmora
