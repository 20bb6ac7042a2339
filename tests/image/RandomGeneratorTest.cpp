/*
 * Checks the generator through its observable state: the tests seed it, draw or jump, then compare
 * State() or the drawn value with fixed numbers or with a second generator. Seeding already
 * performs one step, and a draw steps first and derives its result from the new state, so expected
 * values are one step further on than the seed suggests. Changes to the step, the seed folding or
 * the scaling of a draw show up here as changed numbers.
 */
#include "image/RandomGenerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>

namespace pigmora {
namespace {

// The seed is reduced modulo 2147483646 into 0..2147483645, one is added, and one multiplication
// by 16807 modulo 2147483647 follows. Seed 1 gives 2 * 16807 = 33614. Seed -1 folds to 2147483645,
// starts at 2147483646 and steps to 2147483647 - 16807. Zero is excluded because the
// multiplication would stay there.
TEST(RandomGenerator, SeedingFoldsTheValueIntoTheCycleAndSteps) {
    struct Case {
        int seed;
        int state;
    } cases[] = {
        {0, 16807},       {2147483646, 16807},   {1, 33614}, {-1, 2147483647 - 16807},
        {INT_MAX, 33614}, {INT_MIN, 2147450033},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RandomGenerator(c.seed).State(), c.state) << c.seed;
        RandomGenerator reseeded(12345);
        reseeded.NextInt(10);
        reseeded.SetSeed(c.seed);
        EXPECT_EQ(reseeded.State(), c.state) << c.seed;
    }
}

// The minimal standard generator started at 1 reaches 1043618065 after 10000 steps; seeding
// with 0 takes the first of them.
TEST(RandomGenerator, MatchesTheMinimalStandardCheckValue) {
    RandomGenerator g(0);
    // Only 9999 draws, because the constructor has taken the first step.
    for (int i = 1; i < 10000; ++i)
        g.NextInt(1000);
    EXPECT_EQ(g.State(), 1043618065);
}

// Jumping ahead lands where stepping does, including across the full period (2^31 - 2 steps
// bring every state back) and for counts beyond it.
TEST(RandomGenerator, DiscardEqualsThatManyDraws) {
    for (const std::uint64_t n : {0ull, 1ull, 2ull, 99ull, 9999ull, 123457ull}) {
        RandomGenerator stepped(77), jumped(77);
        for (std::uint64_t i = 0; i < n; ++i)
            stepped.NextInt(2);
        jumped.Discard(n);
        EXPECT_EQ(jumped.State(), stepped.State()) << n;
    }
    RandomGenerator g(0);
    g.Discard(9999);
    EXPECT_EQ(g.State(), 1043618065);
    const int start = RandomGenerator(5).State();
    RandomGenerator period(5), beyond(5), past(5);
    period.Discard(2147483646ull);
    EXPECT_EQ(period.State(), start);
    // Three full periods plus ten need more than 32 bits, so the count must stay 64-bit to land on
    // the same state as ten steps.
    beyond.Discard(2147483646ull * 3 + 10);
    past.Discard(10);
    EXPECT_EQ(beyond.State(), past.State());
}

TEST(RandomGenerator, DrawsDeriveFromTheNextState) {
    // The states that follow seed 1.
    const int states[] = {564950498, 1097816499, 1969887316, 140734213, 940422544};

    RandomGenerator ints(1);
    // Integer draws are the state modulo the limit: 564950498 % 100 = 98. The ranged draw takes it
    // modulo the width 7 and adds the lower bound, so the same state, divisible by 7, gives -3.
    const int expectedInts[] = {98, 99, 16, 13, 44};
    for (int expected : expectedInts)
        EXPECT_EQ(ints.NextInt(100), expected);

    RandomGenerator ranged(1);
    const int expectedRanged[] = {-3, 0, 2, 1, 2};
    for (int expected : expectedRanged)
        EXPECT_EQ(ranged.NextIntInRange(-3, 4), expected);

    RandomGenerator doubles(1);
    RandomGenerator doubleRanges(1);
    RandomGenerator floats(1);
    RandomGenerator floatRanges(1);
    // Double draws divide by 2147483647 and float draws by 2147483648, so the two are not
    // interchangeable.
    for (int s : states) {
        EXPECT_DOUBLE_EQ(doubles.NextDouble(10.0), s / 2147483647.0 * 10.0);
        EXPECT_DOUBLE_EQ(doubleRanges.NextDoubleInRange(-2.0, 6.0), s / 2147483647.0 * 8.0 - 2.0);
        EXPECT_FLOAT_EQ(floats.NextFloat(10.0f), float(s) / 2147483648.0f * 10.0f);
        EXPECT_FLOAT_EQ(floatRanges.NextFloatInRange(-2.0f, 6.0f),
                        float(s) / 2147483648.0f * 8.0f - 2.0f);
        EXPECT_EQ(floats.State(), s);
    }
}

TEST(RandomGenerator, SameSeedRepeatsAndCopiesRunOnIndependently) {
    RandomGenerator a(987654), b(987654);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.NextInt(1 << 30), b.NextInt(1 << 30));
    RandomGenerator copy = a;
    const double next = a.NextDouble(1.0);
    EXPECT_EQ(copy.NextDouble(1.0), next);
    // This second draw puts a one step ahead of copy, which would otherwise hold an equal state.
    a.NextDouble(1.0);
    EXPECT_NE(copy.State(), a.State());
}

