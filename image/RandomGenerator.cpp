/*
 * Seeds the generator and jumps its state ahead without drawing the numbers between.
 */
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
    // r + 1 lies in 1 .. 2147483646; a state of 0 would stay 0 forever.
    state_ = r + 1;
    Step();
}

void RandomGenerator::Discard(std::uint64_t n) {
    constexpr std::uint64_t kModulus = 2147483647, kMultiplier = 16807;
    // Both factors stay below 2^31, so every product fits in 64 bits.
    std::uint64_t state = std::uint64_t(state_), power = kMultiplier;
    for (; n != 0; n >>= 1) {
        // The set bits of n pick the powers: n = 5 multiplies by 16807^1 and 16807^4.
        if (n & 1)
            state = state * power % kModulus;
        power = power * power % kModulus;
    }
    state_ = int(state);
}

void RandomGenerator::ReseedFromTime() {
    SetSeed(static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr))));
}

}  // namespace pigmora
