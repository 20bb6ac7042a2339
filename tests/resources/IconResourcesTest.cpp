// Every icon that the windows and controls name is compiled into the resources, so a name
// that the generator misses or misspells fails here rather than as a blank button.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QString>

#include "resources/UiResources.h"

namespace pigmora {
namespace {

// A resource path and the side in pixels of the square picture expected there.
struct NamedIcon {
    const char* path;
    int size;
};

// The names as the window, the toolbar, the batch strip and the controls load them.
const NamedIcon kNamedIcons[] = {
    {":/icons/transparent.png", 32},
    {":/icons/hand_24_normal.png", 24},
    {":/icons/hand_24_active.png", 24},
    {":/icons/magnifying_glass_24_normal.png", 24},
    {":/icons/magnifying_glass_24_active.png", 24},
    {":/icons/magnifying_glass_zoom_in_24_normal.png", 24},
    {":/icons/magnifying_glass_zoom_in_24_active.png", 24},
    {":/icons/magnifying_glass_zoom_out_24_normal.png", 24},
    {":/icons/magnifying_glass_zoom_out_24_active.png", 24},
    {":/icons/inpreview_24_normal.png", 24},
    {":/icons/inpreview_24_active.png", 24},
    {":/icons/split_none_24_normal.png", 24},
    {":/icons/split_horizontal_AB_24_normal.png", 24},
    {":/icons/split_vertical_BA_24_normal.png", 24},
    {":/icons/split_horizontal_BA_24_normal.png", 24},
    {":/icons/split_vertical_AB_24_normal.png", 24},
    {":/icons/flickr_24_inactive.png", 24},
    {":/icons/flickr_24_active.png", 24},
    {":/icons/rss_24_nonews_inactive.png", 24},
    {":/icons/rss_24_nonews_active.png", 24},
    {":/icons/rss_24_news_inactive.png", 24},
    {":/icons/rss_24_news_active.png", 24},
    {":/icons/help_24_normal.png", 24},
    {":/icons/help_24_active.png", 24},
    {":/icons/color_picker_menu_16_normal.png", 16},
    {":/icons/eyedropper_16_normal.png", 16},
    {":/icons/manage_preset.png", 16},
    {":/icons/disclosure_closed.png", 12},
    {":/icons/disclosure_opened.png", 12},
    {":/icons/app_128.png", 128},
    {":/icons/app_48.png", 48},
    {":/icons/app_24.png", 24},
    {":/icons/app_16.png", 16},
};

// A path that cannot be read gives a null image, which the conversion leaves null. The common
// format matters for the comparisons below: QImage equality depends on the pixel format, so two
// pictures must not differ merely in how their PNGs were stored.
QImage Load(const char* path) {
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels that are at least faintly visible, that is, with an alpha above 0. A null
// image has no rows and gives 0.
int CoveredPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return n;
}

class IconResources : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, so that the ":/" paths are looked up only after
    // the resources have been initialised.
    static void SetUpTestSuite() { InitUiResources(); }
};

TEST_F(IconResources, EveryNamedIconExistsInItsSizeAndShowsSomething) {
    for (const NamedIcon& icon : kNamedIcons) {
        SCOPED_TRACE(icon.path);
        // A missing picture ends the whole test here, so the names after it in the table go
        // unchecked until it is there. The trace above tells which one it was.
        ASSERT_TRUE(QFile(QString::fromLatin1(icon.path)).exists());
        const QImage image = Load(icon.path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(icon.size, icon.size));
        // Neither blank nor a filled square (but the placeholder, which is all checks).
        const int covered = CoveredPixels(image);
        // The division is in integers: a 24 pixel icon needs more than 576 / 20 = 28 covered
        // pixels, a 12 pixel one more than 7.
        EXPECT_GT(covered, icon.size * icon.size / 20);
        // Wrapping the path in a QByteArray compares the text; two plain char pointers would
        // compare addresses.
        if (QByteArray(icon.path) != ":/icons/transparent.png") {
            EXPECT_LT(covered, icon.size * icon.size);
        }
    }
}

TEST_F(IconResources, ActiveAndInactivePicturesOfAPairDiffer) {
    const char* pairs[][2] = {
        {":/icons/hand_24_normal.png", ":/icons/hand_24_active.png"},
        {":/icons/magnifying_glass_24_normal.png", ":/icons/magnifying_glass_24_active.png"},
        {":/icons/inpreview_24_normal.png", ":/icons/inpreview_24_active.png"},
        {":/icons/help_24_normal.png", ":/icons/help_24_active.png"},
        {":/icons/flickr_24_inactive.png", ":/icons/flickr_24_active.png"},
        {":/icons/rss_24_nonews_inactive.png", ":/icons/rss_24_nonews_active.png"},
        {":/icons/rss_24_news_inactive.png", ":/icons/rss_24_news_active.png"},
        // The news button's two states must be told apart at a glance.
        {":/icons/rss_24_nonews_inactive.png", ":/icons/rss_24_news_inactive.png"},
        {":/icons/disclosure_closed.png", ":/icons/disclosure_opened.png"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[1]);
        // Two pictures that both fail to load are equal null images and fail here too. That each
        // single name loads is the concern of the existence test, whose table holds these names as
        // well.
        EXPECT_NE(Load(pair[0]), Load(pair[1]));
    }
}

TEST_F(IconResources, TheSplitModesAreFiveDifferentPictures) {
    const char* modes[] = {
        ":/icons/split_none_24_normal.png",        ":/icons/split_horizontal_AB_24_normal.png",
        ":/icons/split_vertical_BA_24_normal.png", ":/icons/split_horizontal_BA_24_normal.png",
        ":/icons/split_vertical_AB_24_normal.png",
    };
    // Starting j after i compares each of the ten pairs once and no picture with itself.
    for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
            EXPECT_NE(Load(modes[i]), Load(modes[j])) << modes[i] << " " << modes[j];
        }
    }
}

TEST_F(IconResources, TheEyedropperCursorHasItsTipAtTheHotSpot) {
    // The colour control sets this picture as the cursor with its hot spot at (0, 15).
    const QImage dropper = Load(":/icons/eyedropper_16_normal.png");
    // Rows count downwards, so (0, 15) is the bottom left corner of the 16 x 16 picture. The tip
    // must be clearly visible there, not just a faint edge pixel. The empty bottom right corner
    // catches a picture mirrored left to right, whose tip would miss the hot spot.
    EXPECT_GT(qAlpha(dropper.pixel(0, 15)), 96);
    EXPECT_EQ(qAlpha(dropper.pixel(15, 15)), 0);
}

}  // namespace
}  // namespace pigmora
