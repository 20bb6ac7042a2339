#include "styles/common/BlurredSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/RenderException.h"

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

}  // namespace

int BlurReach(float sigma) {
    if (!(sigma >= 0.01f))
        return 0;
    return std::max(1, int(std::ceil(4.0 * double(sigma))));
}

template <typename T>
std::shared_ptr<Image<T>> BlurredSourceRegion(const Image<T>& source, const Rect& region,
                                              float sigma, AbortTester& abort,
                                              ProgressUpdateSink* progress) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 32768.0;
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
    const std::vector<double> w = Kernel(sigma, radius);
    const PixelFormat& f = source.format;
    const int channels = f.totalChannels;
    const bool straight = f.hasAlpha && f.straightAlpha;
    const int alpha = f.AlphaIndex();

    // Rows of the region's columns, over the rows the vertical pass reads, edges replicated.
    const int y0 = std::max(src.y0, out.y0 - radius), y1 = std::min(src.y1, out.y1 + radius);
    const int width = out.Width();
    const std::size_t stride = std::size_t(width) * std::size_t(channels);
    std::vector<double> rows(std::size_t(y1 - y0) * stride);
    // One source row, premultiplied where the alpha is straight, padded by the radius with its
    // border pixels, so the horizontal taps need no tests.
    const int x0 = out.x0 - radius;
    const int padded = width + 2 * radius;
    std::vector<double> line(std::size_t(padded) * std::size_t(channels));
    for (int y = y0; y < y1; ++y) {
        abort.ThrowIfAborted();
        for (int i = 0; i < padded; ++i) {
            const T* p = source.PixelPointer(std::clamp(x0 + i, src.x0, src.x1 - 1), y);
            double* l = &line[std::size_t(i) * std::size_t(channels)];
            for (int c = 0; c < channels; ++c)
                l[c] = (!straight || c == alpha) ? double(p[c])
                                                 : double(p[c]) * double(p[alpha]) / kMax;
        }
        // Tap by tap over the whole row: every sum still adds its taps in kernel order.
        double* r = &rows[std::size_t(y - y0) * stride];
        std::fill(r, r + stride, 0.0);
        for (int k = 0; k <= 2 * radius; ++k) {
            const double wk = w[std::size_t(k)];
            const double* l = &line[std::size_t(k) * std::size_t(channels)];
            for (std::size_t i = 0; i < stride; ++i)
                r[i] += wk * l[i];
        }
        if (progress)
            progress->Update(0.5 * double(y + 1 - y0) / double(y1 - y0));
    }
    std::vector<double> sums(stride);
    for (int y = out.y0; y < out.y1; ++y) {
        abort.ThrowIfAborted();
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int k = -radius; k <= radius; ++k) {
            const double wk = w[std::size_t(k + radius)];
            const double* r = &rows[std::size_t(std::clamp(y + k, y0, y1 - 1) - y0) * stride];
            for (std::size_t i = 0; i < stride; ++i)
                sums[i] += wk * r[i];
        }
        T* d = blurred->PixelPointer(out.x0, y);
        for (int x = 0; x < width; ++x, d += blurred->pixelStep) {
            const double* pixel = &sums[std::size_t(x) * std::size_t(channels)];
            const double a = straight ? pixel[alpha] : kMax;
            for (int c = 0; c < channels; ++c) {
                double v = pixel[c];
                if (straight && c != alpha)
                    v = a > 0.0 ? v * kMax / a : 0.0;
                d[c] = T(std::clamp(std::floor(v + 0.5), 0.0, kMax));
            }
        }
        if (progress)
            progress->Update(0.5 + 0.5 * double(y + 1 - out.y0) / double(out.Height()));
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

}  // namespace pigmora
