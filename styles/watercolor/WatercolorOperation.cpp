#include "styles/watercolor/WatercolorOperation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/PixelSampling.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_WASH_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

namespace {

template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

// Five per cent of full scale: every wash is a little darker than its colour.
template <typename T>
constexpr double kDarkening = sizeof(T) == 1 ? 12.75 : 1638.4;

template <typename T>
int OverShift(long long v) {
    if constexpr (sizeof(T) == 1)
        return int(v / 255);
    else
        return int(v >> 15);
}

// OverShift(v wa) for the span's operands, both at least 0 (wa below 2 M): an 8-bit product
// fits 32 bits, whose unsigned division by 255 is cheaper and gives the same quotient.
template <typename T>
int OverUnsigned(T v, long long wa) {
    if constexpr (sizeof(T) == 1)
        return int(std::uint32_t(v) * std::uint32_t(wa) / 255u);
    else
        return int((std::uint64_t(v) * std::uint64_t(wa)) >> 15);
}

// What the paper under a pixel does to the wash: the gain of the spread, s f + 1, and the
// coverage term clamp(1 - s f, 0, 1), f = m + (1 - m)(1 - s) for the paper fraction m.
struct PaperTerms {
    double gain;
    double cover;
};

template <typename T>
PaperTerms PaperTermsOf(int paper, double s) {
    const double m = double(paper) / kMax<T>;
    const double f = m + (1.0 - m) * (1.0 - s);
    return {s * f + 1.0, std::clamp(1.0 - s * f, 0.0, 1.0)};
}

// What a span of three colour channels reads, for the vector lanes: a dab of grey and alpha
// texels side by side, and a target of four-channel pixels, colour first and alpha last, side
// by side too. An 8-bit target's paper terms come from the tables, a 16-bit one's from the
// paper strength.
template <typename T>
struct WashSpan {
    const unsigned short* origin;  // the dab texel at offset 0, as TexelAt counts offsets
    int texelX0, texelY0;          // the dab rect's corner
    int texelX1, texelY1;          // and the one beyond it
    int row;                       // the dab's row step, in elements
    T* target;
    const T* paper;
    std::ptrdiff_t paperStep;
    const double *gains, *covers;
    double strength;
    double mean, alphaFraction, colorAlpha;
    double spreadBase[3];
};

#ifdef PIGMORA_WASH_AVX2
#define PIGMORA_AVX2 __attribute__((target("avx2")))

// FixedBilinearTaps::At for four points: the same 32-bit wrapping sum of products, shifted.
PIGMORA_AVX2 inline __m128i Weighed(__m128i p00, __m128i p01, __m128i p10, __m128i p11,
                                    const __m128i* w) {
    const __m128i sum =
        _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(p00, w[0]), _mm_mullo_epi32(p01, w[1])),
                      _mm_add_epi32(_mm_mullo_epi32(p10, w[2]), _mm_mullo_epi32(p11, w[3])));
    return _mm_srli_epi32(sum, 16);
}

// (v wa) div 255 for four lanes, v <= 255 and wa < 510: the float quotient of two integers
// this small is never rounded across the next whole number, so truncating it is the division.
PIGMORA_AVX2 inline __m128i Over255(__m128i v, __m128i wa) {
    const __m128 x = _mm_cvtepi32_ps(_mm_mullo_epi32(v, wa));
    return _mm_cvttps_epi32(_mm_div_ps(x, _mm_set1_ps(255.0f)));
}

// The table's entries for the paper values at four offsets.
PIGMORA_AVX2 inline __m256d Doubles(const double* table, const unsigned char* p,
                                    const std::ptrdiff_t* at) {
    return _mm256_setr_pd(table[p[at[0]]], table[p[at[1]]], table[p[at[2]]], table[p[at[3]]]);
}

