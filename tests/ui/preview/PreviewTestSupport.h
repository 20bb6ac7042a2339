// What the preview's tests share: a host that counts its reads and can fail them, and the
// framework's small test medium wrapped so that a test can watch every task (which pass ran,
// whether two passes overlapped) and make a stage fail with a chosen result.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "filter/GeneralFilter.h"
#include "support/FakeHostAdapter.h"
#include "tests/render/TestMedium.h"
#include "ui/preview/PreviewTile.h"

namespace pigmora::test {

class PreviewHost : public FakeHostAdapter {
public:
    using FakeHostAdapter::FakeHostAdapter;
    KVResult ReadInputPixels(KVImageBuffer& dest) override;
    KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& size,
                               bool useReducedCopies) override;
    int GetImageCount() override { return imageCount; }
    int GetCurrentImage() override { return imageCount > 0 ? 1 : -1; }
    bool GetSessionFlag() override { return sessionFlag; }
    int GetImageSeed(int id) override { return id == GetCurrentImage() ? currentSeed : -5; }

    int inputReads = 0;
    int pyramidReads = 0;
    KVResult pyramidResult = KVResult::Success;  // what the pyramid reads answer
    bool transparent = false;                    // pyramid reads clear the alpha
    int imageCount = 1;
    bool sessionFlag = false;
    int currentSeed = 10075;  // the current image's seed; any other image answers -5
};

// The test medium, each 8-bit task watched. Failures are thrown by the stage's tasks as the
// render exceptions of the given result.
class RecordingMedium {
public:
    RecordingMedium();
    ~RecordingMedium();

    struct Counts {
        std::atomic<int> setupRuns{0};
        std::atomic<int> renderRuns{0};
        std::atomic<int> active[3] = {0, 0, 0};  // by purpose: 1 low, 2 full
        std::atomic<bool> overlapped{false};
        std::atomic<int> setupFailure{0};
        std::atomic<int> renderFailure{0};
        std::mutex mutex;
        std::vector<int> purposes;  // of the render tasks, in the order they started
        std::atomic<int> seed{-1};  // the run record's, as the last setup task saw them
        std::atomic<bool> sessionFlag{false};
    };
    static Counts& State();
    // The first purpose of every uninterrupted series of render tasks.
    static std::vector<int> Passes();

private:
    TestMediumRegistration registration_;
};

// The general filter over a host made by Open, rendering the watched medium.
class PreviewFixture : public ::testing::Test {
protected:
    void Open(const FakeImageOptions& options);
    void TearDown() override;
    // Slows every rendered row by this many microseconds.
    void SlowRows(int microseconds);
    // Aims a tile at the whole image at the zoom, as the scheduler would.
    static void Aim(PreviewTile& tile, IHostAdapter& host, double zoom);
    static bool WaitIdle(PreviewTile& tile);

    RecordingMedium medium;
    std::unique_ptr<PreviewHost> host;
    IGeneralFilter* general = nullptr;
};

// The bytes of an image's pixels, row by row without padding.
QByteArray PixelBytes(const Image<unsigned char>& image);

}  // namespace pigmora::test
