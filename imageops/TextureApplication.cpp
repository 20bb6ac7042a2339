#include "imageops/TextureApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace pigmora {

namespace {

template <typename T>
constexpr bool kIs8 = std::is_same_v<T, unsigned char>;
template <typename T>
constexpr int kMax = kIs8<T> ? 255 : 32768;

// x / max for non-negative products: a shift at 16 bits, an exact division at 8.
template <typename T>
inline int DivMax(int x) {
    if constexpr (kIs8<T>) {
        return x / 255;
    } else {
        return x >> 15;
    }
}

// Truncation toward zero, kept inside the channel range.
template <typename T>
inline T Store(double v) {
    return static_cast<T>(std::clamp(v, 0.0, double(kMax<T>)));
}

template <typename T>
inline void UnpremultiplyPixel(T* p, const PixelFormat& format, int a) {
    if (a <= 0)
        return;
    for (int i = 0; i < format.colorChannels; ++i) {
        T& c = p[format.ColorIndex(i)];
        c = T(std::min(kMax<T>, (int(c) * kMax<T> + a / 2) / a));
    }
}

// alpha * s / max in single precision, as the alpha-source and blend-alpha steps do it.
template <typename T>
inline T ScaleAlpha(T alpha, T s) {
    if constexpr (kIs8<T>) {
        return T(float(alpha) * (float(s) / 255.0f));
    } else {
        return T(float(alpha) * 3.0517578125e-05f * float(s));
    }
}

// Progress after a finished row: pixels visited over the pixels of the rect.
class RowProgress {
public:
    RowProgress(ProgressUpdateSink* sink, const Rect& rect)
        : sink_(sink), width_(rect.Width()), total_(double(rect.Area())) {}
    void RowDone() {
        done_ += width_;
        if (sink_)
            sink_->Update(double(done_) / total_);
    }

private:
    ProgressUpdateSink* sink_;
    std::int64_t width_;
    double total_;
    std::int64_t done_ = 0;
};

}  // namespace

template <typename T>
void ApplyTextureToSketch(Image<T>& image, const SingleChannelImage<unsigned short>& texture,
                          const Image<T>& alphaSource, AbortTester& abort,
                          ProgressUpdateSink* progress, double amount) {
    const PixelFormat& format = image.format;
    const Rect& r = image.GetRect();
    const Rect& tr = texture.GetRect();
    if (!format.hasAlpha || tr.IsEmpty() || r.IsEmpty())
        return;
    const int ai = format.AlphaIndex();
    const Rect& sr = alphaSource.GetRect();
    const bool useSource = alphaSource.format.hasAlpha && !sr.IsEmpty();
    const int si = alphaSource.format.AlphaIndex();
    const double k = amount;
    RowProgress rows(progress, r);
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        T* p = image.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += image.pixelStep) {
            const int a = p[ai];
            UnpremultiplyPixel(p, format, a);
            const IntPoint tp = tr.ReflectPoint({x, y});
            const int n = std::min<int>(*texture.ValuePointer(tp.x, tp.y), 32768);
            int q, hard;
            if constexpr (kIs8<T>) {
                q = 255 - ((n * 255 + 16384) >> 15);
                // The threshold is 127, not 128, as the curve was first drawn.
                hard = q < 127 ? 2 * a * q / 255 : 255 - (510 - 2 * a) * (255 - q) / 255;
            } else {
                q = 32768 - n;
                hard =
                    q < 16384 ? (2 * a * q) >> 15 : 32768 - (((65536 - 2 * a) * (32768 - q)) >> 15);
            }
            const T b = T(0.75 * q + 0.25 * hard);
            const T t = T(DivMax<T>(a * int(b)));
            const T u = T(DivMax<T>(q * int(t)));
            T alpha = Store<T>((1.0 - k) * t + k * u);
            if (useSource) {
                const IntPoint sp = sr.ClampPoint({x, y});
                alpha = ScaleAlpha(alpha, alphaSource.PixelPointer(sp.x, sp.y)[si]);
            }
            p[ai] = alpha;
        }
        rows.RowDone();
    }
    image.format.straightAlpha = 1;
}

