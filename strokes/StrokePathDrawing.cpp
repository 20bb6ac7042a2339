#include "strokes/StrokePathDrawing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "image/ParallelFor.h"
#include "strokes/AscendingUnion.h"
#include "strokes/Line2D.h"
#include "strokes/PaintOperation.h"
#include "strokes/TexturedPolygonFiller.h"

namespace pigmora {

namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y};
}
double Length(Vec a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
double Cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}
// v / |v| for the given (possibly rotated) vector, (1, 0) when it is shorter than 1e-10.
Vec UnitOrX(Vec v) {
    const double len = Length(v);
    if (len < 1e-10)
        return {1.0, 0.0};
    return {v.x / len, v.y / len};
}
DoublePoint ToPoint(Vec v) {
    return {v.x, v.y};
}
Vec Scaled(const DoublePoint& p, float scale) {
    return {p.x * scale, p.y * scale};
}

Vec Bezier(Vec q0, Vec q1, Vec q2, Vec q3, double t) {
    const double s = 1.0 - t;
    const double x =
        3.0 * (q1.x * t * s * s + q2.x * t * t * s) + (q0.x * s * s * s + q3.x * t * t * t);
    const double y =
        3.0 * (q1.y * t * s * s + q2.y * t * t * s) + (q0.y * s * s * s + q3.y * t * t * t);
    return {x, y};
}

IntPoint Truncated(Vec v) {
    return {int(v.x), int(v.y)};
}

}  // namespace

void ComputeStrokeOutline(std::vector<double>& left, std::vector<double>& right,
                          const StrokePath& path, float widthFactor, float scale,
                          bool uniformOnly) {
    const int segments = path.SegmentCount();
    const float w = float(path.width * scale);
    const std::size_t entries = std::size_t(std::max(segments, 0) + 1);
    const double initial = double(widthFactor * w);
    left.assign(entries, initial);
    right.assign(entries, initial);
    if (uniformOnly || segments <= 0)
        return;
    for (int s = 0; s < segments; ++s) {
        const Vec p0 = Scaled(path.points[3 * s], scale);
        const Vec p1 = Scaled(path.points[3 * s + 1], scale);
        const Vec p2 = Scaled(path.points[3 * s + 2], scale);
        const Vec p3 = Scaled(path.points[3 * s + 3], scale);
        const Vec nS = UnitOrX({-(p1.y - p0.y), p1.x - p0.x});
        const Vec nE = UnitOrX({-(p3.y - p2.y), p3.x - p2.x});
        const double c1 = Cross(p0 - p3, p1 - p3);
        const double c2 = Cross(p0 - p3, p2 - p3);
        if ((c1 > 0) == (c2 > 0)) {
            const Line2D startNormal =
                Line2D::FromPointAndDirection(ToPoint(p0), ToPoint(nS), true);
            const Line2D endNormal = Line2D::FromPointAndDirection(ToPoint(p3), ToPoint(nE), true);
            int status = 0;
            DoublePoint crossing;
            startNormal.Intersect(endNormal, status, crossing);
            if (status != 0)
                continue;
            const Vec x{crossing.x, crossing.y};
            std::vector<double>& inner = (c1 > 0 && c2 > 0) ? right : left;
            inner[s] = std::min(inner[s], 0.25 * Length(p0 - x));
            inner[s + 1] = std::min(inner[s + 1], 0.25 * Length(p3 - x));
        } else {
            const Line2D chord = Line2D::FromPoints(ToPoint(p0), ToPoint(p3));
            const double m =
                std::max(chord.Distance(ToPoint(p1)), chord.Distance(ToPoint(p2))) / (0.5 * w);
            const double f = std::clamp(m, 0.25, 1.0);
            const double cap = (1.0 - f) * w;
            for (std::vector<double>* list : {&right, &left}) {
                (*list)[s] = std::min((*list)[s], cap);
                (*list)[s + 1] = std::min((*list)[s + 1], cap);
            }
        }
    }
}

