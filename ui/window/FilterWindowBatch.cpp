// The filter window's batch images: adding them, switching the current one, and rendering
// their thumbnails in the preview's idle time.
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <new>

#include "image/ParallelFor.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"
#include "render/RenderPipeline.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/FilterWindowSupport.h"

namespace pigmora {

namespace {

constexpr double kThumbnailOversampling = 4.0;

// A non-owning buffer over the image's pixels, for the render context.
std::shared_ptr<KVImageBuffer> ViewOf(const Image<unsigned char>& image) {
    const KVImageBuffer& b = image.buffer;
    return std::make_shared<KVImageBuffer>(b.data, b.rowBytes, b.bytesPerChannel, b.channels,
                                           b.rect);
}

// The loaded image at 8 bits: the buffer itself at 1 byte per channel, a reduced copy at 2.
std::shared_ptr<Image<unsigned char>> EightBitImage(const std::shared_ptr<KVImageBuffer>& loaded,
                                                    const PixelFormat& format) {
    if (loaded->bytesPerChannel == 1)
        return std::make_shared<Image<unsigned char>>(format, *loaded);
    if (loaded->bytesPerChannel != 2)
        throw std::runtime_error("unsupported channel depth");
    const Image<unsigned short> wide(format, *loaded);
    auto narrow = std::make_shared<Image<unsigned char>>(format, loaded->rect);
    wide.CopyTo8Bit(*narrow);
    return narrow;
}

// The whole image into the reduced copy, one band of its rows per pool thread: the GUI waits
// for this, and bands of a destination give the same pixels as the whole.
void ReduceInBands(const Image<unsigned char>& full, Image<unsigned char>& reduced) {
    const Rect target = reduced.GetRect();
    const int bands = std::clamp(QThread::idealThreadCount(), 1, std::max(1, target.Height()));
    ParallelFor(bands, [&](int i) {
        const Rect band(target.x0, target.y0 + target.Height() * i / bands, target.x1,
                        target.y0 + target.Height() * (i + 1) / bands);
        if (band.IsEmpty())
            return;
        Image<unsigned char> part = reduced.View(band);
        part.ResampleFrom(full, full.GetRect(), target, 3);
    });
}

}  // namespace

void FilterWindow::StoreImageRecord(int imageId, const BatchImageRecord& record) {
    auto it = m_ImageRecords.find(imageId);
    if (it != m_ImageRecords.end())
        *it = record;
}

BatchImageRecord FilterWindow::FetchImageRecord(int imageId) {
    return m_ImageRecords.value(imageId);
}

void FilterWindow::GetCurrentParameters(ParameterMap& parameters) {
    GeneralFilter* general = General();
    parameters = general ? general->parameters : ParameterMap();
}

void FilterWindow::updateImagesFromHost() {
    IHostAdapter* host = Host();
    if (!host)
        return;
    // The strip knows no host: images the host drops (a file that failed to load) leave it here.
    if (m_ThumbnailStrip)
        connect(host, &IHostAdapter::FilesRemoved, m_ThumbnailStrip,
                &MultipleThumbnailsWidget::filesRemoved, Qt::UniqueConnection);
    filesAdded(host->GetImageIDs());
    connect(host, &IHostAdapter::FilesAdded, this, &FilterWindow::filesAdded, Qt::UniqueConnection);
}

void FilterWindow::filesAdded(QList<int> imageIds) {
    IHostAdapter* host = Host();
    if (!m_ThumbnailStrip || !host)
        return;
    const int side = std::max(1, m_ThumbnailStrip->MaximumItemSize());
    const QImage placeholder =
        m_PlaceholderImage->isNull()
            ? QImage()
            : m_PlaceholderImage->scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .convertToFormat(QImage::Format_RGBA8888);
    QImage blank;
    if (placeholder.isNull()) {
        blank = QImage(side, side, QImage::Format_RGBA8888);
        blank.fill(Qt::transparent);
    }
    const QImage& icon = placeholder.isNull() ? blank : placeholder;
    KVImageBuffer iconBuffer(const_cast<unsigned char*>(icon.constBits()), int(icon.bytesPerLine()),
                             1, 4, Rect(0, 0, icon.width(), icon.height()));

    for (int id : imageIds) {
        // A photo opened again keeps its thumbnail, record and parameters; it is only shown.
        if (m_ThumbnailStrip->RowOf(id) >= 0)
            continue;
        m_ImageRecords.insert(id, BatchImageRecord());
        if (host->GetImageParameters(id).isEmpty()) {
            ParameterMap current;
            GetCurrentParameters(current);
            host->SetImageParameters(id, current);
        }
        // Each thumbnail carries its own file's name.
        const QString name = QFileInfo(host->GetImagePath(id)).fileName();
        m_ThumbnailStrip->AddThumbnail(id, iconBuffer, name, name);
    }

    if (!imageIds.isEmpty() && m_LastFilesAddedJump.ElapsedMs() > 3000) {
        m_LastFilesAddedJump.Restart();
        // From the image that is current now; an added image that cannot be loaded drops out
        // and the next one is tried, so the window never lands on an image it did not load.
        for (int id : imageIds) {
            if (!host->GetImageIDs().contains(id))
                continue;
            UpdateForNewImage(host->GetCurrentImage(), id);
            if (host->GetCurrentImage() == id)
                break;
        }
        const int row = m_ThumbnailStrip->RowOf(host->GetCurrentImage());
        if (row >= 0)
            m_ThumbnailStrip->SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, false);
    }

