/*
 * Registers a filter maker that returns a new Pigmora for id 0 and null for other ids.
 */
#include "render/Pigmora.h"

#include "filter/FilterFactory.h"

namespace pigmora {

namespace {
std::shared_ptr<Filter> MakePigmora(int filterId) {
    if (filterId != 0)
        return nullptr;
    return std::make_shared<Pigmora>(filterId);
}
}  // namespace

void InstallPigmoraFilterMaker() {
    SetFilterMaker(MakePigmora);
}

}  // namespace pigmora