int MakeStrokePathStrip(const StrokePath& path, IntPoint textureSize, bool uniformWidth,
                        float scale, std::vector<IntPoint>& vertices,
                        std::vector<IntPoint>& texture) {
    if (path.points.empty()) {
        vertices.clear();
        texture.clear();
        return -1;
    }
    const int n = std::max(2, int(std::ceil(0.5 * path.width)));
    const int segments = path.SegmentCount();
    const int W = textureSize.x;
    const int H = textureSize.y;
    const std::size_t entries = 2 * std::size_t(n) * std::size_t(std::max(segments, 0)) + 2;
    vertices.resize(entries);
    texture.resize(entries);
    if (segments <= 0) {
        // Two entries make no triangle; they are set only so that the lists never hold stale
        // points of an earlier path.
        std::fill(vertices.begin(), vertices.end(), IntPoint{0, 0});
        std::fill(texture.begin(), texture.end(), IntPoint{0, 0});
        return 0;
    }

    std::vector<double> left, right;
    ComputeStrokeOutline(left, right, path, 0.5f, scale, uniformWidth);

    std::size_t cursor = 0;
    auto append = [&](Vec point, IntPoint t) {
        vertices[cursor] = Truncated(point);
        texture[cursor] = t;
        ++cursor;
    };

    Vec lastA, lastB;
    for (int s = 0; s < segments; ++s) {
        const Vec p0 = Scaled(path.points[3 * s], scale);
        Vec p1 = Scaled(path.points[3 * s + 1], scale);
        Vec p2 = Scaled(path.points[3 * s + 2], scale);
        const Vec p3 = Scaled(path.points[3 * s + 3], scale);
        if (segments == 1) {
            p1 = {p0.x + (p3.x - p0.x) / 3, p0.y + (p3.y - p0.y) / 3};
            p2 = p0 + 0.6666666666666666 * (p3 - p0);
        }
        const Vec a = p1 - p0;
        const Vec b = p2 - p3;
        const Vec nA0 = UnitOrX({a.y, -a.x});
        const Vec nB0 = UnitOrX({-a.y, a.x});
        const Vec nA3 = UnitOrX({-b.y, b.x});
        const Vec nB3 = UnitOrX({b.y, -b.x});
        const Vec A0 = p0 + left[s] * nA0;
        const Vec A3 = p3 + left[s + 1] * nA3;
        const Vec B0 = p0 + right[s] * nB0;
        const Vec B3 = p3 + right[s + 1] * nB3;
        Vec A1, A2, B1, B2;
        const Vec c = p2 - p1;
        if (std::fabs(Cross(a, c)) < 1e-5 && std::fabs(Cross(b, c)) < 1e-5) {
            A1 = {A0.x + (A3.x - A0.x) / 3, A0.y + (A3.y - A0.y) / 3};
            A2 = A0 + 0.6666666666666666 * (A3 - A0);
            B1 = {B0.x + (B3.x - B0.x) / 3, B0.y + (B3.y - B0.y) / 3};
            B2 = B0 + 0.6666666666666666 * (B3 - B0);
        } else {
            const Vec ta = UnitOrX(a);
            const Vec tb = UnitOrX(b);
            const double dA = Length(A3 - A0) / 3;
            const double dB = Length(B3 - B0) / 3;
            A1 = A0 + dA * ta;
            A2 = A3 + dA * tb;
            B1 = B0 + dB * ta;
            B2 = B3 + dB * tb;
        }
        for (int k = 0; k < n; ++k) {
            const double t = double(k) / double(n);
            const int u = int((s + t) * double(W - 1) / double(segments));
            append(Bezier(B0, B1, B2, B3, t), {u, H - 1});
            append(Bezier(A0, A1, A2, A3, t), {u, 0});
        }
        lastA = A3;
        lastB = B3;
    }
    append(lastB, {W - 1, H - 1});
    append(lastA, {W - 1, 0});
    return 0;
}

