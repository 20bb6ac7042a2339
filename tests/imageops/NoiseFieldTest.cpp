/*
 * Checks a seeded lattice noise field: its lookup tables, the interpolation between lattice
 * corners, clamping, tiling, and behaviour for degenerate cells and far coordinates. A reference
 * struct rebuilds the tables from the same random generator and evaluates the formula corner by
 * corner, and the tests compare the field's tables and values with it. The tables depend on the
 * exact order of the random draws, so an added, dropped or reordered draw changes the noise for a
 * given seed. The remaining tests need no reference and check bounds, repetition and continuity.
 */
#include "imageops/NoiseField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/RandomGenerator.h"

namespace pigmora {
namespace {

using Field = NoiseField<double>;

// Builds a field with square cells and no tiling. Zoom divides the cell size, so a larger zoom
// gives finer noise.
Field MakeField(int seed, double cell = 16.0, double amplitude = 4.0, double zoom = 1.0,
                bool quintic = true) {
    return Field({cell, cell}, amplitude, seed, zoom, false, {0, 0}, quintic);
}

// The tables as the draw order defines them, built without the class.
struct ReferenceTables {
    // 4096 is a power of two, which lets a lattice index be wrapped with & 4095.
    std::vector<int> permutation = std::vector<int>(4096);
    std::vector<int> gradientIndex = std::vector<int>(4096);
    std::vector<double> table = std::vector<double>(258);

    // Each draw swaps the same two places in both index tables, so gradientIndex[k] stays equal to
    // permutation[k] % 256 throughout the shuffle.
    ReferenceTables(int seed, double a) {
        RandomGenerator g1(seed);
        for (int k = 0; k < 4096; ++k) {
            permutation[k] = k;
            gradientIndex[k] = k % 256;
        }
        for (int k = 0; k < 4096; ++k) {
            // The partner is drawn from the whole table at each step, not from the part still to
            // come. Narrowing the range would give another permutation for the same seed.
            const int j = g1.NextInt(4096);
            std::swap(permutation[k], permutation[j]);
            std::swap(gradientIndex[k], gradientIndex[j]);
        }
        // A second generator with the same seed starts the sequence afresh, so the gradient table
        // does not depend on the 4096 draws made above.
        RandomGenerator g2(seed);
        // An even ramp from -1.2a at k = 0 to 1.2a at k = 257, shuffled afterwards. For a = 3 it
        // runs from -3.6 to 3.6.
        for (int k = 0; k < 258; ++k)
            table[k] = 1.2 * (-a + 2 * a * k / 257);
        for (int k = 0; k < 258; ++k)
            std::swap(table[k], table[g2.NextInt(258)]);
    }

