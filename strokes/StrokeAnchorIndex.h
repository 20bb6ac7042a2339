// The placed strokes of a list by where their anchors lie, in a grid of rows and columns, so
// that a tile visits only the strokes anchored near it instead of testing the whole list: with
// the picture cut into many cells and bands, the whole-list test would be paid once per band,
// and a list of rows alone once per cell beside the band as well.
//
// The grid is in the list's own units (working pixels), so one index serves every drawing
// scale. Candidates are a superset of the strokes whose scaled anchor lies in the asked rect:
// the caller keeps its exact test, and the index only spares it the strokes far away. A stroke
// whose x or y is not a finite number is never a candidate (no rect can hold it).
//
// Built once by a setup task, then only read: any number of tiles may ask at once.
#pragma once

#include <cstdint>
#include <vector>

#include "strokes/StrokeRecord.h"

namespace pigmora {

class StrokeAnchorIndex {
public:
    StrokeAnchorIndex() = default;
    explicit StrokeAnchorIndex(const std::vector<StrokeRecord>& strokes);

    std::size_t StrokeCount() const { return count_; }

    // The indices (ascending) of the strokes whose anchor times scale can lie in
    // [x0, x1) x [y0, y1). False, with out untouched, when the index cannot narrow the list
    // down (a scale that is not a positive finite number, or an empty index).
    bool Candidates(float x0, float x1, float y0, float y1, float scale,
                    std::vector<int>& out) const;

    // The buckets of one axis: all but a few of the anchors spread over them evenly, the few
    // beyond in the first and last.
    struct Axis {
        double origin = 0.0;  // working coordinate where bucket 0 begins
        double step = 1.0;    // working units per bucket
        std::size_t buckets = 0;

        std::size_t Of(float v) const;
        // The buckets that can hold the scaled range [a, b), one more on each side: the
        // caller's test rounds in float, the buckets in double. False when none can.
        bool Range(float a, float b, float scale, std::size_t& first, std::size_t& last) const;
    };

private:
    std::size_t count_ = 0;
    Axis rows_, columns_;
    std::vector<std::uint32_t> starts_;  // bucket b holds order_[starts_[b] .. starts_[b + 1])
    std::vector<std::int32_t> order_;    // stroke indices, ascending within each bucket
};

// visit(i) for the strokes of a list of `count` whose anchors times scale can lie in
// [x0, x1) x [y0, y1), ascending: the index's candidates when it was made from that list and
// can narrow it down (index may be null), else every stroke.
template <typename Visit>
void VisitAnchorCandidates(const StrokeAnchorIndex* index, std::size_t count, float x0, float x1,
                           float y0, float y1, float scale, Visit visit) {
    std::vector<int> candidates;
    if (index && index->StrokeCount() == count &&
        index->Candidates(x0, x1, y0, y1, scale, candidates)) {
        for (const int i : candidates)
            visit(std::size_t(i));
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        visit(i);
}

}  // namespace pigmora
