// Definitions of the Image<T> and SingleChannelImage<T> templates. Include this only where an
// image of a channel type other than the ones image/Image.cpp instantiates is needed (the
// stroke engine's grid bins).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "image/Image.h"
#include "image/ParallelFor.h"

namespace pigmora {

template <typename T>
Image<T>::Image(const PixelFormat& f, const Rect& r)
    : format(f), buffer(r, int(sizeof(T)), f.totalChannels) {
    DeriveSteps();
}

template <typename T>
Image<T>::Image(const PixelFormat& f, const KVImageBuffer& b) : format(f), buffer(b) {
    DeriveSteps();
}

template <typename T>
Image<T>::Image(Image&& o) noexcept : format(o.format), buffer(std::move(o.buffer)) {
    DeriveSteps();
}

template <typename T>
Image<T>& Image<T>::operator=(Image&& o) noexcept {
    format = o.format;
    buffer = std::move(o.buffer);
    DeriveSteps();
    return *this;
}

template <typename T>
Image<T>::~Image() = default;

// PixelPointer computes with these copies of the buffer's steps, so whatever replaces the buffer
// must derive them again, as both move operations do.
template <typename T>
void Image<T>::DeriveSteps() {
    pixelStep = buffer.pixelStep;
    rowStep = buffer.rowStep;
    diagonalStep = buffer.diagonalStep;
}

template <typename T>
Image<T> Image<T>::View(const Rect& r) const {
    // Keeps the parent's row length, so a step down in the view skips the parent pixels beside r.
    // For an empty r no pixel address is formed and the base pointer is passed on.
    KVImageBuffer b(r.IsEmpty() ? buffer.data : buffer.PixelAddress(r.x0, r.y0), buffer.rowBytes,
                    buffer.bytesPerChannel, buffer.channels, r);
    return Image(format, b);
}

template <typename T>
void Image<T>::CopyRectFrom(const Image& source, const Rect& rect) {
    const Rect r = rect.Intersected(GetRect()).Intersected(source.GetRect());
    if (r.IsEmpty())
        return;
    const PixelFormat& sf = source.format;
    if (format.IsCompatible(sf)) {
        // Same components but alpha on the other side: each one is moved by index, since a plain
        // row copy would put alpha into a colour.
        if (format.hasAlpha && format.alphaLast != sf.alphaLast) {
            const int n = format.colorChannels;
            const int sa = sf.AlphaIndex(), da = format.AlphaIndex();
            for (int y = r.y0; y < r.y1; ++y) {
                const T* s = source.PixelPointer(r.x0, y);
                T* d = PixelPointer(r.x0, y);
                for (int x = r.x0; x < r.x1; ++x, s += source.pixelStep, d += pixelStep) {
                    for (int c = 0; c < n; ++c)
                        d[format.ColorIndex(c)] = s[sf.ColorIndex(c)];
                    d[da] = s[sa];
                }
            }
        } else {
            // Equal layouts allow a whole row to be copied as one run of elements, which counts on
            // pixels lying without gaps. Rows still go one by one because a view's rows need not
            // be adjacent.
            const std::size_t count = std::size_t(r.Width()) * format.totalChannels;
            for (int y = r.y0; y < r.y1; ++y) {
                std::copy_n(source.PixelPointer(r.x0, y), count, PixelPointer(r.x0, y));
            }
        }
        return;
    }
    const int n = format.colorChannels;
    for (int y = r.y0; y < r.y1; ++y) {
        const T* s = source.PixelPointer(r.x0, y);
        T* d = PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, s += source.pixelStep, d += pixelStep) {
            for (int c = 0; c < n; ++c)
                d[format.ColorIndex(c)] = s[sf.ColorIndex(c)];
        }
    }
}

