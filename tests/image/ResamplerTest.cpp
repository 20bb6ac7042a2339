/*
 * Compares the production resampler with a slow implementation written out in the reference
 * namespace, pixel by pixel and without tolerance. Noise images are sent through both for each
 * kernel code from 0 to 5, over enlargements, reductions, offset rects and tiny sources. Extents
 * define the scale while image rects define which pixels exist, and that separation lets a tile be
 * rendered on its own. Further tests pin the tile result, the unknown kernel codes, the stretch
 * factor and the entry point that works on untyped buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageImpl.h"
#include "image/Resampler.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// A slow, literal re-derivation of the resampler, one destination value at a time, with no
// ring of rows, no precomputed offsets and no shared code with the product. The optimised
// passes must reproduce it bit for bit: seeded renders depend on it.
namespace reference {

constexpr int kTableSize = 10000;

// Widens kernels 1 and 3 for reductions so that more source pixels contribute. The ratios use the
// distance between first and last pixel, hence the minus one, and the inner maximum prevents
// division by zero for one-pixel sizes. Reducing 200 to 100 gives 0.9 * 199 / 99, about 1.81; 400
// to 100 gives about 3.63, which is capped at 2 so that the support fits the available taps.
float Stretch(int kernel, const Rect& sourceExtent, const Rect& destExtent) {
    if (kernel != 1 && kernel != 3)
        return 1.0f;
    const float rx =
        float(std::max(sourceExtent.Width() - 1, 1)) / float(std::max(destExtent.Width() - 1, 1));
    const float ry =
        float(std::max(sourceExtent.Height() - 1, 1)) / float(std::max(destExtent.Height() - 1, 1));
    const float l = 0.9f * std::max(rx, ry);
    if (l < 1.0f)
        return 1.0f;
    return std::min(l, 2.0f);
}

// Samples one half of the symmetric kernel at 10000 evenly spaced distances, from 0 at index 0 to
// the span at index 9999. The span is 2 for the four-tap kernels and 4 for the eight-tap ones.
// Most of the arithmetic is in float and its order matters, because results are compared bit for
// bit.
std::vector<float> Table(int kernel, float m) {
    const float span = kernel <= 2 ? 2.0f : 4.0f;
    const float inverseM = 1.0f / m;
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const float x = float(i) * span / 9999.0f;
        if (kernel == 1) {
            // Limiting x to m makes the weight exactly zero from distance m outwards.
            const float c = std::min(std::max(x, 0.0f), m);
            table[i] = (1.0f - c / m) * inverseM;
        } else if (kernel == 2) {
            // The two cubic pieces meet at zero for x = 1, and the second returns to zero at x =
            // 2, so the weights have no jump.
            if (x <= 1.0f) {
                table[i] = ((1.5f * x - 2.5f) * x) * x + 1.0f;
            } else if (x <= 2.0f) {
                table[i] = ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
            } else {
                table[i] = 0.0f;
            }
        } else {
            const float v = std::min(std::max(x, 0.0f), m) / m;
            float value = 1.0f;
            // The formula divides by d squared, so distance zero keeps the limit value 1 set
            // above.
            if (v != 0.0f) {
                const double d = v;
                value = float(2.0 * std::sin(3.141592654 * d) * std::sin(1.570796327 * d) /
                              (d * 9.869604403666765 * d));
            }
            // The factor 1 / m cancels when the taps are normalised, except for its effect on
            // float rounding.
            table[i] = value * inverseM;
        }
    }
    return table;
}

// Converts a distance to a table index by truncation, not by interpolation. With four taps,
// distance 1 gives 4999.5 and so index 4999, whose sample lies just short of 1. A neighbour
// exactly one pixel away therefore keeps a tiny weight. The minimum guards the end of the table.
float Lookup(const std::vector<float>& table, int taps, float distance) {
    const float perUnit = taps == 4 ? 0.5f : 0.25f;
    const int index = int(distance * perUnit * 9999.0f);
    return table[std::min(index, kTableSize - 1)];
}

// Mirrored once without repeating the edge, then clamped for sources narrower than the taps.
int Mirror(int c, int size) {
    if (c < 0) {
        c = -c;
    } else if (c > size - 1) {
        c = 2 * (size - 1) - c;
    }
    // For size 5, -2 becomes 2 and 6 becomes 2. For size 1, -1 becomes 1, which is still outside,
    // so the clamp has to follow the reflection.
    return std::clamp(c, 0, size - 1);
}

struct AxisTaps {
    int first = 0;  // absolute source coordinate of the first tap
    std::vector<float> weights;
};

// Columns measure the tap distances from the fraction A; rows from the coordinate itself.
AxisTaps Taps(double scale, int d, int taps, bool isRow, const std::vector<float>& table) {
    // Four taps cover offsets -1..2 and eight cover -3..4 around the truncated coordinate. With
    // scale 0.5 and d = 3, t is 1.5 and k is 1, so four taps read 0..3 at distances 1.5, 0.5, 0.5
    // and 1.5.
    const int firstOffset = taps == 4 ? -1 : -3;
    const float t = float(scale * double(d));
    const int k = int(t);
    const float a = t - float(k);
    AxisTaps out;
    out.first = k + firstOffset;
    float sum = 0.0f;
    for (int j = firstOffset; j < firstOffset + taps; ++j) {
        // Both forms are the same distance mathematically, but float rounding can differ and
        // select a neighbouring table entry, so they must not be merged.
        const float distance = isRow ? std::fabs(t - float(k + j)) : std::fabs(a - float(j));
        out.weights.push_back(Lookup(table, taps, distance));
        sum += out.weights.back();
    }
    // Dividing by the sum makes the weights add up to one within rounding, so that flat areas keep
    // their level.
    const float inverse = 1.0f / sum;
    for (float& w : out.weights)
        w *= inverse;
    return out;
}

template <typename T>
void Separable(Image<T>& dest, const Image<T>& source, const Rect& sourceExtent,
               const Rect& destExtent, int kernel) {
    const int taps = kernel <= 2 ? 4 : 8;
    // Stretch and scale come from the extents, never from the image rects, so a tile gets the same
    // weights as the whole image.
    const std::vector<float> table = Table(kernel, Stretch(kernel, sourceExtent, destExtent));
    const double sx = double(sourceExtent.Width()) / double(destExtent.Width());
    const double sy = double(sourceExtent.Height()) / double(destExtent.Height());
    const Rect& sr = source.GetRect();
    const Rect& dr = dest.GetRect();
    // Sixteen-bit channels use 0..32768 as their range here, not the full range of the type.
    const float top = sizeof(T) == 1 ? 255.0f : 32768.0f;
    for (int y = dr.y0; y < dr.y1; ++y) {
        const AxisTaps rows = Taps(sy, y, taps, true, table);
        for (int x = dr.x0; x < dr.x1; ++x) {
            const AxisTaps cols = Taps(sx, x, taps, false, table);
            for (int c = 0; c < dest.format.totalChannels; ++c) {
                float m = 0.0f;
                for (int i = 0; i < taps; ++i) {
                    // The tap positions are absolute, while mirroring works relative to the source
                    // rect, so the rect's origin is subtracted here and added back when the pixel
                    // is read.
                    const int row = Mirror(rows.first + i - sr.y0, sr.Height());
                    float h = 0.0f;
                    for (int j = 0; j < taps; ++j) {
                        const int col = Mirror(cols.first + j - sr.x0, sr.Width());
                        const float p = float(source.PixelPointer(sr.x0 + col, sr.y0 + row)[c]) *
                                        cols.weights[j];
                        h = j == 0 ? p : h + p;
                    }
                    // The rounding half goes in with the first row, before the others are added.
                    // Adding it at the end would be the same sum on paper but could change the
                    // last float bit and, near a whole number, the pixel.
                    m = i == 0 ? h * rows.weights[0] + 0.5f : m + h * rows.weights[i];
                }
                // With the half already included, floor rounds to nearest. The clamp is needed
                // because kernels with negative weights can overshoot the channel range next to
                // sharp edges.
                dest.PixelPointer(x, y)[c] = T(std::clamp(std::floor(m), 0.0f, top));
            }
        }
    }
}

template <typename T>
void CopyPixel(Image<T>& dest, int x, int y, const Image<T>& source, int sx, int sy) {
    // Copies as many channels as the destination has, so both images need the same layout.
    std::copy_n(source.PixelPointer(sx, sy), dest.format.totalChannels, dest.PixelPointer(x, y));
}

template <typename T>
std::unique_ptr<Image<T>> Resample(const Image<T>& source, const Rect& sourceExtent,
                                   const Rect& destRect, const Rect& destExtent, int kernel) {
    auto dest = std::make_unique<Image<T>>(source.format, destRect);
    const double sx = double(sourceExtent.Width()) / double(destExtent.Width());
    const double sy = double(sourceExtent.Height()) / double(destExtent.Height());
    const Rect& sr = source.GetRect();
    if (kernel == 0) {
        // Kernel 0 samples at pixel centres: at scale 2, x = 3 reads floor(3 * 2 + 1) = 7. The
        // result is limited to pixels that are both in the image and in the source extent, so a
        // partial extent never picks up pixels beyond it.
        const Rect clamp = sr.Intersected(sourceExtent);
        for (int y = destRect.y0; y < destRect.y1; ++y) {
            for (int x = destRect.x0; x < destRect.x1; ++x) {
                const int u = int(std::floor(float(double(x) * sx + 0.5 * sx)));
                const int v = int(std::floor(float(double(y) * sy + 0.5 * sy)));
                CopyPixel(*dest, x, y, source, std::clamp(u, clamp.x0, clamp.x1 - 1),
                          std::clamp(v, clamp.y0, clamp.y1 - 1));
            }
        }
    } else if (kernel == 5) {
        // Kernel 5 rounds the scaled corner instead: at scale 2, x = 3 reads 6, not 7. It is
        // limited by the source image alone, and equal image rects turn it into a plain copy
        // whatever the extents say.
        const bool sameRect = sr == destRect;
        for (int y = destRect.y0; y < destRect.y1; ++y) {
            for (int x = destRect.x0; x < destRect.x1; ++x) {
                if (sameRect) {
                    CopyPixel(*dest, x, y, source, x, y);
                    continue;
                }
                const int u = std::clamp(int(std::floor(sx * x + 0.5)) - sr.x0, 0, sr.Width() - 1);
                const int v = std::clamp(int(std::floor(sy * y + 0.5)) - sr.y0, 0, sr.Height() - 1);
                CopyPixel(*dest, x, y, source, sr.x0 + u, sr.y0 + v);
            }
        }
    } else {
        Separable(*dest, source, sourceExtent, destExtent, kernel);
    }
    return dest;
}

}  // namespace reference

template <typename T>
std::unique_ptr<Image<T>> Resampled(const Image<T>& source, const Rect& sourceExtent,
                                    const Rect& destRect, const Rect& destExtent, int kernel) {
    auto dest = std::make_unique<Image<T>>(source.format, destRect);
    // The fill marks pixels the resampler leaves alone, so a gap in its output differs from the
    // expected image instead of holding arbitrary memory.
    dest->Fill(T(7));
    dest->ResampleFrom(source, sourceExtent, destExtent, kernel);
    return dest;
}

// The first differing component, to make a failing comparison readable.
template <typename T>
std::string FirstDifference(const Image<T>& a, const Image<T>& b, const Rect& r) {
    // Scans in row order and returns an empty string when nothing differs. Both images must cover
    // r and have the same channel count.
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            for (int c = 0; c < a.format.totalChannels; ++c) {
                const int p = a.PixelPointer(x, y)[c], q = b.PixelPointer(x, y)[c];
                if (p != q) {
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                           std::to_string(c) + ": " + std::to_string(p) + " vs " +
                           std::to_string(q);
                }
            }
        }
    }
    return "";
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ", " + std::to_string(r.x1) +
           ", " + std::to_string(r.y1) + ")";
}

const PixelFormat kFormats[] = {PixelFormat::RGB(), PixelFormat::RGBA(),
                                PixelFormat::SingleChannel()};

template <typename T>
class Resampler : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(Resampler, ChannelTypes);

TYPED_TEST(Resampler, EveryKernelMatchesTheLiteralComputation) {
    using T = TypeParam;
    // The source and dest fields are the image rects. The two extents set the scale, and they
    // differ from the image rects only where part of a source is enlarged.
    struct Case {
        const char* name;
        Rect source, sourceExtent, dest, destExtent;
    } cases[] = {
        {"up by two", Rect(0, 0, 23, 17), Rect(0, 0, 23, 17), Rect(0, 0, 46, 34),
         Rect(0, 0, 46, 34)},
        {"down by two", Rect(0, 0, 48, 36), Rect(0, 0, 48, 36), Rect(0, 0, 24, 18),
         Rect(0, 0, 24, 18)},
        {"odd reduction", Rect(0, 0, 37, 29), Rect(0, 0, 37, 29), Rect(0, 0, 17, 11),
         Rect(0, 0, 17, 11)},
        {"odd enlargement", Rect(0, 0, 13, 11), Rect(0, 0, 13, 11), Rect(0, 0, 31, 19),
         Rect(0, 0, 31, 19)},
        {"wider but lower", Rect(0, 0, 40, 20), Rect(0, 0, 40, 20), Rect(0, 0, 25, 33),
         Rect(0, 0, 25, 33)},
        // Consecutive destination rows skip more source rows than the ring holds.
        {"strong reduction", Rect(0, 0, 61, 53), Rect(0, 0, 61, 53), Rect(0, 0, 9, 7),
         Rect(0, 0, 9, 7)},
        {"source away from the origin", Rect(12, 8, 52, 38), Rect(12, 8, 52, 38),
         Rect(6, 4, 26, 19), Rect(6, 4, 26, 19)},
        {"part of the source", Rect(0, 0, 40, 30), Rect(0, 0, 20, 15), Rect(0, 0, 30, 24),
         Rect(0, 0, 30, 24)},
    };
    // The running seed gives each combination its own noise while keeping failures repeatable.
    int seed = 1;
    for (const Case& c : cases) {
        for (const PixelFormat& format : kFormats) {
            const auto source = test::MakeNoise<T>(format, c.source, seed++);
            for (int kernel = 0; kernel <= 5; ++kernel) {
                SCOPED_TRACE(std::string(c.name) + ", kernel " + std::to_string(kernel) + ", " +
                             std::to_string(format.totalChannels) + " channels");
                const auto expected =
                    reference::Resample(*source, c.sourceExtent, c.dest, c.destExtent, kernel);
                const auto actual =
                    Resampled(*source, c.sourceExtent, c.dest, c.destExtent, kernel);
                EXPECT_TRUE(test::SamePixels(*expected, *actual))
                    << FirstDifference(*expected, *actual, c.dest);
            }
        }
    }
}

TYPED_TEST(Resampler, SourcesSmallerThanTheTapsAreReadInside) {
    using T = TypeParam;
    const Rect sources[] = {Rect(0, 0, 1, 1), Rect(0, 0, 2, 7), Rect(0, 0, 7, 2), Rect(0, 0, 3, 3),
                            Rect(0, 0, 4, 4), Rect(0, 0, 1, 5), Rect(0, 0, 5, 1), Rect(3, 2, 7, 6)};
    const Rect dests[] = {Rect(0, 0, 9, 6), Rect(0, 0, 1, 1), Rect(0, 0, 3, 2), Rect(0, 0, 2, 9),
                          Rect(0, 0, 16, 16)};
    const T level = sizeof(T) == 1 ? T(137) : T(20000);
    int seed = 100;
    for (const Rect& s : sources) {
        // Offset sources keep the shared origin: their destinations start where they map.
        const auto constant =
            test::MakeImage<T>(PixelFormat::RGBA(), s, [&](int, int, int) { return level; });
        const auto noise = test::MakeNoise<T>(PixelFormat::RGBA(), s, seed++);
        for (const Rect& d : dests) {
            for (int kernel = 0; kernel <= 5; ++kernel) {
                SCOPED_TRACE(Describe(s) + " to " + Describe(d) + ", kernel " +
                             std::to_string(kernel));
                // A constant image must come out at exactly the same level. That fails if the
                // weights are not normalised or if a tap reads outside the source.
                const auto flat = Resampled(*constant, s, d, d, kernel);
                for (int y = d.y0; y < d.y1; ++y) {
                    for (int x = d.x0; x < d.x1; ++x) {
                        for (int c = 0; c < 4; ++c) {
                            ASSERT_EQ(flat->PixelPointer(x, y)[c], level) << x << ", " << y;
                        }
                    }
                }
                const auto expected = reference::Resample(*noise, s, d, d, kernel);
                const auto actual = Resampled(*noise, s, d, d, kernel);
                EXPECT_TRUE(test::SamePixels(*expected, *actual))
                    << FirstDifference(*expected, *actual, d);
            }
        }
    }
}

TYPED_TEST(Resampler, OneTileOfALargerDestinationGivesThePixelsOfTheWholeCall) {
    using T = TypeParam;
    struct Case {
        Rect source, dest;
    } cases[] = {{Rect(0, 0, 30, 20), Rect(0, 0, 45, 31)},
                 {Rect(0, 0, 50, 40), Rect(0, 0, 23, 17)}};
    for (const Case& c : cases) {
        const auto source = test::MakeNoise<T>(PixelFormat::RGBA(), c.source, 7);
        const Rect& d = c.dest;
        // An inner region, both extreme corners as single pixels, the lower half and a two-pixel
        // column make the passes start and stop at different places in the row and column
        // sequence.
        const Rect tiles[] = {Rect(7, 5, d.x1 - 6, d.y1 - 4), Rect(0, 0, 1, 1),
                              Rect(d.x1 - 1, d.y1 - 1, d.x1, d.y1), Rect(0, d.y1 / 2, d.x1, d.y1),
                              Rect(d.x1 / 3, 0, d.x1 / 3 + 2, d.y1)};
        for (int kernel = 0; kernel <= 5; ++kernel) {
            const auto whole = Resampled(*source, c.source, d, d, kernel);
            for (const Rect& tile : tiles) {
                SCOPED_TRACE("kernel " + std::to_string(kernel) + ", tile " + Describe(tile));
                Image<T> dest(source->format, d);
                dest.Fill(T(7));
                // The view writes into dest's own pixels, and the full rect d is still passed as
                // the extent. Passing the tile there would change the scale.
                Image<T> view = dest.View(tile);
                view.ResampleFrom(*source, c.source, d, kernel);
                for (int y = d.y0; y < d.y1; ++y) {
                    for (int x = d.x0; x < d.x1; ++x) {
                        const bool inside =
                            x >= tile.x0 && x < tile.x1 && y >= tile.y0 && y < tile.y1;
                        for (int ch = 0; ch < 4; ++ch) {
                            // Outside the tile the fill value has to survive, which catches writes
                            // past the view's edges.
                            const T expected = inside ? whole->PixelPointer(x, y)[ch] : T(7);
                            ASSERT_EQ(dest.PixelPointer(x, y)[ch], expected)
                                << x << ", " << y << (inside ? " inside" : " outside");
                        }
                    }
                }
            }
        }
    }
}

TYPED_TEST(Resampler, KernelCodesAboveFiveOrNegativeWriteNothing) {
    using T = TypeParam;
    const auto source = test::MakeNoise<T>(PixelFormat::RGB(), Rect(0, 0, 20, 20), 3);
    // An unknown code is not an error and has no fallback kernel: the destination keeps its
    // previous contents, so callers have to initialise it or check the code first.
    for (int kernel : {6, 7, 100, -1}) {
        const auto dest =
            Resampled(*source, source->GetRect(), Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), kernel);
        const auto untouched = test::MakeImage<T>(PixelFormat::RGB(), Rect(0, 0, 10, 10),
                                                  [](int, int, int) { return 7; });
        EXPECT_TRUE(test::SamePixels(*dest, *untouched)) << "kernel " << kernel;
    }
}

TYPED_TEST(Resampler, NearestRoundedCopiesWhenBothImagesCoverTheSameRect) {
    using T = TypeParam;
    const Rect r(3, 2, 23, 14);
    const auto source = test::MakeNoise<T>(PixelFormat::RGBA(), r, 11);
    // The extents would ask for a fourfold enlargement; equal image rects still copy.
    const auto dest = Resampled(*source, Rect(0, 0, 10, 10), r, Rect(0, 0, 40, 40), 5);
    EXPECT_TRUE(test::SamePixels(*source, *dest));
}

TYPED_TEST(Resampler, SameSizeNearestKernelsReturnTheSource) {
    using T = TypeParam;
    const Rect r(0, 0, 19, 13);
    const auto source = test::MakeNoise<T>(PixelFormat::RGBA(), r, 5);
    // At scale 1 both roundings hit the pixel itself: kernel 0 takes floor(x + 0.5), and so does
    // kernel 5.
    for (int kernel : {0, 5}) {
        const auto dest = Resampled(*source, r, r, r, kernel);
        EXPECT_TRUE(test::SamePixels(*source, *dest)) << "kernel " << kernel;
    }
}

// Limited to eight bits because the leftover neighbour weight, about 0.0001 for kernel 1, moves a
// value by well under half a level out of 255. On the 32768 scale it can amount to about three
// levels, so sixteen-bit images are not expected to come back unchanged.
TEST(Resampler, SameSizeEightBitIsIdentityForEveryKernel) {
    // The neighbours' weights are small but not zero; the rounding must remove them.
    const Rect r(0, 0, 19, 13);
    for (const PixelFormat& format : kFormats) {
        const auto source = test::MakeNoise<unsigned char>(format, r, 9);
        for (int kernel = 0; kernel <= 5; ++kernel) {
            const auto dest = Resampled(*source, r, r, r, kernel);
            EXPECT_TRUE(test::SamePixels(*source, *dest))
                << "kernel " << kernel << ": " << FirstDifference(*source, *dest, r);
        }
    }
}

TEST(Resampler, StretchWidensOnlyWhenShrinking) {
    // The second case shows the threshold: 0.9 * 104 / 99 is about 0.95, which is below 1, so a
    // slight reduction is not widened. In the fourth case only the width shrinks, yet the larger
    // ratio applies to both axes. The one-pixel destination gives 0.9 * 9 = 8.1 and is capped at
    // 2.
    struct Case {
        Rect source, dest;
        float stretch;
    } cases[] = {
        {Rect(0, 0, 100, 100), Rect(0, 0, 200, 200), 1.0f},
        {Rect(0, 0, 105, 105), Rect(0, 0, 100, 100), 1.0f},
        {Rect(0, 0, 200, 200), Rect(0, 0, 100, 100), 0.9f * (199.0f / 99.0f)},
        {Rect(0, 0, 200, 100), Rect(0, 0, 100, 100), 0.9f * (199.0f / 99.0f)},
        {Rect(0, 0, 400, 100), Rect(0, 0, 100, 100), 2.0f},
        {Rect(0, 0, 10, 10), Rect(0, 0, 1, 1), 2.0f},
        {Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResampleStretch(c.source, c.dest), c.stretch)
            << Describe(c.source) << " to " << Describe(c.dest);
    }
}

// This entry point has no template argument to tell it the channel type, so both widths are run
// and compared with the typed reference. The sizes shrink in x and grow in y, which would expose
// swapped axes.
TEST(ResampleImageBuffer, PicksTheChannelTypeFromTheDestination) {
    const Rect from(0, 0, 31, 23), to(0, 0, 17, 40);
    const auto source8 = test::MakeNoise<unsigned char>(PixelFormat::RGBA(), from, 21);
    Image<unsigned char> dest8(PixelFormat::RGBA(), to);
    ResampleImageBuffer(dest8.buffer, dest8.format, source8->buffer, source8->format, from, to, 3);
    EXPECT_TRUE(test::SamePixels(dest8, *reference::Resample(*source8, from, to, to, 3)));

    const auto source16 = test::MakeNoise<unsigned short>(PixelFormat::RGB(), from, 22);
    Image<unsigned short> dest16(PixelFormat::RGB(), to);
    ResampleImageBuffer(dest16.buffer, dest16.format, source16->buffer, source16->format, from, to,
                        3);
    EXPECT_TRUE(test::SamePixels(dest16, *reference::Resample(*source16, from, to, to, 3)));
}

TEST(ResampleImageBuffer, FloatBuffersThrow) {
    KVImageBuffer source(Rect(0, 0, 8, 8), 4, 3), dest(Rect(0, 0, 4, 4), 4, 3);
    // Only the base class is checked, so the concrete exception type may change as long as it
    // derives from std::exception.
    EXPECT_THROW(ResampleImageBuffer(dest, PixelFormat::RGB(), source, PixelFormat::RGB(),
                                     source.rect, dest.rect, 1),
                 std::exception);
}

}  // namespace
}  // namespace pigmora
