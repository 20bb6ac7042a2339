#include "strokes/TexturedPolygonFiller.h"

#include <climits>
#include <cstdint>
#include <type_traits>

#include "strokes/PaintBlend.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_SPAN_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

bool SpanKernelSupported(SpanKernel kernel) {
    switch (kernel) {
        case SpanKernel::Scalar:
            return true;
        case SpanKernel::Avx2:
#ifdef PIGMORA_SPAN_AVX2
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

template <typename T>
TexturedPolygonFiller<T>::TexturedPolygonFiller(Image<T>& target, Image<unsigned short>& heightMap)
    : scan_(target.GetRect().Intersected(heightMap.GetRect())),
      target_(&target),
      heightMap_(&heightMap) {
    quadVertices.reserve(10);
    quadTexture.reserve(10);
    const PixelFormat& f = target.format;
    for (int j = 0; j < 3; ++j)
        targetColorIndex_[j] = j < f.colorChannels ? f.ColorIndex(j) : -1;
    targetAlphaIndex_ = f.hasAlpha ? f.AlphaIndex() : -1;
    const HeightMapLayout layout(heightMap.format);
    heightIndex_ = layout.heightIndex;
    coverageIndex_ = layout.coverageIndex;
    // The vector loop takes a target pixel as one 32-bit (8-bit channels) or 64-bit lane and a
    // height pixel as one 32-bit lane, so every index lies in its lane.
    vectorLayout_ = target.pixelStep == 4 && f.totalChannels <= 4 &&
                    ((heightIndex_ < 0 && coverageIndex_ < 0) ||
                     (heightMap.pixelStep == 2 && heightMap.format.totalChannels <= 2));
    SetSpanKernel(SpanKernelSupported(SpanKernel::Avx2) ? SpanKernel::Avx2 : SpanKernel::Scalar);
}

template <typename T>
void TexturedPolygonFiller<T>::SetSpanKernel(SpanKernel kernel) {
    kernel_ = SpanKernelSupported(kernel) ? kernel : SpanKernel::Scalar;
}

template <typename T>
void TexturedPolygonFiller<T>::Fill(bool forward, ColorOperation<T>& brush, IntPolygon polygon,
                                    const IntPoint* texture) {
    const Image<unsigned short>* dab = brush.dabImage.get();
    // The unclamped sampler reads a texel's right and lower neighbours.
    if (dab == nullptr || dab->Width() < 2 || dab->Height() < 2 || dab->format.totalChannels < 3)
        return;
    const SpanBrush b = BrushFor(brush);
    // Only the last span's sample stays in the register, so only that one is taken.
    SpanSetup last;
    bool painted = false;
    scan_.Fill(forward, polygon, texture,
               [&](int y, const EdgeWalker& left, const EdgeWalker& right) {
                   SpanSetup span;
                   if (!SetUpSpan(left, right, scan_.clip, span))
                       return;
                   PaintRow(b, y, span);
                   last = span;
                   painted = true;
               });
    if (painted)
        KeepSample(brush, b, last);
}

template <typename T>
void TexturedPolygonFiller<T>::FillBackward(ColorOperation<T>& brush, IntPolygon polygon,
                                            const IntPoint* texture) {
    Fill(false, brush, polygon, texture);
}

template <typename T>
void TexturedPolygonFiller<T>::FillForward(ColorOperation<T>& brush, IntPolygon polygon,
                                           const IntPoint* texture) {
    Fill(true, brush, polygon, texture);
}

namespace {

// The truncated bilinear weights of the paint operation at 16.16 position (u, v), each
// truncated on its own, so that a quad and a path drawn through the same dab give the same
// bytes; and the dab pixel they weigh.
struct DabTap {
    unsigned w00, w10, w01, w11;
    const unsigned short* p00;
};

inline DabTap TapAt(int u, int v, const unsigned short* data, std::ptrdiff_t origin,
                    std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow) {
    const int iu = u >> 16, iv = v >> 16;
    const unsigned fu = unsigned(u) & 0xFFFFu, fv = unsigned(v) & 0xFFFFu;
    const std::uint64_t gu = 65536u - fu, gv = 65536u - fv;
    return {unsigned((gu * gv) >> 16), unsigned((gv * fu) >> 16), unsigned((gu * fv) >> 16),
            unsigned((std::uint64_t(fu) * fv) >> 16),
            data + (origin + std::ptrdiff_t(iu) * dabPixel + std::ptrdiff_t(iv) * dabRow)};
}

inline unsigned Sample(const DabTap& t, int ch, std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow) {
    const unsigned short* p = t.p00 + ch;
    return (p[0] * t.w00 + p[dabPixel] * t.w10 + p[dabRow] * t.w01 +
            p[dabRow + dabPixel] * t.w11) >>
           16;
}

// Where the span writes, read once: the filler's members stay out of the loop, which writes
// through byte pointers the compiler cannot tell from them.
struct SpanLayout {
    int colorIndex[3];
    int alphaIndex;
    int heightIndex;
    int coverageIndex;
};

// The span's pixels: the dab's alpha (its third channel) first, and its colour intensity and
// height only where that alpha covers. Every channel of the target is laid over as one blend,
// so the layout flags only leave out the channels the images do not have.
template <typename T, bool Alpha, bool Height, bool Coverage>
void PaintSpan(T* t, std::ptrdiff_t step, unsigned short* h, std::ptrdiff_t heightStep, int count,
               int u, int v, int du, int dv, const unsigned short* data, std::ptrdiff_t origin,
               std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow, const unsigned* k, unsigned a,
               const SpanLayout& layout) {
    constexpr unsigned M = kPaintMax<T>;
    const int c0 = layout.colorIndex[0], c1 = layout.colorIndex[1], c2 = layout.colorIndex[2];
    const int ai = layout.alphaIndex, hi = layout.heightIndex, ci = layout.coverageIndex;
    const unsigned k0 = k[0], k1 = k[1], k2 = k[2];
    for (int i = 0; i < count; ++i, u += du, v += dv, t += step, h += heightStep) {
        // Where the four texels under the pixel have no alpha, nothing is painted whatever the
        // weights: the dab's clear border costs four reads.
        const unsigned short* corner =
            data +
            (origin + std::ptrdiff_t(u >> 16) * dabPixel + std::ptrdiff_t(v >> 16) * dabRow) + 2;
        if ((corner[0] | corner[dabPixel] | corner[dabRow] | corner[dabRow + dabPixel]) == 0)
            continue;
        const DabTap tap = TapAt(u, v, data, origin, dabPixel, dabRow);
        const unsigned s2 = Sample(tap, 2, dabPixel, dabRow);
        if (s2 == 0)
            continue;
        const unsigned s0 = Sample(tap, 0, dabPixel, dabRow);
        const unsigned q = (s2 * a) >> 15;
        if (c0 >= 0)
            t[c0] = T(PaintOver<M>((k0 * s0) >> 15, t[c0], q));
        if (c1 >= 0)
            t[c1] = T(PaintOver<M>((k1 * s0) >> 15, t[c1], q));
        if (c2 >= 0)
            t[c2] = T(PaintOver<M>((k2 * s0) >> 15, t[c2], q));
        if constexpr (Alpha)
            t[ai] = T(PaintOver<M>(q, t[ai], q));
        if constexpr (Height)
            h[hi] = (unsigned short)PaintOver<32768u>(Sample(tap, 1, dabPixel, dabRow), h[hi], s2);
        if constexpr (Coverage)
            h[ci] = (unsigned short)PaintOver<32768u>(s2, h[ci], s2);
    }
}

#ifdef PIGMORA_SPAN_AVX2

// Eight pixels of a span at a time, in 32-bit lanes. Every step is the plain loop's integer
// arithmetic on unsigned 32-bit values, wrapping where that wraps, so each lane gives its
// pixel's bytes:
// - The weights without 64-bit products: with P = fu fv (below 2^32),
//   (gu gv) >> 16 = 65536 - fu - fv + (P >> 16), (gv fu) >> 16 = fu - ceil(P / 65536),
//   (gu fv) >> 16 = fv - ceil(P / 65536), since gu gv = 65536 (65536 - fu - fv) + P and
//   gv fu = 65536 fu - P; ceil(P / 65536) = (P + 65535) >> 16, and P + 65535 < 2^32.
// - d q / 255 for 8-bit channels as (d q * 32897) >> 23: 32897 = (2^23 + 127) / 255, so the
//   quotient is over by d q * 127 / (255 * 2^23), under 1/255 while d q < 66052, and so never
//   reaches the next whole number; d <= 255, and a block whose q exceeds 255 (a dab alpha
//   above full intensity) is left to the plain loop. d q < 2^16 fits a 16-bit product.
// - d a / 32768 is a shift of the wrapped product, as in the plain loop.
// A lane that paints nothing (zero sampled alpha) keeps the loaded value of its pixel, and the
// lanes of the last block that lie past the span are neither read nor written (masked moves).
#define PIGMORA_AVX2 __attribute__((target("avx2")))

// The dab's texels under eight pixels, read without gathers (which cost about what eight
// loads do): lane j's 16 bytes per row end at component 2 of texel iu + 1, the last the plain
// loop reads there, and start two components before texel iu, which the caller keeps inside
// the dab (a block with a texel at offset 0 or 1 is left to the plain loop). Transposed, t[c] holds
// component c of texel iu and t[3 + c] of texel iu + 1, 16 bits per lane, row iv in the low 128
// bits and row iv + 1 in the high ones.
PIGMORA_AVX2 inline void LoadTexels(const unsigned short* data, const int* offset,
                                    std::ptrdiff_t dabRow, __m256i* t) {
    __m256i z[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const unsigned short* r = data + offset[j] - 2;
        z[j] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + dabRow)), 1);
    }
    __m256i lo[4], hi[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        lo[j] = _mm256_unpacklo_epi16(z[2 * j], z[2 * j + 1]);
        hi[j] = _mm256_unpackhi_epi16(z[2 * j], z[2 * j + 1]);
    }
    const __m256i e23a = _mm256_unpackhi_epi32(lo[0], lo[1]),
                  e23b = _mm256_unpackhi_epi32(lo[2], lo[3]);
    const __m256i e45a = _mm256_unpacklo_epi32(hi[0], hi[1]),
                  e45b = _mm256_unpacklo_epi32(hi[2], hi[3]);
    const __m256i e67a = _mm256_unpackhi_epi32(hi[0], hi[1]),
                  e67b = _mm256_unpackhi_epi32(hi[2], hi[3]);
    t[0] = _mm256_unpacklo_epi64(e23a, e23b);
    t[1] = _mm256_unpackhi_epi64(e23a, e23b);
    t[2] = _mm256_unpacklo_epi64(e45a, e45b);
    t[3] = _mm256_unpackhi_epi64(e45a, e45b);
    t[4] = _mm256_unpacklo_epi64(e67a, e67b);
    t[5] = _mm256_unpackhi_epi64(e67a, e67b);
}

