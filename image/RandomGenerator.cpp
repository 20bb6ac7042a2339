#include "image/RandomGenerator.h"

#include <ctime>

namespace pigmora {

RandomGenerator::RandomGenerator() {
    ReseedFromTime();
}

void RandomGenerator::SetSeed(int seed) {
    int r = seed % 2147483646;
    if (r < 0)
        r += 2147483646;
    state_ = r + 1;
    Step();
}

void RandomGenerator::ReseedFromTime() {
    SetSeed(static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr))));
}

}  // namespace pigmora
