/*
 * Builds a chain of ever smaller 8-bit images in the background and picks the one that suits a
 * requested size. Build allocates the smaller levels up front and calls advancePyramid, which
 * starts one batch of scaling tiles and is called again when that batch ends, so level k reads a
 * finished level k - 1. While building, level_ is both the index in progress and the number of
 * finished levels, which caps what the getters hand out. The watcher's signal needs a running
 * event loop, or CancelAndWait, to be delivered.
 */
#include "image/ImagePyramid.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>

namespace pigmora {

namespace {
float Log2(float v) {
    return std::log(v) / std::log(2.0f);
}

int ShorterSide(const Rect& r) {
    return std::min(r.Width(), r.Height());
}
}  // namespace

ImagePyramid::ImagePyramid() : QObject(nullptr) {
    connect(&watcher_, &QFutureWatcher<KVResult>::finished, this, &ImagePyramid::advancePyramid);
}

ImagePyramid::~ImagePyramid() {
    // Disconnected first, so that the end of the cancelled batch cannot call advancePyramid on an
    // object being destroyed.
    watcher_.disconnect(this);
    if (future_.isRunning()) {
        future_.cancel();
        future_.waitForFinished();
    }
}

int ImagePyramid::LevelCountFor(const Rect& source) {
    const int side = ShorterSide(source);
    if (side < 1)
        return 1;
    // int(log2 50) is 5, so halving stops once the shorter side is roughly 32 to 64: side 800
    // gives 9 - 5 + 1 = 5 levels (800, 400, 200, 100, 50), and side 40 only one.
    const int five = int(Log2(50.0f));
    const float l = std::floor(Log2(float(side)));
    return std::max(int(l) - five, 0) + 1;
}

KVResult ImagePyramid::Build(const Level& source,
                             const std::shared_ptr<SingleChannelImage<unsigned char>>& mask) {
    if (!source)
        return KVResult::Error;
    try {
        hasMask_ = bool(mask);
        const int count = LevelCountFor(source->GetRect());
        levels_.resize(std::size_t(count));
        if (hasMask_)
            maskLevels_.resize(std::size_t(count));
        levels_[0] = source;
        Rect r = source->GetRect();
        if (hasMask_) {
            // The mask is copied into an image of the source's rect, zero where the given mask
            // does not reach, so both chains share their rects and level indexes.
            auto m0 = std::make_shared<SingleChannelImage<unsigned char>>(r);
            m0->Fill(0);
            m0->CopyRectFrom(*mask, mask->GetRect());
            maskLevels_[0] = m0;
        }
        for (int k = 1; k < count; ++k) {
            r.DivideRoundingUp(2);
            levels_[std::size_t(k)] = std::make_shared<Image<unsigned char>>(source->format, r);
            if (hasMask_) {
                maskLevels_[std::size_t(k)] =
                    std::make_shared<SingleChannelImage<unsigned char>>(r);
            }
        }
        // advancePyramid raises this to 1, the first level to scale. With a single level it emits
        // PyramidCompleted at once, before Build returns.
        level_ = 0;
        advancePyramid();
        return KVResult::Success;
    } catch (const std::bad_alloc&) {
        CancelAndWait();
        return KVResult::OutOfMemory;
    } catch (...) {
        CancelAndWait();
        return KVResult::Error;
    }
}

void ImagePyramid::advancePyramid() {
    ++level_;
    const int tileCount = std::max(QThread::idealThreadCount() / 2, 1);
    if (future_.resultCount() > 0) {
        const KVResult r = future_.result();
        if (r.Code() != KVResult::Success) {
            while (watcher_.isRunning()) {
                watcher_.cancel();
                QCoreApplication::processEvents();
            }
            Reset();
            return;
        }
    }
    if (levels_.empty())
        return;
    if (level_ >= int(levels_.size()) || future_.isRunning()) {
        emit PyramidCompleted();
        tiles_.clear();
        maskTiles_.clear();
        return;
    }
    const std::size_t k = std::size_t(level_);
    tiles_.clear();
    maskTiles_.clear();
    ImageResize::BuildScaleTiles<unsigned char>(tiles_, levels_[k], levels_[k - 1],
                                                levels_[k - 1]->GetRect(), levels_[k]->GetRect(), 1,
                                                tileCount);
    if (hasMask_) {
        ImageResize::BuildScaleTiles<unsigned char>(maskTiles_, maskLevels_[k], maskLevels_[k - 1],
                                                    maskLevels_[k - 1]->GetRect(),
                                                    maskLevels_[k]->GetRect(), 1, tileCount);
        // One batch holds image and mask tiles, so a level counts as finished only when both are.
        tiles_.insert(tiles_.end(), maskTiles_.begin(), maskTiles_.end());
    }
    // The tiles' results are folded into a single KVResult; SequentialReduce runs one reduction at
    // a time, so ReduceScaleResult needs no lock.
    future_ = QtConcurrent::mappedReduced<KVResult>(
        tiles_, ImageResize::ScaleTile<unsigned char>(), ReduceScaleResult,
        QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
    if (future_.isFinished()) {
        advancePyramid();
        return;
    }
    watcher_.setFuture(future_);
}

int ImagePyramid::IndexFor(const Rect& request) const {
    const float a = Log2(float(ShorterSide(levels_[0]->GetRect())));
    const float b = Log2(float(ShorterSide(request)));
    const double v = std::floor(double(a) - double(b));
    // A request without area makes the difference infinite or undefined.
    if (!(v >= 0.0) || !std::isfinite(v))
        return 0;
    // Side 800 with request side 150 gives floor(9.64 - 7.23) = 2, the level of side 200. The cap
    // keeps to finished levels: while level 2 is being built, level_ is 2 and the answer is level
    // 1.
    return int(std::min(v, double(std::max(level_ - 1, 0))));
}

ImagePyramid::Level ImagePyramid::GetLevelFor(const Rect& request) const {
    if (levels_.empty())
        return nullptr;
    if (!request.IsEmpty() && !request.IsInside(levels_[0]->GetRect()))
        return levels_[0];
    return levels_[std::size_t(IndexFor(request))];
}

ImagePyramid::Level ImagePyramid::GetMaskLevelFor(const Rect& request) const {
    if (!hasMask_ || maskLevels_.empty())
        return nullptr;
    if (!request.IsEmpty() && !request.IsInside(maskLevels_[0]->GetRect())) {
        return maskLevels_[0];
    }
    return maskLevels_[std::size_t(IndexFor(request))];
}

bool ImagePyramid::Cancel() {
    if (!watcher_.isRunning())
        return true;
    watcher_.cancel();
    return false;
}

void ImagePyramid::CancelAndWait() {
    // Handling events can run advancePyramid, which may start the next batch, so cancelling is
    // repeated until nothing runs.
    while (watcher_.isRunning()) {
        watcher_.cancel();
        QCoreApplication::processEvents();
        if (watcher_.isRunning())
            QThread::msleep(1);
    }
    Reset();
}

void ImagePyramid::Reset() {
    level_ = 0;
    // A failed batch's result must not fail the next build.
    future_ = QFuture<KVResult>();
    levels_.clear();
    maskLevels_.clear();
    tiles_.clear();
    maskTiles_.clear();
    hasMask_ = false;
}

}  // namespace pigmora
