// One resolution level of the progressive preview: renders the visible part of the current
// image through the 8-bit pipeline of the global filter, one stage at a time (each stage's
// tasks a mapped reduction on the global thread pool, chained by a future watcher on the GUI
// thread), and hands out the result and the unfiltered source as display-size pixmaps.
//
// Coordinates: image pixels (IW x IH); display pixels, the whole image at the view's zoom
// (DW x DH); render pixels, display pixels divided by the level (3 low, 1 full), or image
// pixels when the tile renders at image resolution. Source pixels come only from the host's
// image pyramid, scaled to the render size.
//
// A run stops at the first stage that does not succeed: the stage is abandoned, -1 and -108
// are reported once per run through renderingError, an abort shows nothing, and nothing is
// published. No stage starts on an outdated view or while the source still has to be read
// (a read skipped because another read was under way): the run asks for a rerun instead.
//
// GUI thread only, except the task bodies. The owner makes sure no stage runs (Abort, then
// IsBusy) before it fetches, starts or destroys; the destructor itself aborts and waits.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <memory>
#include <vector>

#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/KVResult.h"
#include "image/Rect.h"
#include "render/RenderStage.h"
#include "render/StageRunInfo.h"
#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/PreviewRenderAbortTester.h"

namespace pigmora {

class IHostAdapter;

class PreviewTile : public QObject {
    Q_OBJECT

public:
    using ImageHolder = std::shared_ptr<Image<unsigned char>>;
    using Stage = std::shared_ptr<RenderStage<unsigned char>>;

    // level: 3 for the low-resolution tile, 1 for the full-resolution one.
    PreviewTile(double level, IHostAdapter* host, QObject* parent = nullptr);
    ~PreviewTile() override;

    // The tile arithmetic, for the given image size (IW x IH).
    // The whole image in render coordinates for a display size and zoom.
    static Rect RenderRectFor(int level, int displayWidth, int displayHeight, double zoom,
                              int imageWidth, int imageHeight);
    // The render pixels covering a visible rect in display coordinates, at divisor L.
    static Rect SourceRectFor(const QRectF& displayVisible, int divisor, const Rect& renderRect);
    // The filter rect (image coordinates) in render coordinates, aligned to the low tile's grid.
    static Rect OutputRectFor(int level, const Rect& displayRect, int imageWidth, int imageHeight,
                              const Rect& filterRect, const Rect& renderRect);
    // Image pixels per render pixel, the one scale the media paint at: that of the axis the
    // render rect reduces more.
    static double RenderScaleFor(const Rect& renderRect, int imageWidth, int imageHeight);
    // The part of the display rect the media paint. The display size is put on the low tile's
    // grid side by side, so along the axis that reduces less the whole image, painted at the
    // render scale, ends up to a few pixels short of the render rect: what lies beyond is the
    // medium's bare canvas, never part of the picture.
    static Rect PaintedRectFor(const Rect& displayRect, const Rect& renderRect, int imageWidth,
                               int imageHeight);

    // A new view of the image: the source is needed again, the result is stale, and a running
    // stage is aborted.
    void SetView(const QRectF& sceneVisible, const QRectF& displayVisible, int displayWidth,
                 int displayHeight, double zoom);
    // True when nothing was running; otherwise aborts the running stage and returns false.
    bool Abort();
    // A run is under way, or a stage's tasks have not all returned yet.
    bool IsBusy() const;
    // Reads the source when needed: false when it was not needed, true otherwise (also when
    // the read was skipped because another read was under way). Throws a failed read.
    bool FetchSource();
    // Starts a run of all stages; false when a stage still ran (it is aborted instead).
    // Throws a failed mask read.
    bool StartPipeline();
    // 0..1 over the current run.
    double GetProgress() const;
    // Null while the result is stale.
    QPixmap* GetResultPixmap(QPoint position);
    // Fetches the source when needed; null when no source was ever read.
    QPixmap* GetSourcePixmap(QPoint position);

    bool SourceNeeded() const { return sourceNeeded_; }
    bool ResultStale() const { return resultStale_; }
    void SetResultStale(bool stale) { resultStale_ = stale; }
    double Level() const { return level_; }
    const Rect& GetRenderRect() const { return renderRect_; }
    const Rect& GetDisplayRect() const { return displayRect_; }
    // The last output rect, the render pixels the pipeline was asked for.
    const Rect& GetOutputRect() const { return context_.scaledFilterRect; }
    const ImageHolder& GetResultImage() const { return resultImage_; }
    const ImageHolder& GetSourceImage() const { return sourceImage_; }

public slots:
    // Starts the next stage, or ends the run; also called once to begin a run.
    void advanceStage();
    void OnFutureCanceled();

signals:
    void processDone();
    void renderingError(PreviewErrorException error);
    void forcePipelineRerun();

private:
    void OnStageFinished();
    // Settles the stage whose tasks ran last: its result, abandoned when it was not 0.
    KVResult SettleFinishedStage();
    void StartNextStage();
    void PublishResult();
    void StopForRerun();
    void ReportError(KVResult code);
    bool CancelRun();
    void EnsureImage(ImageHolder& holder, const PixelFormat& format, const Rect& rect);
    void ConvertToPixmap(const Image<unsigned char>& image, QPixmap& out, const QRectF& current,
                         QPoint position);
    void ReadPyramid(Image<unsigned char>& image);
    int LevelDivisor() const;

    IHostAdapter* host_;
    ImageHolder resultImage_;
    QPixmap resultPixmap_;
    QPixmap sourcePixmap_;
    double level_;
    Rect renderRect_;
    Rect displayRect_;
    Rect paintedRect_;
    ImageHolder displayImage_;
    PreviewRenderAbortTester abortTester_;
    QFuture<KVResult> future_;
    QFutureWatcher<KVResult> watcher_;
    RenderTaskList<unsigned char> tasks_;
    std::size_t stageCursor_ = 0;
    std::vector<Stage> stages_;
    Stage pendingStage_;  // its tasks were started and its end is not settled yet
    StageRunInfo<unsigned char> context_;
    ImageHolder stageInput_;
    std::shared_ptr<SingleChannelImage<unsigned char>> hostMask_;
    std::shared_ptr<SingleChannelImage<unsigned char>> scaledMask_;
    double totalWeight_ = 0.0;
    double doneWeight_ = 0.0;
    double stageWeight_ = 0.0;
    QRectF currentRect_;
    QRectF sceneVisible_;
    QRectF displayVisible_;
    int displayWidth_ = 0;
    int displayHeight_ = 0;
    double zoom_ = 0.0;
    bool sourceNeeded_ = false;
    bool resultStale_ = false;
    bool running_ = false;
    bool errorReported_ = false;
    ImageHolder sourceImage_;
    ImageHolder conversionBuffer_;
    int requestGeneration_ = 1;
    int renderGeneration_ = 0;
    ParameterMap parameters_;
};

}  // namespace pigmora