void DrawStrokePath(int& result, PolygonRasterizer& rasterizer, const StrokePath& path,
                    IRasterizerOperation& operation, IntPoint textureSize, bool uniformWidth,
                    float scale) {
    if (path.points.empty()) {
        result = -1;
        return;
    }
    result = MakeStrokePathStrip(path, textureSize, uniformWidth, scale, rasterizer.stripVertices,
                                 rasterizer.stripTexture);
    const bool drawn = path.SegmentCount() > 0;
    rasterizer.stripVertexCursor = drawn ? int(rasterizer.stripVertices.size()) : 0;
    rasterizer.stripTextureCursor = rasterizer.stripVertexCursor;
    if (drawn)
        rasterizer.FillStrip(operation);
}

namespace {

// Paths far outside any image are clamped so that the conversion is sound; the rasteriser's
// own coordinate range is far smaller.
int BoundToInt(double v) {
    if (!(v > -1e9))
        return -1000000000;
    if (!(v < 1e9))
        return 1000000000;
    return int(v);
}

// Outline limits only lower half-widths, so the uniform one bounds them all. Every border
// control point lies within hw + |A3 - A0| / 3 <= hw + (chord + 2 hw) / 3 of an anchor; one
// more pixel each way covers the truncation of the strip vertices. Calls box(x0, y0, x1, y1)
// per segment; false when the path has no pixels to give (a non-finite coordinate or width,
// whose vertices could not be converted to integers soundly).
template <typename Box>
bool ForSegmentReach(const StrokePath& path, float scale, Box box) {
    const int segments = path.SegmentCount();
    if (segments <= 0)
        return false;
    const double hw = double(0.5f * float(path.width * scale));
    if (!std::isfinite(hw))
        return false;
    for (const DoublePoint& p : path.points) {
        if (!std::isfinite(p.x * scale) || !std::isfinite(p.y * scale))
            return false;
    }
    for (int s = 0; s < segments; ++s) {
        const Vec p[4] = {Scaled(path.points[3 * s], scale), Scaled(path.points[3 * s + 1], scale),
                          Scaled(path.points[3 * s + 2], scale),
                          Scaled(path.points[3 * s + 3], scale)};
        const double reach = hw + (Length(p[3] - p[0]) + 2 * hw) / 3 + 2;
        double x0 = p[0].x - reach, y0 = p[0].y - reach, x1 = p[0].x + reach, y1 = p[0].y + reach;
        for (const Vec& q : p) {
            x0 = std::min(x0, q.x - reach);
            y0 = std::min(y0, q.y - reach);
            x1 = std::max(x1, q.x + reach);
            y1 = std::max(y1, q.y + reach);
        }
        box(x0, y0, x1, y1);
    }
    return true;
}

Rect BoundsRect(double x0, double y0, double x1, double y1) {
    return Rect(BoundToInt(std::floor(x0)), BoundToInt(std::floor(y0)), BoundToInt(std::ceil(x1)),
                BoundToInt(std::ceil(y1)));
}

}  // namespace

Rect StrokePathDrawBounds(const StrokePath& path, float scale) {
    bool first = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool drawn = ForSegmentReach(path, scale, [&](double a, double b, double c, double d) {
        x0 = first ? a : std::min(x0, a);
        y0 = first ? b : std::min(y0, b);
        x1 = first ? c : std::max(x1, c);
        y1 = first ? d : std::max(y1, d);
        first = false;
    });
    return drawn ? BoundsRect(x0, y0, x1, y1) : Rect();
}

namespace {

// Buckets of at least a band's rows, and not so many that a tall path is filed a great many
// times.
constexpr int kMinimumRowsPerBucket = 8;
constexpr std::int64_t kTargetRowBuckets = 1024;
constexpr std::size_t kSampledPaths = 8192;
// Filing runs: at most this many, of at least kRunPaths paths each; the buckets come out the
// same for any split.
constexpr std::size_t kFilingRuns = 32;
constexpr std::size_t kRunPaths = 2048;

}  // namespace