// PaperTermsOf for four 16-bit paper values, its operations in its order.
PIGMORA_AVX2 inline void PaperTermLanes(const unsigned short* p, const std::ptrdiff_t* at,
                                        __m256d s, __m256d& gain, __m256d& cover) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d m = _mm256_mul_pd(
        _mm256_setr_pd(double(p[at[0]]), double(p[at[1]]), double(p[at[2]]), double(p[at[3]])),
        _mm256_set1_pd(1.0 / 32768.0));
    const __m256d f = _mm256_add_pd(m, _mm256_mul_pd(_mm256_sub_pd(one, m), _mm256_sub_pd(one, s)));
    const __m256d sf = _mm256_mul_pd(s, f);
    gain = _mm256_add_pd(sf, one);
    cover = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(one, sf), _mm256_setzero_pd()), one);
}

// Channel c of four 16-bit pixels of four channels (64 bits each) as four 32-bit lanes, and
// back.
PIGMORA_AVX2 inline __m128i Channel16(__m256i pixels, int c) {
    const __m256i v = _mm256_and_si256(_mm256_srl_epi64(pixels, _mm_cvtsi32_si128(16 * c)),
                                       _mm256_set1_epi64x(0xFFFF));
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}
PIGMORA_AVX2 inline __m256i Place16(__m128i value, int c) {
    return _mm256_sll_epi64(_mm256_cvtepu32_epi64(_mm_and_si128(value, _mm_set1_epi32(0xFFFF))),
                            _mm_cvtsi32_si128(16 * c));
}

// (v wa) >> 15 for four lanes, v <= 65535 and wa <= 65536: the product fits 32 unsigned bits.
PIGMORA_AVX2 inline __m128i Over32768(__m128i v, __m128i wa) {
    return _mm_srli_epi32(_mm_mullo_epi32(v, wa), 15);
}

