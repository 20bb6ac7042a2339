/*
 * Shows a small copy of the host's image and lets the pointer choose the point to centre on.
 * Build() reads the pixels scaled to fit, turns them into an RGB picture centred on grey, and
 * wraps that in a QImage, which paintEvent() draws with the red box on top. setCurrentRectangle()
 * maps the visible part through sourceRect and imageArea, both set by a successful build, so it
 * does nothing until one has happened. In the other direction Recentre() turns a pointer position
 * into fractions of imageArea and emits them. imageReady tells the next paint whether it has to
 * build first.
 */
#include "ui/preview/ThumbnailWidget.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>

#include "app/BaseGraphicsApplication.h"
#include "filter/IHostAdapter.h"
#include "imageops/CompositeImagesOver.h"
#include "ui/preview/PixelReadGuard.h"

namespace pigmora {

namespace {

constexpr unsigned char kBackgroundGrey = 192;

// The tolerance is relative to the smaller magnitude: near 100 it is about 1e-10, and if one value
// is 0 only an exact match passes.
bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) <= 1e-12 * std::min(std::fabs(a), std::fabs(b));
}

// The overlapping pixels of an 8-bit grey image written into all three channels of an RGB
// picture.
void CopyGreyIntoRgb(const Image<unsigned char>& grey, Image<unsigned char>& rgb) {
    // Both images share one coordinate system, so a grey image placed in the middle of the picture
    // lands there, and pixels outside either image are never touched.
    const Rect overlap = grey.GetRect().Intersected(rgb.GetRect());
    const int g = grey.format.ColorIndex(0);
    for (int y = overlap.y0; y < overlap.y1; ++y) {
        // The two pointers advance by different steps: the grey image by all its channels, the RGB
        // picture by 3 bytes.
        const unsigned char* in = grey.PixelPointer(overlap.x0, y);
        unsigned char* out = rgb.PixelPointer(overlap.x0, y);
        for (int x = overlap.x0; x < overlap.x1; ++x, in += grey.format.totalChannels, out += 3)
            out[0] = out[1] = out[2] = in[g];
    }
}

}  // namespace

ThumbnailWidget::ThumbnailWidget(IHostAdapter* hostAdapter)
    : QFrame(nullptr), hostAdapter(hostAdapter) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMinimumHeight(200);
    setMaximumHeight(200);
}

ThumbnailWidget::~ThumbnailWidget() {
    // The view first: it lies over the picture's pixels.
    navigatorQImage.reset();
    navigatorImage.reset();
}

QSize ThumbnailWidget::sizeHint() const {
    return QSize(150, 200);
}

// The reference to a built picture holds only until the next build replaces it.
const QImage& ThumbnailWidget::DisplayedImage() const {
    static const QImage none;
    return navigatorQImage ? *navigatorQImage : none;
}

// Builds at once if the read guard can be taken. Otherwise it clears imageReady, so the build
// happens in a later paint, after the other read has finished.
void ThumbnailWidget::NewImage() {
    PixelReadGuard guard;
    if (!guard.Held()) {
        // Another read for display is under way: the next paint builds the picture.
        imageReady = false;
        update();
        return;
    }
    Build();
}

