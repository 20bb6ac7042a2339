// The placed strokes of a list by the rows their anchors lie on, so that a tile visits only the
// strokes anchored near its own rows instead of testing the whole list: with the list cut into
// many cells and bands, the whole-list test would be paid once per band.
//
// Rows are in the list's own units (working pixels), so one index serves every drawing scale.
// Candidates are a superset of the strokes whose scaled anchor y lies in the asked range: the
// caller keeps its exact test, and the index only spares it the strokes far away. A stroke
// whose y is not a finite number is never a candidate (no range can hold it).
//
// Built once by a setup task, then only read: any number of tiles may ask at once.
#pragma once

#include <cstdint>
#include <vector>

#include "strokes/StrokeRecord.h"

namespace pigmora {

class StrokeRowIndex {
public:
    StrokeRowIndex() = default;
    explicit StrokeRowIndex(const std::vector<StrokeRecord>& strokes);

    std::size_t StrokeCount() const { return count_; }

    // The indices (ascending) of the strokes whose anchor y times scale can lie in [y0, y1).
    // False, with out untouched, when the index cannot narrow the list down (a scale that is
    // not a positive finite number, or an empty index).
    bool Candidates(float y0, float y1, float scale, std::vector<int>& out) const;

private:
    std::size_t count_ = 0;
    double top_ = 0.0;                   // working y of the first row of buckets
    double rowHeight_ = 1;               // working rows per bucket
    std::vector<std::uint32_t> starts_;  // bucket b holds order_[starts_[b] .. starts_[b + 1])
    std::vector<std::int32_t> order_;    // stroke indices, ascending within each bucket
};

}  // namespace pigmora