// PaintSpan<3, kInside> of such a span four pixels at a time, each lane the scalar loop's
// operations in its order (no fused multiply-add; the divisions and truncations are IEEE's, as
// the scalar ones are), so the bytes are the same. The lanes of the last block past the span
// read the first lane's texel and paper value and write nothing.
template <typename T, bool kInside>
PIGMORA_AVX2 void PaintWashSpanAvx2(const WashSpan<T>& s, std::uint32_t u, std::uint32_t v,
                                    std::uint32_t du, std::uint32_t dv, int count) {
    constexpr bool kWide = sizeof(T) == 2;
    // Everything is copied out: the target's stores may alias any field of s.
    const unsigned short* const origin = s.origin;
    const int texelX0 = s.texelX0, texelY0 = s.texelY0, dabRow = s.row;
    T* t = s.target;
    const T* p = s.paper;
    const __m256d strength = _mm256_set1_pd(s.strength);
    const std::ptrdiff_t ps = s.paperStep;
    const double* const gains = s.gains;
    const double* const covers = s.covers;
    const __m128i order = _mm_setr_epi32(0, 1, 2, 3);
    __m128i vu =
        _mm_add_epi32(_mm_set1_epi32(int(u)), _mm_mullo_epi32(order, _mm_set1_epi32(int(du))));
    __m128i vv =
        _mm_add_epi32(_mm_set1_epi32(int(v)), _mm_mullo_epi32(order, _mm_set1_epi32(int(dv))));
    const __m128i stepU = _mm_set1_epi32(int(du * 4u)), stepV = _mm_set1_epi32(int(dv * 4u));
    const __m128i low16 = _mm_set1_epi32(0xFFFF), low8 = _mm_set1_epi32(0xFF);
    const __m128i full = _mm_set1_epi32(65536), zeroI = _mm_setzero_si128();
    const __m128i x0 = _mm_set1_epi32(texelX0), y0 = _mm_set1_epi32(texelY0);
    const __m128i pixel = _mm_set1_epi32(2), row = _mm_set1_epi32(dabRow);
    // TapsAt's bounds of a point, and the columns and rows before the last, beyond which a
    // texel's neighbours are its own.
    const __m128i lowX = _mm_set1_epi32(texelX0 * 65536),
                  highX = _mm_set1_epi32(s.texelX1 * 65536 - 50);
    const __m128i lowY = _mm_set1_epi32(texelY0 * 65536),
                  highY = _mm_set1_epi32(s.texelY1 * 65536 - 50);
    const __m128i beforeLastX = _mm_set1_epi32(s.texelX1 - 2);
    const __m128i beforeLastY = _mm_set1_epi32(s.texelY1 - 2);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d max = _mm256_set1_pd(kWide ? 32768.0 : 255.0);
    const __m256d unit = _mm256_set1_pd(1.0 / 32768.0);
    const __m256d mean = _mm256_set1_pd(s.mean), alphaFraction = _mm256_set1_pd(s.alphaFraction);
    const __m256d colorAlpha = _mm256_set1_pd(s.colorAlpha);
    const __m256d spreadBase[3] = {_mm256_set1_pd(s.spreadBase[0]), _mm256_set1_pd(s.spreadBase[1]),
                                   _mm256_set1_pd(s.spreadBase[2])};
    for (int done = 0; done < count; done += 4, t += 16, p += 4 * ps, vu = _mm_add_epi32(vu, stepU),
             vv = _mm_add_epi32(vv, stepV)) {
        const int rest = count - done;
        const bool whole = rest >= 4;
        // TapsAt: the point held to the dab, its texel, the fractions and the four weights.
        // Only (65536 - 0)^2 leaves 32 bits, where the weight is 65536.
        const __m128i cu = kInside ? vu : _mm_min_epi32(_mm_max_epi32(vu, lowX), highX);
        const __m128i cv = kInside ? vv : _mm_min_epi32(_mm_max_epi32(vv, lowY), highY);
        const __m128i fx = _mm_and_si128(cu, low16), fy = _mm_and_si128(cv, low16);
        const __m128i ix = _mm_srai_epi32(cu, 16), iy = _mm_srai_epi32(cv, 16);
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at),
                        _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(ix, x0), pixel),
                                      _mm_mullo_epi32(_mm_sub_epi32(iy, y0), row)));
        if (!whole)
            for (int j = rest; j < 4; ++j)
                at[j] = at[0];
        const __m128i gx = _mm_sub_epi32(full, fx), gy = _mm_sub_epi32(full, fy);
        const __m128i corner =
            _mm_and_si128(_mm_cmpeq_epi32(fx, zeroI), _mm_cmpeq_epi32(fy, zeroI));
        const __m128i w[4] = {
            _mm_blendv_epi8(_mm_srli_epi32(_mm_mullo_epi32(gx, gy), 16), full, corner),
            _mm_srli_epi32(_mm_mullo_epi32(gx, fy), 16),
            _mm_srli_epi32(_mm_mullo_epi32(gy, fx), 16),
            _mm_srli_epi32(_mm_mullo_epi32(fx, fy), 16)};
        __m128i t00, t10, t01, t11;
        if constexpr (!kInside) {
            // A texel of the last column or row stands in for its missing neighbours; each of
            // the four is read alone, grey then alpha in one 32-bit load.
            const __m128i right = _mm_cmpgt_epi32(ix, beforeLastX);
            const __m128i bottomEdge = _mm_cmpgt_epi32(iy, beforeLastY);
            const __m128i at00 = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i at10 = _mm_add_epi32(at00, _mm_andnot_si128(right, pixel));
            const __m128i at01 = _mm_add_epi32(at00, _mm_andnot_si128(bottomEdge, row));
            const __m128i at11 = _mm_blendv_epi8(
                _mm_blendv_epi8(_mm_add_epi32(at01, pixel), at00, bottomEdge), at01, right);
            alignas(16) int o[3][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(o[0]), at10);
            _mm_store_si128(reinterpret_cast<__m128i*>(o[1]), at01);
            _mm_store_si128(reinterpret_cast<__m128i*>(o[2]), at11);
            if (!whole)
                for (int j = rest; j < 4; ++j)
                    o[0][j] = o[1][j] = o[2][j] = at[0];
            const auto texels = [origin](const int* offset) {
                int v[4];
                for (int j = 0; j < 4; ++j)
                    std::memcpy(&v[j], origin + offset[j], 4);
                return _mm_setr_epi32(v[0], v[1], v[2], v[3]);
            };
            t00 = texels(at);
            t10 = texels(o[0]);
            t01 = texels(o[1]);
            t11 = texels(o[2]);
        } else {
            // A texel and the next one of its row in one load, grey then alpha each: the lanes of
            // the top and bottom pairs, then p00, p10 and p01, p11 as four 32-bit lanes.
            __m128i top[2], bottom[2];
            for (int h = 0; h < 2; ++h) {
                const unsigned short* a = origin + at[2 * h];
                const unsigned short* b = origin + at[2 * h + 1];
                top[h] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
                bottom[h] = _mm_unpacklo_epi64(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + dabRow)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + dabRow)));
            }
            const auto pick = [](__m128i lo, __m128i hi, bool second) {
                return _mm_castps_si128(
                    second ? _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi),
                                            _MM_SHUFFLE(3, 1, 3, 1))
                           : _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi),
                                            _MM_SHUFFLE(2, 0, 2, 0)));
            };
            t00 = pick(top[0], top[1], false);
            t10 = pick(top[0], top[1], true);
            t01 = pick(bottom[0], bottom[1], false);
            t11 = pick(bottom[0], bottom[1], true);
        }
        const __m128i alpha = Weighed(_mm_srli_epi32(t00, 16), _mm_srli_epi32(t01, 16),
                                      _mm_srli_epi32(t10, 16), _mm_srli_epi32(t11, 16), w);
        __m128i uncovered = _mm_cmpeq_epi32(alpha, zeroI);
        if (!whole)
            uncovered = _mm_or_si128(uncovered, _mm_cmpgt_epi32(order, _mm_set1_epi32(rest - 1)));
        if (_mm_movemask_epi8(uncovered) == 0xFFFF)
            continue;
        const __m128i grey = Weighed(_mm_and_si128(t00, low16), _mm_and_si128(t01, low16),
                                     _mm_and_si128(t10, low16), _mm_and_si128(t11, low16), w);

        const __m256d alphaD = _mm256_cvtepi32_pd(alpha);
        const __m256d a = _mm256_mul_pd(alphaD, unit);
        const __m256d quotient = _mm256_div_pd(_mm256_cvtepi32_pd(grey), alphaD);
        const __m256d below =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(alpha, grey)));
        const __m256d d = _mm256_blendv_pd(one, quotient, below);
        std::ptrdiff_t paperAt[4] = {0, ps, 2 * ps, 3 * ps};
        if (!whole)
            for (int j = rest; j < 4; ++j)
                paperAt[j] = 0;
        __m256d gain, cover;
        if constexpr (kWide) {
            PaperTermLanes(p, paperAt, strength, gain, cover);
        } else {
            gain = Doubles(gains, p, paperAt);
            cover = Doubles(covers, p, paperAt);
        }
        const __m256d q = _mm256_mul_pd(a, cover);
        const __m256d factor = _mm256_mul_pd(_mm256_mul_pd(d, q), alphaFraction);
        const __m128i wa = _mm256_cvttpd_epi32(_mm256_mul_pd(q, colorAlpha));
        // What each colour channel takes on: its spread held to 0..M, times the factor.
        __m128i wash[3];
        for (int i = 0; i < 3; ++i) {
            const __m256d spread = _mm256_min_pd(
                _mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(spreadBase[i], gain), mean), zero), max);
            wash[i] = _mm256_cvttpd_epi32(
                _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(spread)), factor));
        }

        if constexpr (kWide) {
            alignas(32) T kept[16] = {};
            if (!whole)
                std::memcpy(kept, t, std::size_t(rest) * 8);
            const __m256i old =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(whole ? t : kept));
            __m256i painted = _mm256_setzero_si256();
            for (int i = 0; i < 3; ++i) {
                const __m128i wi = wash[i];
                const __m128i value = Channel16(old, i);
                painted = _mm256_or_si256(
                    painted,
                    Place16(_mm_sub_epi32(_mm_add_epi32(wi, value), Over32768(value, wa)), i));
            }
            const __m128i value = Channel16(old, 3);
            painted = _mm256_or_si256(
                painted, Place16(_mm_sub_epi32(_mm_add_epi32(wa, value), Over32768(value, wa)), 3));
            const __m256i result =
                _mm256_blendv_epi8(painted, old, _mm256_cvtepi32_epi64(uncovered));
            if (whole) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(t), result);
            } else {
                _mm256_store_si256(reinterpret_cast<__m256i*>(kept), result);
                std::memcpy(t, kept, std::size_t(rest) * 8);
            }
        } else {
            alignas(16) unsigned char kept[16] = {};
            if (!whole)
                std::memcpy(kept, t, std::size_t(rest) * 4);
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(whole ? t : kept));
            __m128i painted = zeroI;
            for (int i = 0; i < 3; ++i) {
                const __m128i wi = wash[i];
                const __m128i value = _mm_and_si128(_mm_srli_epi32(old, 8 * i), low8);
                const __m128i next = _mm_sub_epi32(_mm_add_epi32(wi, value), Over255(value, wa));
                painted = _mm_or_si128(painted, _mm_slli_epi32(_mm_and_si128(next, low8), 8 * i));
            }
            const __m128i value = _mm_srli_epi32(old, 24);
            const __m128i next = _mm_sub_epi32(_mm_add_epi32(wa, value), Over255(value, wa));
            painted = _mm_or_si128(painted, _mm_slli_epi32(next, 24));
            const __m128i result = _mm_blendv_epi8(painted, old, uncovered);
            if (whole) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t), result);
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(kept), result);
                std::memcpy(t, kept, std::size_t(rest) * 4);
            }
        }
    }
}
#endif

}  // namespace