TEST(RandomGenerator, DrawsStayInTheirRanges) {
    RandomGenerator g(20240611);
    for (int i = 0; i < 100000; ++i) {
        const int n = g.NextInt(7);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 7);
        ASSERT_GE(g.State(), 1);
        ASSERT_LE(g.State(), 2147483646);
        const int r = g.NextIntInRange(-5, 5);
        ASSERT_GE(r, -5);
        ASSERT_LT(r, 5);
        EXPECT_EQ(g.NextIntInRange(42, 43), 42);
        const double d = g.NextDoubleInRange(2.0, 3.0);
        ASSERT_GT(d, 2.0);
        ASSERT_LT(d, 3.0);
        const float f = g.NextFloat(1.0f);
        ASSERT_GT(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

// The largest state, 2147483646, rounds to 2^31 as a float: float draws may reach their upper
// bound while double draws stay below it.
TEST(RandomGenerator, FloatDrawsCanReachTheUpperBound) {
    // Seeding with this value gives state 739806647, and the next step gives 2147483646. The
    // copies are made before the first draw so that they reach it too.
    const int seedBeforeLargestState = 671875338;
    RandomGenerator g(seedBeforeLargestState);
    RandomGenerator d = g, r = g;
    EXPECT_EQ(g.NextFloat(3.0f), 3.0f);
    EXPECT_EQ(g.State(), 2147483646);
    EXPECT_EQ(r.NextFloatInRange(2.0f, 5.0f), 5.0f);
    EXPECT_LT(d.NextDouble(1.0), 1.0);
}

TEST(RandomGenerator, TimeSeedingUsesTheCurrentSecond) {
    const std::time_t before = std::time(nullptr);
    RandomGenerator fromConstructor;
    RandomGenerator reseeded(5);
    reseeded.ReseedFromTime();
    const std::time_t after = std::time(nullptr);
    // The clock may tick between the two readings, so a seed from any second in the interval is
    // accepted.
    auto seededAt = [](std::time_t t) {
        return RandomGenerator(static_cast<int>(static_cast<std::uint32_t>(t))).State();
    };
    for (const RandomGenerator& g : {fromConstructor, reseeded}) {
        bool matched = false;
        for (std::time_t t = before; t <= after; ++t)
            matched = matched || g.State() == seededAt(t);
        EXPECT_TRUE(matched) << g.State();
    }
}

}  // namespace
}  // namespace pigmora
