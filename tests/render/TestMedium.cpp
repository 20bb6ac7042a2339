/*
 * Gives the framework a complete medium in two tasks, for both channel depths. The setup task
 * refreshes layers and masks on each run and rebuilds the inverted working image when the
 * parameters changed; the render task then mixes that image into its tile, so a setup must have
 * finished first. Both tasks find their shared data through the stage's pipeline. The static
 * counters and switches are common to all pipelines and atomic, so tests and tasks can use them
 * from different threads.
 */
#include "tests/render/TestMedium.h"

#include <QThread>

#include "filter/LayerSet.h"
#include "image/ImageImpl.h"
#include "image/RandomGenerator.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"

namespace pigmora::test {

std::atomic<int> TestMediumRegistration::rebuilds{0};
std::atomic<int> TestMediumRegistration::setupDelay{0};
std::atomic<bool> TestMediumRegistration::setupHeld{false};
std::atomic<int> TestMediumRegistration::setupsRunning{0};
std::atomic<int> TestMediumRegistration::releasedInUse{0};
std::atomic<int> TestMediumRegistration::lastSeed[5] = {-1, -1, -1, -1, -1};
std::atomic<bool> TestMediumRegistration::lastSessionFlag[5] = {};

template <typename T>
TestPipelineData<T>::~TestPipelineData() {
    // This is the counter of this one data object, not the static of the same name, and a release
    // counts once however many tasks are running.
    if (setupsRunning.load() > 0)
        ++TestMediumRegistration::releasedInUse;
}

// The destructor is declared in the header but defined here, so other source files need these
// instantiations to link.
template class TestPipelineData<unsigned char>;
template class TestPipelineData<unsigned short>;

namespace {

template <typename T>
TestPipelineData<T>* DataOf(RenderStage<T>* stage) {
    return stage->pipeline->template DataAs<TestPipelineData<T>>();
}

template <typename T>
class TestSetupTask : public RenderStageTask<T> {
public:
    using RenderStageTask<T>::RenderStageTask;
    void Run() override {
        StageRunInfo<T>* info = this->runInfo;
        TestPipelineData<T>* data = DataOf(this->stage);
        ++data->setupsRunning;
        ++TestMediumRegistration::setupsRunning;
        // The arrays have five entries, so a purpose outside 0 to 4 is left unrecorded.
        if (info->purpose >= 0 && info->purpose < 5) {
            TestMediumRegistration::lastSeed[info->purpose] = info->seed;
            TestMediumRegistration::lastSessionFlag[info->purpose] = info->sessionFlag;
        }
        // Lowers both counters on each way out, including the early returns below and the
        // exception of an aborted run; otherwise they would stay raised.
        struct Leaving {
            std::atomic<int>& running;
            ~Leaving() {
                --running;
                --TestMediumRegistration::setupsRunning;
            }
        } leaving{data->setupsRunning};
        while (TestMediumRegistration::setupHeld.load()) {
            info->abortTester->ThrowIfAborted();
            QThread::usleep(1000);
        }
        if (const int delay = TestMediumRegistration::setupDelay.load()) {
            QThread::usleep(unsigned(delay));
            info->abortTester->ThrowIfAborted();
        }
        const ParameterMap& p = *info->parameters;
        data->layers.FromString(GetStringParameter(p, "PBco"_key));
        const ParameterKey masks[3] = {"PBm1"_key, "PBm2"_key, "PBm3"_key};
        const Rect grown = info->tileOutput->GetRect().Inflated(
            CeilToInt(GetStrokeMargin(kTestMediumCode, p, info)));
        // The masks depend on the output rect and the purpose, so they are updated on each run,
        // before the checks that can skip the cache.
        for (int layer = 0; layer < 3; ++layer) {
            const QString text = GetStringParameter(p, masks[layer]);
            data->layers.SetMaskString(layer, text);
            data->UpdateMaskBuffer(layer, info->purpose, text, grown, info);
        }
        // The inverted image covers the whole source rather than one piece, so piece 0 alone
        // builds it.
        if (info->pieceIndex != 0)
            return;
        if (data->setupParameters.Matches(p))
            return;
        // Replacing the cache: it must not look valid until every member is rebuilt.
        data->setupParameters.Clear();
        const Image<unsigned char>& source = *data->sourceImage;
        // A new image is filled and put in place after its last row. If an abort stops the loop,
        // data->inverted keeps the old image, but the cleared snapshot matches nothing, so the
        // next run of piece 0 rebuilds it.
        auto inverted = std::make_shared<Image<unsigned char>>(source.format, source.GetRect());
        const Rect& r = source.GetRect();
        for (int y = r.y0; y < r.y1; ++y) {
            info->abortTester->ThrowIfAborted();
            const unsigned char* s = source.PixelPointer(r.x0, y);
            unsigned char* d = inverted->PixelPointer(r.x0, y);
            for (int i = 0; i < r.Width() * source.format.totalChannels; ++i)
                d[i] = 255 - s[i];
        }
        data->inverted = inverted;
        ++data->setupBuilds;
        ++TestMediumRegistration::rebuilds;
        data->setupParameters.Store(p, info->inverseScale);
    }
};

template <typename T>
class TestRenderTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override {
        if (!this->tileImage)
            return;
        StageRunInfo<T>* info = this->runInfo;
        TestPipelineData<T>* data = DataOf(this->stage);
        const int seed = GetIntParameter(*info->parameters, "RndS"_key);
        const int slowRow = GetIntParameter(*info->parameters, "DEs1"_key);
        const auto mask = data->GetMaskBuffer(0, info->purpose);
        const Image<unsigned char>& inverted = *data->inverted;
        const Rect& work = inverted.GetRect();
        const Rect& scaled = info->scaledImageRect;
        Image<T>& tile = *this->tileImage;
        const Rect& r = tile.GetRect();
        const int channels = tile.format.colorChannels;
        constexpr int kFull = sizeof(T) == 1 ? 255 : 32768;
        for (int y = r.y0; y < r.y1; ++y) {
            info->abortTester->ThrowIfAborted();
            T* p = tile.PixelPointer(r.x0, y);
            for (int x = r.x0; x < r.x1; ++x, p += tile.pixelStep) {
                const int wx =
                    std::min(work.x1 - 1, int(std::int64_t(x) * work.Width() / scaled.Width()));
                const int wy =
                    std::min(work.y1 - 1, int(std::int64_t(y) * work.Height() / scaled.Height()));
                const unsigned char* w = inverted.PixelPointer(wx, wy);
                RandomGenerator grain(seed * 7919 + y * 104729 + x);
                // Without a mask each pixel gets the full weight, so the tile becomes the inverted
                // image plus grain.
                const int m = mask ? int(mask->ValueAt(x, y)) : kFull;
                for (int c = 0; c < channels; ++c) {
                    // The tile holds the source on entry and is overwritten in place.
                    const int source = p[tile.format.ColorIndex(c)];
                    const int other = w[c] * kFull / 255;
                    // The weights add up to kFull: with 200, 55 and m = 51 in 8 bits, (200 * 204 +
                    // 55 * 51) / 255 = 171. For 16-bit values up to 32768 the sum stays within
                    // 32768 * 32768 = 2^30, which fits an int.
                    const int mixed = (source * (kFull - m) + other * m) / kFull;
                    const int noisy = mixed + grain.NextIntInRange(-kFull / 32, kFull / 32);
                    // The grain is at most 7 either way in 8 bits and 1024 in 16, so the value is
                    // clamped before the cast, which would wrap -3 to 253.
                    p[tile.format.ColorIndex(c)] = T(std::clamp(noisy, 0, kFull));
                }
            }
            if (this->progress)
                this->progress->Update(double(y + 1 - r.y0) / r.Height());
            // 'DEs1' slows every row down, so that a test can abort a render under way.
            if (slowRow > 0)
                QThread::usleep(unsigned(slowRow));
        }
    }
};

template <typename T>
MediumImplementation<T> Implementation() {
    MediumImplementation<T> m;
    m.createData = [] { return std::make_shared<TestPipelineData<T>>(); };
    m.createSetupTask = [](RenderStage<T>* stage, StageRunInfo<T>* info) {
        return std::make_shared<TestSetupTask<T>>(stage, info);
    };
    m.createRenderTask = [](RenderStage<T>* stage, StageRunInfo<T>* info,
                            std::shared_ptr<Image<T>> tile) {
        return std::make_shared<TestRenderTask<T>>(stage, info, std::move(tile));
    };
    return m;
}

}  // namespace

TestMediumRegistration::TestMediumRegistration() {
    MediumRegistry<unsigned char>::Instance().Register(kTestMediumCode,
                                                       Implementation<unsigned char>());
    MediumRegistry<unsigned short>::Instance().Register(kTestMediumCode,
                                                        Implementation<unsigned short>());
}

// Removes the code for both depths, whichever registration added it, so the lifetimes of two
// registrations must not overlap.
TestMediumRegistration::~TestMediumRegistration() {
    MediumRegistry<unsigned char>::Instance().Unregister(kTestMediumCode);
    MediumRegistry<unsigned short>::Instance().Unregister(kTestMediumCode);
}

}  // namespace pigmora::test