float GrainWeight(int seed, int x, int y) {
    // Each coordinate is folded in through a multiply-xorshift round (the 32-bit finaliser
    // of a well-known hash), so neighbouring pixels and seeds give unrelated weights.
    auto mix = [](std::uint32_t h) {
        h ^= h >> 16;
        h *= 0x7feb352dU;
        h ^= h >> 15;
        h *= 0x846ca68bU;
        h ^= h >> 16;
        return h;
    };
    std::uint32_t h = mix(std::uint32_t(seed) ^ 0x9e3779b9U);
    h = mix(h ^ std::uint32_t(x));
    h = mix(h + std::uint32_t(y) * 0x85ebca6bU);
    // 24 bits are exact in a float: 0.5 + [0, 2^24) / 2^25 stays below 1.
    return 0.5f + float(h >> 8) * (1.0f / 33554432.0f);
}

template <typename T>
void ApplyTextureGrain(Image<T>& image, const SingleChannelImage<T>& texture, float amount,
                       int seed, AbortTester& abort, ProgressUpdateSink* progress) {
    if (amount == 0.0f)
        return;
    const PixelFormat& format = image.format;
    const Rect& r = image.GetRect();
    const bool alphaOnly = format.straightAlpha != 0;
    if (r.IsEmpty() || (alphaOnly && !format.hasAlpha))
        return;
    const int ai = format.AlphaIndex();
    const int channels = format.totalChannels;
    RowProgress rows(progress, r);
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        T* p = image.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += image.pixelStep) {
            const float w = GrainWeight(seed, x, y);
            const double g = double(w * amount);
            const T tv = texture.ValueAt(x, y);
            const double unit = kIs8<T> ? tv / 255.0 : tv * (1.0 / 32768.0);
            // Amounts above 1 would make the factor negative.
            const double e = std::clamp(1.0 + g * (unit - 1.0), 0.0, 1.0);
            if (alphaOnly) {
                p[ai] = T(p[ai] * e);
            } else {
                for (int c = 0; c < channels; ++c)
                    p[c] = T(p[c] * e);
            }
        }
        rows.RowDone();
    }
}

template <typename T>
void ApplyTextureToColorPencil(Image<T>& image, const Image<T>& blendImage, AbortTester& abort,
                               ProgressUpdateSink* progress, double amount) {
    const Rect& r = image.GetRect();
    const Rect& br = blendImage.GetRect();
    if (r.IsEmpty() || br.IsEmpty() || blendImage.format.colorChannels < image.format.colorChannels)
        return;
    // Copies: a store through T* (a char type at 8 bits) could change the images' members as
    // far as the compiler knows, which reloads them at every channel.
    const PixelFormat format = image.format;
    const int n = format.colorChannels;
    const int ai = format.AlphaIndex(), c = format.ColorIndex(0);
    const bool hasAlpha = format.hasAlpha;
    const bool blendAlpha = hasAlpha && blendImage.format.hasAlpha;
    const int bai = blendImage.format.AlphaIndex(), b = blendImage.format.ColorIndex(0);
    const int step = image.pixelStep, blendStep = blendImage.pixelStep;
    const int bx0 = br.x0, bx1 = br.x1 - 1;
    const double k = amount;
    RowProgress rows(progress, r);
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        // The blend image read at clamped coordinates: its row once, its column per pixel.
        const T* blendRow = blendImage.PixelPointer(bx0, br.ClampPoint({bx0, y}).y);
        T* p = image.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += step) {
            if (hasAlpha)
                UnpremultiplyPixel(p, format, p[ai]);
            const int bx = x < bx0 ? bx0 : (x < bx1 ? x : bx1);
            const T* blend = blendRow + std::ptrdiff_t(bx - bx0) * blendStep;
            for (int i = 0; i < n; ++i) {
                T& component = p[c + i];
                const int m = component;
                const int o = Store<T>((1.0 - k) * m + k * blend[b + i]);
                int soft, screen;
                if constexpr (kIs8<T>) {
                    // Every product is at least 0, whose unsigned quotient is the same.
                    soft = m < 127 ? int(unsigned((m + 127) * o) / 255u)
                                   : 255 - int(unsigned((382 - m) * (255 - o)) / 255u);
                    screen = 255 - int(unsigned((255 - m) * (255 - o)) / 255u);
                } else {
                    soft = m < 16384 ? ((m + 16384) * o) >> 15
                                     : 32768 - (((49152 - m) * (32768 - o)) >> 15);
                    screen = 32768 - (((32768 - m) * (32768 - o)) >> 15);
                }
                const float lift = float(double(float(screen - soft)) * 0.3 * k);
                const T w = Store<T>(float(soft) + lift);
                component = T(0.25f * float(m) + 0.75f * float(w));
            }
            if (blendAlpha)
                p[ai] = ScaleAlpha(p[ai], blend[bai]);
        }
        rows.RowDone();
    }
    image.format.straightAlpha = 1;
}

