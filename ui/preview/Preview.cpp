#include "ui/preview/Preview.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <new>

#include "filter/FilterFactory.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"
#include "render/StageRunInfo.h"
#include "ui/preview/DisplayImage.h"

namespace pigmora {

namespace {

// The unfiltered image is kept at a size that looks sharp in a fitted view on large screens.
constexpr int kOriginalSide = 2048;

}  // namespace

// The render's abort question; shared with a running render, which may outlive the scene.
class PreviewAbort : public ProgressAbortDelegate {
public:
    bool IsAborted() override { return aborted; }
    void SetProgress(double) override {}
    void SetBatchProgress(double) override {}
    bool aborted = false;
};

Preview::Preview(IHostAdapter* host, QObject* parent)
    : QGraphicsScene(parent), host_(host), abort_(std::make_shared<PreviewAbort>()) {
    originalItem_ = addPixmap(QPixmap());
    originalItem_->setTransformationMode(Qt::SmoothTransformation);
    // The rendered picture lies in a clipping frame, so that a split shows part of it.
    clipItem_ = addRect(QRectF(), Qt::NoPen, Qt::NoBrush);
    clipItem_->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    renderedItem_ = new QGraphicsPixmapItem(clipItem_);
    renderedItem_->setTransformationMode(Qt::SmoothTransformation);
    SetupForCurrentImage();
}

Preview::~Preview() {
    abort_->aborted = true;
}

void Preview::SetupForCurrentImage() {
    const Rect r = host_ ? host_->GetImageRect() : Rect();
    imageRect_ = r.IsEmpty() ? QRectF() : QRectF(0, 0, r.Width(), r.Height());
    setSceneRect(imageRect_);
    rendered_ = QImage();
    LoadOriginal();
    UpdateItems();
}

void Preview::LoadOriginal() {
    // Only the pixmap is kept: a second copy of a large image would double the memory.
    const QImage original = ReadDisplayImage(host_, kOriginalSide);
    originalItem_->setPixmap(QPixmap::fromImage(original));
    originalItem_->setScale(original.isNull() ? 1.0 : imageRect_.width() / original.width());
}

void Preview::UpdateItems() {
    renderedItem_->setPixmap(QPixmap::fromImage(rendered_));
    renderedItem_->setScale(rendered_.isNull() ? 1.0 : imageRect_.width() / rendered_.width());
    QRectF clip = imageRect_;
    if (splitMode_ == kSplitVertical || splitMode_ == kSplitSideBySide)
        clip.setLeft(imageRect_.center().x());
    else if (splitMode_ == kSplitHorizontal || splitMode_ == kSplitAboveBelow)
        clip.setTop(imageRect_.center().y());
    clipItem_->setRect(clip);
    clipItem_->setVisible(!showOriginal_ && !rendered_.isNull());
    update();
}

void Preview::SetViewState(const QRectF& visibleImageRect, double zoom) {
    if (visibleImageRect != visibleRect_) {
        visibleRect_ = visibleImageRect;
        emit CurrentRectangleChanged(visibleRect_);
    }
    if (zoom != zoom_) {
        zoom_ = zoom;
        emit CurrentZoomChanged(zoom_);
    }
}

bool Preview::SetZoom(double zoom) {
    zoom = std::clamp(zoom, 0.01, 1.0);
    if (zoom == zoom_)
        return false;
    zoom_ = zoom;
    // An empty scene has no side to keep visible.
    const QRectF scene = sceneRect();
    if (scene.width() > 0 && zoom_ * scene.width() < 3)
        zoom_ = 3 / scene.width();
    if (scene.height() > 0 && zoom_ * scene.height() < 3)
        zoom_ = 3 / scene.height();
    layoutPending_ = true;
    emit CurrentZoomChanged(zoom_);
    return true;
}

int Preview::CaptionHeight() const {
    const QString caption = host_ ? host_->GetCurrentImageName() : QString();
    if (caption.isEmpty())
        return 0;
    const QFont captionFont(font().family(), 10);
    return QFontMetrics(captionFont).size(Qt::TextSingleLine, caption).height();
}

// The low-resolution pass of the real renderer; the unfiltered image stands for it here.
void Preview::RunFilterStep1() {}

void Preview::RunFilterStep2() {
    if (rendering_) {
        // Arrived from inside the running render's event processing: the newest parameters
        // win, so stop that render and let its loop start again.
        rerunRequested_ = true;
        abort_->aborted = true;
        return;
    }
    QPointer<Preview> self(this);
    rendering_ = true;
    KVResult result;
    do {
        rerunRequested_ = false;
        abort_->aborted = false;
        result = RenderOnce();
        if (!self)
            return;
    } while (rerunRequested_);
    rendering_ = false;
    if (result.Code() == KVResult::Cancelled)
        return;
    UpdateItems();
    ++finishedRenders_;
    emit PreviewProcessingDone();
}

KVResult Preview::RenderOnce() {
    GeneralFilter* general = GeneralFilter::Instance();
    if (!host_ || !general || !general->filter || imageRect_.isEmpty())
        return KVResult::Error;
    if (!filter_)
        filter_ = CreateFilter(general->filter->FilterIdNumber());
    if (!filter_)
        return KVResult::Error;
    // Everything the render touches is held here, so that it can finish after the scene is
    // gone (the scene may be deleted from inside the render's event processing).
    std::shared_ptr<PreviewAbort> abort = abort_;
    std::shared_ptr<Filter> filter = filter_;
    const QSize size =
        FittedSize(int(imageRect_.width()), int(imageRect_.height()), kMaximumRenderSide);
    const Rect r(0, 0, size.width(), size.height());
    const PixelFormat format = host_->GetPixelFormat(nullptr);
    KVResult result;
    std::shared_ptr<KVImageBuffer> output;
    try {
        auto input =
            std::make_shared<KVImageBuffer>(r, host_->GetBytesPerChannel(), format.totalChannels);
        if (!host_->ReadScaledInputPixels(*input, IntPoint(r.Width(), r.Height())).IsSuccess())
            return KVResult::Error;
        output = std::make_shared<KVImageBuffer>(r, input->bytesPerChannel, input->channels);
        RenderContext context(nullptr, abort.get(), filter, 1.0, true, general->parameters, format,
                              r, r, r, kPurposePreviewFull, input, output, nullptr, nullptr);
        result = RenderFinalImage(context);
    } catch (const std::bad_alloc&) {
        result = KVResult::OutOfMemory;
    } catch (...) {
        result = KVResult::Error;
    }
    if (abort->aborted)
        return KVResult::Cancelled;
    if (result.IsSuccess()) {
        rendered_ = DisplayImageFromBuffer(*output, format);
        ColorCorrectForDisplay(host_, rendered_);
    }
    return result;
}

void Preview::abortRendering() {
    abort_->aborted = true;
}

void Preview::WaitForRendering() {
    // The render runs on this thread, so a wait that finds it running was called from inside
    // its event processing and could never see it finish: stop it instead.
    if (rendering_)
        abort_->aborted = true;
}

void Preview::setShowOriginal(bool show) {
    showOriginal_ = show;
    UpdateItems();
}

void Preview::setSplitMode(SPLITMODE mode) {
    splitMode_ = (mode >= kSplitNone && mode <= kSplitAboveBelow) ? mode : kSplitNone;
    UpdateItems();
}

void Preview::drawForeground(QPainter* painter, const QRectF&) {
    if (splitMode_ == kSplitNone || showOriginal_ || rendered_.isNull())
        return;
    const QRectF clip = clipItem_->rect();
    painter->setPen(QPen(Qt::white, 0));
    if (clip.left() > imageRect_.left())
        painter->drawLine(QLineF(clip.left(), clip.top(), clip.left(), clip.bottom()));
    else
        painter->drawLine(QLineF(clip.left(), clip.top(), clip.right(), clip.top()));
}

}  // namespace pigmora