// Sample's weighted sum for one component, texel iu in a and iu + 1 in b (as LoadTexels lays
// them out), with w the weights in the same halves: w00 | w01 and w10 | w11 of lanes 0-3, then
// of lanes 4-7.
PIGMORA_AVX2 inline __m256i Weigh(__m256i a, __m256i b, const __m256i* w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_unpacklo_epi16(a, zero), w[0]),
                                        _mm256_mullo_epi32(_mm256_unpacklo_epi16(b, zero), w[1]));
    const __m256i hi = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_unpackhi_epi16(a, zero), w[2]),
                                        _mm256_mullo_epi32(_mm256_unpackhi_epi16(b, zero), w[3]));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_permute2x128_si256(lo, hi, 0x20),
                                              _mm256_permute2x128_si256(lo, hi, 0x31)),
                             16);
}

template <unsigned Max>
PIGMORA_AVX2 inline __m256i PaintOverLanes(__m256i add, __m256i d, __m256i a) {
    __m256i share;
    if constexpr (Max == 255u) {
        const __m256i x = _mm256_mullo_epi16(d, a);
        share = _mm256_srli_epi32(_mm256_mulhi_epu16(x, _mm256_set1_epi32(32897)), 7);
    } else {
        static_assert(Max == 32768u);
        share = _mm256_srli_epi32(_mm256_mullo_epi32(d, a), 15);
    }
    const __m256i r = _mm256_sub_epi32(_mm256_add_epi32(add, d), share);
    return _mm256_min_epu32(r, _mm256_set1_epi32(int(Max)));
}

