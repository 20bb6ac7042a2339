#include "imageops/NoiseField.h"

#include <cmath>
#include <utility>

#include "image/RandomGenerator.h"

namespace pigmora {

NewField::~NewField() = default;

namespace {

// Whole cells of cellSize in tileSize, at least one. A degenerate cell (zero, negative, not
// finite) gives one cell, as without tiling; a huge finite count is capped inside int.
int CellsPerTile(double tileSize, double cellSize) {
    const double q = std::floor(tileSize / cellSize + 0.5);
    if (!(q >= 1.0) || !std::isfinite(q))
        return 1;
    return q < 1073741824.0 ? int(q) : 1073741824;
}

double InverseOf(double cellSize) {
    return (cellSize > 0.0 && std::isfinite(cellSize)) ? 1.0 / cellSize : 0.0;
}

// The lattice coordinate floor(v) as an int congruent to it modulo `modulus`: out of int
// range a direct conversion is undefined, and only the value modulo the repeat length
// (4096 or the tile period) reaches the hash.
int LatticeCoordinate(double floorValue, int modulus) {
    if (std::fabs(floorValue) < 1073741824.0)
        return int(floorValue);
    if (!std::isfinite(floorValue))
        return 0;
    return int(std::fmod(floorValue, double(modulus)));
}

}  // namespace

template <typename T>
NoiseField<T>::NoiseField(DoublePoint cellSize, T amplitudeValue, int seed, T zoomDivisor,
                          bool tilingOn, IntPoint tileSize, bool quintic)
    : NewField(tilingOn, tileSize.x, tileSize.y) {
    gradientCount = 256;
    RandomGenerator g1(seed);
    for (int k = 0; k < kTableSize; ++k) {
        permutation[k] = k;
        gradientIndex[k] = k % gradientCount;
    }
    // Every position swaps with a draw from the full range: the picture depends on exactly
    // this sequence, so it is not replaced by an unbiased shuffle.
    for (int k = 0; k < kTableSize; ++k) {
        const int j = g1.NextInt(kTableSize);
        std::swap(permutation[k], permutation[j]);
        std::swap(gradientIndex[k], gradientIndex[j]);
    }

    gradientTableSize = gradientCount + 2;
    gradientTable.reset(new T[gradientTableSize]);
    quinticFade = quintic;
    RandomGenerator g2(seed);
    amplitude = amplitudeValue;
    const int n = gradientTableSize;
    for (int k = 0; k < n; ++k)
        gradientTable[k] = 1.2 * (-amplitude + 2.0 * amplitude * k / (n - 1));
    for (int k = 0; k < n; ++k) {
        const int j = g2.NextInt(n);
        std::swap(gradientTable[k], gradientTable[j]);
    }

    cellWidth = cellSize.x;
    cellHeight = cellSize.y;
    if (tiling) {
        periodX = CellsPerTile(tileWidth, cellWidth);
        cellWidth = tileWidth / double(periodX);
        periodY = CellsPerTile(tileHeight, cellHeight);
        cellHeight = tileHeight / double(periodY);
    }
    cellWidth /= zoomDivisor;
    cellHeight /= zoomDivisor;
    inverseCellWidth = InverseOf(cellWidth);
    inverseCellHeight = InverseOf(cellHeight);
}

template <typename T>
NoiseField<T>::~NoiseField() = default;

template <typename T>
T NoiseField<T>::Evaluate(T x, T y) const {
    const T X = x * inverseCellWidth;
    const T Y = y * inverseCellHeight;
    const T fi = std::floor(X);
    const T fj = std::floor(Y);
    const T fx = X - fi;
    const T fy = Y - fj;

    T sx, sy;
    if (quinticFade) {
        sx = fx * fx * fx * (fx * (6.0 * fx - 15.0) + 10.0);
        sy = fy * fy * fy * (fy * (6.0 * fy - 15.0) + 10.0);
    } else {
        sx = fx * fx * (3.0 - 2.0 * fx);
        sy = fy * fy * (3.0 - 2.0 * fy);
    }

    int i0 = LatticeCoordinate(fi, tiling ? periodX : kTableSize);
    int j0 = LatticeCoordinate(fj, tiling ? periodY : kTableSize);
    int i1 = i0 + 1;
    int j1 = j0 + 1;
    if (tiling) {
        i0 = PositiveModulo(i0, periodX);
        i1 = PositiveModulo(i1, periodX);
        j0 = PositiveModulo(j0, periodY);
        j1 = PositiveModulo(j1, periodY);
    }

    const T* table = gradientTable.get();
    const int p0 = permutation[i0 & (kTableSize - 1)];
    const int p1 = permutation[i1 & (kTableSize - 1)];
    const int m0 = j0 & (kTableSize - 1);
    const int m1 = j1 & (kTableSize - 1);
    auto corner = [&](int g, T dx, T dy) {
        return 0.5 * table[g] + table[g + 1] * dx + table[g + 2] * dy;
    };
    const T c00 = corner(gradientIndex[p0 ^ m0], fx, fy);
    const T c10 = corner(gradientIndex[p1 ^ m0], fx - 1.0, fy);
    const T c01 = corner(gradientIndex[p0 ^ m1], fx, fy - 1.0);
    const T c11 = corner(gradientIndex[p1 ^ m1], fx - 1.0, fy - 1.0);

    return (1.0 - sx) * (1.0 - sy) * c00 + sx * (1.0 - sy) * c10 + (1.0 - sx) * sy * c01 +
           sx * sy * c11;
}

template <typename T>
T NoiseField<T>::ValueAtPixel(IntPoint p) const {
    return Clamp(Evaluate(T(p.x), T(p.y)));
}

template <typename T>
T NoiseField<T>::ValueAtPoint(DoublePoint p) const {
    return Clamp(Evaluate(p.x, p.y));
}

template <typename T>
T NoiseField<T>::RawValueAtPixel(IntPoint p) const {
    return Evaluate(T(p.x), T(p.y));
}

template <typename T>
T NoiseField<T>::RawValueAtPoint(DoublePoint p) const {
    return Evaluate(p.x, p.y);
}

template class NoiseField<double>;

}  // namespace pigmora