namespace detail {
template <typename T>
unsigned char To8Bit(T v) {
    if constexpr (std::is_same_v<T, unsigned short>) {
        // 16384 is half of 32768 and makes the shift round to nearest: v = 16384 gives (4177920 +
        // 16384) >> 15 = 128, and full intensity 32768 gives 255. Input must keep to 0..32768, as
        // the cast drops higher bits.
        return static_cast<unsigned char>((unsigned(v) * 255u + 16384u) >> 15);
    } else if constexpr (std::is_same_v<T, float>) {
        // Adding 0.5 turns the cast's truncation into rounding: 0.5 becomes 127.5 + 0.5 = 128.
        const float c = Clamp01(v) * 255.0f + 0.5f;
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<unsigned char>(v);
    }
}
}  // namespace detail

template <typename T>
void Image<T>::CopyRectTo8Bit(const Image& source, Image<unsigned char>& dest, const Rect& r) {
    // For a channel type that is not arithmetic the body compiles to nothing, so the template can
    // still be instantiated.
    if constexpr (std::is_arithmetic_v<T>) {
        if (r.IsEmpty())
            return;
        // Elements are converted by position, alpha included, so both images need the same channel
        // order and gapless pixels.
        const int n = r.Width() * source.format.totalChannels;
        for (int y = r.y0; y < r.y1; ++y) {
            const T* s = source.PixelPointer(r.x0, y);
            unsigned char* d = dest.PixelPointer(r.x0, y);
            for (int i = 0; i < n; ++i)
                d[i] = detail::To8Bit(s[i]);
        }
    }
}

template <typename T>
void Image<T>::CopyTo8Bit(Image<unsigned char>& dest) const {
    CopyRectTo8Bit(*this, dest, GetRect().Intersected(dest.GetRect()));
}

template <typename T>
void Image<T>::Fill(T value) {
    FillRect(value, GetRect());
}

template <typename T>
void Image<T>::FillRect(T value, const Rect& r) {
    if (r.IsEmpty())
        return;
    // The first row is filled and then serves as the pattern for the others. The count covers
    // every channel, so alpha receives the value too.
    const std::size_t count = std::size_t(r.Width()) * format.totalChannels;
    T* first = PixelPointer(r.x0, r.y0);
    std::fill_n(first, count, value);
    for (int y = r.y0 + 1; y < r.y1; ++y)
        std::copy_n(first, count, PixelPointer(r.x0, y));
}

template <typename T>
void Image<T>::SetAllPixels(const Pixel<T>& value) {
    SetPixelsInRect(value, GetRect());
}

template <typename T>
void Image<T>::SetPixelsInRect(const Pixel<T>& value, const Rect& r) {
    if (r.IsEmpty())
        return;
    const int n = format.colorChannels;
    const bool alpha = format.hasAlpha && value.format.hasAlpha;
    const int da = format.AlphaIndex();
    for (int y = r.y0; y < r.y1; ++y) {
        T* d = PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, d += pixelStep) {
            for (int c = 0; c < n; ++c)
                d[format.ColorIndex(c)] = value.Color(c);
            if (alpha)
                d[da] = *value.Alpha();
        }
    }
}

// Multiplies each colour by its pixel's alpha in place and leaves alpha alone. straightAlpha is
// set at the end but not consulted, so a second call would multiply again.
template <typename T>
void Image<T>::Premultiply() {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (!format.hasAlpha)
            return;
        const int n = format.colorChannels, ai = format.AlphaIndex();
        const Rect& r = GetRect();
        const auto rows = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                T* p = PixelPointer(r.x0, y);
                for (int x = r.x0; x < r.x1; ++x, p += pixelStep) {
                    const auto a = p[ai];
                    for (int c = 0; c < n; ++c) {
                        T& v = p[format.ColorIndex(c)];
                        if constexpr (std::is_same_v<T, unsigned char>) {
                            // Rounded division by 255: colour 200 at alpha 128 gives (25600 + 127)
                            // / 255 = 100.
                            v = T((unsigned(v) * a + 127u) / 255u);
                        } else if constexpr (std::is_same_v<T, unsigned short>) {
                            // With both factors at most 32768 the sum stays near 2^30 and fits 32
                            // bits; alpha 32768 returns v unchanged.
                            v = T((unsigned(v) * a + 16384u) >> 15);
                        } else {
                            v = T(v * a);
                        }
                    }
                }
            }
        };
        // Each pixel stands alone: large images go in bands of rows over the threads.
        if (r.Area() >= kParallelArea)
            ParallelForRows(r, 16, nullptr, rows);
        else if (!r.IsEmpty())
            rows(r.y0, r.y1);
        format.straightAlpha = 0;
    }
}