// The component at bit shift s of each 32-bit lane, and the lane with it replaced by v.
PIGMORA_AVX2 inline __m256i Field32(__m256i x, __m128i s, __m256i mask) {
    return _mm256_and_si256(_mm256_srl_epi32(x, s), mask);
}
PIGMORA_AVX2 inline __m256i Put32(__m256i x, __m256i v, __m128i s, __m256i mask) {
    return _mm256_or_si256(_mm256_andnot_si256(_mm256_sll_epi32(mask, s), x),
                           _mm256_sll_epi32(v, s));
}

// A 16-bit target's eight pixels are two registers of four 64-bit pixels; the lanes hold
// pixels 0 4 1 5 2 6 3 7, so a channel of both registers is one shift and an interleave.
PIGMORA_AVX2 inline __m256i Field64(__m256i lo, __m256i hi, __m128i s) {
    const __m256i m = _mm256_set1_epi64x(0xFFFF);
    return _mm256_or_si256(_mm256_and_si256(_mm256_srl_epi64(lo, s), m),
                           _mm256_slli_epi64(_mm256_and_si256(_mm256_srl_epi64(hi, s), m), 32));
}
PIGMORA_AVX2 inline void Put64(__m256i& lo, __m256i& hi, __m256i v, __m128i s) {
    const __m256i m = _mm256_sll_epi64(_mm256_set1_epi64x(0xFFFF), s);
    const __m256i vlo = _mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFF));
    const __m256i vhi = _mm256_srli_epi64(v, 32);
    lo = _mm256_or_si256(_mm256_andnot_si256(m, lo), _mm256_sll_epi64(vlo, s));
    hi = _mm256_or_si256(_mm256_andnot_si256(m, hi), _mm256_sll_epi64(vhi, s));
}

