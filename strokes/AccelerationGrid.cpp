#include "strokes/AccelerationGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/ImageImpl.h"
#include "image/RenderException.h"

namespace pigmora {

namespace {

// Bin coordinates stay far inside int so that the query rectangle's corners and their
// differences cannot overflow, whatever point is asked about.
constexpr double kBinCoordinateLimit = 268435456.0;  // 2^28

int ToBinCoordinate(double q) {
    const double f = std::floor(q);
    if (!(f >= -kBinCoordinateLimit))
        return -int(kBinCoordinateLimit);
    if (f > kBinCoordinateLimit)
        return int(kBinCoordinateLimit);
    return int(f);
}

// The intervals of [q0, q1) wrapped onto [0, size), as Rect::SplitWrapped cuts them, without
// allocating: the neighbour query runs once per dart.
int WrapInterval(int q0, int q1, int size, int* a, int* b) {
    if (q1 - q0 >= size) {
        a[0] = 0;
        b[0] = size;
        return 1;
    }
    const int w0 = PositiveModulo(q0, size);
    const int w1 = PositiveModulo(q1, size);
    if (w0 < w1) {
        a[0] = w0;
        b[0] = w1;
        return 1;
    }
    a[0] = w0;
    b[0] = size;
    a[1] = 0;
    b[1] = w1;
    return 2;
}

// The smallest square of d, d - size and d + size.
inline double WrappedSquare(double d, double size) {
    const double a = d * d, b = (d - size) * (d - size), c = (d + size) * (d + size);
    return std::min(a, std::min(b, c));
}

}  // namespace

AccelerationGrid::~AccelerationGrid() = default;

double AccelerationGrid::BinSizeFactor(unsigned c) {
    double f;
    switch (c) {
        case 0:
        case 1:
            f = 0.7071067811865475;
            break;
        case 2:
            f = 0.9659258262890683;
            break;
        case 3:
            f = 1.0;
            break;
        case 4:
            f = 1.4142135623730951;
            break;
        default:
            f = std::sqrt(double(std::min(c, 8u)) * 0.5);
            break;
    }
    return f - 0.00001;
}

double AccelerationGrid::BinSizeFactor() const {
    return BinSizeFactor(unsigned(capacity));
}

void AccelerationGrid::ClearBins() {
    const Rect& r = bins->GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        Bin* row = bins->ValuePointer(r.x0, y);
        for (int x = 0; x < r.Width(); ++x)
            row[x].count = 0;
    }
}

bool AccelerationGrid::HasCloseNeighbour(DoublePoint p) {
    DoubleRect square{p.x, p.y, p.x, p.y};
    square.Inflate(radius);
    queryResult.clear();
    QueryRect(square, queryResult);
    for (const Bin* bin : queryResult) {
        for (int i = 0; i < bin->count; ++i) {
            if (radiusSquared > DistanceSquared(p, bin->points[i]))
                return true;
        }
    }
    return false;
}

void AccelerationGrid::InsertPoint(DoublePoint p) {
    if (!(p.x >= domain.x0 && p.x < domain.x1 && p.y >= domain.y0 && p.y < domain.y1))
        throw RenderException();
    // A point just inside the far edge can round into the bin beyond it.
    const Rect& r = bins->GetRect();
    IntPoint b = BinIndex(p);
    b.x = std::clamp(b.x, r.x0, r.x1 - 1);
    b.y = std::clamp(b.y, r.y0, r.y1 - 1);
    Bin& bin = *bins->ValuePointer(b.x, b.y);
    if (bin.count >= 8)
        throw RenderException();
    bin.points[bin.count] = p;
    ++bin.count;
}

void AccelerationGrid::CollectPoints(std::vector<DoublePoint>& out, double scale) const {
    const double inverse = 1.0 / scale;
    const Rect& r = bins->GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const Bin* row = bins->ValuePointer(r.x0, y);
        for (int x = 0; x < r.Width(); ++x) {
            for (int i = 0; i < row[x].count; ++i)
                out.push_back({row[x].points[i].x * inverse, row[x].points[i].y * inverse});
        }
    }
}

std::size_t AccelerationGrid::PointCount() const {
    std::size_t n = 0;
    const Rect& r = bins->GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const Bin* row = bins->ValuePointer(r.x0, y);
        for (int x = 0; x < r.Width(); ++x)
            n += std::size_t(row[x].count);
    }
    return n;
}