StrokePathListBounds::StrokePathListBounds(const std::vector<StrokePath>& paths, float drawScale)
    : scale(drawScale), bounds(paths.size()) {
    ParallelForRange(0, int(paths.size()), 256, nullptr, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            bounds[std::size_t(i)] = StrokePathDrawBounds(paths[std::size_t(i)], drawScale);
    });
    // The buckets span the rows of all but a few paths, sized from a sample: one path far away
    // must not make every bucket as tall as the whole list. The paths beyond go to the end
    // buckets, where any rows beyond look too.
    const std::size_t stride = std::max<std::size_t>(1, bounds.size() / kSampledPaths);
    std::vector<int> tops, bottoms;
    for (std::size_t i = 0; i < bounds.size(); i += stride)
        if (!bounds[i].IsEmpty()) {
            tops.push_back(bounds[i].y0);
            bottoms.push_back(bounds[i].y1);
        }
    if (tops.empty())
        return;
    const std::size_t skip = tops.size() / 1000;
    std::nth_element(tops.begin(), tops.begin() + std::ptrdiff_t(skip), tops.end());
    std::nth_element(bottoms.begin(), bottoms.end() - 1 - std::ptrdiff_t(skip), bottoms.end());
    const std::int64_t lo = tops[skip],
                       hi = std::max<std::int64_t>(bottoms[bottoms.size() - 1 - skip], lo + 1);
    const std::int64_t step = std::max<std::int64_t>(
        kMinimumRowsPerBucket, (hi - lo + kTargetRowBuckets - 1) / kTargetRowBuckets);
    const std::int64_t count = (hi - lo + step - 1) / step;
    rowOrigin_ = int(lo);
    rowStep_ = int(step);
    // Filed as a counting sort over runs of paths side by side: each run counts its paths per
    // bucket, the runs before it tell where it writes in each bucket, and each writes its own
    // paths in order, so every bucket lists its paths in ascending order as one pass would.
    const std::size_t buckets = std::size_t(count);
    const int runs =
        int(std::min<std::size_t>(kFilingRuns, (bounds.size() + kRunPaths - 1) / kRunPaths));
    const std::size_t perRun = (bounds.size() + std::size_t(runs) - 1) / std::size_t(runs);
    std::vector<std::uint32_t> counts(std::size_t(runs) * buckets, 0);
    rowStarts_.assign(buckets + 1, 0);  // RowBucket reads its size
    const auto forRun = [&](int r, const auto& file) {
        const std::size_t first = std::size_t(r) * perRun;
        const std::size_t last = std::min(bounds.size(), first + perRun);
        for (std::size_t i = first; i < last; ++i)
            if (!bounds[i].IsEmpty())
                for (std::size_t k = RowBucket(bounds[i].y0),
                                 end = RowBucket(std::int64_t(bounds[i].y1) - 1);
                     k <= end; ++k)
                    file(i, k);
    };
    ParallelFor(runs, [&](int r) {
        std::uint32_t* own = counts.data() + std::size_t(r) * buckets;
        forRun(r, [own](std::size_t, std::size_t k) { ++own[k]; });
    });
    for (std::size_t k = 0; k < buckets; ++k) {
        std::uint32_t at = rowStarts_[k];
        for (int r = 0; r < runs; ++r) {
            std::uint32_t& c = counts[std::size_t(r) * buckets + k];
            const std::uint32_t n = c;
            c = at;  // from here on: where run r writes next in bucket k
            at += n;
        }
        rowStarts_[k + 1] = at;
    }
    rowPaths_.resize(rowStarts_.back());
    ParallelFor(runs, [&](int r) {
        std::uint32_t* next = counts.data() + std::size_t(r) * buckets;
        forRun(r, [this, next](std::size_t i, std::size_t k) {
            rowPaths_[next[k]++] = std::int32_t(i);
        });
    });
}

