// The library's property list (how a host finds the filter, its menu place, entry point and
// the documents it accepts) and its scripting terminology (the names of the recorded
// parameters), byte for byte: every integer and every four-character code little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace pigmora {

const std::vector<std::uint8_t>& PropertyList();
const std::vector<std::uint8_t>& Terminology();

inline constexpr const char* kWaitDialogTitle = "Pigmora 3";
inline constexpr const char* kWaitDialogText =
    "The Corvane plug-in is running in a different window.\nTo return to Photoshop, please go "
    "to the Corvane Window and press OK or cancel.";

}  // namespace pigmora