AccelerationGridTilable::AccelerationGridTilable(const Rect& d, double r, unsigned c) {
    if (d.IsEmpty() || !(r > 0) || !std::isfinite(r))
        throw RenderException();
    domain = d;
    radius = r;
    radiusSquared = r * r;
    capacity = int(std::clamp(c, 1u, 8u));
    const double side = r * BinSizeFactor();
    const double nx = std::ceil(double(d.Width()) / side);
    const double ny = std::ceil(double(d.Height()) / side);
    // So many bins could never be allocated; their count would not even fit the rect.
    if (!(nx * ny <= double(std::numeric_limits<int>::max())))
        throw BadAllocation();
    cellWidth = double(d.Width()) / nx;
    cellHeight = double(d.Height()) / ny;
    bins = std::make_unique<SingleChannelImage<Bin>>(Rect(0, 0, int(nx), int(ny)));
    ClearBins();
}

AccelerationGridTilable::~AccelerationGridTilable() {
    bins.reset();
}

double AccelerationGridTilable::DistanceSquared(DoublePoint a, DoublePoint b) const {
    // The nine offsets of the torus separate by axis; rounding is monotonic, so the sum of the
    // two smallest squares is exactly the smallest of the nine sums.
    return WrappedSquare(a.x - b.x, double(domain.Width())) +
           WrappedSquare(a.y - b.y, double(domain.Height()));
}

DoublePoint AccelerationGridTilable::Offset(DoublePoint a, DoublePoint b) const {
    return domain.WrappedOffset(a, b);
}

IntPoint AccelerationGridTilable::BinIndex(DoublePoint p) const {
    return {ToBinCoordinate((p.x - domain.x0) / cellWidth),
            ToBinCoordinate((p.y - domain.y0) / cellHeight)};
}

void AccelerationGridTilable::QueryRect(const DoubleRect& r, std::vector<Bin*>& out) const {
    const IntPoint b0 = BinIndex({r.x0, r.y0});
    const IntPoint b1 = BinIndex({r.x1, r.y1});
    if (b1.x + 1 <= b0.x || b1.y + 1 <= b0.y)
        return;
    const Rect& binsRect = bins->GetRect();
    int xa[2], xb[2], ya[2], yb[2];
    const int nx = WrapInterval(b0.x, b1.x + 1, binsRect.Width(), xa, xb);
    const int ny = WrapInterval(b0.y, b1.y + 1, binsRect.Height(), ya, yb);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            for (int y = ya[j]; y < yb[j]; ++y) {
                Bin* row = bins->ValuePointer(0, y);
                for (int x = xa[i]; x < xb[i]; ++x)
                    out.push_back(row + x);
            }
        }
    }
}

bool AccelerationGridTilable::HasCloseNeighbour(DoublePoint p) const {
    const double w = double(domain.Width()), h = double(domain.Height());
    const auto holdsClosePoint = [&](const Bin& bin) {
        for (int i = 0; i < bin.count; ++i) {
            const double d =
                WrappedSquare(p.x - bin.points[i].x, w) + WrappedSquare(p.y - bin.points[i].y, h);
            if (radiusSquared > d)
                return true;
        }
        return false;
    };
    const int nx = bins->GetRect().x1, ny = bins->GetRect().y1;
    // The own bin is one of the query's bins, so visiting it first changes only how soon the
    // answer is known; a bin no larger than r / √2 holding a point already decides it.
    const IntPoint own = BinIndex(p);
    if (holdsClosePoint(*bins->ValuePointer(PositiveModulo(own.x, nx), PositiveModulo(own.y, ny))))
        return true;
    const IntPoint b0 = BinIndex({p.x - radius, p.y - radius});
    const IntPoint b1 = BinIndex({p.x + radius, p.y + radius});
    if (b1.x + 1 <= b0.x || b1.y + 1 <= b0.y)
        return false;
    int xa[2], xb[2], ya[2], yb[2];
    const int px = WrapInterval(b0.x, b1.x + 1, nx, xa, xb);
    const int py = WrapInterval(b0.y, b1.y + 1, ny, ya, yb);
    for (int i = 0; i < px; ++i) {
        for (int j = 0; j < py; ++j) {
            for (int y = ya[j]; y < yb[j]; ++y) {
                const Bin* row = bins->ValuePointer(0, y);
                for (int x = xa[i]; x < xb[i]; ++x) {
                    if (holdsClosePoint(row[x]))
                        return true;
                }
            }
        }
    }
    return false;
}

}  // namespace pigmora
