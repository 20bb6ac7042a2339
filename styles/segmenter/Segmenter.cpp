#include "styles/segmenter/Segmenter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/ColorConversion.h"
#include "image/ParallelFor.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/GrayConversion.h"
#include "imageops/SmoothAlongEdges.h"

namespace pigmora {
namespace {

template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

constexpr int kMaxClusters = 256;

const PixelFormat kLabFormat(kColorSpaceLab, 3, false, 1, 1);

// The sRGB curve of every value v / 255, as RgbToLab takes it from its channels.
const float* LinearOf8Bit() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = SrgbToLinear(float(v) / 255.0f);
        return t;
    }();
    return table.data();
}

// The same for every 16-bit value v * 2^-15 up to full scale.
const float* LinearOf16Bit() {
    static const std::vector<float> table = [] {
        std::vector<float> t(std::size_t(kMax<unsigned short>) + 1);
        for (int v = 0; v <= kMax<unsigned short>; ++v)
            t[std::size_t(v)] = SrgbToLinear(float(v) * 0.000030517578125f);
        return t;
    }();
    return table.data();
}

// An 8-bit channel value as linear light; values past 255 (a 16-bit channel above full scale)
// leave the table for the curve itself.
inline float Linear8(unsigned v) {
    return v <= 255u ? LinearOf8Bit()[v] : SrgbToLinear(float(v) / 255.0f);
}

// A tile channel as linear light at its own depth, for the recolouring.
template <typename T>
inline float LinearAtDepth(T v) {
    if constexpr (sizeof(T) == 1) {
        return LinearOf8Bit()[v];
    } else {
        return v <= kMax<unsigned short> ? LinearOf16Bit()[v]
                                         : SrgbToLinear(float(v) * 0.000030517578125f);
    }
}

// The channel reduced to 8 bits, as the labelling sees a 16-bit tile.
template <typename T>
inline unsigned To8Bit(T v) {
    if constexpr (sizeof(T) == 1) {
        return v;
    } else {
        return (unsigned(v) * 255u + 16384u) >> 15;
    }
}

// The centres as packed floats for the nearest-centre scan.
class Palette {
public:
    explicit Palette(const std::vector<Pixel<float>>& centers) {
        lab_.reserve(centers.size() * 3);
        for (const Pixel<float>& c : centers) {
            lab_.push_back(c[0]);
            lab_.push_back(c[1]);
            lab_.push_back(c[2]);
        }
        count_ = int(centers.size());
    }

    // The index of the nearest centre, ties to the lower one. Squared distances order the
    // centres as their double roots do (distinct floats keep distinct roots), and 1e16f is the
    // first float not below 1e8 squared, so the start value cuts off what 1e8 would.
    int Nearest(const float* lab) const {
        float best = 1e16f;
        int label = 0;
        const float* c = lab_.data();
        for (int j = 0; j < count_; ++j, c += 3) {
            const float dl = lab[0] - c[0];
            const float da = lab[1] - c[1];
            const float db = lab[2] - c[2];
            const float d = (dl * dl + da * da) + db * db;
            if (d < best) {
                best = d;
                label = j;
            }
        }
        return label;
    }

private:
    std::vector<float> lab_;
    int count_ = 0;
};

// rows(y0, y1) over all of r, in parallel bands when r is large; for loops that report no
// progress and write only their own rows.
template <typename Rows>
void ForRows(const Rect& r, Rows rows) {
    ProgressRange none;
    ForRowsParallelWhenLarge(r, none, [&](int y0, int y1, ProgressUpdateSink*) { rows(y0, y1); });
}

// After each finished row of r, the share of rows done to rowSink (null in parallel bands).
inline void ReportRow(ProgressUpdateSink* rowSink, const Rect& r, int y) {
    if (rowSink)
        rowSink->Update(double(y + 1 - r.y0) / double(r.Height()));
}

void RequireRgb(const PixelFormat& f) {
    if (f.colorChannels < 3)
        throw RenderException();
}

