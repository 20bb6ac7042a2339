// A spatial hash of points for minimum-distance tests: points are kept inline in bins laid over
// a rectangular domain (pixel coordinates, right and bottom exclusive), and the grid answers
// whether any stored point lies strictly closer than its radius to a given point. Distances are
// compared squared; no square root is taken. AccelerationGridTilable wraps its domain around in
// both directions (a torus), so a pattern built in it repeats edge to edge without seams.
//
// Bins hold at most eight points; bins no larger than radius × BinSizeFactor() on a side keep a
// bin within its capacity as long as a point is inserted only after HasCloseNeighbour answered
// false for it. Nothing is ever removed.
//
// Threading: a grid belongs to the one thread that builds it; HasCloseNeighbour reuses the
// grid's query vector, so it is not reentrant on one grid. It allocates nothing in steady state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Rect.h"

namespace pigmora {

class AccelerationGrid {
public:
    struct Bin {
        std::int32_t count = 0;  // 0..8; slots 0..count-1 hold the points in insertion order
        DoublePoint points[8];
    };

    AccelerationGrid(const AccelerationGrid&) = delete;
    AccelerationGrid& operator=(const AccelerationGrid&) = delete;
    virtual ~AccelerationGrid();

    virtual double DistanceSquared(DoublePoint a, DoublePoint b) const = 0;
    // The vector from b to a.
    virtual DoublePoint Offset(DoublePoint a, DoublePoint b) const = 0;
    virtual IntPoint BinIndex(DoublePoint p) const = 0;
    // Appends every bin that overlaps r.
    virtual void QueryRect(const DoubleRect& r, std::vector<Bin*>& out) const = 0;

    // By capacity 1..8, less 0.00001: 1/√2, cos 15°, 1, √2, then √(capacity × 0.5).
    double BinSizeFactor() const;
    static double BinSizeFactor(unsigned capacity);
    void ClearBins();
    // Strict: a stored point at exactly the radius is not a close neighbour.
    bool HasCloseNeighbour(DoublePoint p);
    // Stores p in its bin. Throws RenderException (storing nothing) for a point outside the
    // domain or one whose bin is already full (eight points), which the callers' neighbour
    // test rules out.
    void InsertPoint(DoublePoint p);
    // Appends (q.x × (1/scale), q.y × (1/scale)) for every stored q: bins row by row (y outer,
    // x inner), points of a bin in insertion order.
    void CollectPoints(std::vector<DoublePoint>& out, double scale) const;
    // Total stored points.
    std::size_t PointCount() const;

    const Rect& Domain() const { return domain; }
    double Radius() const { return radius; }
    double RadiusSquared() const { return radiusSquared; }
    int Capacity() const { return capacity; }
    double CellWidth() const { return cellWidth; }
    double CellHeight() const { return cellHeight; }
    const SingleChannelImage<Bin>& Bins() const { return *bins; }

protected:
    AccelerationGrid() = default;

    std::unique_ptr<SingleChannelImage<Bin>> bins;
    std::vector<Bin*> queryResult;
    Rect domain;
    double radius = 0;
    double radiusSquared = 0;
    int capacity = 1;
    double cellWidth = 0;
    double cellHeight = 0;
};

class AccelerationGridTilable final : public AccelerationGrid {
public:
    // capacity is clamped to 1..8. Throws RenderException for an empty domain or a radius that
    // is not a positive finite number, BadAllocation when the bins cannot be had.
    AccelerationGridTilable(const Rect& domain, double radius, unsigned capacity);
    ~AccelerationGridTilable() override;

    // Rect::WrappedDistanceSquared and Rect::WrappedOffset on the domain.
    double DistanceSquared(DoublePoint a, DoublePoint b) const override;
    DoublePoint Offset(DoublePoint a, DoublePoint b) const override;
    // floor of (p - domain corner) / cell size per axis; points left of or above the domain
    // fall into negative bins. Coordinates are limited to ±2^28 bins, NaN counts as the lowest.
    IntPoint BinIndex(DoublePoint p) const override;
    // The bins from BinIndex(r.x0, r.y0) to BinIndex(r.x1, r.y1) + (1, 1), wrapped into the
    // bins rectangle (Rect::SplitWrapped): row by row, piece by piece; never a bin twice.
    void QueryRect(const DoubleRect& r, std::vector<Bin*>& out) const override;

    // The answer of AccelerationGrid::HasCloseNeighbour, without virtual calls or the query
    // vector, looking into the candidate's own bin first: the dart thrower's inner loop.
    bool HasCloseNeighbour(DoublePoint p) const;
};

}  // namespace pigmora