template <typename T>
void MultiplyBlendTexture(Image<T>& image, const Image<T>& texture, const Rect& rect, float amount,
                          AbortTester& abort, ProgressUpdateSink* progress, double bias) {
    const PixelFormat& format = image.format;
    const PixelFormat& tf = texture.format;
    const Rect r = rect.Intersected(image.GetRect());
    const Rect tr = texture.GetRect();
    const int n = format.colorChannels;
    if (r.IsEmpty() || tr.IsEmpty() || tf.colorChannels < n)
        return;
    // Beyond 0..1 the colour would overshoot the texture and leave the channel range.
    amount = std::clamp(amount, 0.0f, 1.0f);
    const float u = float(std::clamp(bias, 0.001, 0.999));
    float shaped = amount;
    if (!(std::fabs(0.5f - u) < 1e-5f)) {
        const float b = (1.0f - u) * 0.5f / (0.5f - u);
        shaped = std::clamp(b + (b - 1.0f) * b / (1.0f - amount - b), 0.0f, 1.0f);
    }
    const int ai = format.AlphaIndex();
    // Colour i sits at i + c in a pixel and at i + t in a texel. These are copies: a store
    // through T* (a char type at 8 bits) could change the image's members as far as the
    // compiler knows, which reloads them at every pixel.
    const int c = format.ColorIndex(0), t = tf.ColorIndex(0);
    const bool hasAlpha = format.hasAlpha;
    const int step = image.pixelStep, texelStep = texture.pixelStep;
    // The texture is mirrored at its edges one axis at a time, so a row reads one texture row,
    // and the columns inside the texture read their own column.
    const int inside0 = std::clamp(tr.x0, r.x0, r.x1), inside1 = std::clamp(tr.x1, inside0, r.x1);
    RowProgress rows(progress, r);
    for (int y = r.y0; y < r.y1; ++y) {
        abort.ThrowIfAborted();
        const T* texels = texture.PixelPointer(tr.x0, tr.ReflectPoint({tr.x0, y}).y);
        T* p = image.PixelPointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += step) {
            const int tx = x >= inside0 && x < inside1 ? x : tr.ReflectPoint({x, tr.y0}).x;
            const T* tex = texels + std::ptrdiff_t(tx - tr.x0) * texelStep;
            const int a = hasAlpha ? int(p[ai]) : kMax<T>;
            for (int i = 0; i < n; ++i) {
                T& component = p[i + c];
                const int tv = tex[i + t];
                const int target = kIs8<T> ? (tv * a + 127) / 255 : (tv * a + 16384) >> 15;
                component = T(component + int(float(target - component) * shaped));
            }
        }
        rows.RowDone();
    }
}

template void ApplyTextureToSketch(Image<unsigned char>&, const SingleChannelImage<unsigned short>&,
                                   const Image<unsigned char>&, AbortTester&, ProgressUpdateSink*,
                                   double);
template void ApplyTextureGrain(Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                float, int, AbortTester&, ProgressUpdateSink*);
template void ApplyTextureToColorPencil(Image<unsigned char>&, const Image<unsigned char>&,
                                        AbortTester&, ProgressUpdateSink*, double);
template void MultiplyBlendTexture(Image<unsigned char>&, const Image<unsigned char>&, const Rect&,
                                   float, AbortTester&, ProgressUpdateSink*, double);
template void ApplyTextureToSketch(Image<unsigned short>&,
                                   const SingleChannelImage<unsigned short>&,
                                   const Image<unsigned short>&, AbortTester&, ProgressUpdateSink*,
                                   double);
template void ApplyTextureGrain(Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
                                float, int, AbortTester&, ProgressUpdateSink*);
template void ApplyTextureToColorPencil(Image<unsigned short>&, const Image<unsigned short>&,
                                        AbortTester&, ProgressUpdateSink*, double);
template void MultiplyBlendTexture(Image<unsigned short>&, const Image<unsigned short>&,
                                   const Rect&, float, AbortTester&, ProgressUpdateSink*, double);

}  // namespace pigmora
