// One pixel in a PixelFormat: either a value with its own components or a view whose
// `values` point into an image (the image iterators move it over the pixels). Copying or
// moving always yields a value that points at its own storage.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/PixelFormat.h"

namespace pigmora {

// The grey value of one pixel from its stored channels, on the channel's own scale, by the
// format's colour space: RGB (9798 R + 19234 G + 3736 B + 16384) >> 15; HSB its B; CMYK the
// RGB formula on R, G, B each times K / max (truncating); Lab its L; Gray and 500 the first
// colour element; any other space 0. Colour elements are found through the format, so an
// alpha-first pixel works too.
template <typename T>
inline unsigned PixelLuminance(const T* p, const PixelFormat& f) {
    constexpr std::uint32_t max = sizeof(T) == 1 ? 255u : 32768u;
    auto c = [&](int i) { return std::uint32_t(p[f.ColorIndex(i)]); };
    auto weighted = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (9798u * r + 19234u * g + 3736u * b + 16384u) >> 15;
    };
    switch (f.colorSpace) {
        case kColorSpaceRGB:
            return weighted(c(0), c(1), c(2));
        case kColorSpaceHSB:
            return c(2);
        case kColorSpaceCMYK: {
            const std::uint32_t k = c(3);
            return weighted(c(0) * k / max, c(1) * k / max, c(2) * k / max);
        }
        case kColorSpaceLab:
        case kColorSpaceGray:
        case kColorSpaceDuotone:
            return c(0);
        default:
            return 0;
    }
}

// clamp(x, 0, 1) x 255 (8-bit) or x 32768 (16-bit), truncated: a 0..1 fraction as a channel
// value.
template <typename T>
inline T FloatToChannel(float x) {
    constexpr float max = sizeof(T) == 1 ? 255.0f : 32768.0f;
    return T(std::clamp(x, 0.0f, 1.0f) * max);
}

template <typename T>
class Pixel {
public:
    static constexpr int kCapacity = 8;

    PixelFormat format;
    T storage[kCapacity] = {};
    T* values = storage;

    // The empty format (666, no channels): an unset colour.
    Pixel() = default;
    explicit Pixel(const PixelFormat& f) : format(f) {}
    Pixel(const PixelFormat& f, bool hasAlpha) : format(f, hasAlpha) {}
    // A view of components stored elsewhere.
    Pixel(const PixelFormat& f, T* components) : format(f), values(components) {}
    Pixel(const Pixel& o) : format(o.format) { CopyComponents(o); }
    Pixel& operator=(const Pixel& o) {
        if (this != &o) {
            format = o.format;
            if (values != storage)
                values = storage;
            CopyComponents(o);
        }
        return *this;
    }

    bool IsView() const { return values != storage; }
    T& operator[](int i) { return values[i]; }
    const T& operator[](int i) const { return values[i]; }
    T& Color(int i) { return values[format.ColorIndex(i)]; }
    const T& Color(int i) const { return values[format.ColorIndex(i)]; }

    void Fill(T v) { std::fill(values, values + format.totalChannels, v); }
    void FillColor(T v) {
        for (int i = 0; i < format.colorChannels; ++i)
            Color(i) = v;
    }
    // Position by position: this pixel's colour positions, read from the same positions of o.
    void SetColor(const Pixel& o) {
        for (int i = 0; i < format.colorChannels; ++i) {
            values[format.ColorIndex(i)] = o.values[format.ColorIndex(i)];
        }
    }
    // PixelLuminance of this pixel.
    unsigned GetGray() const { return PixelLuminance(values, format); }
    // Each colour component c becomes trunc(c * factor); the alpha is left alone.
    void ScaleColor(double factor) {
        for (int i = 0; i < format.colorChannels; ++i)
            Color(i) = T(double(Color(i)) * factor);
    }
    T* Alpha() { return values + format.AlphaIndex(); }
    const T* Alpha() const { return values + format.AlphaIndex(); }

    // Straight-alpha 'over' of top onto bottom, into this pixel; the colour count is this
    // pixel's. 8-bit goes through the shared table, 16-bit computes on 0..32768. Defined for
    // unsigned char and unsigned short; safe to call from several threads at once.
    void CompositeOver(const Pixel& top, const Pixel& bottom);

private:
    void CopyComponents(const Pixel& o) {
        const int n = std::min(format.totalChannels, int(kCapacity));
        std::copy(o.values, o.values + n, storage);
    }
};

// The 'over' table: for top alpha i and bottom alpha j, the bottom's share
// w = floor(j * (255 - i) / 255) and the result alpha A = i + w. Built once, then read-only.
struct CompositeEntry {
    unsigned char bottomShare;
    unsigned char alpha;
};
const CompositeEntry& CompositeTable(int topAlpha, int bottomAlpha);

}  // namespace pigmora