template <typename T>
WatercolorOperation<T>::WatercolorOperation(Image<T>& target, const SingleChannelImage<T>& paper)
    : ColorOperation<T>(target.format), targetImage(&target), paperTile(&paper) {
    PrepareColor();
}

template <typename T>
void WatercolorOperation<T>::SetColor(const Pixel<T>& c) {
    // One slot of the pixel's storage stays free for the alpha this colour always carries.
    const int n = std::clamp(c.format.colorChannels, 0, Pixel<T>::kCapacity - 1);
    PixelFormat f(c.format.colorSpace, n, true, 1, c.format.alphaLast);
    Pixel<T>& color = this->color;
    color = Pixel<T>(f);
    for (int i = 0; i < n; ++i)
        color.values[f.ColorIndex(i)] = c.values[c.format.ColorIndex(i)];
    const int p = f.AlphaIndex();
    if (c.format.hasAlpha) {
        const long long a = c.values[c.format.AlphaIndex()];
        color.values[p] = T(a);
        if (!c.format.straightAlpha && a > 0)
            for (int i = 0; i < n; ++i) {
                T& v = color.values[f.ColorIndex(i)];
                v = T(std::clamp((long long)v * kMax<T> + a / 2, 0LL, kMax<T> * a) / a);
            }
    } else {
        color.values[p] = T(kMax<T>);
    }
    this->source = color;
    PrepareColor();
}

