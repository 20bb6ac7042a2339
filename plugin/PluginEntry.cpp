// The library's exports (its entry point and its resources) and its unload hook.
#include <cstring>

#include "plugin/FilterGlobals.h"
#include "plugin/PluginResources.h"

extern "C" __attribute__((visibility("default"))) void PigmoraEntryPoint(std::int16_t selector,
                                                                         FilterRecord* record,
                                                                         intptr_t* /*data*/,
                                                                         std::int16_t* result) {
    if (!record)
        return;
    pigmora::DispatchSelector(selector, record, result);
}

extern "C" __attribute__((visibility("default"))) const std::uint8_t* PigmoraResource(
    const char* type, std::int16_t id, std::int32_t* size) {
    const std::vector<std::uint8_t>* bytes = pigmora::ResourceBytes(type, id);
    if (size)
        *size = bytes ? std::int32_t(bytes->size()) : 0;
    return bytes ? bytes->data() : nullptr;
}

// A host that unloads the library in the middle of a run still closes the link.
__attribute__((destructor)) static void UnloadPigmoraFilter() {
    pigmora::PluginState& state = pigmora::State();
    delete state.globals;
    state.globals = nullptr;
    pigmora::ServerProxy::ReapKeptChild();
}