    const bool several = host->HasMultipleImages();
    m_ThumbnailStrip->setVisible(several);
    if (m_NextButton) {
        m_NextButton->setVisible(several);
        m_NextButton->setEnabled(m_ThumbnailStrip->currentRow() + 1 < m_ThumbnailStrip->count());
    }
    ApplyBatchRuleToOkButton();
}

bool FilterWindow::SwitchToImage(int oldId, int newId) {
    IHostAdapter* host = Host();
    GeneralFilter* general = General();
    if (host->SetCurrentImage(newId, true)) {
        general->LoadSetting(host->GetImageParameters(newId));
        CopyCurrentParametersToControls();
        UpdateWindowTitle();
        return true;
    }
    if (host->GetImageIDs().contains(oldId))
        host->SetCurrentImage(oldId, true);
    return false;
}

void FilterWindow::UpdateForNewImage(int p_OldFileIndex, int p_NewFileIndex) {
    if (p_NewFileIndex == -1)
        return;
    if (m_NextButton && m_ThumbnailStrip)
        m_NextButton->setEnabled(m_ThumbnailStrip->currentRow() + 1 < m_ThumbnailStrip->count());
    // A request arriving while an earlier switch waits for the preview replaces its target.
    if (m_SwitchingImage) {
        m_PendingSwitchTarget = p_NewFileIndex;
        return;
    }
    IHostAdapter* host = Host();
    GeneralFilter* general = General();
    if (!host || !general || p_NewFileIndex == host->GetCurrentImage())
        return;
    if (host->GetImageIDs().contains(p_NewFileIndex)) {
        m_SwitchingImage = true;
        int target = p_NewFileIndex;
        m_PendingSwitchTarget = target;
        do {
            target = m_PendingSwitchTarget;
            WaitForPreview();
        } while (target != m_PendingSwitchTarget);
        m_SwitchingImage = false;
        const int leaving = host->GetCurrentImage();
        if (target != leaving && host->GetImageIDs().contains(target)) {
            // Values written into the map without a change signal stay with the image left.
            // The image left has been seen, even the one that was current from the start: later
            // edits on other images must not overwrite its parameters.
            if (host->GetImageIDs().contains(leaving)) {
                host->SetImageParameters(leaving, general->parameters);
                if (!m_VisitedImages.contains(leaving))
                    m_VisitedImages.append(leaving);
            }
            if (!m_VisitedImages.contains(target))
                m_VisitedImages.append(target);
            SwitchToImage(leaving >= 0 ? leaving : p_OldFileIndex, target);
            const int row =
                m_ThumbnailStrip ? m_ThumbnailStrip->RowOf(host->GetCurrentImage()) : -1;
            if (m_ThumbnailStrip && row >= 0 && row != m_ThumbnailStrip->currentRow())
                m_ThumbnailStrip->SetCurrentRow(row, QItemSelectionModel::ClearAndSelect, false);
            if (m_NextButton && m_ThumbnailStrip)
                m_NextButton->setEnabled(m_ThumbnailStrip->currentRow() + 1 <
                                         m_ThumbnailStrip->count());
            // Loading the new image can serve events (the host tears down the old image's
            // pyramid), and a redraw falling due then starts the preview again: it must stop
            // before the pipeline data its setup reads is released.
            WaitForPreview();
            if (std::shared_ptr<Filter> filter = general->filter) {
                if (RenderPipeline<unsigned char>* p8 = filter->GetPipeline8()) {
                    p8->ReleaseData();
                    p8->Build(general->parameters);
                }
                if (RenderPipeline<unsigned short>* p16 = filter->GetPipeline16()) {
                    p16->ReleaseData();
                    p16->Build(general->parameters);
                }
            }
        }
    }
    if (m_PreviewView)
        m_PreviewView->NewImageLoaded();
    if (m_Navigator)
        m_Navigator->NewImage();
    ReloadSettingTrees();
    if (m_RedrawClock.ElapsedMs() > 10)
        emit rerunFilterComingSoon();
    ResetRedraw();
    m_RedrawClock.Restart();
}

