#include "styles/watercolor/WatercolorOperation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/PixelSampling.h"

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