// Lanes in memory order: a 16-bit target's lanes hold pixels 0 4 1 5 2 6 3 7.
template <bool Wide>
PIGMORA_AVX2 inline __m256i ToMemory(__m256i x) {
    return Wide ? _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)) : x;
}

// The span in blocks of eight pixels (the last one masked), as PaintSpan paints them; returns
// how many pixels it painted, all but those of a block it left to the plain loop and after.
template <typename T, bool Alpha, bool Height, bool Coverage>
PIGMORA_AVX2 int PaintSpanAvx2(T* t, unsigned short* h, int count, int u, int v, int du, int dv,
                               const unsigned short* data, std::ptrdiff_t origin,
                               std::ptrdiff_t dabPixel, std::ptrdiff_t dabRow, const unsigned* k,
                               unsigned a, const SpanLayout& layout) {
    constexpr bool kWide = sizeof(T) == 2;
    constexpr unsigned M = kPaintMax<T>;
    const __m256i order = kWide ? _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)
                                : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vu =
        _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(order, _mm256_set1_epi32(du)));
    __m256i vv =
        _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(order, _mm256_set1_epi32(dv)));
    const __m256i stepU = _mm256_set1_epi32(int(unsigned(du) * 8u));
    const __m256i stepV = _mm256_set1_epi32(int(unsigned(dv) * 8u));
    // Offsets wrap like the plain loop's pointer arithmetic would not, but the caller keeps the
    // whole dab within 2^31 elements, so each wrapped sum is the true in-dab offset.
    const __m256i vorigin = _mm256_set1_epi32(int(std::uint32_t(origin)));
    const __m256i vpixel = _mm256_set1_epi32(int(dabPixel));
    const __m256i two = _mm256_set1_epi32(2);
    const __m256i vrow = _mm256_set1_epi32(int(dabRow));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i vk[3] = {_mm256_set1_epi32(int(k[0])), _mm256_set1_epi32(int(k[1])),
                           _mm256_set1_epi32(int(k[2]))};
    const __m256i va = _mm256_set1_epi32(int(a));
    const int channel[3] = {layout.colorIndex[0], layout.colorIndex[1], layout.colorIndex[2]};
    constexpr int kBits = int(8 * sizeof(T));
    const __m128i alphaShift = _mm_cvtsi32_si128(kBits * (Alpha ? layout.alphaIndex : 0));
    const __m128i heightShift = _mm_cvtsi32_si128(16 * (Height ? layout.heightIndex : 0));
    const __m128i coverageShift = _mm_cvtsi32_si128(16 * (Coverage ? layout.coverageIndex : 0));
    const __m256i channelMask = _mm256_set1_epi32(int(kWide ? 0xFFFFu : 0xFFu));
    const __m256i zero = _mm256_setzero_si256();
    int done = 0;
    for (; done < count;
         done += 8, vu = _mm256_add_epi32(vu, stepU), vv = _mm256_add_epi32(vv, stepV)) {
        // The last block's lanes past the span read lane 0's texels and write nothing.
        const int rest = count - done;
        const bool full = rest >= 8;
        const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), order);
        __m256i p00 = _mm256_add_epi32(
            vorigin, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vu, 16), vpixel),
                                      _mm256_mullo_epi32(_mm256_srai_epi32(vv, 16), vrow)));
        if (!full)
            p00 = _mm256_blendv_epi8(_mm256_broadcastd_epi32(_mm256_castsi256_si128(p00)), p00,
                                     active);
        // A texel at the dab's first two components leaves the block to the plain loop.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(two, p00)) != 0)
            return done;
        alignas(32) int offset[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset), p00);
        const __m256i fu = _mm256_and_si256(vu, low16), fv = _mm256_and_si256(vv, low16);
        const __m256i P = _mm256_mullo_epi32(fu, fv);
        const __m256i w11 = _mm256_srli_epi32(P, 16);
        const __m256i up = _mm256_srli_epi32(_mm256_add_epi32(P, low16), 16);
        const __m256i w00 = _mm256_add_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(65536), fu), fv), w11);
        const __m256i w10 = _mm256_sub_epi32(fu, up), w01 = _mm256_sub_epi32(fv, up);
        const __m256i w[4] = {
            _mm256_permute2x128_si256(w00, w01, 0x20), _mm256_permute2x128_si256(w10, w11, 0x20),
            _mm256_permute2x128_si256(w00, w01, 0x31), _mm256_permute2x128_si256(w10, w11, 0x31)};
        __m256i texel[6];
        LoadTexels(data, offset, dabRow, texel);
        const __m256i s2 = Weigh(texel[2], texel[5], w);
        const __m256i paint = _mm256_andnot_si256(_mm256_cmpeq_epi32(s2, zero), active);
        if (_mm256_testz_si256(paint, paint))
            continue;
        const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(s2, va), 15);
        if constexpr (!kWide) {
            if (!_mm256_testz_si256(_mm256_cmpgt_epi32(q, _mm256_set1_epi32(255)), paint))
                return done;
        }
        const __m256i s0 = Weigh(texel[0], texel[3], w);
        __m256i s1 = zero;
        if constexpr (Height)
            s1 = Weigh(texel[1], texel[4], w);

        T* const p = t + std::ptrdiff_t(done) * 4;
        if constexpr (kWide) {
            auto* const plo = reinterpret_cast<long long*>(p);
            auto* const phi = reinterpret_cast<long long*>(p + 16);
            const __m256i paintLo = _mm256_shuffle_epi32(paint, 0xA0);
            const __m256i paintHi = _mm256_shuffle_epi32(paint, 0xF5);
            const __m256i lo = full
                                   ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plo))
                                   : _mm256_maskload_epi64(plo, _mm256_shuffle_epi32(active, 0xA0));
            const __m256i hi = full
                                   ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(phi))
                                   : _mm256_maskload_epi64(phi, _mm256_shuffle_epi32(active, 0xF5));
            __m256i newLo = lo, newHi = hi;
            for (int j = 0; j < 3; ++j) {
                if (channel[j] < 0)
                    continue;
                const __m128i s = _mm_cvtsi32_si128(16 * channel[j]);
                const __m256i add = _mm256_srli_epi32(_mm256_mullo_epi32(vk[j], s0), 15);
                Put64(newLo, newHi, PaintOverLanes<M>(add, Field64(lo, hi, s), q), s);
            }
            if constexpr (Alpha)
                Put64(newLo, newHi, PaintOverLanes<M>(q, Field64(lo, hi, alphaShift), q),
                      alphaShift);
            if (full) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(plo),
                                    _mm256_blendv_epi8(lo, newLo, paintLo));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(phi),
                                    _mm256_blendv_epi8(hi, newHi, paintHi));
            } else {
                _mm256_maskstore_epi64(plo, paintLo, newLo);
                _mm256_maskstore_epi64(phi, paintHi, newHi);
            }
        } else {
            auto* const pp = reinterpret_cast<int*>(p);
            const __m256i px = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp))
                                    : _mm256_maskload_epi32(pp, active);
            __m256i out = px;
            for (int j = 0; j < 3; ++j) {
                if (channel[j] < 0)
                    continue;
                const __m128i s = _mm_cvtsi32_si128(8 * channel[j]);
                const __m256i add = _mm256_srli_epi32(_mm256_mullo_epi32(vk[j], s0), 15);
                out = Put32(out, PaintOverLanes<M>(add, Field32(px, s, channelMask), q), s,
                            channelMask);
            }
            if constexpr (Alpha)
                out = Put32(out, PaintOverLanes<M>(q, Field32(px, alphaShift, channelMask), q),
                            alphaShift, channelMask);
            if (full)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(pp),
                                    _mm256_blendv_epi8(px, out, paint));
            else
                _mm256_maskstore_epi32(pp, paint, out);
        }
        if constexpr (Height || Coverage) {
            // The height map's pixels lie in memory order; the lanes in the target's.
            auto* const hp = reinterpret_cast<int*>(h + std::ptrdiff_t(done) * 2);
            const __m256i hm = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hp))
                                    : _mm256_maskload_epi32(hp, ToMemory<kWide>(active));
            const __m256i hv = kWide ? _mm256_permutevar8x32_epi32(hm, order) : hm;
            __m256i out = hv;
            if constexpr (Height)
                out = Put32(out, PaintOverLanes<32768u>(s1, Field32(hv, heightShift, low16), s2),
                            heightShift, low16);
            if constexpr (Coverage)
                out = Put32(out, PaintOverLanes<32768u>(s2, Field32(hv, coverageShift, low16), s2),
                            coverageShift, low16);
            const __m256i paintMemory = ToMemory<kWide>(paint);
            if (full)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(hp),
                                    _mm256_blendv_epi8(hm, ToMemory<kWide>(out), paintMemory));
            else
                _mm256_maskstore_epi32(hp, paintMemory, ToMemory<kWide>(out));
        }
    }
    return count;
}