// Keeps a label when at least 3 of its 8 neighbours share it, else takes the last neighbour
// (upper-left, up, upper-right, left, right, lower-left, down, lower-right) that differs. In
// place and in row-major order, so the neighbours above and to the left are already changed;
// the outer ring stays.
template <typename Label>
void Despeckle(SingleChannelImage<Label>& labels) {
    const Rect inner = labels.GetRect().Inflated(-1);
    if (inner.IsEmpty())
        return;
    const std::ptrdiff_t row = labels.rowStep;
    const std::ptrdiff_t offsets[8] = {-row - 1, -row, -row + 1, -1, 1, row - 1, row, row + 1};
    for (int y = inner.y0; y < inner.y1; ++y) {
        Label* p = labels.ValuePointer(inner.x0, y);
        for (int x = inner.x0; x < inner.x1; ++x, ++p) {
            const Label v = *p;
            Label last = v;
            int count = 0;
            for (std::ptrdiff_t o : offsets) {
                const Label n = p[o];
                if (n == v)
                    ++count;
                else
                    last = n;
            }
            *p = count >= 3 ? v : last;
        }
    }
}

}  // namespace

template <typename T, typename Label>
Segmenter<T, Label>::Segmenter(const Rect& reference) : referenceRect(reference) {}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::Setup(const Image<unsigned char>& picture, int count,
                                    double threshold, int seedValue, AbortTester& abort,
                                    ProgressUpdateSink* sink) {
    // Whatever happens below, the old palette is no longer the one described.
    setUp_ = false;
    const Rect& p = picture.GetRect();
    if (p.IsEmpty() || referenceRect.IsEmpty())
        throw RenderException();
    RequireRgb(picture.format);

    // A NaN threshold counts as 0.
    const double t = threshold > 0.0 ? (threshold < 1.0 ? threshold : 1.0) : 0.0;
    blackThreshold = T(t * kMax<T>);
    clusterCount = count < 2 ? 2 : (count > kMaxClusters ? kMaxClusters : count);
    seed = seedValue;

    SingleChannelImage<Label> labels(p);
    Image<float> lab(kLabFormat, p);

    ProgressRange conversion(sink, 0.2, 0.3);
    const PixelFormat& f = picture.format;
    const int i0 = f.ColorIndex(0), i1 = f.ColorIndex(1), i2 = f.ColorIndex(2);
    ForRowsParallelWhenLarge(p, conversion, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const unsigned char* s = picture.PixelPointer(p.x0, y);
            float* d = lab.PixelPointer(p.x0, y);
            for (int x = p.x0; x < p.x1; ++x, s += picture.pixelStep, d += lab.pixelStep) {
                const float linear[3] = {Linear8(s[i0]), Linear8(s[i1]), Linear8(s[i2])};
                LinearRgbToLab(linear, d);
            }
            ReportRow(rowSink, p, y);
        }
    });

    ProgressRange clustering(sink, 0.3, 0.4);
    RunKMeans(picture, lab, labels, abort, &clustering);
    setUp_ = true;
    return KVResult::Success;
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::RunKMeans(const Image<unsigned char>& picture,
                                        const Image<float>& lab, SingleChannelImage<Label>& labels,
                                        AbortTester& abort, ProgressUpdateSink* sink) {
    const Rect& p = lab.GetRect();
    const Rect& r = referenceRect;
    const int k = clusterCount;
    if (p.IsEmpty() || r.Width() <= 0 || r.Height() <= 0 || k < 2 || k > kMaxClusters ||
        !(picture.GetRect() == p) || !(labels.GetRect() == p) || lab.format.totalChannels < 3)
        throw RenderException();
    RequireRgb(picture.format);

    centers.clear();
    RandomGenerator random(seed);
    const double s = double(p.x1 - p.x0) / double(r.x1 - r.x0);
    for (int i = 0; i < k; ++i) {
        const double x = random.NextDoubleInRange(r.x0, r.x1);
        const double y = random.NextDoubleInRange(r.y0, r.y1);
        const IntPoint at = p.ClampPoint(
            {p.x0 + int(std::trunc(s * (x - r.x0))), p.y0 + int(std::trunc(s * (y - r.y0)))});
        Pixel<float> c(kLabFormat);
        const float* v = lab.PixelPointer(at.x, at.y);
        c[0] = v[0];
        c[1] = v[1];
        c[2] = v[2];
        centers.push_back(c);
    }

    labels.Fill(0);
    const bool hasAlpha = picture.format.hasAlpha;
    const int alpha = picture.format.AlphaIndex();
    std::vector<std::int64_t> rowChanged(std::size_t(p.Height()));
    std::int64_t changed = p.Area();
    for (int iteration = 0; iteration < maxIterations && changed > minChangedLabels; ++iteration) {
        abort.ThrowIfAborted();
        if (sink)
            sink->Update(double(iteration) / double(maxIterations));

        // Labels first, row by row on any thread; the sums then follow in row-major order
        // on this one, so the centres keep their bits whatever the thread count.
        const Palette palette(centers);
        ForRows(p, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                abort.ThrowIfAborted();
                std::int64_t n = 0;
                const unsigned char* a = picture.PixelPointer(p.x0, y) + alpha;
                const float* v = lab.PixelPointer(p.x0, y);
                Label* l = labels.ValuePointer(p.x0, y);
                for (int x = p.x0; x < p.x1; ++x, a += picture.pixelStep, v += lab.pixelStep, ++l) {
                    if (hasAlpha && *a == 0) {
                        *l = 0;
                        continue;
                    }
                    const Label nearest = Label(palette.Nearest(v));
                    if (*l != nearest)
                        ++n;
                    *l = nearest;
                }
                rowChanged[std::size_t(y - p.y0)] = n;
            }
        });
        changed = 0;
        for (std::int64_t n : rowChanged)
            changed += n;

        std::vector<float> sums(std::size_t(k) * 3, 0.0f);
        std::vector<unsigned> counts(std::size_t(k), 0u);
        for (int y = p.y0; y < p.y1; ++y) {
            const unsigned char* a = picture.PixelPointer(p.x0, y) + alpha;
            const float* v = lab.PixelPointer(p.x0, y);
            const Label* l = labels.ValuePointer(p.x0, y);
            for (int x = p.x0; x < p.x1; ++x, a += picture.pixelStep, v += lab.pixelStep, ++l) {
                if (hasAlpha && *a == 0)
                    continue;
                float* sum = &sums[std::size_t(*l) * 3];
                sum[0] += v[0];
                sum[1] += v[1];
                sum[2] += v[2];
                ++counts[*l];
            }
        }
        for (int j = 0; j < k; ++j) {
            const unsigned n = counts[std::size_t(j)];
            if (n == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                centers[std::size_t(j)][c] = sums[std::size_t(j) * 3 + std::size_t(c)] / float(n);
        }
    }
    return KVResult::Success;
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::SegmentTile(Image<T>& tile, AbortTester& abort,
                                          ProgressUpdateSink* sink) const {
    if (!setUp_)
        throw RenderException();
    RequireRgb(tile.format);
    const Rect& q = tile.GetRect();
    SingleChannelImage<Label> labels(q);

    const PixelFormat& f = tile.format;
    const int i0 = f.ColorIndex(0), i1 = f.ColorIndex(1), i2 = f.ColorIndex(2);
    const bool hasAlpha = f.hasAlpha;
    const int alpha = f.AlphaIndex();
    const Palette palette(centers);
    ForRows(q, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const T* s = tile.PixelPointer(q.x0, y);
            Label* l = labels.ValuePointer(q.x0, y);
            for (int x = q.x0; x < q.x1; ++x, s += tile.pixelStep, ++l) {
                if (hasAlpha && s[alpha] == 0) {
                    *l = 0;
                    continue;
                }
                const float linear[3] = {Linear8(To8Bit(s[i0])), Linear8(To8Bit(s[i1])),
                                         Linear8(To8Bit(s[i2]))};
                float lab[3];
                LinearRgbToLab(linear, lab);
                *l = Label(palette.Nearest(lab));
            }
        }
    });
    Despeckle(labels);

    ProgressRange lightness(sink, 0.7, 1.0);
    return ApplyClusterLightness(tile, labels, abort, &lightness);
}

