// The abort question of one preview tile's render. The GUI thread raises and clears the flag;
// the tile's tasks read it on the pool threads. It is the tile's own, so stopping the preview
// never stops another render (the final render and the batch thumbnails have their own).
#pragma once

#include <atomic>

#include "image/Progress.h"

namespace pigmora {

class PreviewRenderAbortTester : public AbortTester {
public:
    bool IsAborted() override { return flag_.load(std::memory_order_relaxed) != 0; }
    // ThrowIfAborted is the base's: RenderAbortException while the flag is raised.
    void SetAborted(bool aborted) { flag_.store(aborted ? 1 : 0, std::memory_order_relaxed); }

private:
    std::atomic<int> flag_{0};
};

}  // namespace pigmora
