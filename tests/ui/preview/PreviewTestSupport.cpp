/*
 * Wraps the test medium's setup and render tasks so that each run is recorded in one shared set of
 * counts before the real task does its work. Constructing a RecordingMedium resets those counts
 * and re-registers the medium with the wrapping factories; a stage given a failure code then
 * throws instead of running its inner task. The fixture builds a host and the general filter on
 * top of this and selects the medium by its code, so Open has to come before anything that uses
 * the filter's parameters.
 */
#include "tests/ui/preview/PreviewTestSupport.h"

#include <QSettings>
#include <new>

#include "image/RenderException.h"
#include "render/MediumRegistry.h"
#include "render/Pigmora.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora::test {

KVResult PreviewHost::ReadInputPixels(KVImageBuffer& dest) {
    ++inputReads;
    return FakeHostAdapter::ReadInputPixels(dest);
}

KVResult PreviewHost::ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& size,
                                        bool useReducedCopies) {
    ++pyramidReads;
    // A chosen failure returns before dest is touched, but the read has already been counted.
    if (!pyramidResult.IsSuccess())
        return pyramidResult;
    const KVResult result = FakeHostAdapter::ReadPyramidPixels(dest, size, useReducedCopies);
    if (transparent && dest.format.hasAlpha) {
        const Rect& r = dest.GetRect();
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                dest.PixelPointer(x, y)[dest.format.AlphaIndex()] = 0;
    }
    return result;
}

namespace {

// Turns a result code into the exception a stage would throw. Zero throws nothing, and any nonzero
// code without a case of its own becomes a RenderException.
void Fail(int code) {
    if (code == KVResult::OutOfMemory)
        throw std::bad_alloc();
    if (code == KVResult::Cancelled)
        throw RenderAbortException();
    if (code != 0)
        throw RenderException();
}

// Enters a task's pass into the counts; notes a task of the other pass still running.
class PassScope {
public:
    // Purposes other than 1 and 2 share slot 0 and are never checked for overlap. 3 - purpose
    // names the other pass: 2 for 1, and 1 for 2. Parallel tasks of the same pass do not count as
    // overlapping.
    explicit PassScope(int purpose) : purpose_(purpose == 1 || purpose == 2 ? purpose : 0) {
        RecordingMedium::Counts& s = RecordingMedium::State();
        if (purpose_ != 0 && s.active[3 - purpose_].load() > 0)
            s.overlapped = true;
        ++s.active[purpose_];
    }
    // Runs during unwinding too, so a task that throws still leaves the active count balanced.
    ~PassScope() { --RecordingMedium::State().active[purpose_]; }

private:
    int purpose_;
};

class WatchedSetupTask : public RenderStageTask<unsigned char> {
public:
    WatchedSetupTask(RenderStage<unsigned char>* stage, StageRunInfo<unsigned char>* info,
                     std::shared_ptr<RenderStageTask<unsigned char>> inner)
        : RenderStageTask(stage, info), inner_(std::move(inner)) {}
    void Run() override {
        PassScope pass(runInfo->purpose);
        ++RecordingMedium::State().setupRuns;
        RecordingMedium::State().seed = runInfo->seed;
        RecordingMedium::State().sessionFlag = runInfo->sessionFlag;
        // Comes after the counting, so a failed run is still included in setupRuns.
        Fail(RecordingMedium::State().setupFailure);
        // The inner task is run directly from here, so it has to be handed the progress object
        // this wrapper holds.
        inner_->SetProgress(progress);
        inner_->Run();
    }

private:
    std::shared_ptr<RenderStageTask<unsigned char>> inner_;
};

class WatchedRenderTask : public TileRenderStageTask<unsigned char> {
public:
    WatchedRenderTask(RenderStage<unsigned char>* stage, StageRunInfo<unsigned char>* info,
                      std::shared_ptr<TileRenderStageTask<unsigned char>> inner)
        : TileRenderStageTask(stage, info, inner->tileImage), inner_(std::move(inner)) {}
    void Run() override {
        PassScope pass(runInfo->purpose);
        RecordingMedium::Counts& s = RecordingMedium::State();
        ++s.renderRuns;
        {
            // Render tasks may run on several threads, and the vector, unlike the atomic counters,
            // needs the lock.
            std::lock_guard<std::mutex> lock(s.mutex);
            s.purposes.push_back(runInfo->purpose);
        }
        Fail(s.renderFailure);
        inner_->SetProgress(progress);
        inner_->Run();
    }

private:
    std::shared_ptr<TileRenderStageTask<unsigned char>> inner_;
};

}  // namespace

