// The preview's own pictures are compiled into its library and registered when the program
// starts, with no set-up call: the shadow corner continues the scene's straight shadow edges,
// the zoom cursors have their lens centre at the hot spot (6, 5), the arrow its tip at the
// centre, and the batch strip's two thumbnail frames are light cards, the selected one blue.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace pigmora {
namespace {

QImage Load(const char* path) {
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

bool Dark(QRgb p) {
    return qAlpha(p) > 160 && qGray(p) < 96;
}

TEST(PreviewPictures, TheShadowCornerContinuesTheEdgesAndFadesOutwards) {
    const int greys[] = {144, 151, 157, 163, 168, 173, 177, 180, 183, 185, 187, 188, 189, 190};
    const QImage corner = Load(":/corner.png");
    ASSERT_EQ(corner.size(), QSize(30, 30));
    // As loaded it is the bottom-right corner: the image lies over its top-left 15 x 15.
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(corner.pixel(15 + i, 4), qRgb(greys[i], greys[i], greys[i])) << "right edge";
        EXPECT_EQ(corner.pixel(4, 15 + i), qRgb(greys[i], greys[i], greys[i])) << "bottom edge";
    }
    EXPECT_EQ(qAlpha(corner.pixel(29, 4)), 0);
    EXPECT_EQ(qAlpha(corner.pixel(4, 29)), 0);
    for (int i = 1; i < 15; ++i) {
        const QRgb inner = corner.pixel(14 + i, 14 + i);
        const QRgb outer = corner.pixel(15 + i, 15 + i);
        EXPECT_LE(qAlpha(outer), qAlpha(inner)) << i;
        if (qAlpha(outer) == 255) {
            EXPECT_GE(qGray(outer), qGray(inner)) << i;
        }
    }
    EXPECT_EQ(qAlpha(corner.pixel(29, 29)), 0);
}

TEST(PreviewPictures, TheCursorsShowTheirHotSpots) {
    const QImage in = Load(":/cursors/magnifying_glass_zoom_in_16_cursor.png");
    const QImage out = Load(":/cursors/magnifying_glass_zoom_out_16_cursor.png");
    const QImage arrow = Load(":/cursors/arrow_16_cursor.png");
    for (const QImage* cursor : {&in, &out, &arrow})
        ASSERT_EQ(cursor->size(), QSize(16, 16));
    // The sign sits at the lens centre: a plus for zooming in, a minus for zooming out.
    EXPECT_TRUE(Dark(in.pixel(6, 5)));
    EXPECT_TRUE(Dark(out.pixel(6, 5)));
    EXPECT_TRUE(Dark(in.pixel(6, 3)));
    EXPECT_FALSE(Dark(out.pixel(6, 3)));
    EXPECT_GT(qAlpha(arrow.pixel(8, 8)), 100) << "the tip";
    EXPECT_EQ(qAlpha(arrow.pixel(2, 2)), 0);
}

TEST(PreviewPictures, TheThumbnailFramesAreLightCardsAndTheSelectedOneIsBlue) {
    const QImage normal = Load(":/icons/BatchThumbnailBase_Normal.png");
    const QImage selected = Load(":/icons/BatchThumbnailBase_Selected.png");
    ASSERT_FALSE(normal.isNull());
    ASSERT_EQ(selected.size(), normal.size());
    const QPoint middle(normal.width() / 2, normal.height() / 2);
    for (const QImage* frame : {&normal, &selected}) {
        EXPECT_EQ(qAlpha(frame->pixel(0, 0)), 0) << "rounded, on a clear ground";
        const QRgb centre = frame->pixel(middle);
        EXPECT_EQ(qAlpha(centre), 255);
        EXPECT_GT(qGray(centre), 200);
    }
    EXPECT_GT(qBlue(selected.pixel(middle)), qRed(selected.pixel(middle)) + 15);
    // The selected card's border stands out from the normal one's.
    const QPoint border(middle.x(), 3);
    EXPECT_LT(qRed(selected.pixel(border)), qRed(normal.pixel(border)) - 60);
}

}  // namespace
}  // namespace pigmora
