// Seeded two-dimensional gradient noise: smooth pseudo-random values over the plane, bounded
// by an amplitude a. The seed decides the permutation, the gradient-index shuffle and the
// gradient table through two Park-Miller generators, so the same arguments give the same
// field on every machine. A value depends only on the point evaluated, never on which other
// points were evaluated, so tiles of an image agree with the whole.
//
// Coordinates are in the caller's units (image pixels); the lattice spacing is the given
// cell size divided by the zoom divisor. Without tiling the lattice repeats every 4096 cells;
// with tiling it repeats over the tile size, rounded to whole cells.
//
// A field is immutable after construction: evaluation may run on any number of threads.
// Construction allocates the 258-entry gradient table; evaluation allocates nothing.
#pragma once

#include <memory>

#include "image/Rect.h"

namespace pigmora {

// The shuffled lookup tables shared by the lattice noises.
class NewField {
public:
    static constexpr int kTableSize = 4096;

    NewField(bool tiling, int tileWidth, int tileHeight)
        : tiling(tiling), tileWidth(tileWidth), tileHeight(tileHeight) {}
    virtual ~NewField();

    bool tiling = false;
    int tileWidth = 0;
    int tileHeight = 0;
    int gradientCount = 256;
    int permutation[kTableSize];
    int gradientIndex[kTableSize];
};

template <typename T>
class NoiseField : public NewField {
public:
    // cellSize is (width, height). A cell size that is not a positive finite number after
    // the division by zoomDivisor (zero, negative, a zero divisor ...) gives a lattice of
    // infinite cells: the field is constant, its value at the origin.
    NoiseField(DoublePoint cellSize, T amplitude, int seed, T zoomDivisor, bool tiling,
               IntPoint tileSize, bool quinticFade);
    NoiseField(const NoiseField&) = delete;
    NoiseField& operator=(const NoiseField&) = delete;
    ~NoiseField() override;

    // Clamped to [-a, a].
    virtual T ValueAtPixel(IntPoint p) const;
    virtual T ValueAtPoint(DoublePoint p) const;
    // Unclamped: within about +-3a.
    virtual T RawValueAtPixel(IntPoint p) const;
    virtual T RawValueAtPoint(DoublePoint p) const;

    T amplitude = 0;
    T cellWidth = 0;
    T cellHeight = 0;
    T inverseCellWidth = 0;
    T inverseCellHeight = 0;
    int periodX = 0;
    int periodY = 0;
    int gradientTableSize = 258;
    bool quinticFade = true;
    std::unique_ptr<T[]> gradientTable;

private:
    T Evaluate(T x, T y) const;
    T Clamp(T v) const { return v < -amplitude ? -amplitude : (amplitude < v ? amplitude : v); }
};

extern template class NoiseField<double>;

}  // namespace pigmora
