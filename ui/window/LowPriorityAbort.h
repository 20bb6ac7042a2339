// The abort receiver of the window's thumbnail renders: no progress, and an abort that only
// the window raises (when it is closed while a thumbnail renders). GUI thread; the render's
// wait loop reads the flag there.
#pragma once

#include "filter/IHostAdapter.h"

namespace pigmora {

class LowPriorityAbort : public ProgressAbortDelegate {
public:
    bool IsAborted() override { return aborted; }
    void SetProgress(double) override {}
    void SetBatchProgress(double) override {}

    bool aborted = false;
};

}  // namespace pigmora
