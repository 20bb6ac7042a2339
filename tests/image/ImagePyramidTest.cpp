#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/ImageImpl.h"
#include "image/ImagePyramid.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

using Mask = SingleChannelImage<unsigned char>;

// Occupies every thread of the global pool, so that a batch started meanwhile is queued and
// the pyramid stays deterministically in the middle of its first level until Open(). The
// semaphores are shared with the blockers, which may still be leaving acquire() when the gate
// itself is gone.
class PoolGate {
public:
    PoolGate() : count_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            QThreadPool::globalInstance()->start([state = state_] {
                state->started.release();
                state->gate.acquire();
            });
        }
        closed_ = state_->started.tryAcquire(count_, 10000);
    }
    ~PoolGate() { Open(); }
    bool Closed() const { return closed_; }
    void Open() {
        if (!opened_)
            state_->gate.release(count_);
        opened_ = true;
    }

private:
    struct State {
        QSemaphore started, gate;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int count_;
    bool closed_ = false, opened_ = false;
};

// Runs the event loop until the pyramid completes, with a generous bound.
bool WaitForCompletion(ImagePyramid& pyramid) {
    const auto complete = [&] {
        return pyramid.LevelCount() > 0 && pyramid.FinishedLevels() == pyramid.LevelCount();
    };
    if (!complete()) {
        QEventLoop loop;
        QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return complete();
}

// Delivers whatever is still queued, e.g. a second completion that must not come.
void DrainEvents() {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// Level k is served for a request whose shorter side lies between those of levels k and k+1.
ImagePyramid::Level LevelAt(const ImagePyramid& pyramid, const Rect& source, int k) {
    const int side = std::max(1, int(std::min(source.Width(), source.Height()) * 0.75) >> k);
    return pyramid.GetLevelFor(Rect(source.x0, source.y0, source.x0 + side, source.y0 + side));
}

// Every level is the tent scale of the finished level before it, over their own rects.
void ExpectTentChain(const std::vector<ImagePyramid::Level>& chain) {
    const Image<unsigned char>* previous = chain[0].get();
    for (std::size_t k = 1; k < chain.size(); ++k) {
        Image<unsigned char> expected(previous->format, chain[k]->GetRect());
        expected.ResampleFrom(*previous, previous->GetRect(), chain[k]->GetRect(), 1);
        EXPECT_TRUE(test::SamePixels(expected, *chain[k])) << "level " << k;
        previous = chain[k].get();
    }
}

TEST(ImagePyramid, LevelCountFollowsTheShorterSide) {
    struct Case {
        Rect source;
        int levels;
    } cases[] = {
        {Rect(0, 0, 4000, 3000), 7},
        {Rect(0, 0, 63, 5000), 1},
        {Rect(0, 0, 64, 64), 2},
        {Rect(0, 0, 127, 128), 2},
        {Rect(0, 0, 128, 128), 3},
        {Rect(0, 0, 375, 600), 4},
        // The single-precision logarithm of this power of two falls just short of 13.
        {Rect(0, 0, 8192, 8192), 8},
        {Rect(0, 0, 16384, 16384), 10},
        {Rect(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImagePyramid::LevelCountFor(c.source), c.levels)
            << c.source.Width() << "x" << c.source.Height();
    }
}

TEST(ImagePyramid, LevelsHalveRoundingUpAndEachIsTheTentScaleOfTheOneBefore) {
    const Rect r(0, 0, 375, 600);
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), r, 1);
    ImagePyramid pyramid;
    int completions = 0;
    QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, [&] { ++completions; });
    ASSERT_EQ(pyramid.Build(source, nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(pyramid));
    DrainEvents();
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(pyramid.LevelCount(), 4);
    EXPECT_FALSE(pyramid.HasMask());

    const Rect rects[] = {r, Rect(0, 0, 188, 300), Rect(0, 0, 94, 150), Rect(0, 0, 47, 75)};
    std::vector<ImagePyramid::Level> levels;
    for (int k = 0; k < 4; ++k) {
        levels.push_back(LevelAt(pyramid, r, k));
        ASSERT_TRUE(levels.back());
        EXPECT_EQ(levels.back()->GetRect(), rects[k]) << "level " << k;
        EXPECT_EQ(levels.back()->format, source->format);
    }
    EXPECT_EQ(levels[0], source);  // shared, not copied
    ExpectTentChain(levels);
}

TEST(ImagePyramid, RequestsGetTheSmallestFinishedLevelThatCoversThem) {
    const Rect r(0, 0, 256, 256);
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGBA(), r, 2);
    ImagePyramid pyramid;
    PoolGate gate;
    ASSERT_TRUE(gate.Closed());
    ASSERT_EQ(pyramid.Build(source, nullptr).Code(), 0);
    // Level 1 is queued behind the gate: only the source is finished.
    EXPECT_EQ(pyramid.FinishedLevels(), 1);
    EXPECT_EQ(pyramid.GetLevelFor(Rect(0, 0, 64, 64)), source);
    gate.Open();
    ASSERT_TRUE(WaitForCompletion(pyramid));
    ASSERT_EQ(pyramid.LevelCount(), 4);

    struct Case {
        Rect request;
        int levelSide;
    } cases[] = {
        {Rect(0, 0, 64, 64), 64},        {Rect(64, 64, 128, 128), 64},
        {Rect(0, 0, 128, 128), 128},     {Rect(0, 0, 100, 100), 128},
        {Rect(0, 0, 256, 40), 64},       {Rect(0, 0, 20, 20), 32},
        {Rect(0, 0, 256, 256), 256},     {Rect(0, 0, 300, 300), 256},  // larger than the image
        {Rect(200, 200, 260, 260), 256},                               // not inside the image
        {Rect(-1, 0, 63, 64), 256},      {Rect(), 256},
    };
    for (const Case& c : cases) {
        const ImagePyramid::Level level = pyramid.GetLevelFor(c.request);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->Width(), c.levelSide)
            << c.request.x0 << ", " << c.request.y0 << ", " << c.request.x1 << ", " << c.request.y1;
    }
}

