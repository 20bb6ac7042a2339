#include "imageops/PortableMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pigmora {
namespace {

// Distance in units in the last place between two finite floats of the same sign.
std::int64_t UlpDistance(float a, float b) {
    if (a == b)
        return 0;
    std::int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if ((ia < 0) != (ib < 0))
        return std::fabs(a - b) < 1e-30f ? 0 : 1 << 30;
    return std::llabs(std::int64_t(ia) - std::int64_t(ib));
}

TEST(PortableMathTest, SineAndCosineAgreeWithTheLibrary) {
    for (float degrees = -1080.0f; degrees <= 1080.0f; degrees += 0.37f) {
        const float x = degrees * 0.017453292f;
        const double s = std::sin(double(x)), c = std::cos(double(x));
        // Near zeros the absolute error is what matters.
        EXPECT_NEAR(PortableSin(x), s, 1e-7 + 6e-8 * std::fabs(s)) << degrees;
        EXPECT_NEAR(PortableCos(x), c, 1e-7 + 6e-8 * std::fabs(c)) << degrees;
        if (std::fabs(s) > 1e-3) {
            EXPECT_LE(UlpDistance(PortableSin(x), float(s)), 1) << degrees;
        }
        if (std::fabs(c) > 1e-3) {
            EXPECT_LE(UlpDistance(PortableCos(x), float(c)), 1) << degrees;
        }
    }
    EXPECT_EQ(PortableSin(0.0f), 0.0f);
    EXPECT_EQ(PortableCos(0.0f), 1.0f);
    EXPECT_EQ(PortableSin(90.0f * 0.017453292f), 1.0f);
    EXPECT_NEAR(PortableSin(1e6f), std::sin(1e6), 1e-6);
    EXPECT_TRUE(std::isnan(PortableCos(INFINITY)));
}

TEST(PortableMathTest, PowerAgreesWithTheLibrary) {
    for (float q = 0.001f; q <= 1.0001f; q += 0.0173f) {
        for (float e : {3.0f, 23.0f, 31.57f, 53.0f, 203.0f, 0.5f, 2.4f}) {
            const float expected = float(std::pow(double(q), double(e)));
            if (expected > 1e-37f) {
                EXPECT_LE(UlpDistance(PortablePow(q, e), expected), 1) << q << "^" << e;
            } else {
                EXPECT_LT(PortablePow(q, e), 1e-36f);
            }
        }
    }
    struct Case {
        float x, y, expected;
    };
    for (const Case& c :
         {Case{0.5f, 3.0f, 0.125f}, Case{1.0f, 203.0f, 1.0f}, Case{2.0f, 10.0f, 1024.0f},
          Case{0.0f, 3.0f, 0.0f}, Case{0.7f, 0.0f, 1.0f}, Case{1e-20f, 203.0f, 0.0f},
          Case{3.0f, 1.0f, 3.0f}, Case{100.0f, 30.0f, INFINITY}}) {
        EXPECT_EQ(PortablePow(c.x, c.y), c.expected) << c.x << "^" << c.y;
    }
    EXPECT_TRUE(std::isnan(PortablePow(-0.5f, 3.0f)));
}

// The relief's highlights and so the paintings' bytes follow these bits: a change in the order
// of the power's operations (or a faster, inexact one) shows here before it shows in a picture.
TEST(PortableMathTest, PowerKeepsItsBits) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const float y : {0.5f, 1.0f, 2.5f, 7.3f, 20.0f, 64.7f, 128.0f}) {
        for (int i = 1; i <= 20000; ++i) {
            const std::uint32_t bits =
                std::bit_cast<std::uint32_t>(PortablePow(float(i) / 5000.0f, y));
            for (int k = 0; k < 4; ++k)
                hash = (hash ^ ((bits >> (8 * k)) & 0xffu)) * 1099511628211ull;
        }
    }
    EXPECT_EQ(hash, 7859868758113990574ull);
}

// Every lane of the batch must give the scalar function's bits: the inputs of the bit test
// above, the values the scalar treats apart mixed in among regular ones at every lane
// position, results that overflow or underflow, and lengths that leave a partial group.
TEST(PortableMathTest, BatchPowerGivesTheScalarBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x;
    for (int i = 1; i <= 20000; ++i)
        x.push_back(float(i) / 5000.0f);
    for (const float special : {0.0f, -0.0f, -0.5f, 1.0f, inf, -inf, nan, 1e-40f,
                                std::numeric_limits<float>::min(), 3e38f, 1e-30f, 1e30f}) {
        for (int at = 0; at < 9; ++at) {
            for (int j = 0; j < 9; ++j)
                x.push_back(j == at ? special : 0.3f + 0.07f * float(j));
        }
    }
    std::vector<std::pair<VectorLanes, const char*>> lanes = {{VectorLanes::Scalar, "scalar"}};
    if (VectorLanesSupported(VectorLanes::Avx2))
        lanes.push_back({VectorLanes::Avx2, "avx2"});
    for (const auto& [kind, name] : lanes) {
        for (const float y :
             {0.5f, 1.0f, 2.5f, 7.3f, 20.0f, 64.7f, 128.0f, 203.0f, -3.0f, 0.0f, inf, nan}) {
            for (const int n : {int(x.size()), 7, 3}) {
                std::vector<float> out(n, 42.0f);
                PortablePowBatch(x.data(), y, out.data(), n, kind);
                std::vector<float> inPlace(x.begin(), x.begin() + n);
                PortablePowBatch(inPlace.data(), y, inPlace.data(), n, kind);
                int wrong = 0;
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t expected =
                        std::bit_cast<std::uint32_t>(PortablePow(x[i], y));
                    if (std::bit_cast<std::uint32_t>(out[i]) != expected ||
                        std::bit_cast<std::uint32_t>(inPlace[i]) != expected) {
                        if (++wrong <= 3)
                            ADD_FAILURE() << name << ": " << x[i] << "^" << y << " at " << i
                                          << " gives " << out[i] << " / " << inPlace[i]
                                          << ", scalar " << PortablePow(x[i], y);
                    }
                }
                EXPECT_EQ(wrong, 0) << name << " y " << y << " n " << n;
            }
        }
    }
}
}  // namespace
}  // namespace pigmora
