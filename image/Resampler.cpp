/*
 * Resizes images by nearest-pixel copying or by separable filters of four or eight taps.
 * ResampleImageBuffer picks the component type and ResampleFrom the method; for a filter it first
 * tabulates the kernel over distance. SeparablePass then filters source rows horizontally into a
 * small ring of float rows and combines those vertically into each destination row. Source
 * positions come from absolute destination coordinates times the size ratio of the two rects, so a
 * destination that holds just part of destRect gets the same positions as the whole would.
 */
#include "image/Resampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <vector>

#include "image/ImageImpl.h"

namespace pigmora {

namespace {

constexpr int kTableSize = 10000;

template <typename T>
constexpr float MaxValue() {
    return std::is_same_v<T, unsigned char> ? 255.0f : 32768.0f;
}

// Mirrors once about the first and last pixel without repeating the edge, then clamps, so
// that sources narrower than the kernel's footprint are still read inside.
inline int MirrorIndex(int c, int w) {
    // With w = 10, -2 becomes 2 and 11 becomes 18 - 11 = 7; with w = 2, -3 becomes 3 and is
    // clamped to 1.
    if (c < 0)
        c = -c;
    else if (c > w - 1)
        c = 2 * (w - 1) - c;
    return std::clamp(c, 0, w - 1);
}

// Samples the kernel at 10000 evenly spaced distances from 0 to D, both included. D must match the
// scale in Lookup: 2 for the kernels that go to the four-tap pass, 4 for those of the eight-tap
// pass. m widens the tent and sinc kernels; the cubic ignores it.
std::vector<float> BuildTable(int kernel, float m) {
    std::vector<float> table(kTableSize);
    const float D = (kernel <= 2) ? 2.0f : 4.0f;
    const float invM = 1.0f / m;
    for (int i = 0; i < kTableSize; ++i) {
        const float x = float(i) * D / 9999.0f;
        float e = 0.0f;
        if (kernel == 1) {
            // The weight falls linearly from 1 / m to zero at distance m: with m = 1.5 and x =
            // 0.75 it is 0.5 / 1.5 = 0.333.
            const float c = std::min(std::max(x, 0.0f), m);
            e = (1.0f - c / m) * invM;
        } else if (kernel == 2) {
            // The cubic convolution kernel with parameter -0.5: 1 at distance 0, zero at 1 and 2,
            // and negative between those, for example -0.0625 at 1.5. The result can therefore
            // overshoot the source values.
            if (x <= 1.0f) {
                e = ((1.5f * x - 2.5f) * x) * x + 1.0f;
            } else if (x <= 2.0f) {
                e = ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
            }
        } else {
            // The value is sinc(v) * sinc(v / 2), with v = x / m held at 1, where the first sine
            // is practically zero. Larger distances thus add next to nothing. At v = 0.5 the value
            // is 0.573; v = 0 is left at its limit 1 because the formula would divide by zero.
            const float v = std::min(std::max(x, 0.0f), m) / m;
            float value = 1.0f;
            if (v != 0.0f) {
                const double dv = v;
                value = float(2.0 * std::sin(3.141592654 * dv) * std::sin(1.570796327 * dv) /
                              (dv * 9.869604403666765 * dv));
            }
            e = value * invM;
        }
        table[i] = e;
    }
    return table;
}

template <int N>
inline float Lookup(const float* table, float d) {
    constexpr float kScale = N == 4 ? 0.5f : 0.25f;
    // Truncates to the sample at or below d. The bound matters when a position is negative: -0.5
    // truncates to pixel 0 with a = -0.5, and the last of four taps is then 2.5 away, past the
    // table's end.
    int i = int(d * kScale * 9999.0f);
    return table[std::min(i, kTableSize - 1)];
}

template <typename T, int N>
void SeparablePass(Image<T>& dest, const Image<T>& source, const Rect& sourceRect,
                   const Rect& destRect, const float* table) {
    // Four taps read pixels k - 1 .. k + 2 around position k, eight taps k - 3 .. k + 4.
    constexpr int kFirst = N == 4 ? -1 : -3;
    const Rect& dr = dest.GetRect();
    const Rect& sr = source.GetRect();
    if (dr.IsEmpty() || sr.IsEmpty())
        return;
    // Source pixels per destination pixel. Only the sizes of the two rects count here, not their
    // corners.
    const double sx = double(sourceRect.Width()) / double(destRect.Width());
    const double sy = double(sourceRect.Height()) / double(destRect.Height());
    const int dw = dr.Width(), dh = dr.Height();
    const int sw = sr.Width(), sh = sr.Height();
    const int channels = dest.format.totalChannels;
    const int sStep = source.pixelStep;

    // All working memory first: a failed allocation leaves the destination untouched.
    std::vector<std::ptrdiff_t> colOffset(std::size_t(dw) * N);
    std::vector<float> colWeight(std::size_t(dw) * N);
    std::vector<int> rowFirst(dh);
    std::vector<float> rowWeight(std::size_t(dh) * N);
    std::vector<float> ring(static_cast<std::size_t>(N) * dw * channels);

    for (int i = 0; i < dw; ++i) {
        // Going from 100 to 250 pixels, sx is 0.4, so x = 4 falls on t = 1.6: k = 1, a = 0.6, and
        // the four taps at pixels 0 .. 3 are 1.6, 0.6, 0.4 and 1.4 away.
        const float t = float(sx * double(dr.x0 + i));
        const int k = int(t);
        const float a = t - float(k);
        float w[N];
        float sum = 0.0f;
        for (int j = 0; j < N; ++j) {
            // |(−kFirst − j) + a| spelled as the tap distances |1 + A|, |A|, |A − 1| ...
            w[j] = Lookup<N>(table, std::fabs(float(-kFirst - j) + a));
            sum += w[j];
        }
        // Table steps and widened kernels leave sums other than 1; dividing by the sum keeps flat
        // areas at their value.
        const float inv = 1.0f / sum;
        for (int j = 0; j < N; ++j) {
            colWeight[std::size_t(i) * N + j] = w[j] * inv;
            colOffset[std::size_t(i) * N + j] =
                std::ptrdiff_t(MirrorIndex(k + kFirst + j - sr.x0, sw)) * sStep;
        }
    }
    for (int i = 0; i < dh; ++i) {
        const float r = float(sy * double(dr.y0 + i));
        const int k = int(r);
        // Stored without mirroring: the ring below relies on consecutive row numbers, and
        // filterRow mirrors them when it reads.
        rowFirst[i] = k + kFirst;
        float w[N];
        float sum = 0.0f;
        for (int j = 0; j < N; ++j) {
            w[j] = Lookup<N>(table, std::fabs(r - float(k + kFirst + j)));
            sum += w[j];
        }
        const float inv = 1.0f / sum;
        for (int j = 0; j < N; ++j)
            rowWeight[std::size_t(i) * N + j] = w[j] * inv;
    }

    const std::size_t rowValues = std::size_t(dw) * channels;
    // Writes one horizontally filtered source row as packed floats, dw * channels of them,
    // unrounded so that rounding happens once, after the vertical pass.
    auto filterRow = [&](int absoluteRow, float* out) {
        const T* src = source.PixelPointer(sr.x0, sr.y0 + MirrorIndex(absoluteRow - sr.y0, sh));
        for (int i = 0; i < dw; ++i) {
            const std::ptrdiff_t* off = &colOffset[std::size_t(i) * N];
            const float* w = &colWeight[std::size_t(i) * N];
            for (int c = 0; c < channels; ++c) {
                float acc = float(src[off[0] + c]) * w[0];
                for (int j = 1; j < N; ++j)
                    acc = acc + float(src[off[j] + c]) * w[j];
                out[std::size_t(i) * channels + c] = acc;
            }
        }
    };

    // Window of source rows held in the ring; row r lives in slot r mod N.
    long long windowFirst = LLONG_MIN / 2;
    const float* slots[N];
    for (int i = 0; i < dh; ++i) {
        const int first = rowFirst[i];
        // Only rows new to the window are filtered. With N = 4, a move from first row 5 to 7
        // filters rows 9 and 10 into slots 1 and 2, which held rows 5 and 6. When enlarging,
        // several destination rows often share one window and filter nothing. The very low start
        // value makes the first pass fill all N slots. This needs rowFirst never to decrease,
        // which holds for positive sy.
        if (first > windowFirst) {
            const long long n = std::min<long long>(first - windowFirst, N);
            for (long long r = first + N - n; r < first + N; ++r) {
                filterRow(int(r), &ring[std::size_t(PositiveModulo(int(r), N)) * rowValues]);
            }
            windowFirst = first;
        }
        for (int j = 0; j < N; ++j) {
            // Row numbers can be negative near the top, where a plain % would give a negative
            // slot: row -1 belongs in slot 3 of 4.
            slots[j] = &ring[std::size_t(PositiveModulo(first + j, N)) * rowValues];
        }
        const float* u = &rowWeight[std::size_t(i) * N];
        T* out = dest.PixelPointer(dr.x0, dr.y0 + i);
        for (int px = 0; px < dw; ++px) {
            for (int c = 0; c < channels; ++c) {
                const std::size_t v = std::size_t(px) * channels + c;
                // The 0.5 turns the floor below into rounding to nearest.
                float m = slots[0][v] * u[0] + 0.5f;
                for (int j = 1; j < N; ++j)
                    m = m + slots[j][v] * u[j];
                // Clamping must come before the conversion to T, since negative weights can push
                // the sum outside the component's range.
                const float f = std::floor(m);
                out[std::ptrdiff_t(px) * dest.pixelStep + c] =
                    T(std::clamp(f, 0.0f, MaxValue<T>()));
            }
        }
    }
}

}  // namespace

// Kernel widening for shrinking: 0.9 times the larger size ratio, kept within 1 .. 2. From 301 to
// 201 pixels on both axes it is 0.9 * 300 / 200 = 1.35. The upper limit keeps the tent inside the
// four-tap table's span of 2, and the inner maxima avoid a zero divisor for one-pixel rects.
float ResampleStretch(const Rect& sourceRect, const Rect& destRect) {
    const float rx =
        float(std::max(sourceRect.Width() - 1, 1)) / float(std::max(destRect.Width() - 1, 1));
    const float ry =
        float(std::max(sourceRect.Height() - 1, 1)) / float(std::max(destRect.Height() - 1, 1));
    const float l = 0.9f * std::max(rx, ry);
    return l < 1.0f ? 1.0f : std::min(l, 2.0f);
}

template <typename T>
void Image<T>::ResampleFrom(const Image& source, const Rect& sourceRect, const Rect& destRect,
                            int kernel) {
    switch (kernel) {
        case kKernelNearestCenter:
            ResampleNearestCenter(source, sourceRect, destRect);
            return;
        case kKernelNearestRound:
            ResampleNearestRound(source, sourceRect, destRect);
            return;
        case kKernelTent:
        case kKernelCubic:
        case kKernelSincAdaptive:
        case kKernelSinc: {
            const float m = (kernel == kKernelTent || kernel == kKernelSincAdaptive)
                                ? ResampleStretch(sourceRect, destRect)
                                : 1.0f;
            const std::vector<float> table = BuildTable(kernel, m);
            if (kernel <= kKernelCubic) {
                ResampleFourTap(source, sourceRect, destRect, table.data());
            } else {
                ResampleEightTap(source, sourceRect, destRect, table.data());
            }
            return;
        }
        // An unknown kernel leaves the destination as it was.
        default:
            return;
    }
}

template <typename T>
void Image<T>::ResampleFourTap(const Image& source, const Rect& sourceRect, const Rect& destRect,
                               const float* table) {
    SeparablePass<T, 4>(*this, source, sourceRect, destRect, table);
}

template <typename T>
void Image<T>::ResampleEightTap(const Image& source, const Rect& sourceRect, const Rect& destRect,
                                const float* table) {
    SeparablePass<T, 8>(*this, source, sourceRect, destRect, table);
}

template <typename T>
void Image<T>::ResampleNearestCenter(const Image& source, const Rect& sourceRect,
                                     const Rect& destRect) {
    const Rect& dr = GetRect();
    // Reads stay inside both the source image and sourceRect, so pixels next to sourceRect never
    // leak into the result.
    const Rect clampRect = source.GetRect().Intersected(sourceRect);
    if (dr.IsEmpty() || clampRect.IsEmpty())
        return;
    const double sx = double(sourceRect.Width()) / double(destRect.Width());
    const double sy = double(sourceRect.Height()) / double(destRect.Height());
    // The destination's pixel size is used for both sides of the copy, so the source must have the
    // same pixel layout.
    const std::size_t bytes = std::size_t(buffer.pixelBytes);
    for (int y = dr.y0; y < dr.y1; ++y) {
        const int syi = int(std::floor(float(y * sy + 0.5 * sy)));
        unsigned char* d = buffer.PixelAddress(dr.x0, y);
        for (int x = dr.x0; x < dr.x1; ++x, d += bytes) {
            // Maps the centre of the destination pixel: at half size, x = 3 gives 3 * 2 + 1 = 7.
            const int sxi = int(std::floor(float(x * sx + 0.5 * sx)));
            const IntPoint p = clampRect.ClampPoint({sxi, syi});
            std::memcpy(d, source.buffer.PixelAddress(p.x, p.y), bytes);
        }
    }
}

template <typename T>
void Image<T>::ResampleNearestRound(const Image& source, const Rect& sourceRect,
                                    const Rect& destRect) {
    const Rect& dr = GetRect();
    const Rect& sr = source.GetRect();
    // Equal image rects are copied one to one, whatever sourceRect and destRect say.
    if (sr == dr) {
        CopyRectFrom(source, dr);
        return;
    }
    if (dr.IsEmpty() || sr.IsEmpty())
        return;
    const double sx = double(sourceRect.Width()) / double(destRect.Width());
    const double sy = double(sourceRect.Height()) / double(destRect.Height());
    std::vector<std::ptrdiff_t> colOffset(dr.Width());
    for (int x = dr.x0; x < dr.x1; ++x) {
        // Rounds the scaled corner rather than the centre: at half size, x = 3 gives 6, where
        // ResampleNearestCenter takes 7.
        const int c = std::clamp(int(std::floor(sx * x + 0.5)) - sr.x0, 0, sr.Width() - 1);
        colOffset[x - dr.x0] = std::ptrdiff_t(c) * source.pixelStep;
    }
    const int channels = format.totalChannels;
    for (int y = dr.y0; y < dr.y1; ++y) {
        const int r = std::clamp(int(std::floor(sy * y + 0.5)) - sr.y0, 0, sr.Height() - 1);
        const T* srow = source.Data() + std::ptrdiff_t(r) * source.rowStep;
        T* d = PixelPointer(dr.x0, y);
        for (int x = 0; x < dr.Width(); ++x, d += pixelStep) {
            std::copy_n(srow + colOffset[x], channels, d);
        }
    }
}

// The templates are defined in this source file, so other units can link only to the types
// instantiated here.
template void Image<unsigned char>::ResampleFrom(const Image&, const Rect&, const Rect&, int);
template void Image<unsigned short>::ResampleFrom(const Image&, const Rect&, const Rect&, int);
template void Image<unsigned char>::ResampleFourTap(const Image&, const Rect&, const Rect&,
                                                    const float*);
template void Image<unsigned short>::ResampleFourTap(const Image&, const Rect&, const Rect&,
                                                     const float*);
template void Image<unsigned char>::ResampleEightTap(const Image&, const Rect&, const Rect&,
                                                     const float*);
template void Image<unsigned short>::ResampleEightTap(const Image&, const Rect&, const Rect&,
                                                      const float*);
template void Image<unsigned char>::ResampleNearestCenter(const Image&, const Rect&, const Rect&);
template void Image<unsigned short>::ResampleNearestCenter(const Image&, const Rect&, const Rect&);
template void Image<unsigned char>::ResampleNearestRound(const Image&, const Rect&, const Rect&);
template void Image<unsigned short>::ResampleNearestRound(const Image&, const Rect&, const Rect&);

void ResampleImageBuffer(const KVImageBuffer& dest, const PixelFormat& destFormat,
                         const KVImageBuffer& source, const PixelFormat& sourceFormat,
                         const Rect& sourceRect, const Rect& destRect, int kernel) {
    // The tag's value is unused; its type selects T. The destination's bytes per channel decide
    // for both images, so the source must use the same component size.
    auto run = [&](auto tag) {
        using T = decltype(tag);
        Image<T> d(destFormat, dest);
        const Image<T> s(sourceFormat, source);
        d.ResampleFrom(s, sourceRect, destRect, kernel);
    };
    switch (dest.bytesPerChannel) {
        case 1:
            run((unsigned char)0);
            return;
        case 2:
            run((unsigned short)0);
            return;
        default:
            throw std::exception();
    }
}

}  // namespace pigmora
