// Makes filters by id. The filter that renders lives above this library (it owns render
// pipelines), so the render library installs the maker at start-up; until then no filter can
// be made. Installed once on the GUI thread.
#pragma once

#include <memory>

#include "filter/Filter.h"

namespace pigmora {

using FilterMaker = std::shared_ptr<Filter> (*)(int filterId);

void SetFilterMaker(FilterMaker maker);
// A new filter with its parameters entered into the registry, or null for an id the maker
// does not know (or without a maker).
std::shared_ptr<Filter> CreateFilter(int filterId);

}  // namespace pigmora
