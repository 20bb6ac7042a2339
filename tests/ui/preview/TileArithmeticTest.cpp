// The tiles' geometry and the error texts: plain arithmetic, no event loop.
#include <gtest/gtest.h>

#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/PreviewTile.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora {
namespace {

// Level 3 is the low tile and level 1 the full one. The image is 600 x 400 throughout, and its
// size matters only in the cases above zoom 1, where a tile may render image pixels instead of
// display pixels.
TEST(TileArithmeticTest, RenderRectIsTheDisplaySizeOverTheLevelAtLeastFour) {
    struct Case {
        int level, dw, dh;
        double zoom;
        Rect expected;
    };
    // The display size is divided by the level: 301 / 3 = 100 and 200 / 3 = 66. At zoom 1.5 the
    // full tile takes the image's 600 x 400 while the low one still takes 900 / 3 = 300. At 2.0 a
    // third of 1200 would be 400, but the low tile renders 600 as well.
    const Case cases[] = {
        {3, 301, 200, 0.5, Rect(0, 0, 100, 66)},  // integer division
        {3, 14, 14, 0.5, Rect(0, 0, 4, 4)},       // under 15: 4 pixels
        {1, 3, 2, 0.01, Rect(0, 0, 4, 4)},        // 4 pixels or less: 4
        {1, 301, 200, 0.5, Rect(0, 0, 301, 200)},
        {1, 900, 600, 1.5, Rect(0, 0, 600, 400)},  // above 1 the full tile renders image pixels
        {3, 900, 600, 1.5, Rect(0, 0, 300, 200)},
        {3, 1200, 800, 2.0, Rect(0, 0, 600, 400)},  // from 2 on both tiles do
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewTile::RenderRectFor(c.level, c.dw, c.dh, c.zoom, 600, 400), c.expected)
            << c.level << " " << c.dw << " " << c.zoom;
    }
}

// Below zoom 2 each side is cut down to a multiple of the last argument, 3: 700 at 0.333 is 233,
// which becomes 231. From zoom 2 on it is left as it is, so 202 stands although it is not a
// multiple. A tiny result is raised to 4.
TEST(TileArithmeticTest, DisplaySizeIsAMultipleOfThreeBelowZoomTwo) {
    struct Case {
        int iw, ih;
        double zoom;
        QSize expected;
    };
    const Case cases[] = {
        {903, 301, 1.0, QSize(903, 300)}, {1000, 700, 0.333, QSize(333, 231)},
        {10, 5, 0.1, QSize(4, 4)},        {101, 55, 2.0, QSize(202, 110)},
        {101, 55, 3.0, QSize(303, 165)},
    };
    for (const Case& c : cases) {
        const QSize size = TileRenderer::ComputeDisplaySize(c.iw, c.ih, c.zoom, 3);
        EXPECT_EQ(size, c.expected) << c.iw << "x" << c.ih << " at " << c.zoom;
        // The smallest size, 4, is not a multiple of three, so it is kept out of the check.
        if (c.zoom < 2.0 && size.width() > 4) {
            EXPECT_EQ(size.width() % 3, 0);
            EXPECT_EQ(size.height() % 3, 0);
        }
    }
}

// Both tiles cover the same part of the screen, the low one with a third of the pixels. If their
// output rectangles were not an exact factor of three apart, the picture would shift when one
// replaces the other. For 1001 x 667 at 0.37 the display is 369 x 246 and the low tile 123 x 82.
TEST(TileArithmeticTest, TheFullTilesOutputRectIsTheLowTilesTimesThree) {
    struct Case {
        int iw, ih;
        double zoom;
        Rect filter;
    };
    const Case cases[] = {
        {900, 600, 0.5, Rect(0, 0, 900, 600)},
        {1001, 667, 0.37, Rect(0, 0, 1001, 667)},
        {1001, 667, 0.37, Rect(101, 57, 640, 480)},
        {640, 480, 1.0, Rect(13, 29, 611, 403)},
    };
    for (const Case& c : cases) {
        const QSize d = TileRenderer::ComputeDisplaySize(c.iw, c.ih, c.zoom, 3);
        const Rect display(0, 0, d.width(), d.height());
        const Rect lowRender =
            PreviewTile::RenderRectFor(3, d.width(), d.height(), c.zoom, c.iw, c.ih);
        const Rect fullRender =
            PreviewTile::RenderRectFor(1, d.width(), d.height(), c.zoom, c.iw, c.ih);
        const Rect low = PreviewTile::OutputRectFor(3, display, c.iw, c.ih, c.filter, lowRender);
        const Rect full = PreviewTile::OutputRectFor(1, display, c.iw, c.ih, c.filter, fullRender);
        // Two empty rectangles at the origin would pass the comparison below without proving
        // anything.
        EXPECT_FALSE(low.IsEmpty());
        EXPECT_EQ(full, Rect(3 * low.x0, 3 * low.y0, 3 * low.x1, 3 * low.y1))
            << c.iw << "x" << c.ih << " at " << c.zoom;
    }
}