template <typename T>
void WatercolorOperation<T>::PrepareColor() {
    constexpr int M = kMax<T>;
    const Pixel<T>& color = this->color;
    const PixelFormat& cf = color.format;
    const int n = cf.colorChannels;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += float(color.values[cf.ColorIndex(i)]);
    mean_ = n > 0 ? int(double(sum) / double(n)) : 0;
    colorAlpha_ = int(color.values[cf.AlphaIndex()]);
    alphaFraction_ = double(colorAlpha_) / M;
    const int channels = std::min(targetImage->format.colorChannels, Pixel<T>::kCapacity);
    for (int i = 0; i < channels; ++i) {
        const int c = color.values[cf.ColorIndex(std::min(i, std::max(n - 1, 0)))];
        spreadBase_[i] = double(c - mean_) - kDarkening<T>;
    }
}

template <typename T>
void WatercolorOperation<T>::Apply(IntPoint texturePoint, IntPoint pixel) {
    constexpr int M = kMax<T>;
    const Image<unsigned short>* dab = this->dabImage.get();
    if (dab == nullptr || dab->IsEmpty())
        return;
    Pixel<unsigned short>& sample = this->sample;
    SampleBilinearFixed(*dab, texturePoint.x, texturePoint.y, sample);
    const double a = sample.values[sample.format.AlphaIndex()] / 32768.0;
    if (a == 0.0)
        return;
    const double d = std::clamp(sample.values[sample.format.ColorIndex(0)] / 32768.0 / a, 0.0, 1.0);

    const PaperTerms paper =
        PaperTermsOf<T>(*paperTile->ValuePointer(pixel.x, pixel.y), paperStrength);
    const double gain = paper.gain;

    const double q = a * paper.cover;
    const double factor = d * q * alphaFraction_;
    const long long wa = (long long)(q * colorAlpha_);
    const double mean = double(mean_);

    const PixelFormat& tf = targetImage->format;
    T* t = targetImage->PixelPointer(pixel.x, pixel.y);
    const int channels = std::min(tf.colorChannels, Pixel<T>::kCapacity);
    for (int i = 0; i < channels; ++i) {
        double spread = std::trunc(spreadBase_[i] * gain + mean);
        spread = spread >= M ? M : (spread < 0 ? 0 : spread);
        const long long w = (long long)(spread * factor);
        T& v = t[tf.ColorIndex(i)];
        v = T(w + v - OverShift<T>((long long)v * wa));
    }
    if (tf.hasAlpha) {
        T& v = t[tf.AlphaIndex()];
        v = T(wa + v - OverShift<T>((long long)v * wa));
    }
}