std::size_t StrokePathListBounds::RowBucket(std::int64_t y) const {
    // Rows above the first bucket go to it, as the paths there were filed.
    const std::int64_t last = std::int64_t(rowStarts_.size()) - 2;
    return std::size_t(std::clamp<std::int64_t>((y - rowOrigin_) / rowStep_, 0, last));
}

bool StrokePathListBounds::RowCandidates(int y0, int y1, std::vector<int>& out) const {
    if (rowStarts_.empty())
        return false;
    out.clear();
    if (!(y0 < y1))
        return true;
    const std::size_t first = RowBucket(y0), last = RowBucket(std::int64_t(y1) - 1);
    if (first == last) {
        out.assign(rowPaths_.begin() + rowStarts_[first],
                   rowPaths_.begin() + rowStarts_[first + 1]);
        return true;
    }
    AscendingUnion near(bounds.size());
    near.Add(rowPaths_.data() + rowStarts_[first], rowPaths_.data() + rowStarts_[last + 1]);
    near.AppendTo(out);
    return true;
}

void StrokePathSegmentBounds(const StrokePath& path, float scale, std::vector<Rect>& out) {
    out.clear();
    if (!ForSegmentReach(path, scale, [&](double a, double b, double c, double d) {
            out.push_back(BoundsRect(a, b, c, d));
        }))
        out.clear();
}

namespace {

template <typename T>
void SetPathColor(ColorOperation<T>& operation, const Pixel<unsigned char>& color) {
    if constexpr (sizeof(T) == 1) {
        operation.SetColor(color);
    } else {
        Pixel<unsigned short> wide(color.format);
        for (int i = 0; i < color.format.totalChannels; ++i)
            wide[i] = (unsigned short)((int(color[i]) * 32768 + 128) / 255);
        operation.SetColor(wide);
    }
}

// The inline fill for the paths of one target: taken for a path whose operation is the plain
// paint operation on that target (and a height map covering it), whose pixels it paints with
// the same bytes; any other operation goes through the rasteriser.
template <typename T>
class PathFiller {
public:
    explicit PathFiller(Image<T>& target) : target_(&target) {}

    TexturedPolygonFiller<T>* For(ColorOperation<T>& operation) {
        auto* paint = dynamic_cast<PaintOperation<T>*>(&operation);
        if (paint == nullptr || paint->paintLayer != target_ || paint->heightMap == nullptr)
            return nullptr;
        if (!filler_ || heightMap_ != paint->heightMap) {
            heightMap_ = paint->heightMap;
            filler_.emplace(*target_, *heightMap_);
        }
        // The rasteriser clips to the target alone.
        return filler_->Clip() == target_->GetRect() ? &*filler_ : nullptr;
    }

private:
    Image<T>* target_;
    Image<unsigned short>* heightMap_ = nullptr;
    std::optional<TexturedPolygonFiller<T>> filler_;
};

template <typename T>
void DrawOne(PolygonRasterizer& rasterizer, PathFiller<T>& fill, const StrokePath& path,
             const Rect& targetRect, ColorOperation<T>& operation, float scale,
             const Rect* bounds = nullptr) {
    if (!(bounds ? *bounds : StrokePathDrawBounds(path, scale)).Overlaps(targetRect))
        return;
    SetPathColor(operation, path.color);
    TexturedPolygonFiller<T>* filler =
        path.SegmentCount() > 0 && operation.dabImage ? fill.For(operation) : nullptr;
    if (filler == nullptr) {
        int result = 0;
        DrawStrokePath(result, rasterizer, path, static_cast<TextureOperation<T>&>(operation), true,
                       scale);
        return;
    }
    const IntPoint size{operation.dabImage->Width(), operation.dabImage->Height()};
    MakeStrokePathStrip(path, size, true, scale, rasterizer.stripVertices, rasterizer.stripTexture);
    rasterizer.stripVertexCursor = int(rasterizer.stripVertices.size());
    rasterizer.stripTextureCursor = rasterizer.stripVertexCursor;
    if (!filler->FillStrip(operation, rasterizer.stripVertices, rasterizer.stripTexture))
        rasterizer.FillStrip(operation);
}

}  // namespace