#undef PIGMORA_AVX2
#endif  // PIGMORA_SPAN_AVX2

}  // namespace

template <typename T>
void TexturedPolygonFiller<T>::FillSpan(ColorOperation<T>& brush, int y, const EdgeWalker& left,
                                        const EdgeWalker& right) {
    SpanSetup span;
    if (!SetUpSpan(left, right, scan_.clip, span))
        return;
    const SpanBrush b = BrushFor(brush);
    PaintRow(b, y, span);
    KeepSample(brush, b, span);
}

template <typename T>
bool TexturedPolygonFiller<T>::FillStrip(ColorOperation<T>& brush,
                                         const std::vector<IntPoint>& vertices,
                                         const std::vector<IntPoint>& texture) {
    const Image<unsigned short>* dab = brush.dabImage.get();
    // The sample register takes the dab's three components, as the paint operation's sampler
    // writes them.
    if (dab == nullptr || dab->Width() < 2 || dab->Height() < 2 || dab->format.totalChannels != 3 ||
        brush.sample.format.totalChannels < 3)
        return false;
    const int n = static_cast<int>(vertices.size());
    if (n < 3 || texture.size() < vertices.size())
        return true;
    const SpanBrush b = BrushFor(brush);
    for (int i = 0; i + 2 < n; ++i) {
        const IntPoint* v = vertices.data() + i;
        if (StripTriangleMissesClip(v, scan_.clip))
            continue;
        FillGuarded(i % 2 != 0, brush, b, {3, v}, texture.data() + i);
    }
    return true;
}

