// The compiled resources of the windows and controls: every icon under ":/icons/". Linked as
// a static library, they are registered only by InitUiResources(); call it once before the
// first icon is loaded (calling it again does no harm). Thread: the GUI thread, at start.
#pragma once

namespace pigmora {

void InitUiResources();

}  // namespace pigmora