TEST(TileArithmeticTest, AboveZoomOneTheFullTileMapsTheFilterRectBackToImagePixels) {
    const Rect display(0, 0, 960, 720);  // 640 x 480 at 1.5
    const Rect render = PreviewTile::RenderRectFor(1, 960, 720, 1.5, 640, 480);
    // The full tile renders at 640 x 480 here, not at the display's 960 x 720, so the output
    // rectangle must be in image pixels too.
    EXPECT_EQ(PreviewTile::OutputRectFor(1, display, 640, 480, Rect(0, 0, 640, 480), render),
              Rect(0, 0, 640, 480));
}

// The media paint the whole image at the scale of the axis that reduces more; the pixmaps show
// only what that reaches, the same for both tiles.
TEST(TileArithmeticTest, ThePaintedRectEndsWhereThePaintedImageDoes) {
    struct Case {
        int iw, ih;
        double zoom;
        QSize painted;
    };
    // 8000 x 4500 at 0.0225 is shown at 180 x 99, as 101 rows are cut to a multiple of three. The
    // ratios are 0.0225 and 99 / 4500 = 0.022; the smaller one paints 8000 * 0.022 = 176 columns.
    // Fractions are rounded to the nearest pixel: 250.7 becomes 251 and 4498.9 becomes 4499.
    const Case cases[] = {
        {8000, 4500, 0.0225, QSize(176, 99)},   // 180 x 99 shown: 4 columns of bare canvas
        {4500, 8000, 0.0225, QSize(99, 176)},   // and 4 rows
        {8000, 4500, 0.0316, QSize(251, 141)},  // 250.7 of 252 painted
        {8000, 4500, 0.03, QSize(240, 135)},    // on the grid both ways
        {8000, 4500, 1.0, QSize(7998, 4499)},   // 4498.9 of 4500 rows
        {3000, 4000, 0.0225, QSize(66, 88)},
        {640, 480, 1.5, QSize(960, 720)},  // the full tile renders image pixels: whole
        {2, 50, 1.5, QSize(4, 75)},        // an enlarged image of a few pixels: whole
    };
    for (const Case& c : cases) {
        const QSize d = TileRenderer::ComputeDisplaySize(c.iw, c.ih, c.zoom, 3);
        const Rect display(0, 0, d.width(), d.height());
        // The two tiles have different render sizes but must end at the same screen pixel, or the
        // edge would jump when the full pass replaces the low one.
        for (int level : {3, 1}) {
            const Rect render =
                PreviewTile::RenderRectFor(level, d.width(), d.height(), c.zoom, c.iw, c.ih);
            EXPECT_EQ(PreviewTile::PaintedRectFor(display, render, c.iw, c.ih),
                      Rect(0, 0, c.painted.width(), c.painted.height()))
                << c.iw << "x" << c.ih << " at " << c.zoom << ", level " << level;
        }
    }
}

// Screen coordinates are divided by the level: 30 to 180 gives 10 to 60, and the spare pixel makes
// the right edge 61. The result is clipped to the render rectangle, so a view of the whole tile
// gets no spare pixel, and one starting at 400 / 3 = 133, beyond the width of 100, is empty.
TEST(TileArithmeticTest, SourceRectCoversTheVisiblePartWithOnePixelToSpare) {
    const Rect render(0, 0, 100, 80);
    EXPECT_EQ(PreviewTile::SourceRectFor(QRectF(30, 15, 150, 90), 3, render), Rect(10, 5, 61, 36));
    EXPECT_EQ(PreviewTile::SourceRectFor(QRectF(0, 0, 300, 240), 3, render), render);
    EXPECT_TRUE(PreviewTile::SourceRectFor(QRectF(400, 0, 30, 30), 3, render).IsEmpty());
}

TEST(TileArithmeticTest, ErrorTextsOfTheTwoFailures) {
    EXPECT_EQ(PreviewErrorException(KVResult::Error).Message(),
              QStringLiteral("A general error occurred during previewing.  Restarting the "
                             "application may fix the problem."));
    EXPECT_EQ(PreviewErrorException(KVResult::OutOfMemory).Message(),
              QStringLiteral("The filter ran out of available memory while rendering the "
                             "preview image."));
    // A cancelled render is not a failure to report, so like a success it has no text.
    EXPECT_TRUE(PreviewErrorException(KVResult::Cancelled).Message().isEmpty());
    EXPECT_TRUE(PreviewErrorException(KVResult::Success).Message().isEmpty());
    const PreviewErrorException copy = PreviewErrorException(KVResult::Error);
    EXPECT_EQ(copy.Message(), PreviewErrorException(KVResult::Error).Message());
}

}  // namespace
}  // namespace pigmora