template <typename T>
void TexturedPolygonFiller<T>::FillGuarded(bool forward, ColorOperation<T>& brush,
                                           const SpanBrush& b, IntPolygon polygon,
                                           const IntPoint* texture) {
    // A point reads its texel and the right and lower neighbours: inline only where both lie in
    // the dab, where clamping leaves it as it is.
    const Rect& d = brush.dabImage->GetRect();
    const std::int64_t u0 = std::int64_t(d.x0) * 65536, u1 = (std::int64_t(d.x1) - 1) * 65536;
    const std::int64_t v0 = std::int64_t(d.y0) * 65536, v1 = (std::int64_t(d.y1) - 1) * 65536;
    const auto inside = [&](const SpanSetup& span, int k) {
        const std::int64_t u = int(unsigned(span.u) + unsigned(k) * unsigned(span.du));
        const std::int64_t v = int(unsigned(span.v) + unsigned(k) * unsigned(span.dv));
        return u >= u0 && u < u1 && v >= v0 && v < v1;
    };
    // The sample register keeps the last pixel's sample: kept from the inline loop only when
    // that pixel was painted inline.
    SpanSetup last;
    bool keep = false;
    scan_.Fill(
        forward, polygon, texture, [&](int y, const EdgeWalker& left, const EdgeWalker& right) {
            SpanSetup span;
            if (!SetUpSpan(left, right, scan_.clip, span))
                return;
            const int count = span.xEnd - span.xStart;
            // The texture point runs in a straight line along the span, so the pixels
            // near the border are a run at either end.
            int first = 0, end = count;
            while (first < count && !inside(span, first))
                ++first;
            while (end > first && !inside(span, end - 1))
                --end;
            const auto apply = [&](int k) {
                brush.Apply(IntPoint{int(unsigned(span.u) + unsigned(k) * unsigned(span.du)),
                                     int(unsigned(span.v) + unsigned(k) * unsigned(span.dv))},
                            IntPoint{span.xStart + k, y});
            };
            for (int k = 0; k < first; ++k)
                apply(k);
            if (end > first) {
                SpanSetup middle = span;
                middle.xStart = span.xStart + first;
                middle.xEnd = span.xStart + end;
                middle.u = int(unsigned(span.u) + unsigned(first) * unsigned(span.du));
                middle.v = int(unsigned(span.v) + unsigned(first) * unsigned(span.dv));
                PaintRow(b, y, middle);
                last = middle;
            }
            for (int k = end; k < count; ++k)
                apply(k);
            keep = end > first && end == count;
        });
    if (keep)
        KeepSample(brush, b, last);
}

