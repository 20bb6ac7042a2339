/*
 * Builds 16-bit brush dabs from an 8-bit texture in two ways. Both first bring the texture to the
 * output size in a temporary image, then walk that image and the dab in step, computing coverage
 * from alpha, and strength from grey and that coverage. Only MakeBrushDabImage also derives a
 * height and keeps an empty border.
 */
#include "strokes/BrushDabImage.h"

#include <cmath>

#include "image/KVResult.h"
#include "image/RenderException.h"
#include "image/Resampler.h"
#include "imageops/ResizeImage.h"

namespace pigmora {

namespace {

// trunc(v) held to 0..32768; NaN gives 0, so odd scales cannot reach an undefined conversion.
inline unsigned short ToChannel(double v) {
    // The negated test is what catches NaN, since ordered comparisons with it are false; v <= 0.0
    // would let it reach the cast.
    if (!(v > 0.0))
        return 0;
    if (v >= 32768.0)
        return 32768;
    return (unsigned short)std::trunc(v);
}

// NaN passes through unchanged; ToChannel then makes it 0.
inline double ClampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The texture's grey and alpha positions; a texture without alpha counts as opaque.
struct TextureLayout {
    int grey;
    int alpha;
    explicit TextureLayout(const PixelFormat& f)
        : grey(f.ColorIndex(0)), alpha(f.hasAlpha ? f.AlphaIndex() : -1) {}
    unsigned Alpha(const unsigned char* p) const { return alpha >= 0 ? p[alpha] : 255u; }
};

}  // namespace

void MakeBrushDabImage(const Image<unsigned char>& texture, Image<unsigned short>& dab,
                       unsigned short baseHeight, unsigned short heightScale, double coverageScale,
                       double greyMix) {
    const PixelFormat& df = dab.format;
    if (!df.hasAlpha || df.colorChannels < 2)
        throw RenderException();
    const Rect inner = dab.GetRect().Inflated(-1);
    if (inner.IsEmpty() || texture.IsEmpty()) {
        dab.Fill(0);
        return;
    }
    Image<unsigned char> resampled(texture.format, inner);
    resampled.ResampleFrom(texture, texture.GetRect(), inner, kKernelCubic);
    // Clearing after the resample keeps the dab intact if the temporary cannot be allocated. The
    // loop below skips the outer ring, so its zeros come from here.
    dab.Fill(0);

    const TextureLayout layout(texture.format);
    const int strengthIndex = df.ColorIndex(0), heightIndex = df.ColorIndex(1);
    const int coverageIndex = df.AlphaIndex();
    const double c = coverageScale, u = greyMix;
    for (int y = inner.y0; y < inner.y1; ++y) {
        const unsigned char* t = resampled.PixelPointer(inner.x0, y);
        unsigned short* d = dab.PixelPointer(inner.x0, y);
        for (int x = inner.x0; x < inner.x1; ++x, t += resampled.pixelStep, d += dab.pixelStep) {
            const double G = t[layout.grey] / 255.0;
            const double k = (layout.Alpha(t) / 255.0) * c;
            const unsigned short coverage = ToChannel(ClampUnit(k) * 32768.0);
            d[coverageIndex] = coverage;
            // Multiplying by the stored coverage rather than by k keeps strength premultiplied:
            // for greyMix in 0..1 it cannot exceed coverage. Grey 0 at mix 0.25 and coverage 16384
            // gives 12288.
            d[strengthIndex] = ToChannel((u * G + (1.0 - u)) * coverage);
            const unsigned scaled = ToChannel(G * heightScale);
            const unsigned lift = std::min(32768u, scaled + baseHeight);
            // With k = 0.5, scaled 20000 and baseHeight 20000, lift stops at 32768 and the height
            // is 16384.
            d[heightIndex] = ToChannel(k * lift);
        }
    }
}

void ResampleBrushTexture(const Image<unsigned char>& texture, Image<unsigned short>& dab,
                          double coverageScale, double greyMix) {
    const PixelFormat& df = dab.format;
    if (!df.hasAlpha || df.colorChannels < 1)
        throw RenderException();
    if (dab.IsEmpty())
        return;
    Image<unsigned char> resized(texture.format, dab.GetRect());
    // Growing leaves the grey under zero alpha unwritten; it must not come from stale memory.
    resized.Fill(0);
    KVResult result = KVResult::Success;
    ResizeImage(result, texture, resized, nullptr, nullptr, 0.0, 1.0);
    ThrowOnResult(result);

    const TextureLayout layout(texture.format);
    const int strengthIndex = df.ColorIndex(0), coverageIndex = df.AlphaIndex();
    const double x = coverageScale, u = greyMix;
    const Rect& r = dab.GetRect();
    for (int py = r.y0; py < r.y1; ++py) {
        const unsigned char* t = resized.PixelPointer(r.x0, py);
        unsigned short* d = dab.PixelPointer(r.x0, py);
        for (int px = r.x0; px < r.x1; ++px, t += resized.pixelStep, d += dab.pixelStep) {
            // Integer rescaling maps alpha 255 to exactly 32768 and 128 to 16448; the largest sum,
            // 8355968, fits in unsigned.
            const unsigned a16 = (layout.Alpha(t) * 32768u + 128u) / 255u;
            const unsigned short coverage = ToChannel(a16 * x);
            d[coverageIndex] = coverage;
            d[strengthIndex] = ToChannel((u * t[layout.grey] / 255.0 + (1.0 - u)) * coverage);
        }
    }
}

}  // namespace pigmora