    // The lattice formula, corner by corner, for a field without tiling.
    double Value(double x, double y, double inverseCell, bool quintic) const {
        const double X = x * inverseCell, Y = y * inverseCell;
        // Floor, not a plain conversion: X = -0.25 belongs to cell -1 with fraction 0.75, whereas
        // int(X) would give cell 0 and a negative fraction.
        const int i = int(std::floor(X)), j = int(std::floor(Y));
        const double fx = X - i, fy = Y - j;
        // Both curves lead from 0 to 1 with zero slope at the ends, so neighbouring cells join
        // without a crease. At t = 0.5 both give 0.5.
        auto fade = [&](double t) {
            return quintic ? t * t * t * (t * (6 * t - 15) + 10) : t * t * (3 - 2 * t);
        };
        auto corner = [&](int ci, int cj, double dx, double dy) {
            // The mask also wraps negative indices, -1 becoming 4095. Both sides of the XOR are
            // below 4096, so the result is too and stays within the table.
            const int g = gradientIndex[permutation[ci & 4095] ^ (cj & 4095)];
            // The gradient index is at most 255 and two further entries are read, up to 257. That
            // is why the table has 258 entries rather than 256.
            return 0.5 * table[g] + table[g + 1] * dx + table[g + 2] * dy;
        };
        const double sx = fade(fx), sy = fade(fy);
        // The four weights add up to 1. The offsets are measured from each corner, hence fx - 1
        // for the right pair and fy - 1 for the lower one.
        return (1 - sx) * (1 - sy) * corner(i, j, fx, fy) +
               sx * (1 - sy) * corner(i + 1, j, fx - 1, fy) +
               (1 - sx) * sy * corner(i, j + 1, fx, fy - 1) +
               sx * sy * corner(i + 1, j + 1, fx - 1, fy - 1);
    }
};

TEST(NoiseFieldTest, TablesFollowTheSeededDrawOrder) {
    for (int seed : {0, 1, 12345, -7}) {
        const Field field = MakeField(seed, 16.0, 3.0);
        const ReferenceTables ref(seed, 3.0);
        EXPECT_EQ(std::vector<int>(field.permutation, field.permutation + 4096), ref.permutation);
        EXPECT_EQ(std::vector<int>(field.gradientIndex, field.gradientIndex + 4096),
                  ref.gradientIndex);
        // Exact equality of doubles: the ramp in the reference must keep its order of operations,
        // or the last bit could differ.
        for (int k = 0; k < 258; ++k)
            ASSERT_EQ(field.gradientTable[k], ref.table[k]) << "seed " << seed << " k " << k;
        EXPECT_EQ(field.gradientTableSize, 258);
        EXPECT_EQ(field.gradientCount, 256);
    }
}

TEST(NoiseFieldTest, ValuesMatchTheLatticeFormulaForBothFades) {
    for (bool quintic : {true, false}) {
        // The effective cell is 7.5 / 2 = 3.75. The sampling steps below are no multiples of it,
        // so the points fall on varied fractions on both sides of zero.
        const double cell = 7.5, zoom = 2.0;
        const Field field = MakeField(99, cell, 2.0, zoom, quintic);
        const ReferenceTables ref(99, 2.0);
        EXPECT_EQ(field.cellWidth, cell / zoom);
        for (double y = -40.25; y < 40.0; y += 3.7) {
            for (double x = -40.5; x < 40.0; x += 2.9) {
                // ASSERT_DOUBLE_EQ tolerates four units in the last place, which leaves room for a
                // different order of summation in the field.
                ASSERT_DOUBLE_EQ(field.RawValueAtPoint({x, y}),
                                 ref.Value(x, y, 1.0 / (cell / zoom), quintic))
                    << x << "," << y << " quintic " << quintic;
            }
        }
    }
}

TEST(NoiseFieldTest, SameArgumentsRepeatAndTheNextSeedDiffers) {
    const Field a = MakeField(42), b = MakeField(42), c = MakeField(43);
    int differences = 0;
    for (int y = -20; y < 60; y += 3) {
        for (int x = -20; x < 60; x += 3) {
            ASSERT_EQ(a.RawValueAtPixel({x, y}), b.RawValueAtPixel({x, y}));
            differences += a.RawValueAtPixel({x, y}) != c.RawValueAtPixel({x, y});
        }
    }
    // There are 27 x 27 = 729 samples. Equal values at a few points would be no error, so the test
    // asks for many differences and not for all.
    EXPECT_GT(differences, 100);
}

// On a lattice point both offsets and both fades are 0. One corner gets the full weight and its
// two gradient terms vanish, leaving half of its first table entry.
TEST(NoiseFieldTest, LatticePointsTakeHalfTheirCornerGradient) {
    const double a = 5.0, cell = 8.0;
    const Field field = MakeField(7, cell, a);
    for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
            const int g = field.gradientIndex[field.permutation[i & 4095] ^ (j & 4095)];
            const double v = field.RawValueAtPixel({int(i * cell), int(j * cell)});
            EXPECT_EQ(v, 0.5 * field.gradientTable[g]);
            // Table entries reach 1.2a, so half of one is at most 0.6a, which is 3 for a = 5. The
            // small margin covers rounding.
            EXPECT_LE(std::fabs(v), 0.6 * a + 1e-12);
        }
    }
}

TEST(NoiseFieldTest, RawValuesLeaveTheAmplitudeAndClampedOnesDoNot) {
    const double a = 1.0;
    const Field field = MakeField(3, 4.0, a);
    double largest = 0.0;
    for (int y = -64; y < 64; ++y) {
        for (int x = -64; x < 64; ++x) {
            const double raw = field.RawValueAtPixel({x, y});
            const double clamped = field.ValueAtPixel({x, y});
            largest = std::max(largest, std::fabs(raw));
            // A corner gives at most 0.6a + 1.2a + 1.2a = 3a, as no offset exceeds one cell, and a
            // weighted mean of four corners cannot exceed that.
            ASSERT_LE(std::fabs(raw), 3 * a);
            ASSERT_LE(std::fabs(clamped), a);
            ASSERT_EQ(clamped, std::clamp(raw, -a, a));
            ASSERT_EQ(clamped, field.ValueAtPoint({double(x), double(y)}));
            ASSERT_EQ(raw, field.RawValueAtPoint({double(x), double(y)}));
        }
    }
    // Makes sure that some raw value really passed the amplitude; otherwise the clamped comparison
    // above would have proved nothing.
    EXPECT_GT(largest, a);
}

