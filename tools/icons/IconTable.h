// The table of every icon the windows and controls load from the resources, and how each is
// painted. Toolbar and control icons are line drawings on a transparent ground, painted on a
// grid of their own pixel size (24, 16 or 12) so that strokes land on whole pixels; the
// "normal" (or "inactive") picture draws in the dark grey ink, the "active" one, which Qt
// shows under the mouse, in the accent colour. The application icon is painted at each of its
// sizes from one drawing. Every picture is a pure function of its entry: no time, no
// randomness, so the generator writes the same bytes on every run.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <vector>

namespace pigmora::icons {

// The two inks of the line icons, readable on the light grey window.
inline const QColor kInk(0x45, 0x48, 0x4d);
inline const QColor kAccent(0x1f, 0x76, 0xc2);
// What the contact sheet lays the icons on: the window's own grey.
inline const QColor kWindowGrey(0xef, 0xef, 0xef);

// Paints one picture on a canvas of the entry's size in pixels, the origin at its top left.
using IconPainter = void (*)(QPainter& p, const QColor& ink, int size);

struct IconEntry {
    const char* file;  // the resource name below ":/icons/"
    int size;          // width and height in pixels
    IconPainter paint;
    QColor ink;
    int height = 0;  // in pixels; 0: as high as wide
};

const std::vector<IconEntry>& IconTable();
// The preview's pictures; their names include their folder below ":/" (the shadow corner at
// the top, the cursors under "cursors/", the thumbnail frames under "icons/").
const std::vector<IconEntry>& PreviewPictureTable();
// The upload dialog's pictures, named below ":/" (its header).
const std::vector<IconEntry>& OnlinePictureTable();

// The entry's picture as non-premultiplied ARGB32, the layout the PNG file keeps.
QImage PaintIcon(const IconEntry& entry);

// The painters, one per drawing.
void PaintHand(QPainter& p, const QColor& ink, int size);
void PaintMagnifier(QPainter& p, const QColor& ink, int size);
void PaintZoomIn(QPainter& p, const QColor& ink, int size);
void PaintZoomOut(QPainter& p, const QColor& ink, int size);
void PaintInPreviewBrush(QPainter& p, const QColor& ink, int size);
void PaintHelp(QPainter& p, const QColor& ink, int size);
void PaintUpload(QPainter& p, const QColor& ink, int size);
void PaintUploadActive(QPainter& p, const QColor& ink, int size);
void PaintFeed(QPainter& p, const QColor& ink, int size);
void PaintFeedWithNews(QPainter& p, const QColor& ink, int size);
void PaintSplitNone(QPainter& p, const QColor& ink, int size);
void PaintSplitTopOriginal(QPainter& p, const QColor& ink, int size);
void PaintSplitLeftOriginal(QPainter& p, const QColor& ink, int size);
void PaintSplitBottomOriginal(QPainter& p, const QColor& ink, int size);
void PaintSplitRightOriginal(QPainter& p, const QColor& ink, int size);
void PaintColourMenu(QPainter& p, const QColor& ink, int size);
void PaintEyedropper(QPainter& p, const QColor& ink, int size);
void PaintPresetGear(QPainter& p, const QColor& ink, int size);
void PaintDisclosureClosed(QPainter& p, const QColor& ink, int size);
void PaintDisclosureOpened(QPainter& p, const QColor& ink, int size);
void PaintAddToMask(QPainter& p, const QColor& ink, int size);
void PaintEraseFromMask(QPainter& p, const QColor& ink, int size);
void PaintTransparentChecker(QPainter& p, const QColor& ink, int size);
void PaintApplication(QPainter& p, const QColor& ink, int size);
void PaintShadowCorner(QPainter& p, const QColor& ink, int size);
void PaintZoomInCursor(QPainter& p, const QColor& ink, int size);
void PaintZoomOutCursor(QPainter& p, const QColor& ink, int size);
void PaintArrowCursor(QPainter& p, const QColor& ink, int size);
void PaintThumbnailFrameNormal(QPainter& p, const QColor& ink, int size);
void PaintThumbnailFrameSelected(QPainter& p, const QColor& ink, int size);
void PaintUploadHeader(QPainter& p, const QColor& ink, int size);

}  // namespace pigmora::icons