template <typename T>
void WatercolorOperation<T>::PreparePaperTerms() {
    paperGain_.resize(std::size_t(kMax<T>) + 1);
    paperCover_.resize(paperGain_.size());
    for (int v = 0; v <= kMax<T>; ++v) {
        const PaperTerms terms = PaperTermsOf<T>(v, paperStrength);
        paperGain_[std::size_t(v)] = terms.gain;
        paperCover_[std::size_t(v)] = terms.cover;
    }
    paperTermsStrength_ = paperStrength;
}

template <typename T>
void WatercolorOperation<T>::ApplySpan(IntPoint texturePoint, IntPoint step, IntPoint pixel,
                                       int count) {
    const Image<unsigned short>* dab = this->dabImage.get();
    if (count <= 0 || dab == nullptr || dab->IsEmpty())
        return;
    const PixelFormat& df = dab->format;
    // Apply reads the sample's grey and alpha where its format puts them; a dab without them
    // there is left to Apply.
    // The span's shortcuts hold for a finite paper strength, which every recipe draws.
    if (df.AlphaIndex() >= df.totalChannels || df.ColorIndex(0) >= df.totalChannels ||
        !std::isfinite(paperStrength)) {
        IRasterizerOperation::ApplySpan(texturePoint, step, pixel, count);
        return;
    }
    if constexpr (sizeof(T) == 1)
        if (paperGain_.empty() || !(paperTermsStrength_ == paperStrength))
            PreparePaperTerms();
    const bool within = FixedBilinearGrid(*this->dabImage)
                            .RunInside(texturePoint.x, texturePoint.y, step.x, step.y, count);
    const bool three = targetImage->format.colorChannels == 3;
    if (three && within)
        PaintSpan<3, true>(texturePoint, step, pixel, count);
    else if (three)
        PaintSpan<3, false>(texturePoint, step, pixel, count);
    else
        PaintSpan<0, false>(texturePoint, step, pixel, count);
}

