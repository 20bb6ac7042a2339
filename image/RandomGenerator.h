// The one pseudo-random source of the render engine: the minimal standard Park-Miller
// generator (multiplier 16807, modulus 2^31 - 1). Every draw advances the state one step and
// derives its result from the new state s (1 .. 2147483646), so a render with the same seed
// repeats exactly. A small value object: each task owns its own and never shares it.
#pragma once

#include <cstdint>

namespace pigmora {

class RandomGenerator {
public:
    // Seeded from the current calendar time in seconds.
    RandomGenerator();
    explicit RandomGenerator(int seed) { SetSeed(seed); }

    // state = (seed mod 2147483646, made non-negative) + 1, then one step.
    void SetSeed(int seed);
    void ReseedFromTime();

    // s mod n; n >= 1.
    int NextInt(int n) { return Step() % n; }
    // a + s mod (b - a); b > a.
    int NextIntInRange(int a, int b) { return a + Step() % (b - a); }
    // s / 2147483647 * x: strictly inside (0, x) for x > 0.
    double NextDouble(double x) { return Step() / 2147483647.0 * x; }
    double NextDoubleInRange(double a, double b) { return Step() / 2147483647.0 * (b - a) + a; }
    // float(s) * 2^-31 * x in single precision: can return exactly x.
    float NextFloat(float x) { return float(Step()) * kFloatScale * x; }
    float NextFloatInRange(float a, float b) { return float(Step()) * kFloatScale * (b - a) + a; }

    int State() const { return state_; }

    // Moves on as n draws would, in O(log n): the state times 16807^n, modulo 2^31 - 1. Lets
    // parallel loops start each chunk where one sequential loop would stand.
    void Discard(std::uint64_t n);

private:
    static constexpr float kFloatScale = 4.656612873077392578125e-10f;  // 2^-31
    int Step() {
        // Schrage's method keeps every intermediate inside 32 bits.
        int s = 16807 * (state_ % 127773) - 2836 * (state_ / 127773);
        if (s <= 0)
            s += 2147483647;
        state_ = s;
        return s;
    }
    int state_ = 1;
};

}  // namespace pigmora