template <typename T, typename Label>
KVResult Segmenter<T, Label>::ApplyClusterLightness(Image<T>& tile,
                                                    const SingleChannelImage<Label>& labels,
                                                    AbortTester& abort,
                                                    ProgressUpdateSink* sink) const {
    if (!setUp_)
        throw RenderException();
    RequireRgb(tile.format);
    const Rect& q = tile.GetRect();
    if (!(labels.GetRect() == q))
        throw RenderException();

    // The posterised lightness of every label; -1 marks a label past the palette.
    std::array<int, 256> level;
    level.fill(-1);
    for (std::size_t j = 0; j < centers.size() && j < level.size(); ++j) {
        const double l = double(centers[j][0]) * 0.01;
        level[j] = int(std::trunc((l < 0.0 ? 0.0 : (l > 1.0 ? 1.0 : l)) * kMax<T>));
    }

    SingleChannelImage<T> map(q);
    const PixelFormat& f = tile.format;
    ProgressRange mapping(sink, 0.0, 0.2);
    ForRowsParallelWhenLarge(q, mapping, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            const T* s = tile.PixelPointer(q.x0, y);
            const Label* l = labels.ValuePointer(q.x0, y);
            T* m = map.ValuePointer(q.x0, y);
            for (int x = q.x0; x < q.x1; ++x, s += tile.pixelStep, ++l, ++m) {
                const int v = level[*l];
                if (v < 0)
                    throw RenderException();
                *m = PixelLuminance(s, f) >= unsigned(blackThreshold) ? T(v) : T(0);
            }
            ReportRow(rowSink, q, y);
        }
    });

    ProgressRange firstSmoothing(sink, 0.2, 0.4);
    SmoothAlongEdges(map, 0.01, abort, &firstSmoothing);
    ProgressRange secondSmoothing(sink, 0.4, 0.6);
    SmoothAlongEdges(map, 0.01, abort, &secondSmoothing);

    if (q.IsEmpty())
        return KVResult::Success;
    const int i0 = f.ColorIndex(0), i1 = f.ColorIndex(1), i2 = f.ColorIndex(2);
    ProgressRange recolouring(sink, 0.6, 1.0);
    ForRowsParallelWhenLarge(q, recolouring, [&](int y0, int y1, ProgressUpdateSink* rowSink) {
        for (int y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            T* s = tile.PixelPointer(q.x0, y);
            const T* m = map.ValuePointer(q.x0, y);
            for (int x = q.x0; x < q.x1; ++x, s += tile.pixelStep, ++m) {
                const float linear[3] = {LinearAtDepth(s[i0]), LinearAtDepth(s[i1]),
                                         LinearAtDepth(s[i2])};
                float lab[3];
                LinearRgbToLab(linear, lab);
                if constexpr (sizeof(T) == 1) {
                    lab[0] = float(double(*m) / 255.0 * 100.0);
                } else {
                    lab[0] = float(double(*m) * (100.0 / 32768.0));
                }
                float rgb[3];
                LabToRgb(lab, rgb);
                // The alpha is left as stored: the round trip through a float would give it
                // back unchanged anyway.
                s[i0] = T(Clamp01(rgb[0]) * float(kMax<T>));
                s[i1] = T(Clamp01(rgb[1]) * float(kMax<T>));
                s[i2] = T(Clamp01(rgb[2]) * float(kMax<T>));
            }
            ReportRow(rowSink, q, y);
        }
    });
    return KVResult::Success;
}

template class Segmenter<unsigned char, unsigned char>;
template class Segmenter<unsigned short, unsigned char>;

}  // namespace pigmora
