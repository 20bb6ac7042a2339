// The ten media under the short names the benchmark cases use.
#pragma once

#include <array>

#include "filter/ParameterMap.h"

namespace pigmora::bench {

// Holds a bare pointer to the label, so a row must name a string that lives as long as the
// program, as the literals below do.
struct BenchMedium {
    const char* name;
    ParameterKey code;
};

// The table is built on the first call, so registrars that run before main can use it whatever the
// order of their files. The size is fixed at 10: an eleventh row fails to compile, while a missing
// one would leave a null name at the end.
inline const std::array<BenchMedium, 10>& BenchMedia() {
    static const std::array<BenchMedium, 10> media = {{{"oil", "FiOP"_key},
                                                       {"impasto", "FiIM"_key},
                                                       {"pastel", "FiPA"_key},
                                                       {"pencil", "FiPS"_key},
                                                       {"ink", "FiIN"_key},
                                                       {"colorpencil", "FiCP"_key},
                                                       {"watercolor", "FiWA"_key},
                                                       {"pointillism", "FiPO"_key},
                                                       {"comics", "FiCO"_key},
                                                       {"stylize", "FiST"_key}}};
    return media;
}

}  // namespace pigmora::bench