namespace detail {
// m[a] = floor(2^32 / a) + 1, so that (n * m[a]) >> 32 = n / a for every n < 2^16: the
// product overshoots n / a by less than 2^-16, and a quotient that is not whole lies at least
// 1 / a >= 1 / 255 below the next whole number. This spares the 8-bit unpremultiply a division
// per channel.
inline constexpr std::array<std::uint64_t, 256> kReciprocals8 = [] {
    std::array<std::uint64_t, 256> m{};
    // Starts at 1 to avoid dividing by zero; entry 0 stays 0 and is not used, as Unpremultiply
    // skips zero alpha. Entry 1 is 2^32 + 1, which is why the table is 64 bits wide.
    for (std::uint64_t a = 1; a < 256; ++a)
        m[a] = (std::uint64_t(1) << 32) / a + 1;
    return m;
}();
}  // namespace detail

template <typename T>
void Image<T>::Unpremultiply() {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (!format.hasAlpha)
            return;
        // Copies, not members: a store through T* (a char type at 8 bits) could otherwise
        // change them as far as the compiler knows, which reloads them at every pixel.
        const int n = format.colorChannels, ai = format.AlphaIndex(), c0 = format.ColorIndex(0);
        const int step = pixelStep;
        const Rect r = GetRect();
        const auto rows = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                T* p = PixelPointer(r.x0, y);
                for (int x = r.x0; x < r.x1; ++x, p += step) {
                    const auto a = p[ai];
                    // Nothing can be recovered from zero alpha, so the colours stay as they are
                    // and no division by zero occurs. Written as a negation, the test also skips a
                    // NaN alpha.
                    if (!(a > 0))
                        continue;
                    for (int c = 0; c < n; ++c) {
                        // Colours are addressed as a consecutive run from c0, so this relies on
                        // ColorIndex(c) being c0 + c.
                        T& v = p[c0 + c];
                        if constexpr (std::is_same_v<T, unsigned char>) {
                            // (v * 255 + a / 2) / a, which is below 2^16.
                            const std::uint64_t q = (std::uint64_t(unsigned(v) * 255u + a / 2u) *
                                                     detail::kReciprocals8[a]) >>
                                                    32;
                            // The cap matters when a colour exceeds its alpha: 100 at alpha 50
                            // gives 25525 / 50 = 510, stored as 255. Colour 100 at alpha 128 gives
                            // 25564 / 128 = 199, so a round trip from 200 can lose a step.
                            v = T(std::min(unsigned(q), 255u));
                        } else if constexpr (std::is_same_v<T, unsigned short>) {
                            // Even v = 65535 keeps the sum below 2^31, so 32-bit arithmetic
                            // suffices. Colour 8192 at alpha 16384 gives 16384, and results are
                            // capped at full intensity.
                            v = T(std::min((unsigned(v) * 32768u + a / 2u) / a, 32768u));
                        } else {
                            v = T(v / a);
                        }
                    }
                }
            }
        };
        // Each pixel stands alone: large images go in bands of rows over the threads.
        if (r.Area() >= kParallelArea)
            ParallelForRows(r, 16, nullptr, rows);
        else if (!r.IsEmpty())
            rows(r.y0, r.y1);
        format.straightAlpha = 1;
    }
}

// outsideValue starts as T{}, zero for numeric types, until the caller sets another.
template <typename T>
SingleChannelImage<T>::SingleChannelImage(const Rect& r)
    : Image<T>(PixelFormat::SingleChannel(), r) {}

template <typename T>
SingleChannelImage<T>::SingleChannelImage(const KVImageBuffer& b)
    : Image<T>(PixelFormat::SingleChannel(), b) {}

}  // namespace pigmora
