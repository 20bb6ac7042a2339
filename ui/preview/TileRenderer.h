// The progressive preview's scheduler: a low-resolution tile (a third of the display
// resolution) gives a quick first picture, a full-resolution tile follows. The two passes
// never run at the same time (they share the global filter's pipeline): starting the low pass
// aborts the full one, and the full pass starts only when both tiles are idle, polled every
// 5 ms. A low pass under way is left to finish; a newer request then starts a fresh one.
//
// Below the zoom of 2 both tiles share a display size that is a multiple of 3, so the full
// tile's pixels line up with the low tile's. Without the "Use Progressive Preview" preference,
// or at zoom 2 and above, only the full pass runs. GUI thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QTimer>

#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/PreviewTile.h"

namespace pigmora {

class IHostAdapter;

class TileRenderer : public QObject {
    Q_OBJECT

public:
    explicit TileRenderer(IHostAdapter* host, QObject* parent = nullptr);
    ~TileRenderer() override;

    // The whole image's display size at a zoom, a multiple of the level below the zoom of 2,
    // at least 4 on each side.
    static QSize ComputeDisplaySize(int imageWidth, int imageHeight, double zoom, int level);

    // Aims both tiles at a new view; returns where the image's top left lies in the viewport.
    QPoint SetViewGeometry(const QRectF& exposed, const QRectF& scene, const QRectF& viewport,
                           double zoom);
    // What the normal view paints: the full result, else the low result, else the unfiltered
    // low-resolution source.
    QPixmap* GetPixmap(QPoint position);
    QPixmap* GetSplitSourcePixmap(QPoint position);
    QPixmap* GetSourcePixmap(QPoint position);
    bool IsBusy() const;
    double GetProgress() const;
    // Aborts both tiles and serves events until neither is busy.
    void WaitUntilIdle();
    void AbortAll();

    bool IsProgressive() const { return progressive_; }
    PreviewTile& LowResolutionTile() { return lowTile_; }
    PreviewTile& FullResolutionTile() { return fullTile_; }

public slots:
    // Throws what fetching the source or starting a tile throws.
    void Step1();
    void Step2();
    void processError(PreviewErrorException error);
    void forwardRerunRequest();

signals:
    void newPixmapAvailable();
    void renderingError(PreviewErrorException error);
    void FullResCompleted();
    void forcePipelineRerun();

private slots:
    void ProcessLowRes();
    void ProcessFullRes();
    void LowResProcessingDone();
    void FullResProcessingDone();

private:
    void StartLowPass();
    void PostLowRes();
    void StartFullPass();
    // Runs a step from a timer or a posted call: what it throws is reported, never passed on.
    template <typename F>
    void Reported(F step);

    IHostAdapter* host_;
    bool progressive_ = false;
    bool lowPending_ = false;
    bool lowPosted_ = false;
    bool fullPending_ = false;  // the full pass waits for both tiles to be free
    PreviewTile lowTile_;
    PreviewTile fullTile_;
    QTimer pollTimer_;
};

}  // namespace pigmora