template <typename T>
typename TexturedPolygonFiller<T>::SpanBrush TexturedPolygonFiller<T>::BrushFor(
    const ColorOperation<T>& brush) const {
    const Image<unsigned short>& dab = *brush.dabImage;
    SpanBrush b{};
    b.dabPixel = dab.pixelStep;
    b.dabRow = dab.rowStep;
    // The sampler's positions are dab coordinates: the origin is the offset of (0, 0) from the
    // dab's first pixel.
    b.data = dab.Data();
    b.origin = -std::ptrdiff_t(dab.GetRect().x0) * b.dabPixel -
               std::ptrdiff_t(dab.GetRect().y0) * b.dabRow;
    const Pixel<T>& c = brush.color;
    const int ncol = c.format.colorChannels < 3 ? c.format.colorChannels : 3;
    for (int j = 0; j < ncol; ++j)
        b.k[j] = c.values[c.format.ColorIndex(j)];
    b.a = c.values[c.format.AlphaIndex()];
    // The vector loop reads dabs of three components a texel (all the media's), at 32-bit
    // offsets.
    b.vector = kernel_ == SpanKernel::Avx2 && vectorLayout_ && b.dabPixel == 3 &&
               std::int64_t(dab.Height()) * b.dabRow <= INT_MAX;
    return b;
}

