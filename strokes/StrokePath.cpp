#include "strokes/StrokePath.h"

#include <utility>

namespace pigmora {

StrokePath::StrokePath() {
    points.reserve(kWorkingCapacity);
}

StrokePath::StrokePath(const StrokePath& other)
    : width(other.width), points(other.points), color(other.color) {
    // A copy is never smaller than its source, so a copied working path keeps its room.
    points.reserve(other.points.capacity());
}

StrokePath::StrokePath(StrokePath&& other) noexcept
    : width(other.width), points(std::move(other.points)), color(other.color) {}

StrokePath& StrokePath::operator=(const StrokePath& other) {
    if (this != &other) {
        width = other.width;
        points = other.points;
        color = other.color;
    }
    return *this;
}

StrokePath& StrokePath::operator=(StrokePath&& other) noexcept {
    if (this != &other) {
        width = other.width;
        points = std::move(other.points);
        color = other.color;
    }
    return *this;
}

StrokePath::~StrokePath() = default;

void StrokePath::ShrinkToFit() {
    if (points.capacity() != points.size())
        std::vector<DoublePoint>(points.begin(), points.end()).swap(points);
}

void swap(StrokePath& a, StrokePath& b) noexcept {
    std::swap(a.width, b.width);
    a.points.swap(b.points);
    // Pixel copies re-point at their own storage, so a value swap through a temporary is safe.
    Pixel<unsigned char> c = a.color;
    a.color = b.color;
    b.color = c;
}

// Built from a range, a vector's capacity is exactly its element count.
StrokePath::StrokePath(CompactTag, const StrokePath& built)
    : width(built.width), points(built.points.begin(), built.points.end()), color(built.color) {}

void AppendStrokePath(std::vector<StrokePath>& list, const StrokePath& built) {
    list.push_back(StrokePath(StrokePath::CompactTag{}, built));
}

}  // namespace pigmora