template <typename T>
void DrawStrokePaths(const std::vector<StrokePath>& paths, Image<T>& target,
                     const ColorOperationList<T>& operations, float scale, AbortTester& abort) {
    const std::size_t count = operations.size();
    // An empty list has no operation to take the paths round-robin; drawing nothing beats a
    // division by zero.
    if (count == 0)
        return;
    PolygonRasterizer rasterizer(target.GetRect());
    PathFiller<T> fill(target);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        abort.ThrowIfAborted();
        DrawOne(rasterizer, fill, paths[k], target.GetRect(), *operations[k % count], scale);
    }
}

template <typename T>
void DrawStrokePathsWithProgress(const std::vector<StrokePath>& paths, Image<T>& target,
                                 const ColorOperationList<T>& operations, float scale,
                                 AbortTester& abort, ProgressUpdateSink& progress,
                                 const StrokePathListBounds* lookups) {
    const std::size_t count = operations.size();
    const std::vector<Rect>* bounds = lookups ? lookups->For(paths, scale) : nullptr;
    // An empty list has no operation to take the paths round-robin; drawing nothing beats a
    // division by zero.
    if (count == 0)
        return;
    PolygonRasterizer rasterizer(target.GetRect());
    PathFiller<T> fill(target);
    const Rect targetRect = target.GetRect();
    std::vector<int> near;
    if (bounds && !paths.empty() && lookups->RowCandidates(targetRect.y0, targetRect.y1, near)) {
        const Rect* known = bounds->data();
        progress.Update(0.0);
        abort.ThrowIfAborted();
        std::size_t reported = 0;
        for (const int k : near) {
            const std::size_t i = std::size_t(k);
            if (i / 50 * 50 > reported) {
                reported = i / 50 * 50;
                progress.Update(double(reported) / double(paths.size()));
                abort.ThrowIfAborted();
            }
            if (known[i].Overlaps(targetRect))
                DrawOne(rasterizer, fill, paths[i], targetRect, *operations[i % count], scale,
                        &known[i]);
        }
        return;
    }
    // A cell's bands each walk the whole list: the paths that miss the band are passed over
    // here, without a call.
    const Rect* known = bounds ? bounds->data() : nullptr;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i % 50 == 0) {
            progress.Update(double(i) / double(paths.size()));
            abort.ThrowIfAborted();
        }
        if (known && !known[i].Overlaps(targetRect))
            continue;
        DrawOne(rasterizer, fill, paths[i], targetRect, *operations[i % count], scale,
                known ? &known[i] : nullptr);
    }
}

template void DrawStrokePaths<unsigned char>(const std::vector<StrokePath>&, Image<unsigned char>&,
                                             const ColorOperationList<unsigned char>&, float,
                                             AbortTester&);
template void DrawStrokePaths<unsigned short>(const std::vector<StrokePath>&,
                                              Image<unsigned short>&,
                                              const ColorOperationList<unsigned short>&, float,
                                              AbortTester&);
template void DrawStrokePathsWithProgress<unsigned char>(const std::vector<StrokePath>&,
                                                         Image<unsigned char>&,
                                                         const ColorOperationList<unsigned char>&,
                                                         float, AbortTester&, ProgressUpdateSink&,
                                                         const StrokePathListBounds*);
template void DrawStrokePathsWithProgress<unsigned short>(const std::vector<StrokePath>&,
                                                          Image<unsigned short>&,
                                                          const ColorOperationList<unsigned short>&,
                                                          float, AbortTester&, ProgressUpdateSink&,
                                                          const StrokePathListBounds*);

}  // namespace pigmora
