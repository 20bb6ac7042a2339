#include "styles/common/BlurredSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/RenderException.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_BLUR_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

namespace {

std::vector<double> Kernel(float sigma, int radius) {
    std::vector<double> w(std::size_t(2 * radius + 1));
    double sum = 0.0;
    const double s2 = 2.0 * double(sigma) * double(sigma);
    for (int k = -radius; k <= radius; ++k) {
        w[std::size_t(k + radius)] = std::exp(-double(k) * double(k) / s2);
        sum += w[std::size_t(k + radius)];
    }
    for (double& v : w)
        v /= sum;
    return w;
}

// Two doubles (SSE2, every x86-64) or four (AVX2) per vector. Lane by lane these are the plain
// double operations, and the build contracts no multiply-add, so both give the same bits.
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

// Eight vectors of sums in registers at a time; buffers are padded to whole blocks of the
// widest vector, so no block has a tail.
constexpr int kSums = 8;
constexpr std::size_t kBlock = kSums * 4;

std::size_t WholeBlocks(std::size_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

// out[i] = sum over k of w[k] * from[k][i], for i < count (a multiple of kBlock): each sum
// starts at zero and adds its taps in kernel order, as a plain loop over k would, but held in
// registers rather than stored and reloaded after every tap.
template <typename V>
[[gnu::always_inline]] inline void WeighedSums(const double* const* from, const double* w, int taps,
                                               double* out, std::size_t count) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    for (std::size_t i = 0; i < count; i += kSums * lanes) {
        V sums[kSums] = {};
        for (int k = 0; k < taps; ++k) {
            const double wk = w[k];
            const double* f = from[k] + i;
#pragma GCC unroll 8
            for (int j = 0; j < kSums; ++j) {
                V v;
                std::memcpy(&v, f + std::size_t(j) * lanes, sizeof v);
                sums[j] += wk * v;
            }
        }
#pragma GCC unroll 8
        for (int j = 0; j < kSums; ++j)
            std::memcpy(out + i + std::size_t(j) * lanes, &sums[j], sizeof(V));
    }
}

// The range of a channel, and one channel value rounded and clamped to it.
template <typename T>
constexpr double kChannelMax = sizeof(T) == 1 ? 255.0 : 32768.0;
template <typename T>
T ToChannel(double v) {
    return T(std::clamp(std::floor(v + 0.5), 0.0, kChannelMax<T>));
}

// The loops of one vector width. widen: l[i] = p[i]; toChannels: d[i] = ToChannel(sums[i]);
// both for i < count.
template <typename T>
struct BlurLoops {
    void (*weighedSums)(const double* const* from, const double* w, int taps, double* out,
                        std::size_t count);
    void (*widen)(const T* p, double* l, std::size_t count);
    void (*toChannels)(const double* sums, T* d, std::size_t count);
};

void WeighedSumsSse2(const double* const* from, const double* w, int taps, double* out,
                     std::size_t count) {
    WeighedSums<Double2>(from, w, taps, out, count);
}

template <typename T>
void WidenSse2(const T* p, double* l, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        l[i] = double(p[i]);
}

// Clamping before rounding down gives the same whole number as clamping after, and on the
// clamped (never negative) value truncation is rounding down, which vectors do in one step.
template <typename T>
void ToChannelsSse2(const double* sums, T* d, std::size_t count) {
    typedef int Int2 __attribute__((vector_size(8)));
    const Double2 zero = {}, half = zero + 0.5, top = zero + kChannelMax<T>;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Double2 v;
        std::memcpy(&v, sums + i, sizeof v);
        v = v + half;
        v = v > zero ? v : zero;
        v = v < top ? v : top;
        const Int2 n = __builtin_convertvector(v, Int2);
        d[i] = T(n[0]);
        d[i + 1] = T(n[1]);
    }
    for (; i < count; ++i)
        d[i] = ToChannel<T>(sums[i]);
}

#ifdef PIGMORA_BLUR_AVX2
[[gnu::target("avx2")]] void WeighedSumsAvx2(const double* const* from, const double* w, int taps,
                                             double* out, std::size_t count) {
    WeighedSums<Double4>(from, w, taps, out, count);
}

