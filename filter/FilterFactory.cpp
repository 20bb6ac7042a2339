/*
 * Keeps the maker in an atomic pointer and calls InitParameters on each new filter, so the
 * registry is filled before CreateGeneralFilter reads defaults.
 */
#include "filter/FilterFactory.h"

#include <atomic>

namespace pigmora {

namespace {
std::atomic<FilterMaker> g_maker{nullptr};
}

void SetFilterMaker(FilterMaker maker) {
    g_maker.store(maker);
}

std::shared_ptr<Filter> CreateFilter(int filterId) {
    const FilterMaker maker = g_maker.load();
    if (!maker)
        return nullptr;
    std::shared_ptr<Filter> filter = maker(filterId);
    if (filter)
        filter->InitParameters();
    return filter;
}

}  // namespace pigmora
