#include "IconTable.h"

namespace pigmora::icons {

const std::vector<IconEntry>& IconTable() {
    static const std::vector<IconEntry> table = {
        // The preview tools and zoom actions.
        {"hand_24_normal.png", 24, PaintHand, kInk},
        {"hand_24_active.png", 24, PaintHand, kAccent},
        {"magnifying_glass_24_normal.png", 24, PaintMagnifier, kInk},
        {"magnifying_glass_24_active.png", 24, PaintMagnifier, kAccent},
        {"inpreview_24_normal.png", 24, PaintInPreviewBrush, kInk},
        {"inpreview_24_active.png", 24, PaintInPreviewBrush, kAccent},
        {"magnifying_glass_zoom_in_24_normal.png", 24, PaintZoomIn, kInk},
        {"magnifying_glass_zoom_in_24_active.png", 24, PaintZoomIn, kAccent},
        {"magnifying_glass_zoom_out_24_normal.png", 24, PaintZoomOut, kInk},
        {"magnifying_glass_zoom_out_24_active.png", 24, PaintZoomOut, kAccent},
        // The split modes in the order of the split combo (its index is the mode): the
        // half left empty is where the preview shows the unfiltered image.
        {"split_none_24_normal.png", 24, PaintSplitNone, kInk},
        {"split_horizontal_AB_24_normal.png", 24, PaintSplitTopOriginal, kInk},
        {"split_vertical_BA_24_normal.png", 24, PaintSplitLeftOriginal, kInk},
        {"split_horizontal_BA_24_normal.png", 24, PaintSplitBottomOriginal, kInk},
        {"split_vertical_AB_24_normal.png", 24, PaintSplitRightOriginal, kInk},
        // Upload, news and help.
        {"flickr_24_inactive.png", 24, PaintUpload, kInk},
        {"flickr_24_active.png", 24, PaintUploadActive, kAccent},
        {"rss_24_nonews_inactive.png", 24, PaintFeed, kInk},
        {"rss_24_nonews_active.png", 24, PaintFeed, kAccent},
        {"rss_24_news_inactive.png", 24, PaintFeedWithNews, kInk},
        {"rss_24_news_active.png", 24, PaintFeedWithNews, kAccent},
        {"help_24_normal.png", 24, PaintHelp, kInk},
        {"help_24_active.png", 24, PaintHelp, kAccent},
        // The controls' small icons.
        {"color_picker_menu_16_normal.png", 16, PaintColourMenu, kInk},
        {"eyedropper_16_normal.png", 16, PaintEyedropper, kInk},
        {"manage_preset.png", 16, PaintPresetGear, kInk},
        {"disclosure_closed.png", 12, PaintDisclosureClosed, kInk},
        {"disclosure_opened.png", 12, PaintDisclosureOpened, kInk},
        {"add_to_mask.png", 16, PaintAddToMask, kInk},
        {"erase_from_mask.png", 16, PaintEraseFromMask, kInk},
        // The first icon of a batch thumbnail, stretched to the strip's item size.
        {"transparent.png", 32, PaintTransparentChecker, kInk},
        // The application's window icon set.
        {"app_16.png", 16, PaintApplication, kAccent},
        {"app_24.png", 24, PaintApplication, kAccent},
        {"app_48.png", 48, PaintApplication, kAccent},
        {"app_128.png", 128, PaintApplication, kAccent},
    };
    return table;
}

QImage PaintIcon(const IconEntry& entry) {
    QImage image(entry.size, entry.height > 0 ? entry.height : entry.size,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        entry.paint(p, entry.ink, entry.size);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace pigmora::icons
