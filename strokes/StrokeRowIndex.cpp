#include "strokes/StrokeRowIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pigmora {

namespace {

constexpr int kTargetBuckets = 1024;

}  // namespace

StrokeRowIndex::StrokeRowIndex(const std::vector<StrokeRecord>& strokes) : count_(strokes.size()) {
    std::vector<float> ys;
    ys.reserve(strokes.size());
    for (const StrokeRecord& s : strokes)
        if (std::isfinite(s.y))
            ys.push_back(s.y);
    if (ys.empty())
        return;
    // The rows of all but a few strokes: one stroke placed far away must not make every bucket
    // as tall as the whole list. The few beyond share the first and last buckets.
    const std::size_t skip = ys.size() / 1000;
    std::nth_element(ys.begin(), ys.begin() + std::ptrdiff_t(skip), ys.end());
    const double lo = ys[skip];
    std::nth_element(ys.begin(), ys.end() - 1 - std::ptrdiff_t(skip), ys.end());
    const double hi = ys[ys.size() - 1 - skip];
    top_ = lo;
    rowHeight_ = std::max(1.0, (hi - lo) / kTargetBuckets);
    const std::size_t buckets = std::size_t((hi - lo) / rowHeight_) + 1;
    const auto bucketOf = [&](float y) {
        const double b = std::floor((double(y) - top_) / rowHeight_);
        return std::size_t(std::clamp(b, 0.0, double(buckets - 1)));
    };
    starts_.assign(buckets + 1, 0);
    for (const StrokeRecord& s : strokes)
        if (std::isfinite(s.y))
            ++starts_[bucketOf(s.y) + 1];
    for (std::size_t b = 1; b < starts_.size(); ++b)
        starts_[b] += starts_[b - 1];
    order_.resize(starts_.back());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (std::isfinite(strokes[i].y))
            order_[next[bucketOf(strokes[i].y)]++] = std::int32_t(i);
}

bool StrokeRowIndex::Candidates(float y0, float y1, float scale, std::vector<int>& out) const {
    if (starts_.empty() || !(scale > 0.0f) || !std::isfinite(scale))
        return false;
    out.clear();
    if (!(y0 < y1))
        return true;
    // One bucket more on each side than the range needs: the scaled test rounds in float,
    // the buckets in double. Beyond the buckets lie only the strokes of the end buckets.
    const double from = (double(y0) / double(scale) - top_) / rowHeight_ - 1.0;
    const double to = (double(y1) / double(scale) - top_) / rowHeight_ + 1.0;
    const double last = double(starts_.size() - 2);
    if (!(from <= to))
        return true;
    const std::size_t b0 = std::size_t(std::clamp(std::floor(from), 0.0, last));
    const std::size_t b1 = std::size_t(std::clamp(std::floor(to), 0.0, last));
    // The buckets' lists are each ascending; marking them in a bit set and reading it back in
    // order costs far less than sorting their union.
    std::vector<std::uint64_t> marked((count_ + 63) / 64, 0);
    std::size_t lowest = marked.size(), highest = 0;
    for (std::size_t b = b0; b <= b1; ++b)
        for (std::uint32_t k = starts_[b]; k < starts_[b + 1]; ++k) {
            const std::size_t i = std::size_t(order_[k]);
            marked[i / 64] |= std::uint64_t(1) << (i % 64);
            lowest = std::min(lowest, i / 64);
            highest = std::max(highest, i / 64);
        }
    for (std::size_t w = lowest; w <= highest && w < marked.size(); ++w)
        for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1)
            out.push_back(int(w * 64 + std::size_t(std::countr_zero(bits))));
    return true;
}

}  // namespace pigmora