TEST(NoiseFieldTest, NegativeCoordinatesContinueSmoothly) {
    const Field field = MakeField(11, 10.0, 2.0);
    // The gradient of a cell is at most 3a per cell; a step of 1e-3 cells moves the value
    // by little more than that across every lattice line, including x = 0 and y = 0.
    for (double y : {-15.0, -0.0005, 0.0, 7.0}) {
        for (double x = -30.0; x < 30.0; x += 0.01) {
            const double step =
                field.RawValueAtPoint({x + 0.01, y}) - field.RawValueAtPoint({x, y});
            // With a = 2 and steps of 0.01 in cells of 10, the estimate is 6 * 0.001 = 0.006. The
            // limit leaves about three times that.
            ASSERT_LT(std::fabs(step), 0.02) << x << "," << y;
        }
    }
}

TEST(NoiseFieldTest, TilingRoundsTheCellToWholeCellsPerTile) {
    struct Case {
        int tile;
        double cell;
        int cells;
    };
    for (const Case& c : {Case{100, 30.0, 3}, Case{100, 250.0, 1}, Case{100, 201.0, 1},
                          Case{100, 0.0, 1}, Case{0, 30.0, 1}, Case{-50, 30.0, 1}}) {
        // The cell count comes from tile and cell alone: 100 / 30 = 3.33 gives 3. Zoom then halves
        // the width to 100 / 3 / 2. Counts below 1, a zero cell and tiles of zero or less end up
        // at one cell.
        const Field field({c.cell, c.cell}, 1.0, 5, 2.0, true, {c.tile, c.tile}, true);
        EXPECT_EQ(field.periodX, c.cells) << c.tile << " " << c.cell;
        EXPECT_EQ(field.periodY, c.cells);
        EXPECT_DOUBLE_EQ(field.cellWidth, c.tile / double(c.cells) / 2.0);
        EXPECT_TRUE(std::isfinite(field.ValueAtPoint({3.5, -2.25})));
    }
    const Field field({30.0, 30.0}, 1.0, 5, 1.0, true, {100, 100}, true);
    EXPECT_DOUBLE_EQ(field.cellWidth, 100.0 / 3.0);
    for (double x = -120.0; x < 120.0; x += 9.5) {
        // The lattice repeats after 3 cells of 100 / 3 each. That width has no exact binary form,
        // so the values agree closely but not bit for bit.
        EXPECT_NEAR(field.RawValueAtPoint({x, 17.0}), field.RawValueAtPoint({x + 100.0, 17.0}),
                    1e-9);
        EXPECT_NEAR(field.RawValueAtPoint({17.0, x}), field.RawValueAtPoint({17.0, x - 200.0}),
                    1e-9);
    }
}

TEST(NoiseFieldTest, DegenerateCellsGiveAConstantFinitePlane) {
    // A zero cell or a zero zoom divisor would divide by zero; the lattice becomes one
    // infinite cell instead.
    for (const Field& field : {Field({0.0, 0.0}, 1.0, 5, 1.0, false, {0, 0}, true),
                               Field({16.0, 16.0}, 1.0, 5, 0.0, false, {0, 0}, true),
                               Field({-4.0, -4.0}, 1.0, 5, 1.0, false, {0, 0}, true)}) {
        // An inverse width of 0 maps each coordinate to lattice position 0, so distant pixels
        // return the same value. Negative cells are treated like zero ones.
        EXPECT_EQ(field.inverseCellWidth, 0.0);
        const double v = field.RawValueAtPixel({0, 0});
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(field.RawValueAtPixel({1000, -77}), v);
    }
}

TEST(NoiseFieldTest, FarCoordinatesWrapEvery4096Cells) {
    // Lattice indices beyond the int range are reduced instead of converted out of range.
    const Field field = MakeField(21, 1.0, 1.0);
    // The sample points are multiples of 0.25, and a double holds them exactly even after 2^32 is
    // added. The fractions survive, so exact equality can be asked for.
    const double far = 4294967296.0;  // 2^32 cells, a multiple of 4096
    for (double x : {0.25, 3.5, -17.75}) {
        EXPECT_EQ(field.RawValueAtPoint({x + far, 0.5}), field.RawValueAtPoint({x, 0.5}));
        EXPECT_EQ(field.RawValueAtPoint({0.5, x - far}), field.RawValueAtPoint({0.5, x}));
    }
}

}  // namespace
}  // namespace pigmora
