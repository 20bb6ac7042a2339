/*
 * Runs RenderFinalImage over a photo or small made-up buffers and judges it by output bytes,
 * result codes and the order of delegate calls. The fixture makes a filter with pinned parameters,
 * and its Render helper wraps them in a fresh context per call; tests that need other context
 * fields build one by hand. Physical memory and thread count are process-wide overrides that steer
 * tiling and scheduling, so TearDown resets them between tests. RunTile bypasses RenderFinalImage
 * and drives the pipeline's stages directly, which exposes the data kept from run to run. The last
 * two tests need no fixture and check result merging and progress arithmetic alone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>
#include <cstring>
#include <string>
#include <vector>

#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/MediumStages.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"
#include "render/TileSize.h"
#include "tests/render/MaskTestSupport.h"
#include "tests/render/TestMedium.h"
#include "tests/support/TestPhotos.h"

namespace pigmora {
namespace {

using test::TestMediumRegistration;

std::shared_ptr<KVImageBuffer> LoadPhoto(int bytesPerChannel) {
    return test::LoadPhotoBuffer("coffee.jpg", bytesPerChannel);
}

using test::SameBytes;

// Records what a final render reports, and aborts after a number of questions when asked.
// `calls` has a 'Q' for every abort question and a 'P' for every progress report, in order.
class Recorder : public ProgressAbortDelegate {
public:
    explicit Recorder(int abortAfter = -1) : abortAfter_(abortAfter) {}
    bool IsAborted() override {
        calls += 'Q';
        // A negative abortAfter_ stops the test before the counter moves, so the default of -1
        // never aborts. With 0 the first question counts to 1, which exceeds 0, and is answered
        // yes; with 2 the third is the first yes.
        return abortAfter_ >= 0 && ++questions_ > abortAfter_;
    }
    void SetProgress(double f) override {
        calls += 'P';
        progress.push_back(f);
    }
    // Batch progress leaves no mark in `calls`, so the sequence checks below cover just the two
    // callbacks above.
    void SetBatchProgress(double) override {}
    std::vector<double> progress;
    std::string calls;

private:
    int abortAfter_;
    int questions_ = 0;
};

class FinalRenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The maker has to be installed before CreateFilter can be asked for a filter.
        InstallPigmoraFilterMaker();
        filter = CreateFilter(0);
        // A fatal failure here makes gtest skip the test body, so the tests can use `filter`
        // without checking it again.
        ASSERT_TRUE(filter);
        filter->ResetParameters(parameters);
        // Set after ResetParameters so that the reset cannot replace it. With the value pinned,
        // two renders can be compared byte for byte.
        parameters.insert("RndS"_key, 17);
    }
    // gtest calls this even after a fatal assertion, so a test that stops halfway does not leave
    // its memory size or thread count to the next one.
    void TearDown() override {
        SetPhysicalMemoryForTests(0);
        SetSpeedFactorReaderForTests(nullptr);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    }

    // Renders the photo and returns the output (null on failure, with the result in `result`).
    std::shared_ptr<KVImageBuffer> Render(int bytes, bool allThreads, KVResult& result,
                                          ProgressAbortDelegate* delegate = nullptr,
                                          const ParameterMap* with = nullptr) {
        auto input = LoadPhoto(bytes);
        auto output = std::make_shared<KVImageBuffer>(input->rect, bytes, 3);
        // Starts from known bytes, row padding included, so that anything a render leaves
        // unwritten is equal in two outputs. The cast makes the product size_t, where int could
        // overflow on large images.
        std::memset(output->data, 0, std::size_t(output->rowBytes) * output->rect.Height());
        // Image, filter and document rects are all the photo's own, and the two trailing nulls
        // mean no selection masks.
        RenderContext context(nullptr, delegate, filter, 1.0, allThreads, with ? *with : parameters,
                              PixelFormat::RGB(), input->rect, input->rect, input->rect,
                              kPurposeFinal, input, output, nullptr, nullptr);
        result = RenderFinalImage(context);
        // The buffer is handed back whatever the outcome, so callers judge success by `result`.
        return output;
    }

    // Declared before `filter`, so it is built first and destroyed last: the registration outlives
    // the fixture's reference to the filter.
    TestMediumRegistration medium;
    std::shared_ptr<Filter> filter;
    ParameterMap parameters;
};

TEST_F(FinalRenderFixture, SameBytesWhateverTilesCellsAndThreads) {
    for (int bytes : {1, 2}) {
        KVResult result;
        // The cast comes before the shift because 16 << 30 does not fit an int.
        SetPhysicalMemoryForTests(std::uint64_t(16) << 30);  // one tile
        const auto reference = Render(bytes, true, result);
        ASSERT_TRUE(result.IsSuccess()) << result.Code();

        SetPhysicalMemoryForTests(std::uint64_t(64) << 20);  // 512-pixel tiles: two of them
        // Guards the premise of the comparison: if the tiling rule changed and gave one tile here
        // too, the tiled render would prove nothing. The 8-bit pipeline is asked in both rounds.
        EXPECT_EQ(filter->GetPipeline8()->GetTiles(reference->rect).size(), 2u);
        const auto tiled = Render(bytes, true, result);
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_TRUE(SameBytes(*reference, *tiled)) << bytes << " bytes, tiled";

        // The 64 MiB setting is still in force, so this render and the next are tiled as well and
        // differ from the previous one just in how the work is shared out.
        const auto oneCell = Render(bytes, false, result);
        EXPECT_TRUE(SameBytes(*reference, *oneCell)) << bytes << " bytes, one cell";

        // allThreads stays true here; the pool's size is what changes. It is put back below so
        // that the next depth's reference render is multithreaded again.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        const auto oneThread = Render(bytes, true, result);
        EXPECT_TRUE(SameBytes(*reference, *oneThread)) << bytes << " bytes, one thread";
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());

        // The render did something: the output is not the source.
        EXPECT_FALSE(SameBytes(*reference, *LoadPhoto(bytes)));
    }
}

// The run record carries the context's session flag and image seed to the stages.
TEST_F(FinalRenderFixture, TheRunRecordCarriesTheSessionFlagAndTheImageSeed) {
    auto input = LoadPhoto(1);
    auto output = std::make_shared<KVImageBuffer>(input->rect, 1, 3);
    // Built by hand because Render keeps its context to itself, and the two fields below must be
    // set between construction and the render.
    RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                          input->rect, input->rect, input->rect, kPurposeFinal, input, output,
                          nullptr, nullptr);
    context.sessionFlag = true;
    context.seed = 4321;
    ASSERT_TRUE(RenderFinalImage(context).IsSuccess());
    // The test medium keeps what it last saw in static slots indexed by purpose. 4321 differs from
    // the 17 in the parameters, so a seed taken from there would fail.
    EXPECT_EQ(TestMediumRegistration::lastSeed[kPurposeFinal].load(), 4321);
    EXPECT_TRUE(TestMediumRegistration::lastSessionFlag[kPurposeFinal].load());
}

TEST_F(FinalRenderFixture, SeedChangesTheResult) {
    KVResult result;
    const auto a = Render(1, true, result);
    // The copy differs from the fixture's parameters in this one entry, 18 against 17, so a
    // difference in the output comes from it.
    ParameterMap other = parameters;
    other.insert("RndS"_key, 18);
    const auto b = Render(1, true, result, nullptr, &other);
    EXPECT_FALSE(SameBytes(*a, *b));
}

TEST_F(FinalRenderFixture, SixteenBitOutputStaysInRange) {
    KVResult result;
    const auto out = Render(2, true, result);
    ASSERT_TRUE(result.IsSuccess());
    for (int y = 0; y < out->rect.y1; ++y) {
        // 16-bit samples run from 0 to 32768, not 65535. Each row is addressed afresh because rows
        // may be padded, and the fatal assertion stops at the first bad sample instead of
        // reporting thousands.
        const auto* p = reinterpret_cast<const unsigned short*>(out->PixelAddress(0, y));
        for (int i = 0; i < out->rect.Width() * 3; ++i)
            ASSERT_LE(p[i], 32768);
    }
}

TEST_F(FinalRenderFixture, ProgressNeverDecreases) {
    // Small enough for two tiles, so the progress values also cross a tile boundary.
    SetPhysicalMemoryForTests(std::uint64_t(64) << 20);
    ParameterMap slow = parameters;
    slow.insert("DEs1"_key, 500);
    Recorder recorder;
    KVResult result;
    Render(1, true, result, &recorder, &slow);
    ASSERT_TRUE(result.IsSuccess());
    // With fewer than two reports the loop below would compare nothing and pass.
    ASSERT_GE(recorder.progress.size(), 2u);
    for (std::size_t i = 1; i < recorder.progress.size(); ++i) {
        EXPECT_GE(recorder.progress[i], recorder.progress[i - 1]);
    }
    for (double f : recorder.progress) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    // Each poll asks once and reports once (the plug-in answers one request for each), and
    // nothing is asked or reported outside the polls: no closing 1.0.
    std::string polls;
    // Halving rounds down, so an unpaired call fails too: "QPQ" gives one pair, and "QP" does not
    // equal it.
    for (std::size_t i = 0; i < recorder.calls.size() / 2; ++i)
        polls += "QP";
    EXPECT_EQ(recorder.calls, polls);
}

TEST_F(FinalRenderFixture, AbortStopsTheRender) {
    // Slow rows keep the render stage busy past the wait loop's first question, which aborts.
    ParameterMap slow = parameters;
    slow.insert("DEs1"_key, 2000);
    // Zero tolerated questions: the first one is already answered with an abort.
    Recorder recorder(0);
    KVResult result;
    const auto out = Render(2, true, result, &recorder, &slow);
    EXPECT_EQ(result.Code(), KVResult::Cancelled);
    // The poll that hears the cancel still reports its progress; after it nothing is asked.
    EXPECT_EQ(recorder.calls, "QP");
    // The next render clears the flag the aborted one left set.
    const auto again = Render(2, true, result);
    EXPECT_TRUE(result.IsSuccess());
}

TEST_F(FinalRenderFixture, MediumThatIsNotThereFailsTheRender) {
    // Each code goes into its own copy of the parameters and must end in an Error result, not in a
    // render with some other medium.
    for (int code : {0, int("FiWA"_key), int("Junk"_key)}) {
        ParameterMap p = parameters;
        p.insert("FiMO"_key, code);
        KVResult result;
        Render(1, true, result, nullptr, &p);
        EXPECT_EQ(result.Code(), KVResult::Error) << code;
    }
}

TEST_F(FinalRenderFixture, OutOfMemoryOnTheCallingThreadIsAResult) {
    auto input = LoadPhoto(1);
    // A mask over an impossibly large filter rect cannot be allocated on the GUI thread.
    auto mask = std::make_shared<KVImageBuffer>(Rect(0, 0, 4, 4), 1, 1);
    // Each side still fits an int, but one byte per pixel would take 4e18 bytes. The failed
    // allocation has to come back as a result code and not escape as an exception.
    const Rect huge(0, 0, 2000000000, 2000000000);
    RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                          input->rect, huge, input->rect, kPurposeFinal, input, input, mask, mask);
    EXPECT_EQ(RenderFinalImage(context).Code(), KVResult::OutOfMemory);
}

TEST_F(FinalRenderFixture, UnsupportedDepthIsAnError) {
    // Four bytes per channel, where the other tests use one or two. The 8 by 8 size rules out
    // memory as the cause of the error.
    auto input = std::make_shared<KVImageBuffer>(Rect(0, 0, 8, 8), 4, 3);
    RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                          input->rect, input->rect, input->rect, kPurposeFinal, input, input,
                          nullptr, nullptr);
    EXPECT_EQ(RenderFinalImage(context).Code(), KVResult::Error);
}

// Counts abort questions and answers yes from the given one on.
class AbortAfter : public AbortTester {
public:
    explicit AbortAfter(int n) : n_(n) {}
    // Once past n_ the answer stays yes. AbortAfter(10) says no ten times and yes from the
    // eleventh question on; a negative n_ never aborts.
    bool IsAborted() override { return n_ >= 0 && ++asked_ > n_; }

private:
    int n_;
    int asked_ = 0;
};

// Runs the stages over one tile the way the preview does: the pipeline keeps its data.
KVResult RunTile(PigmoraRenderPipeline<unsigned char>& pipeline, const KVImageBuffer& photo,
                 const ParameterMap& parameters, AbortTester& abort) {
    pipeline.Build(parameters);
    StageRunInfo<unsigned char> info;
    info.imageRect = info.filterRect = info.documentRect = photo.rect;
    // The scaled rects equal the unscaled ones, so the tile runs at scale 1.
    info.scaledImageRect = info.scaledFilterRect = photo.rect;
    info.parameters = &parameters;
    info.abortTester = &abort;
    info.purpose = kPurposePreviewFull;
    const Image<unsigned char> source(PixelFormat::RGB(), photo);
    info.tileOutput = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), photo.rect);
    // The stages start from the photo's pixels, not from an empty tile.
    info.tileOutput->CopyFrom(source);
    // Walks a copy of the list, so a change to pipeline.stages during a run cannot invalidate the
    // loop.
    for (const auto& stage : std::vector(pipeline.stages)) {
        // A stage that returns a buffer wants the source resampled into it before its tasks are
        // created; null means there is nothing to fill. The target rect starts at 0,0 whatever the
        // buffer's own origin.
        if (KVImageBuffer* prepared = stage->Prepare(PixelFormat::RGB(), &info)) {
            Image<unsigned char> target(PixelFormat::RGB(), *prepared);
            target.ResampleFrom(source, photo.rect,
                                Rect(0, 0, prepared->rect.Width(), prepared->rect.Height()), 1);
        }
        KVResult result = KVResult::Success;
        for (const auto& task : stage->CreateTasks(2, &info)) {
            // The remaining tasks still run after one fails, and the merged result is looked at
            // once the stage is done.
            ReduceRenderResult(result, ProcessTask<unsigned char>()(task));
        }
        if (!result.IsSuccess()) {
            // The failing stage is told before returning, and the stages after it do not run.
            stage->Abandon(&info);
            return result;
        }
    }
    return KVResult::Success;
}

TEST_F(FinalRenderFixture, AbortedSetupIsNeverTrustedLater) {
    auto photo = LoadPhoto(1);
    auto& pipeline = static_cast<Pigmora&>(*filter).Pipeline8();
    AbortAfter never(-1);
    ASSERT_TRUE(RunTile(pipeline, *photo, parameters, never).IsSuccess());
    // Fetched once and read after each later run, which relies on the pipeline keeping the same
    // data object across Build calls.
    auto* data = pipeline.DataAs<test::TestPipelineData<unsigned char>>();
    ASSERT_EQ(data->setupBuilds, 1);
    ASSERT_TRUE(RunTile(pipeline, *photo, parameters, never).IsSuccess());
    EXPECT_EQ(data->setupBuilds, 1) << "unchanged parameters reuse the cache";

    ParameterMap changed = parameters;
    changed.insert("PTbs"_key, 60);
    // Ten questions pass and the eleventh aborts, which must fall inside the setup: the unchanged
    // build count below shows that it did not finish.
    AbortAfter midway(10);
    EXPECT_EQ(RunTile(pipeline, *photo, changed, midway).Code(), KVResult::Cancelled);
    EXPECT_EQ(data->setupBuilds, 1);
    EXPECT_TRUE(data->setupParameters.empty) << "an aborted setup leaves no snapshot";

    // These parameters match the last completed setup, so a snapshot surviving the abort would
    // allow reuse of data the aborted run may have partly overwritten. The count going from 1 to 2
    // proves a rebuild.
    ASSERT_TRUE(RunTile(pipeline, *photo, parameters, never).IsSuccess());
    EXPECT_EQ(data->setupBuilds, 2) << "the earlier parameters rebuild instead of reusing";
}

// A selection mask over `buffer` (one channel), `value` inside `selected` and 0 elsewhere.
std::shared_ptr<KVImageBuffer> SelectionMask(const Rect& buffer, const Rect& selected, int bytes,
                                             int value) {
    auto mask = std::make_shared<KVImageBuffer>(buffer, bytes, 1);
    for (int y = buffer.y0; y < buffer.y1; ++y)
        for (int x = buffer.x0; x < buffer.x1; ++x) {
            // The rect is half-open: with x0 = 0 and x1 = 4, column 3 is selected and column 4 is
            // not.
            const bool in =
                x >= selected.x0 && x < selected.x1 && y >= selected.y0 && y < selected.y1;
            const int v = in ? value : 0;
            if (bytes == 1)
                *mask->PixelAddress(x, y) = (unsigned char)v;
            else
                *reinterpret_cast<unsigned short*>(mask->PixelAddress(x, y)) = (unsigned short)v;
        }
    return mask;
}

// The context's masks may cover only part of the filter rect: beyond them nothing is selected,
// whatever the memory the render's own masks were made in held before.
TEST_F(FinalRenderFixture, MasksSmallerThanTheFilterRectSelectNothingBeyondThem) {
    test::GeneralFilterOverHost host(true);
    ASSERT_TRUE(host.Ready());
    for (int bytes : {1, 2}) {
        // The value of a fully selected pixel at each depth.
        const int full = bytes == 1 ? 255 : 32768;
        auto input = LoadPhoto(bytes);
        const Rect r = input->rect;
        const Rect left(r.x0, r.y0, r.x0 + r.Width() / 2, r.y1);
        // `maskRect` sets how far the mask buffers reach, while the selection itself is the left
        // half in both cases.
        const auto render = [&](const Rect& maskRect) {
            auto output = std::make_shared<KVImageBuffer>(r, bytes, 3);
            std::memset(output->data, 0, std::size_t(output->rowBytes) * r.Height());
            RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters,
                                  PixelFormat::RGB(), r, r, r, kPurposeFinal, input, output,
                                  SelectionMask(maskRect, left, bytes, full),
                                  SelectionMask(maskRect, left, bytes, full));
            // Non-fatal because gtest's ASSERT macros return void, which a lambda returning a
            // buffer does not allow.
            EXPECT_TRUE(RenderFinalImage(context).IsSuccess());
            return output;
        };
        // Masks selecting everything first, so that a mask made next in the same memory does
        // not hold zeros by chance.
        for (int run = 0; run < 2; ++run) {
            RenderContext context(
                nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(), r, r, r,
                kPurposeFinal, input, std::make_shared<KVImageBuffer>(r, bytes, 3),
                SelectionMask(r, r, bytes, full), SelectionMask(r, r, bytes, full));
            ASSERT_TRUE(RenderFinalImage(context).IsSuccess());
        }
        // The short masks are rendered straight after the full ones. Rendering `whole` first could
        // leave its zeros in the reused memory and hide a missing clear.
        const auto cut = render(left);
        const auto whole = render(r);
        EXPECT_TRUE(SameBytes(*cut, *whole)) << bytes << " bytes";
    }
}

TEST(RenderResults, ReductionIsOrderIndependent) {
    const std::vector<std::vector<int>> sequences = {
        {1, -1, 0}, {0, 1, -1}, {-1, 1}, {-108, -1, 1}, {1, -108}, {0, 0}, {1, 0}, {5, 1},
    };
    // Taken together the rows rank -108 above -1, -1 above 1, and 1 above 0. For {1, -1, 0} the
    // accumulator goes 0, 1, -1 and stays there; {5, 1} ends as 1.
    const int expected[] = {-1, -1, -1, -108, -108, 0, 1, 1};
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        KVResult acc = KVResult::Success;
        for (int r : sequences[i])
            ReduceRenderResult(acc, KVResult(r));
        EXPECT_EQ(acc.Code(), expected[i]) << i;
    }
}

TEST(RenderResults, ProgressWeightsTilesAndNeverDecreases) {
    // Tiles weigh by area: 3 pixels and 1 pixel give shares of 0.75 and 0.25.
    FinalRenderingProgress progress({Rect(0, 0, 3, 1), Rect(3, 0, 4, 1)});
    ProgressRange render;
    // Stage weights exact in binary: 0.75 * (0.25 + 0.75 * 0.5) = 0.46875 of the whole.
    render.SetRange(&progress, 0.25, 1.0);
    render.Update(0.5);
    // Value() counts in thousandths, and 468.75 rounds to 469.
    EXPECT_EQ(progress.Value(), 469);
    // Alone this would be 0.75 * (0.25 + 0.75 * 0.1) = 0.24375, or 244, so the earlier higher
    // value has to be held.
    render.Update(0.1);
    EXPECT_EQ(progress.Value(), 469) << "never decreases";
    // The second tile starts where the first tile's share ends, at 0.75 + 0.25 * 0 = 750
    // thousandths, even though the first stopped reporting at 469.
    progress.BeginTile(1);
    progress.Update(0.0);
    EXPECT_EQ(progress.Value(), 750);
}

}  // namespace
}  // namespace pigmora
