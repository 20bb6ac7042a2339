/*
 * Checks the line geometry used for strokes: unit directions, signed distance, intersection and
 * the pixel rectangle around a quad. Much of it concerns degenerate input, where a line falls back
 * to the x axis direction or an intersection reports failure through its status.
 */
#include "strokes/Line2D.h"

#include <gtest/gtest.h>

namespace pigmora {
namespace {

TEST(Line2DTest, FromPointsNormalisesAndFallsBackToXAxis) {
    const Line2D l = Line2D::FromPoints({1, 1}, {4, 5});
    EXPECT_DOUBLE_EQ(l.direction.x, 0.6);
    EXPECT_DOUBLE_EQ(l.direction.y, 0.8);
    const Line2D d = Line2D::FromPoints({2, 3}, {2, 3});
    EXPECT_EQ(d.direction, (DoublePoint{1, 0}));
    // A direction declared unit is kept as given; otherwise it is normalised.
    EXPECT_EQ(Line2D::FromPointAndDirection({0, 0}, {3, 4}, true).direction, (DoublePoint{3, 4}));
    EXPECT_DOUBLE_EQ(Line2D::FromPointAndDirection({0, 0}, {3, 4}, false).direction.y, 0.8);
    EXPECT_EQ(Line2D::FromPointAndDirection({0, 0}, {0, 0}, false).direction, (DoublePoint{1, 0}));
}

TEST(Line2DTest, SignedDistanceIsPositiveBelowALineRunningRight) {
    const Line2D l = Line2D::FromPoints({0, 0}, {10, 0});
    // For a line running towards +x, the side with smaller y is positive.
    EXPECT_DOUBLE_EQ(l.SignedDistance({3, -2}), 2.0);
    EXPECT_DOUBLE_EQ(l.SignedDistance({3, 2}), -2.0);
    EXPECT_DOUBLE_EQ(l.Distance({3, 2}), 2.0);
}

TEST(Line2DTest, Intersect) {
    const Line2D xAxis = Line2D::FromPoints({0, 0}, {1, 0});
    // Neither preset is a valid result here, so the checks prove that both outputs are written.
    int status = 7;
    DoublePoint out{-1, -1};
    xAxis.Intersect(Line2D::FromPointAndDirection({3, 5}, {0, 1}, true), status, out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (DoublePoint{3, 0}));

    // Pivoting picks the larger row: a steep line against a shallow one.
    const Line2D steep = Line2D::FromPoints({0, 0}, {1, 100});
    const Line2D shallow = Line2D::FromPoints({0, 10}, {100, 9});
    steep.Intersect(shallow, status, out);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(steep.SignedDistance(out), 0.0, 1e-9);
    EXPECT_NEAR(shallow.SignedDistance(out), 0.0, 1e-9);

    out = {-1, -1};
    // Opposite directions count as parallel too: status becomes -1 and out keeps its preset.
    xAxis.Intersect(Line2D::FromPoints({0, 4}, {-5, 4}), status, out);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out, (DoublePoint{-1, -1}));
}

TEST(Line2DTest, BoundingRectOfQuad) {
    // Minima round down and maxima round up, so 2.2 becomes 3 while 3.0 stays 3.
    EXPECT_EQ(BoundingRectOfQuad({0.5, 0.5}, {2.2, 0.5}, {2.2, 3.0}, {0.5, 3.0}), Rect(0, 0, 3, 3));
    EXPECT_EQ(BoundingRectOfQuad({-1.5, 2}, {-0.2, -3.7}, {1, 1}, {0, 0}), Rect(-2, -4, 1, 2));
}

}  // namespace
}  // namespace pigmora
