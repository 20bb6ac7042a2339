#include "styles/common/PaintingTile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace pigmora {
namespace {

// The finish's row conversions must give the per-pixel code's values in every lane: values
// below 0 and above 1, the ends themselves, products that the brightening takes past the
// maximum, and rows that end in a partial group of lanes.
TEST(FinishRows, ConversionsGiveThePerPixelValues) {
    std::vector<float> values;
    for (int i = -40; i <= 1100; ++i)
        values.push_back(float(i) / 997.0f);
    for (const float v : {0.0f, -0.0f, 1.0f, 0.99999994f, 1.0000001f, 254.5f / 255.0f, 1e-30f})
        values.push_back(v);
    std::vector<std::pair<VectorLanes, const char*>> lanes = {{VectorLanes::Scalar, "scalar"}};
    if (VectorLanesSupported(VectorLanes::Avx2))
        lanes.push_back({VectorLanes::Avx2, "avx2"});
    for (const auto& [kind, name] : lanes) {
        for (const int n : {int(values.size()), 13, 5}) {
            for (const int max : {255, 32768}) {
                std::vector<float> quotients(values.begin(), values.begin() + n);
                DivideRow(quotients.data(), float(max), n, kind);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(quotients[i]),
                              std::bit_cast<std::uint32_t>(values[i] / float(max)))
                        << name << " " << values[i] << " / " << max;
                }
                for (const double brightening : {1.0, 1.05, 1.1, 1.2}) {
                    std::vector<int> out(n, -1);
                    FinishedChannels(values.data(), n, max, brightening, out.data(), kind);
                    for (int i = 0; i < n; ++i) {
                        ASSERT_EQ(out[i], FinishedChannel(values[i], max, brightening))
                            << name << " " << values[i] << " max " << max << " x " << brightening;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace pigmora
