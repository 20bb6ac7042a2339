// Storage of placed stroke lists kept for the lists that replace them. A list of a large picture
// runs to tens of megabytes; freshly mapped memory costs a page fault per page on first touch,
// which on virtual machines costs more than placing the strokes, and the allocator's per-thread
// pools rarely hand a block freed on one thread to the next list made on another. So a
// renderer gives its lists back here when it goes, and the next placement takes the storage
// that fits, with its pages already in place.
//
// Process-wide and thread-safe. At most kStrokeListStoreBytes of capacity is kept; a list given
// back beyond that is freed as before.
#pragma once

#include <cstddef>
#include <vector>

#include "strokes/StrokeRecord.h"

namespace pigmora {

constexpr std::size_t kStrokeListStoreBytes = std::size_t(512) << 20;

// Takes the list's storage (the list is left empty, without storage).
void GiveBackStrokeList(std::vector<StrokeRecord>& list);
template <typename Lists>
void GiveBackStrokeLists(Lists& lists) {
    for (auto& list : lists)
        GiveBackStrokeList(list);
}

// An empty list with room for at least `count` records: the smallest kept storage that holds
// them and is at most twice as large, else new storage.
std::vector<StrokeRecord> TakeStrokeList(std::size_t count);

}  // namespace pigmora
