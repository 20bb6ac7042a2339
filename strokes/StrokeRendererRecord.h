// The stroke lists that the paint, pastel, comics and stylize stroke renderers hold for their
// tile renders: a shared reference the medium chooses (Shared), the placed strokes, the stroke
// paths, lists of plain per-stroke values (Value, the medium's) and lists of stroke paths.
// The setup task fills a record; afterwards tile tasks only read it, on any number of threads.
//
// Members are released in the reverse of their order: the lists of path lists, the value
// lists, the paths, the strokes, and the shared reference last. DeleteStrokeRenderer is the
// deleter of the shared reference to a record (and the clean-up when creating that reference
// fails); a null pointer does nothing.
#pragma once

#include <memory>
#include <vector>

#include "strokes/StrokePath.h"
#include "strokes/StrokeRecord.h"

namespace pigmora {

template <typename Shared, typename Value>
struct StrokeRendererRecord {
    std::shared_ptr<Shared> shared;
    std::vector<StrokeRecord> strokes;
    std::vector<StrokePath> paths;
    std::vector<std::vector<Value>> values;
    std::vector<std::vector<StrokePath>> pathLists;
};

template <typename Record>
void DeleteStrokeRenderer(Record* renderer) {
    delete renderer;
}

}  // namespace pigmora