template <typename T>
[[gnu::target("avx2")]] void WidenAvx2(const T* p, double* l, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i v;
        if constexpr (sizeof(T) == 1) {
            int bytes;
            std::memcpy(&bytes, p + i, sizeof bytes);
            v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
        } else {
            v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)));
        }
        _mm256_storeu_pd(l + i, _mm256_cvtepi32_pd(v));
    }
    for (; i < count; ++i)
        l[i] = double(p[i]);
}

// Four sums rounded and clamped as ToChannelsSse2 does, as 32-bit integers.
template <typename T>
[[gnu::target("avx2")]] inline __m128i ChannelQuad(const double* sums) {
    const __m256d v = _mm256_add_pd(_mm256_loadu_pd(sums), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(
        _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(kChannelMax<T>)));
}

// Packed with unsigned saturation, which never bites: every value is within the channel range.
template <typename T>
[[gnu::target("avx2")]] void ToChannelsAvx2(const double* sums, T* d, std::size_t count) {
    std::size_t i = 0;
    if constexpr (sizeof(T) == 1) {
        for (; i + 16 <= count; i += 16) {
            const __m128i lo =
                _mm_packus_epi32(ChannelQuad<T>(sums + i), ChannelQuad<T>(sums + i + 4));
            const __m128i hi =
                _mm_packus_epi32(ChannelQuad<T>(sums + i + 8), ChannelQuad<T>(sums + i + 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
    } else {
        for (; i + 8 <= count; i += 8)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(d + i),
                _mm_packus_epi32(ChannelQuad<T>(sums + i), ChannelQuad<T>(sums + i + 4)));
    }
    for (; i < count; ++i)
        d[i] = ToChannel<T>(sums[i]);
}
#endif

template <typename T>
BlurLoops<T> LoopsFor(BlurKernel kernel) {
#ifdef PIGMORA_BLUR_AVX2
    if (kernel == BlurKernel::Avx2 && BlurKernelSupported(kernel))
        return {WeighedSumsAvx2, WidenAvx2<T>, ToChannelsAvx2<T>};
#endif
    (void)kernel;
    return {WeighedSumsSse2, WidenSse2<T>, ToChannelsSse2<T>};
}

}  // namespace

bool BlurKernelSupported(BlurKernel kernel) {
    switch (kernel) {
        case BlurKernel::Sse2:
            return true;
        case BlurKernel::Avx2:
#ifdef PIGMORA_BLUR_AVX2
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

int BlurReach(float sigma) {
    if (!(sigma >= 0.01f))
        return 0;
    return std::max(1, int(std::ceil(4.0 * double(sigma))));
}

template <typename T>
std::shared_ptr<Image<T>> BlurredSourceRegion(const Image<T>& source, const Rect& region,
                                              float sigma, AbortTester& abort,
                                              ProgressUpdateSink* progress) {
    return BlurredSourceRegion(
        source, region, sigma, abort, progress,
        BlurKernelSupported(BlurKernel::Avx2) ? BlurKernel::Avx2 : BlurKernel::Sse2);
}

template <typename T>
std::shared_ptr<Image<T>> BlurredSourceRegion(const Image<T>& source, const Rect& region,
                                              float sigma, AbortTester& abort,
                                              ProgressUpdateSink* progress, BlurKernel kernel) {
    constexpr double kMax = kChannelMax<T>;
    const Rect src = source.GetRect();
    const Rect out = region.Intersected(src);
    auto blurred = std::make_shared<Image<T>>(source.format, out);
    if (out.IsEmpty())
        return blurred;
    const int radius = BlurReach(sigma);
    if (radius == 0) {
        blurred->CopyRectFrom(source, out);
        return blurred;
    }
    const BlurLoops<T> loops = LoopsFor<T>(kernel);
    const std::vector<double> w = Kernel(sigma, radius);
    const int taps = 2 * radius + 1;
    const PixelFormat& f = source.format;
    const int channels = f.totalChannels;
    const bool straight = f.hasAlpha && f.straightAlpha;
    const int alpha = f.AlphaIndex();

    // The rows the vertical pass reads, edges replicated, each blurred across once; an output
    // row needs the taps rows around it, so only that many are kept, in a ring.
    const int y0 = std::max(src.y0, out.y0 - radius), y1 = std::min(src.y1, out.y1 + radius);
    const int width = out.Width();
    const std::size_t stride = std::size_t(width) * std::size_t(channels);
    const std::size_t padded = WholeBlocks(stride);
    const int ringRows = std::min(taps, y1 - y0);
    std::vector<double> ring(std::size_t(ringRows) * padded);
    const auto ringRow = [&](int y) { return &ring[std::size_t((y - y0) % ringRows) * padded]; };
    // One source row, premultiplied where the alpha is straight, with the radius's border
    // pixels on either side, so the horizontal taps need no tests; tap k reads it from pixel k.
    const int x0 = out.x0 - radius;
    const int lineWidth = width + 2 * radius;
    std::vector<double> line(std::size_t(taps - 1) * std::size_t(channels) + padded);
    std::vector<const double*> from(std::size_t(taps), nullptr);
    // The source pixels under the line, then the replicated border pixels on either side.
    const int xs = std::max(x0, src.x0), xe = std::min(x0 + lineWidth, src.x1);
    const auto lineAt = [&](int x) { return &line[std::size_t(x - x0) * std::size_t(channels)]; };
    const auto blurAcross = [&](int y) {
        if (!straight && source.pixelStep == channels) {
            loops.widen(source.PixelPointer(xs, y), lineAt(xs),
                        std::size_t(xe - xs) * std::size_t(channels));
        } else {
            for (int x = xs; x < xe; ++x) {
                const T* p = source.PixelPointer(x, y);
                double* l = lineAt(x);
                for (int c = 0; c < channels; ++c)
                    l[c] = (!straight || c == alpha) ? double(p[c])
                                                     : double(p[c]) * double(p[alpha]) / kMax;
            }
        }
        for (int x = x0; x < xs; ++x)
            std::copy_n(lineAt(xs), channels, lineAt(x));
        for (int x = xe; x < x0 + lineWidth; ++x)
            std::copy_n(lineAt(xe - 1), channels, lineAt(x));
        for (int k = 0; k < taps; ++k)
            from[std::size_t(k)] = &line[std::size_t(k) * std::size_t(channels)];
        loops.weighedSums(from.data(), w.data(), taps, ringRow(y), padded);
    };

    std::vector<double> sums(padded);
    int across = y0;  // the next row to blur across
    for (int y = out.y0; y < out.y1; ++y) {
        abort.ThrowIfAborted();
        for (const int last = std::min(y1 - 1, y + radius); across <= last; ++across)
            blurAcross(across);
        for (int k = 0; k < taps; ++k)
            from[std::size_t(k)] = ringRow(std::clamp(y + k - radius, y0, y1 - 1));
        loops.weighedSums(from.data(), w.data(), taps, sums.data(), padded);
        if (straight) {
            for (int x = 0; x < width; ++x) {
                double* pixel = &sums[std::size_t(x) * std::size_t(channels)];
                const double a = pixel[alpha];
                for (int c = 0; c < channels; ++c)
                    if (c != alpha)
                        pixel[c] = a > 0.0 ? pixel[c] * kMax / a : 0.0;
            }
        }
        // The result was allocated above, its pixels packed: each row is one run of channels.
        loops.toChannels(sums.data(), blurred->PixelPointer(out.x0, y), stride);
        if (progress)
            progress->Update(double(y + 1 - out.y0) / double(out.Height()));
    }
    return blurred;
}

template std::shared_ptr<Image<unsigned char>> BlurredSourceRegion(const Image<unsigned char>&,
                                                                   const Rect&, float, AbortTester&,
                                                                   ProgressUpdateSink*);
template std::shared_ptr<Image<unsigned short>> BlurredSourceRegion(const Image<unsigned short>&,
                                                                    const Rect&, float,
                                                                    AbortTester&,
                                                                    ProgressUpdateSink*);
template std::shared_ptr<Image<unsigned char>> BlurredSourceRegion(const Image<unsigned char>&,
                                                                   const Rect&, float, AbortTester&,
                                                                   ProgressUpdateSink*, BlurKernel);
template std::shared_ptr<Image<unsigned short>> BlurredSourceRegion(const Image<unsigned short>&,
                                                                    const Rect&, float,
                                                                    AbortTester&,
                                                                    ProgressUpdateSink*,
                                                                    BlurKernel);

}  // namespace pigmora