void ThumbnailWidget::Build() {
    if (!hostAdapter || hostAdapter->GetImageCount() == 0 || hostAdapter->GetCurrentImage() == -1)
        return;
    // Set before the steps that can fail, so a failed read or allocation is not repeated on every
    // paint; NewImage() starts the next attempt.
    imageReady = true;
    const QRect contents = contentsRect();
    // QRect::right() is left + width - 1, so the picture is one pixel narrower and lower than the
    // contents; a contents width of 148 gives 147.
    const Rect navigatorRect(0, 0, contents.right() - contents.left(),
                             contents.bottom() - contents.top());
    if (navigatorRect.IsEmpty() || hostAdapter->GetImageIDs().isEmpty())
        return;
    try {
        const Rect source = hostAdapter->GetImageRect();
        auto picture = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceRGB, 3, false),
                                                              navigatorRect);
        const PixelFormat format = hostAdapter->GetPixelFormat(nullptr);
        picture->Fill(kBackgroundGrey);

        const int sw = source.Width(), sh = source.Height();
        const int nw = navigatorRect.Width(), nh = navigatorRect.Height();
        Rect scaledRect = source;
        // The larger of the two ratios makes both sides fit. A 1000 x 500 source in a 100 x 190
        // picture gives max(10, 2.63) = 10, so 100 x 50. The lower bound of 2 keeps very thin
        // images from vanishing: 10000 x 10 gives a height of int(0.1) = 0, raised to 2. A source
        // that already fits keeps its size.
        if (sw > nw || sh > nh) {
            const double scale = std::max(double(sw) / nw, double(sh) / nh);
            scaledRect = Rect(0, 0, std::max(2, std::min(nw, int(sw / scale))),
                              std::max(2, std::min(nh, int(sh / scale))));
        }
        Image<unsigned char> scaled(format, scaledRect);
        // Pixels the read did not fill must never be shown.
        if (!hostAdapter->ReadPyramidPixels(scaled, IntPoint(scaled.Width(), scaled.Height()), true)
                 .IsSuccess()) {
            update();
            return;
        }

        // Centres the scaled image by changing only the rectangle its buffer stands for; no pixel
        // moves. The 100 x 50 example in a 100 x 190 picture is shifted by (0, 70), and the copies
        // below then write to the right place.
        Rect placed = scaled.GetRect();
        placed.Offset(IntPoint((nw - placed.Width()) / 2, (nh - placed.Height()) / 2));
        scaled.buffer.rect = placed;
        const QRect area(QPoint(placed.x0, placed.y0), QPoint(placed.x1, placed.y1));

        std::shared_ptr<Image<unsigned char>> opaque;
        const Image<unsigned char>* shown = &scaled;
        // The white, opaque image is both the backdrop and the target of the compositing, so the
        // copies below get pixels without alpha.
        if (format.hasAlpha) {
            opaque = std::make_shared<Image<unsigned char>>(PixelFormat(format, false), placed);
            opaque->Fill(255);
            CompositeImagesOver(placed, scaled, *opaque, *opaque);
            shown = opaque.get();
        }
        if (format.colorSpace == kColorSpaceRGB)
            picture->CopyRectFrom(*shown, placed);
        else if (format.colorSpace == kColorSpaceGray)
            CopyGreyIntoRgb(*shown, *picture);

        // This QImage does not own its pixels: it points into the picture's buffer, so
        // navigatorImage must live at least as long as navigatorQImage.
        auto view = std::make_shared<QImage>(picture->buffer.data, nw, nh, picture->buffer.rowBytes,
                                             QImage::Format_RGB888);
        // The members change only here, after everything that can fail, so a failure leaves the
        // old state whole. The view is replaced before the picture, so the old view is gone when
        // its pixels are released.
        navigatorQImage = view;
        navigatorImage = picture;
        sourceRect = source;
        imageArea = area;
        // A new picture starts with the box around the image area, until the next
        // setCurrentRectangle().
        visibleRect = QRectF(area.left(), area.top(), area.right() - area.left() + 1,
                             area.bottom() - area.top() + 1);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    } catch (...) {
        // Any other failure ends the build; the previous picture stays.
    }
    update();
}

void ThumbnailWidget::ReportOutOfMemory() {
    // Queued: a build can run inside a paint, where no modal loop may start.
    QTimer::singleShot(0, this, [this] {
        // With this widget as the timer's context, the message is dropped if the widget is
        // destroyed before the event loop gets to it.
        QMessageBox::critical(
            QApplication::focusWidget(), BaseGraphicsApplication::ProductName(),
            tr("The filter ran out of available memory while rendering the preview image."),
            QMessageBox::Ok);
        update();
    });
}