RecordingMedium::Counts& RecordingMedium::State() {
    static Counts counts;
    return counts;
}

// Collapses runs of equal purposes: 1, 1, 2, 2, 1 becomes 1, 2, 1.
std::vector<int> RecordingMedium::Passes() {
    Counts& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<int> passes;
    for (int p : s.purposes)
        if (passes.empty() || passes.back() != p)
            passes.push_back(p);
    return passes;
}

// The registration_ member is constructed before this body runs, so the lookup below finds the
// plain medium. No task may be running during the reset, as purposes is cleared without its mutex.
RecordingMedium::RecordingMedium() {
    Counts& s = State();
    s.setupRuns = 0;
    s.renderRuns = 0;
    for (auto& a : s.active)
        a = 0;
    s.overlapped = false;
    s.setupFailure = 0;
    s.renderFailure = 0;
    s.purposes.clear();
    s.seed = -1;
    s.sessionFlag = false;
    auto& registry = MediumRegistry<unsigned char>::Instance();
    // A copy, whose two factories are replaced below. The lambdas capture the original factories
    // by value, so they do not call themselves.
    MediumImplementation<unsigned char> m = *registry.Find(kTestMediumCode);
    const auto setup = m.createSetupTask;
    const auto render = m.createRenderTask;
    m.createSetupTask = [setup](RenderStage<unsigned char>* stage,
                                StageRunInfo<unsigned char>* info) {
        return std::make_shared<WatchedSetupTask>(stage, info, setup(stage, info));
    };
    m.createRenderTask = [render](RenderStage<unsigned char>* stage,
                                  StageRunInfo<unsigned char>* info,
                                  std::shared_ptr<Image<unsigned char>> tile)
        -> std::shared_ptr<TileRenderStageTask<unsigned char>> {
        return std::make_shared<WatchedRenderTask>(stage, info, render(stage, info, tile));
    };
    registry.Register(kTestMediumCode, std::move(m));
}

RecordingMedium::~RecordingMedium() = default;

void PreviewFixture::Open(const FakeImageOptions& options) {
    InstallPigmoraFilterMaker();
    host = std::make_unique<PreviewHost>(options);
    general = CreateGeneralFilter(host.get(), 0);
    // A failed assertion only leaves Open, not the calling test.
    ASSERT_NE(general, nullptr);
    GeneralFilter::Instance()->parameters.insert("FiMO"_key, int(kTestMediumCode));
}

// Clearing the pointer lets a test call this itself, Open another image, and have the framework
// call it again at the end. The host stays until the next Open or the fixture's end, so it
// outlives the filter.
void PreviewFixture::TearDown() {
    if (general)
        DeleteGeneralFilter(general);
    general = nullptr;
}

void PreviewFixture::SlowRows(int microseconds) {
    GeneralFilter::Instance()->parameters.insert("DEs1"_key, microseconds);
}

// The tile gets the full image rectangle and the matching display rectangle on the grid of 3: 200
// x 301 at zoom 1 is displayed as 198 x 300.
void PreviewFixture::Aim(PreviewTile& tile, IHostAdapter& host, double zoom) {
    const Rect image = host.GetImageRect();
    const QSize display = TileRenderer::ComputeDisplaySize(image.Width(), image.Height(), zoom, 3);
    tile.SetView(QRectF(0, 0, image.Width(), image.Height()),
                 QRectF(0, 0, display.width(), display.height()), display.width(), display.height(),
                 zoom);
}

// Events are processed while waiting; false means the tile was still busy after 20 seconds.
bool PreviewFixture::WaitIdle(PreviewTile& tile) {
    return QTest::qWaitFor([&] { return !tile.IsBusy(); }, 20000);
}

QByteArray PixelBytes(const Image<unsigned char>& image) {
    QByteArray bytes;
    const Rect& r = image.GetRect();
    // Counts only the pixels' own bytes, so images with different row strides compare equal when
    // their pixels do.
    const int rowLength = r.Width() * image.format.totalChannels;
    for (int y = r.y0; y < r.y1; ++y)
        bytes.append(reinterpret_cast<const char*>(image.PixelPointer(r.x0, y)), rowLength);
    return bytes;
}

}  // namespace pigmora::test
