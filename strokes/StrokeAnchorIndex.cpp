/*
 * Sorts the finite anchors of a stroke list into a row-major grid once, then answers rectangle
 * queries by joining the buckets the rectangle touches. The constructor sizes both axes from a
 * sample and files the stroke indices with a counting sort. Candidates maps the rectangle back to
 * list units through the same axes, so filing and lookup agree on the buckets.
 */
#include "strokes/StrokeAnchorIndex.h"

#include <algorithm>
#include <cmath>

#include "strokes/AscendingUnion.h"

namespace pigmora {

namespace {

constexpr int kTargetRows = 1024;
constexpr int kTargetColumns = 64;
constexpr std::size_t kSampledAnchors = 8192;

bool Placed(const StrokeRecord& s) {
    return std::isfinite(s.x) && std::isfinite(s.y);
}

// The buckets over the values of all but a few anchors: one stroke placed far away must not
// make every bucket as wide as the whole list.
StrokeAnchorIndex::Axis AxisOver(std::vector<float>& values, int target) {
    // Needs at least one value. The order statistics at skip from either end become the limits:
    // 5000 values drop 5 at each end, fewer than 1000 drop none. A spread of 4096 over 1024
    // targets gives step 4 and 1025 buckets, the extra one holding hi itself.
    StrokeAnchorIndex::Axis axis;
    const std::size_t skip = values.size() / 1000;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(skip), values.end());
    const double lo = values[skip];
    std::nth_element(values.begin(), values.end() - 1 - std::ptrdiff_t(skip), values.end());
    const double hi = values[values.size() - 1 - skip];
    axis.origin = lo;
    axis.step = std::max(1.0, (hi - lo) / target);
    axis.buckets = std::size_t((hi - lo) / axis.step) + 1;
    return axis;
}

}  // namespace

std::size_t StrokeAnchorIndex::Axis::Of(float v) const {
    const double b = std::floor((double(v) - origin) / step);
    // Clamped while still a double, since converting a negative or oversized value to an unsigned
    // integer is undefined.
    return std::size_t(std::clamp(b, 0.0, double(buckets - 1)));
}

bool StrokeAnchorIndex::Axis::Range(float a, float b, float scale, std::size_t& first,
                                    std::size_t& last) const {
    if (!(a < b))
        return false;
    // Dividing by scale returns to list units. With origin 0, step 4 and scale 2, [100, 200) gives
    // 11.5 and 26, so buckets 11 to 26.
    const double from = (double(a) / double(scale) - origin) / step - 1.0;
    const double to = (double(b) / double(scale) - origin) / step + 1.0;
    if (!(from <= to))
        return false;
    // Beyond the buckets lie only the anchors of the end buckets.
    const double end = double(buckets - 1);
    first = std::size_t(std::clamp(std::floor(from), 0.0, end));
    last = std::size_t(std::clamp(std::floor(to), 0.0, end));
    return true;
}

StrokeAnchorIndex::StrokeAnchorIndex(const std::vector<StrokeRecord>& strokes)
    : count_(strokes.size()) {
    // The buckets are sized from a sample of the anchors: any sizing gives the same candidates,
    // and a few thousand anchors tell the spread as well as all of them.
    const std::size_t stride = std::max<std::size_t>(1, strokes.size() / kSampledAnchors);
    std::vector<float> xs, ys;
    xs.reserve(strokes.size() / stride + 1);
    ys.reserve(strokes.size() / stride + 1);
    for (std::size_t i = 0; i < strokes.size(); i += stride)
        if (Placed(strokes[i])) {
            xs.push_back(strokes[i].x);
            ys.push_back(strokes[i].y);
        }
    // The stride may have hit only strokes without finite anchors, so look at them all before
    // giving up.
    if (ys.empty())
        for (const StrokeRecord& s : strokes)
            if (Placed(s)) {
                xs.push_back(s.x);
                ys.push_back(s.y);
            }
    // starts_ stays empty here, which makes Candidates return false.
    if (ys.empty())
        return;
    rows_ = AxisOver(ys, kTargetRows);
    columns_ = AxisOver(xs, kTargetColumns);
    const auto bucketOf = [&](const StrokeRecord& s) {
        return rows_.Of(s.y) * columns_.buckets + columns_.Of(s.x);
    };
    starts_.assign(rows_.buckets * columns_.buckets + 1, 0);
    // Counts go one slot up so that the running sum turns them into starts: counts 2, 0, 3 become
    // 0, 2, 2, 5.
    for (const StrokeRecord& s : strokes)
        if (Placed(s))
            ++starts_[bucketOf(s) + 1];
    for (std::size_t b = 1; b < starts_.size(); ++b)
        starts_[b] += starts_[b - 1];
    order_.resize(starts_.back());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (Placed(strokes[i]))
            order_[next[bucketOf(strokes[i])]++] = std::int32_t(i);
}

bool StrokeAnchorIndex::Candidates(float x0, float x1, float y0, float y1, float scale,
                                   std::vector<int>& out) const {
    if (starts_.empty() || !(scale > 0.0f) || !std::isfinite(scale))
        return false;
    out.clear();
    std::size_t r0, r1, c0, c1;
    if (!rows_.Range(y0, y1, scale, r0, r1) || !columns_.Range(x0, x1, scale, c0, c1))
        return true;
    AscendingUnion near(count_);
    for (std::size_t r = r0; r <= r1; ++r) {
        const std::size_t row = r * columns_.buckets;
        // Columns c0 to c1 of a row lie side by side in order_, so one span covers them. It
        // ascends only within each bucket, hence the union.
        near.Add(order_.data() + starts_[row + c0], order_.data() + starts_[row + c1 + 1]);
    }
    near.AppendTo(out);
    return true;
}

}  // namespace pigmora
