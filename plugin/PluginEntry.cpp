// The library's only export and its unload hook.
#include "plugin/FilterGlobals.h"

extern "C" __attribute__((visibility("default"))) void PigmoraEntryPoint(std::int16_t selector,
                                                                         FilterRecord* record,
                                                                         intptr_t* /*data*/,
                                                                         std::int16_t* result) {
    if (!record)
        return;
    pigmora::DispatchSelector(selector, record, result);
}

// A host that unloads the library in the middle of a run still closes the link.
__attribute__((destructor)) static void UnloadPigmoraFilter() {
    pigmora::PluginState& state = pigmora::State();
    delete state.globals;
    state.globals = nullptr;
    pigmora::ServerProxy::ReapKeptChild();
}