void ThumbnailWidget::setCurrentRectangle(QRectF Footprint) {
    // No build yet: there is no scale to map the footprint with.
    if (sourceRect.IsEmpty())
        return;
    const QRect contents = contentsRect();
    const double sx = double(imageArea.right() - imageArea.left() + 1) / sourceRect.Width();
    const double sy = double(imageArea.bottom() - imageArea.top() + 1) / sourceRect.Height();
    // Scale first, then shift by the image's place in the picture and by the frame. With a scale
    // of 0.1, an image area starting at (0, 70) and contents at (1, 1), a footprint at (200, 100)
    // of 300 x 200 becomes (21, 81) of 30 x 20.
    double x = Footprint.x() * sx + imageArea.left() + contents.left();
    double y = Footprint.y() * sy + imageArea.top() + contents.top();
    double w = Footprint.width() * sx;
    double h = Footprint.height() * sy;
    // Written as a negated test so that NaN is caught too. A zero size makes paintEvent() draw no
    // box.
    if (!(w > 0) || !(h > 0))
        w = h = 0;
    if (NearlyEqual(x, visibleRect.x()) && NearlyEqual(y, visibleRect.y()) &&
        NearlyEqual(w, visibleRect.width()) && NearlyEqual(h, visibleRect.height()))
        return;
    visibleRect = QRectF(x, y, w, h);
    QTimer::singleShot(0, this, [this] { update(); });
}

void ThumbnailWidget::paintEvent(QPaintEvent*) {
    // A paint can arrive while a read serves events. It draws nothing and asks for another paint.
    if (PixelReadGuard::IsRaised()) {
        update();
        return;
    }
    PixelReadGuard guard;
    if (!imageReady) {
        // This paint only builds; the update() brings another one that draws the result.
        Build();
        update();
        return;
    }
    if (!navigatorQImage)
        return;
    const QRect contents = contentsRect();
    QPainter painter(this);
    painter.drawImage(contents, *navigatorQImage);
    painter.setPen(QPen(QColor(255, 74, 74, 255), 2));
    // Over the grey margin around the image but never over the frame.
    const QRectF clip =
        QRectF(contents.adjusted(1, 1, -1, -1))
            .intersected(QRectF(contents.left() + 1, contents.top() + 1,
                                navigatorQImage->width() - 2, navigatorQImage->height() - 2));
    // Each edge is clamped separately, so a box reaching past the picture is cut at its border.
    // One wholly outside collapses: edges at -50 and -10 with a clip starting at 2 both become 2,
    // and the empty box is skipped below.
    const double left = std::clamp(visibleRect.left(), clip.left(), clip.right());
    const double right = std::clamp(visibleRect.right(), clip.left(), clip.right());
    const double top = std::clamp(visibleRect.top(), clip.top(), clip.bottom());
    const double bottom = std::clamp(visibleRect.bottom(), clip.top(), clip.bottom());
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    if (box.isEmpty() || !contents.contains(box.toAlignedRect()))
        return;
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomRight(), box.bottomLeft());
    painter.drawLine(box.bottomLeft(), box.topLeft());
    // Only one painter may be active on a widget at a time, so this one ends before the frame's
    // painter begins.
    painter.end();
    QPainter framePainter(this);
    drawFrame(&framePainter);
}

void ThumbnailWidget::Recentre(QMouseEvent* event) {
    event->accept();
    const int areaWidth = imageArea.right() - imageArea.left() + 1;
    const int areaHeight = imageArea.bottom() - imageArea.top() + 1;
    // Before the first build there is no image to point into.
    if (areaWidth <= 0 || areaHeight <= 0)
        return;
    const QPointF p = event->position();
    // Distance from the centre of the area as a share of its width, moved so that the centre is
    // 0.5. With edges 10 and 109 the centre is 59 by integer division, and a pointer at 84 gives
    // 25 / 100 + 0.5 = 0.75.
    const double rx =
        (p.x() - (imageArea.left() + imageArea.right()) / 2) / double(areaWidth) + 0.5;
    const double ry =
        (p.y() - (imageArea.top() + imageArea.bottom()) / 2) / double(areaHeight) + 0.5;
    // A pointer in the grey margin, or dragged out of the widget, counts as the nearest edge of
    // the image.
    emit viewRecentered(std::clamp(rx, 0.0, 1.0), std::clamp(ry, 0.0, 1.0));
}

void ThumbnailWidget::mousePressEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        Recentre(event);
}

void ThumbnailWidget::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton)
        Recentre(event);
}

}  // namespace pigmora