template <typename T>
void TexturedPolygonFiller<T>::KeepSample(ColorOperation<T>& brush, const SpanBrush& b,
                                          const SpanSetup& span) {
    const int count = span.xEnd - span.xStart;
    if (brush.sample.format.totalChannels >= 3 && count > 0) {
        const DabTap last = TapAt(span.u + (count - 1) * span.du, span.v + (count - 1) * span.dv,
                                  b.data, b.origin, b.dabPixel, b.dabRow);
        unsigned short* sample = brush.sample.values;
        for (int ch = 0; ch < 3; ++ch)
            sample[ch] = (unsigned short)Sample(last, ch, b.dabPixel, b.dabRow);
    }
}

template <typename T>
void TexturedPolygonFiller<T>::PaintRow(const SpanBrush& b, int y, const SpanSetup& span) {
    const int count = span.xEnd - span.xStart;
    const SpanLayout layout{{targetColorIndex_[0], targetColorIndex_[1], targetColorIndex_[2]},
                            targetAlphaIndex_,
                            heightIndex_,
                            coverageIndex_};
    T* t = target_->PixelPointer(span.xStart, y);
    unsigned short* h = heightMap_->PixelPointer(span.xStart, y);
    const std::ptrdiff_t step = target_->pixelStep, heightStep = heightMap_->pixelStep;
    const auto paint = [&](auto alpha, auto height, auto coverage) {
        constexpr bool A = decltype(alpha)::value, H = decltype(height)::value,
                       C = decltype(coverage)::value;
        int done = 0;
#ifdef PIGMORA_SPAN_AVX2
        if (b.vector)
            done = PaintSpanAvx2<T, A, H, C>(t, h, count, span.u, span.v, span.du, span.dv, b.data,
                                             b.origin, b.dabPixel, b.dabRow, b.k, b.a, layout);
#endif
        const auto at = [done](int start, int delta) {
            return int(unsigned(start) + unsigned(done) * unsigned(delta));
        };
        PaintSpan<T, A, H, C>(t + std::ptrdiff_t(done) * step, step,
                              h + std::ptrdiff_t(done) * heightStep, heightStep, count - done,
                              at(span.u, span.du), at(span.v, span.dv), span.du, span.dv, b.data,
                              b.origin, b.dabPixel, b.dabRow, b.k, b.a, layout);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (layout.alphaIndex >= 0)
        layout.heightIndex >= 0
            ? (layout.coverageIndex >= 0 ? paint(Yes(), Yes(), Yes()) : paint(Yes(), Yes(), No()))
            : (layout.coverageIndex >= 0 ? paint(Yes(), No(), Yes()) : paint(Yes(), No(), No()));
    else
        layout.heightIndex >= 0
            ? (layout.coverageIndex >= 0 ? paint(No(), Yes(), Yes()) : paint(No(), Yes(), No()))
            : (layout.coverageIndex >= 0 ? paint(No(), No(), Yes()) : paint(No(), No(), No()));
}

template class TexturedPolygonFiller<unsigned char>;
template class TexturedPolygonFiller<unsigned short>;

}  // namespace pigmora