template <typename T>
template <int kChannels, bool kInside>
void WatercolorOperation<T>::PaintSpan(IntPoint texturePoint, IntPoint step, IntPoint pixel,
                                       int count) {
    constexpr int M = kMax<T>;
    // Everything the loop reads is copied out first: its 8-bit stores may alias any member,
    // which would have the compiler reload them for every pixel.
    const Image<unsigned short>& dab = *this->dabImage;
    const FixedBilinearGrid grid(dab);
    const int alphaAt = dab.format.AlphaIndex(), greyAt = dab.format.ColorIndex(0);

    const PixelFormat& tf = targetImage->format;
    const int channels =
        kChannels > 0 ? kChannels : std::min(tf.colorChannels, Pixel<T>::kCapacity);
    const int colorAt = tf.ColorIndex(0), alphaOut = tf.AlphaIndex();
    const bool hasAlpha = tf.hasAlpha;
    T* t = targetImage->PixelPointer(pixel.x, pixel.y);
    const std::ptrdiff_t targetStep = targetImage->pixelStep;
    const T* p = paperTile->ValuePointer(pixel.x, pixel.y);
    const std::ptrdiff_t paperStep = paperTile->pixelStep;
    const double* const gains = paperGain_.data();
    const double* const covers = paperCover_.data();
    const double s = paperStrength;
    const double mean = double(mean_);
    const double alphaFraction = alphaFraction_;
    const double colorAlpha = double(colorAlpha_);
    double spreadBase[Pixel<T>::kCapacity];
    for (int i = 0; i < channels; ++i)
        spreadBase[i] = spreadBase_[i];

    std::uint32_t u = std::uint32_t(texturePoint.x), v = std::uint32_t(texturePoint.y);
#ifdef PIGMORA_WASH_AVX2
    if constexpr (kChannels == 3) {
        // Grey and alpha texels side by side, offsets that stay in 32 bits, and pixels of four
        // channels side by side with alpha last.
        const Rect& d = dab.GetRect();
        if (lanes == VectorLanes::Avx2 && VectorLanesSupported(lanes) && greyAt == 0 &&
            alphaAt == 1 && grid.pixel == 2 && grid.diagonal == grid.row + 2 &&
            std::int64_t(grid.row) * (std::int64_t(d.Height()) + 1) < (std::int64_t(1) << 30) &&
            d.x0 >= 0 && d.y0 >= 0 && d.x1 < 32767 && d.y1 < 32767 && targetStep == 4 && hasAlpha &&
            colorAt == 0 && alphaOut == 3) {
            const WashSpan<T> span{grid.origin, d.x0,
                                   d.y0,        d.x1,
                                   d.y1,        int(grid.row),
                                   t,           p,
                                   paperStep,   gains,
                                   covers,      s,
                                   mean,        alphaFraction,
                                   colorAlpha,  {spreadBase[0], spreadBase[1], spreadBase[2]}};
            PaintWashSpanAvx2<T, kInside>(span, u, v, std::uint32_t(step.x), std::uint32_t(step.y),
                                          count);
            return;
        }
    }
#endif
    for (int k = 0; k < count; ++k, t += targetStep, p += paperStep, u += std::uint32_t(step.x),
             v += std::uint32_t(step.y)) {
        // SampleBilinearFixed of the grey and alpha alone, alpha first: an uncovered pixel needs
        // no grey.
        const FixedBilinearTaps taps = grid.TapsAt<kInside>(std::int32_t(u), std::int32_t(v));
        const std::uint32_t alpha = taps.At(alphaAt);
        if (alpha == 0)
            continue;
        const std::uint32_t grey = taps.At(greyAt);
        const double a = int(alpha) / 32768.0;
        // Apply's grey / 32768 / a: both operands are scaled exactly by the same power of two,
        // so the correctly rounded quotient is grey / alpha's, at or above 1 where grey is.
        const double d = grey >= alpha ? 1.0 : double(grey) / double(alpha);

        PaperTerms paper;
        if constexpr (sizeof(T) == 1)
            paper = {gains[*p], covers[*p]};
        else
            paper = PaperTermsOf<T>(*p, s);
        const double gain = paper.gain;
        const double q = a * paper.cover;
        const double factor = d * q * alphaFraction;
        const long long wa = (long long)(q * colorAlpha);
        for (int i = 0; i < channels; ++i) {
            // Apply's trunc and then clamp to 0..M, on a finite value: the same integer, or
            // 0 where Apply keeps -0 (which gives the same w).
            const int spread = int(std::min(std::max(spreadBase[i] * gain + mean, 0.0), double(M)));
            const long long w = (long long)(double(spread) * factor);
            T& value = t[colorAt + i];
            value = T(w + value - OverUnsigned<T>(value, wa));
        }
        if (hasAlpha) {
            T& value = t[alphaOut];
            value = T(wa + value - OverUnsigned<T>(value, wa));
        }
    }
}

