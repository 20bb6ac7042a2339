// Stand-in for the shared settings-group constant until ui/common provides it.
#pragma once

namespace pigmora {

inline constexpr char FilterDialogGroup[] = "FilterDialog";

}  // namespace pigmora