TEST(ImagePyramid, SmallSourceCompletesDuringBuild) {
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 63, 200), 3);
    auto mask = std::make_shared<Mask>(Rect(0, 0, 30, 30));
    mask->Fill(200);
    ImagePyramid pyramid;
    int completions = 0;
    QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, [&] { ++completions; });
    ASSERT_EQ(pyramid.Build(source, mask).Code(), 0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(pyramid.LevelCount(), 1);
    EXPECT_EQ(pyramid.FinishedLevels(), 1);
    EXPECT_EQ(pyramid.GetLevelFor(Rect(0, 0, 10, 10)), source);
    const ImagePyramid::Level maskLevel = pyramid.GetMaskLevelFor(Rect(0, 0, 10, 10));
    ASSERT_TRUE(maskLevel);
    EXPECT_EQ(maskLevel->GetRect(), source->GetRect());
    DrainEvents();
    EXPECT_EQ(completions, 1);
}

TEST(ImagePyramid, MaskLevelsAreBuiltInStepWithTheImage) {
    const Rect r(0, 0, 200, 150);
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), r, 4);
    // Partly outside the image: only the overlap is kept, the rest of level 0 is 0.
    const Rect maskRect(-10, 20, 120, 170);
    const auto noise = test::MakeNoise<unsigned char>(PixelFormat::SingleChannel(), maskRect, 5);
    auto mask = std::make_shared<Mask>(maskRect);
    mask->CopyFrom(*noise);
    ImagePyramid pyramid;
    ASSERT_EQ(pyramid.Build(source, mask).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(pyramid));
    EXPECT_TRUE(pyramid.HasMask());
    ASSERT_EQ(pyramid.LevelCount(), 3);

    std::vector<ImagePyramid::Level> levels, maskLevels;
    for (int k = 0; k < 3; ++k) {
        levels.push_back(LevelAt(pyramid, r, k));
        const int side = int(150 * 0.75) >> k;
        maskLevels.push_back(pyramid.GetMaskLevelFor(Rect(0, 0, side, side)));
        ASSERT_TRUE(maskLevels.back());
        EXPECT_EQ(maskLevels.back()->GetRect(), levels.back()->GetRect()) << "level " << k;
        EXPECT_EQ(maskLevels.back()->format.totalChannels, 1);
    }
    const ImagePyramid::Level& mask0 = maskLevels[0];
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const bool inside = x < maskRect.x1 && y >= maskRect.y0;
            ASSERT_EQ(*mask0->PixelPointer(x, y), inside ? *mask->PixelPointer(x, y) : 0)
                << x << ", " << y;
        }
    }
    ExpectTentChain(levels);
    ExpectTentChain(maskLevels);
}