int WatercolorDabSide(float size) {
    const double side = std::ceil(double(size));
    if (!(side >= 3.0))
        return 3;
    return side >= 32767.0 ? 32767 : int(side);
}

WatercolorPassRecipes WatercolorOperationRecipes(
    int count, float size, double opacity, double paperStrength, int seed,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    WatercolorPassRecipes out;
    if (count <= 0)
        return out;
    if (brushes.empty())
        throw RenderException();
    const int side = WatercolorDabSide(size);
    RandomGenerator generator(seed);
    out.dabs.reserve(std::size_t(count));
    out.paperStrengths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        out.paperStrengths.push_back(paperStrength * generator.NextDoubleInRange(0.25, 1.0));
        DabRecipe r;
        r.kind = DabKind::kWatercolor;
        r.texture = brushes[std::size_t(i) % brushes.size()];
        r.side = side;
        r.coverageScale = opacity * generator.NextDoubleInRange(0.75, 1.0);
        r.greyMix = generator.NextDouble(0.5);
        out.dabs.push_back(std::move(r));
    }
    return out;
}

template <typename T>
void BindWatercolorOperations(Image<T>& target, const SingleChannelImage<T>& paper,
                              const WatercolorPassRecipes& recipes, const DabImageCache* cache,
                              std::vector<std::shared_ptr<WatercolorOperation<T>>>& operations) {
    operations.clear();
    const auto dabs = MakeDabImages(recipes.dabs, cache);
    operations.reserve(dabs.size());
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        auto operation = std::make_shared<WatercolorOperation<T>>(target, paper);
        operation->paperStrength = recipes.paperStrengths[i];
        operation->SetDabImage(dabs[i]);
        operations.push_back(std::move(operation));
    }
}

template <typename T>
void CreateWatercolorOperations(Image<T>& target, const SingleChannelImage<T>& paper,
                                std::vector<std::shared_ptr<WatercolorOperation<T>>>& operations,
                                int count, float size, double opacity, double paperStrength,
                                int seed,
                                const std::vector<std::shared_ptr<Image<unsigned char>>>& brushes) {
    operations.clear();
    BindWatercolorOperations(
        target, paper,
        WatercolorOperationRecipes(count, size, opacity, paperStrength, seed, brushes), nullptr,
        operations);
}

template class WatercolorOperation<unsigned char>;
template class WatercolorOperation<unsigned short>;
template void BindWatercolorOperations(
    Image<unsigned char>&, const SingleChannelImage<unsigned char>&, const WatercolorPassRecipes&,
    const DabImageCache*, std::vector<std::shared_ptr<WatercolorOperation<unsigned char>>>&);
template void BindWatercolorOperations(
    Image<unsigned short>&, const SingleChannelImage<unsigned short>&, const WatercolorPassRecipes&,
    const DabImageCache*, std::vector<std::shared_ptr<WatercolorOperation<unsigned short>>>&);
template void CreateWatercolorOperations(
    Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
    std::vector<std::shared_ptr<WatercolorOperation<unsigned char>>>&, int, float, double, double,
    int, const std::vector<std::shared_ptr<Image<unsigned char>>>&);
template void CreateWatercolorOperations(
    Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
    std::vector<std::shared_ptr<WatercolorOperation<unsigned short>>>&, int, float, double, double,
    int, const std::vector<std::shared_ptr<Image<unsigned char>>>&);

}  // namespace pigmora
