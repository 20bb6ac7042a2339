// One pixel in a PixelFormat: either a value with its own components or a view whose
// `values` point into an image (the image iterators move it over the pixels). Copying or
// moving always yields a value that points at its own storage.
#pragma once

#include <algorithm>

#include "image/PixelFormat.h"

namespace pigmora {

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