void FilterWindow::WaitForPreview() {
    if (m_Preview)
        m_Preview->WaitForRendering();
}

void FilterWindow::MoveNext() {
    if (m_ThumbnailStrip)
        m_ThumbnailStrip->GotoNextImage();
}

void FilterWindow::MaximumItemSizeChanged(int) {
    if (m_ThumbnailStrip)
        m_ThumbnailStrip->QueueAllThumbnails();
}

void FilterWindow::UpdateThumbnails() {
    if (m_RenderingThumbnails)
        return;
    m_RenderingThumbnails = true;
    RenderNextThumbnail();
    m_RenderingThumbnails = false;
}

void FilterWindow::RenderNextThumbnail() {
    IHostAdapter* host = Host();
    if (!m_ThumbnailStrip || !host || !host->IsStandalone() || host->GetImageCount() < 2)
        return;
    const int id = m_ThumbnailStrip->TakeNearestPendingImage();
    if (id < 0)
        return;
    BatchImageRecord record = FetchImageRecord(id);
    const int side = m_ThumbnailStrip->ItemSize();
    const IntPoint box(side, side);
    // The media's brushes have a smallest size in output pixels, and their textures lose their
    // grain when resampled to a few pixels: a painting rendered straight at thumbnail size is
    // not the picture reduced (a pencil sketch falls apart into specks). So the thumbnail is
    // rendered at up to four times its size (never above the image's own) and reduced, as the
    // preview shows it.
    auto renderTarget = [&](Rect& target, Rect& thumbnail) {
        double fit = 0.0;
        record.imageRect.ScaleToFit(0.9, 0.9, box, thumbnail, fit);
        record.scale = std::max(fit, std::min(1.0, kThumbnailOversampling * fit));
        target = record.imageRect.Scaled(record.scale);
    };
    Rect thumbnailRect;
    try {
        bool reuse = false;
        if (record.source) {
            Rect target;
            renderTarget(target, thumbnailRect);
            reuse = record.source->GetRect() == target;
        }
        if (!reuse) {
            PixelFormat format;
            std::shared_ptr<KVImageBuffer> loaded = host->LoadImage(id, format);
            if (!loaded) {
                host->RemoveImages({id});
                m_ThumbnailStrip->filesRemoved({id});
                return;
            }
            record.pixelFormat = format;
            record.imageRect = record.filterRect = record.documentRect = loaded->rect;
            const std::shared_ptr<Image<unsigned char>> full = EightBitImage(loaded, format);
            Rect target;
            renderTarget(target, thumbnailRect);
            auto reduced = std::make_shared<Image<unsigned char>>(format, target);
            ReduceInBands(*full, *reduced);
            record.source = reduced;
        }
    } catch (...) {
        // Loading, reducing or scaling failed: no new thumbnail this time; the next change
        // queues the image again.
        return;
    }
    StoreImageRecord(id, record);

    try {
        Image<unsigned char> output(record.pixelFormat, record.source->GetRect());
        RenderContext context(nullptr, &m_ThumbnailAbort, m_ThumbnailFilter, record.scale, false,
                              host->GetImageParameters(id), record.pixelFormat, record.imageRect,
                              record.filterRect, record.documentRect, 4, ViewOf(*record.source),
                              ViewOf(output), record.secondImage, record.thirdImage);
        context.sessionFlag = host->GetSessionFlag();
        context.seed = host->GetImageSeed(id);
        if (RenderFinalImage(context) != KVResult::Success)
            return;
        if (output.GetRect() == thumbnailRect) {
            m_ThumbnailStrip->UpdateThumbnail(id, output, true);
            return;
        }
        Image<unsigned char> thumbnail(record.pixelFormat, thumbnailRect);
        ReduceInBands(output, thumbnail);
        m_ThumbnailStrip->UpdateThumbnail(id, thumbnail, true);
    } catch (...) {
        // A failed render leaves the old thumbnail.
    }
}

}  // namespace pigmora
