// 8-bit copies of a source image (and optionally of a mask) at successively halved sizes,
// built in the background one level at a time on Qt's global thread pool, each level from
// the one before it with the tiled scaler (kernel 1). Level 0 is the source itself. Emits
// PyramidCompleted() once the last level is built; a failed batch empties the pyramid
// without a signal. Used on the GUI thread only; CancelAndWait processes events while it
// waits, so advancePyramid() can run inside it.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/ImageResize.h"
#include "image/KVResult.h"

namespace pigmora {

class ImagePyramid : public QObject {
    Q_OBJECT

public:
    using Level = std::shared_ptr<Image<unsigned char>>;

    ImagePyramid();
    // Cancels a batch still running and waits for its tiles, which write into levels that
    // die with the pyramid.
    ~ImagePyramid() override;

    // Starts building from an idle pyramid: 0 once started (or when the only level is done),
    // -108 when memory ran out, -1 on any other failure (the pyramid is then empty).
    KVResult Build(const Level& source,
                   const std::shared_ptr<SingleChannelImage<unsigned char>>& mask);
    void Build(KVResult& result, const Level& source,
               const std::shared_ptr<SingleChannelImage<unsigned char>>& mask) {
        result = Build(source, mask);
    }

    // The smallest finished level that is at least as large as the request; level 0 for a
    // request larger than the image or outside it. The pyramid must hold a level.
    Level GetLevelFor(const Rect& request) const;
    void GetLevelFor(Level& result, const Rect& request) const { result = GetLevelFor(request); }
    // The mask level of the same index, or null without a mask.
    Level GetMaskLevelFor(const Rect& request) const;

    // True when idle; otherwise cancels the running batch and returns false.
    bool Cancel();
    void CancelAndWait();
    // Empties the pyramid: no levels, no tiles, no mask.
    void Reset();

    // Levels finished so far (0 when empty; the count of all levels when complete).
    int FinishedLevels() const { return level_; }
    int LevelCount() const { return int(levels_.size()); }
    bool HasMask() const { return hasMask_; }

    // The number of levels for a source rect: 1 + max(floor(log2 shorter side) - 5, 0).
    static int LevelCountFor(const Rect& source);

signals:
    void PyramidCompleted();

public slots:
    void advancePyramid();

private:
    int IndexFor(const Rect& request) const;

    int level_ = 0;
    std::vector<Level> levels_;
    std::vector<Level> maskLevels_;
    ImageResize::ScaleTileList<unsigned char> tiles_;
    ImageResize::ScaleTileList<unsigned char> maskTiles_;
    QFuture<KVResult> future_;
    QFutureWatcher<KVResult> watcher_;
    bool hasMask_ = false;
};

}  // namespace pigmora