TEST(ImagePyramid, CancelAndWaitDuringABuildEmptiesItAndAllowsARebuild) {
    const Rect r(0, 0, 512, 384);
    const auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), r, 6);
    auto mask = std::make_shared<Mask>(r);
    mask->Fill(255);
    ImagePyramid pyramid;
    {
        PoolGate gate;
        ASSERT_TRUE(gate.Closed());
        EXPECT_TRUE(pyramid.Cancel());  // idle
        ASSERT_EQ(pyramid.Build(source, mask).Code(), 0);
        EXPECT_FALSE(pyramid.Cancel());
        gate.Open();
        pyramid.CancelAndWait();
    }
    EXPECT_TRUE(pyramid.Cancel());
    EXPECT_EQ(pyramid.LevelCount(), 0);
    EXPECT_EQ(pyramid.FinishedLevels(), 0);
    EXPECT_FALSE(pyramid.HasMask());
    EXPECT_FALSE(pyramid.GetMaskLevelFor(Rect(0, 0, 10, 10)));

    // Owners rebuild right after cancelling, before the event loop runs again.
    int completions = 0;
    QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, [&] { ++completions; });
    ASSERT_EQ(pyramid.Build(source, nullptr).Code(), 0);
    ASSERT_TRUE(WaitForCompletion(pyramid));
    DrainEvents();
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(pyramid.LevelCount(), 4);
    EXPECT_EQ(pyramid.FinishedLevels(), 4);
    EXPECT_FALSE(pyramid.HasMask());
    std::vector<ImagePyramid::Level> levels;
    for (int k = 0; k < 4; ++k)
        levels.push_back(LevelAt(pyramid, r, k));
    ExpectTentChain(levels);
}

TEST(ImagePyramid, DestroyingAPyramidWhileItBuildsIsSafe) {
    // The tiles write into levels owned by the pyramid; under the address sanitizer a tile
    // still running after the destructor shows up as a use after free. The levels are large
    // enough that a started tile is still writing when the pyramid goes.
    const Rect r(0, 0, 2048, 1536);
    auto source = std::make_shared<Image<unsigned char>>(PixelFormat::RGBA(), r);
    source->Fill(90);
    auto mask = std::make_shared<Mask>(r);
    mask->Fill(128);
    QThreadPool* pool = QThreadPool::globalInstance();
    for (bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "batch queued" : "batch running");
        ASSERT_TRUE(pool->waitForDone(10000));
        int completions = 0;
        {
            std::optional<PoolGate> gate;
            if (queued) {
                gate.emplace();
                ASSERT_TRUE(gate->Closed());
            }
            auto pyramid = std::make_unique<ImagePyramid>();
            QObject::connect(pyramid.get(), &ImagePyramid::PyramidCompleted,
                             [&] { ++completions; });
            ASSERT_EQ(pyramid->Build(source, mask).Code(), 0);
            if (queued) {
                gate->Open();
            } else {
                // Without processing events the pyramid cannot advance past this batch. Once
                // the batch has fanned out to its threads, a short pause lets its tiles get
                // into their cells.
                const int fannedOut = std::min(2, pool->maxThreadCount());
                QDeadlineTimer deadline(5000);
                while (pool->activeThreadCount() < fannedOut && !deadline.hasExpired()) {
                    QThread::yieldCurrentThread();
                }
                QThread::msleep(10);
            }
            pyramid.reset();
        }
        DrainEvents();
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(pool->waitForDone(10000));
    }
}

}  // namespace
}  // namespace pigmora
