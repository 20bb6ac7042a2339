/*
 * Checks how the masking stage paints brush mask texts into per-layer buffers kept in the
 * pipeline's data, one cell of the tile per task. MaskRun plays a render pass: the buffers are set
 * up, the tasks run, and the texts are then recorded as applied. A later pass compares its texts
 * with the recorded ones, so this order matters and a buffer must stay in step with its recorded
 * text. Results are compared with masks painted in one go by FullRender. Further tests cover the
 * host's selection under layer 0, value conversion, aborted stages and the cutting into cells.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "filter/BrushMask.h"
#include "filter/PigmoraParameters.h"
#include "image/RenderException.h"
#include "render/MaskingStage.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "tests/render/MaskTestSupport.h"
#include "tests/support/TestImages.h"

namespace pigmora {
namespace {

using test::AbortAfter;
using test::AllValuesAre;
using test::GeneralFilterOverHost;
using test::kEraseB;
using test::kMaskImage;
using test::kStrokeA;
using test::kStrokeB;
using test::MaskText;
using test::SamePixels;
using test::SameValuesOver;

const QString kOnlyA = MaskText({kStrokeA});
const QString kBoth = MaskText({kStrokeA, kStrokeB});
const QString kOff = QStringLiteral("-1");

// The value of full coverage: 255 in one byte, 2^15 in two, not 65535.
template <typename T>
constexpr T kFull = sizeof(T) == 1 ? T(255) : T(32768);

// A pipeline whose data holds the mask buffers, and the three stages' share in them: the setup
// stage's buffer update, the masking stage's tasks, the render stage's recording of the texts.
// Margin 0 (no medium), so the masking cells cover exactly the tile the buffers cover.
template <typename T>
class MaskRun {
public:
    explicit MaskRun(int purpose = kPurposeFinal) : pipeline(nullptr), stage(&pipeline, 0) {
        pipeline.data = std::make_shared<PigmoraPipelineData<T>>();
        info.imageRect = info.scaledImageRect = kMaskImage;
        info.tileOutput = std::make_shared<Image<T>>(PixelFormat::RGB(), kMaskImage);
        // info and stage hold pointers to members of this object, so a copied MaskRun would still
        // refer to the original's parameters and pipeline.
        info.parameters = &parameters;
        info.purpose = purpose;
    }

    PigmoraPipelineData<T>& Data() { return *pipeline.Data(); }
    // Follows info.purpose: changing the purpose between passes makes this return the buffer of
    // another level.
    std::shared_ptr<SingleChannelImage<T>> Buffer(int layer = 0) {
        return Data().GetMaskBuffer(layer, info.purpose);
    }
    // The text the buffer is taken to show already. It is returned by reference so that tests can
    // put a layer into a chosen state without painting.
    QString& Applied(int layer = 0) {
        return Data().maskTexts[std::size_t(PigmoraPipelineData<T>::MaskSlot(layer, info.purpose))];
    }

    // Leaves the applied texts alone. Until Record() runs, the tasks can still see the difference
    // between what the buffer shows and what is wanted.
    void Setup(const QString& m1, const QString& m2 = kOff, const QString& m3 = kOff) {
        texts = {m1, m2, m3};
        parameters.insert("PBm1"_key, m1);
        parameters.insert("PBm2"_key, m2);
        parameters.insert("PBm3"_key, m3);
        for (int layer = 0; layer < 3; ++layer)
            Data().UpdateMaskBuffer(layer, info.purpose, texts[layer], kMaskImage, &info);
    }
    RenderTaskList<T> Tasks(int cells) { return stage.CreateTasks(cells, &info); }
    void Record() {
        for (int layer = 0; layer < 3; ++layer)
            Applied(layer) = texts[layer];
    }
    void Pass(const QString& m1, int cells = 1, const QString& m2 = kOff) {
        Setup(m1, m2);
        for (const auto& task : Tasks(cells))
            task->Run();
        // Recording has to wait for the last cell. Were it done earlier, the remaining cells would
        // find an unchanged text and skip their painting.
        Record();
    }

    PigmoraRenderPipeline<T> pipeline;
    MaskingStage<T> stage;
    ParameterMap parameters;
    StageRunInfo<T> info;
    QStringList texts;
};

// The mask painted in one go over a buffer that starts at `start`.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> FullRender(const QString& text, T start = T(0)) {
    auto image = std::make_unique<SingleChannelImage<T>>(kMaskImage);
    image->Fill(start);
    RasterizeMask(BrushMask(text), kMaskImage, *image, nullptr);
    return image;
}

// Buffer() shares the live pixels that later passes paint over, so a before-and-after comparison
// needs this snapshot.
template <typename T>
std::unique_ptr<SingleChannelImage<T>> Copy(const SingleChannelImage<T>& source) {
    auto copy = std::make_unique<SingleChannelImage<T>>(source.GetRect());
    copy->CopyFrom(source);
    return copy;
}

template <typename T>
class MaskingStageDepth : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(MaskingStageDepth, ChannelTypes);

TYPED_TEST(MaskingStageDepth, AnySplitIntoCellsPaintsTheWholeMask) {
    const auto expected = FullRender<TypeParam>(kBoth);
    // Guards against strokes that paint nothing, with which blank buffers would match as well.
    ASSERT_FALSE(AllValuesAre(*expected, TypeParam(0)));
    for (int cells : {1, 4, 7}) {
        MaskRun<TypeParam> run;
        // Layers 0 and 1 get different texts, so a mix-up of layers shows. Layer 2 is off, and no
        // buffer is made for it.
        run.Pass(kBoth, cells, kOnlyA);
        EXPECT_TRUE(SamePixels(*run.Buffer(0), *expected)) << cells << " cells";
        EXPECT_TRUE(SamePixels(*run.Buffer(1), *FullRender<TypeParam>(kOnlyA))) << cells;
        EXPECT_FALSE(run.Buffer(2));
    }
}

// Scales each 8-bit value to the 2^15 range and expects exactly that in the 16-bit buffer: 255
// becomes 8355968 / 255 = 32768, and 128 becomes 4194432 / 255 = 16448, both rounded down.
TEST(MaskingStage, EightAndSixteenBitsPlaceTheSameStrokes) {
    MaskRun<unsigned char> run8;
    MaskRun<unsigned short> run16;
    run8.Pass(kBoth, 4);
    run16.Pass(kBoth, 4);
    const auto& b8 = *run8.Buffer();
    const auto& b16 = *run16.Buffer();
    for (int y = 0; y < kMaskImage.y1; ++y) {
        for (int x = 0; x < kMaskImage.x1; ++x)
            ASSERT_EQ(*b16.ValuePointer(x, y), (*b8.ValuePointer(x, y) * 32768 + 128) / 255)
                << x << ", " << y;
    }
}

TEST(MaskingStage, AddedStrokesArePaintedOverTheBufferAndUndoRepaints) {
    MaskRun<unsigned char> run;
    run.Pass(kOnlyA, 4);
    ASSERT_TRUE(SamePixels(*run.Buffer(), *FullRender<unsigned char>(kOnlyA)));
    // A value no stroke paints: it survives only if the tile is not repainted from 0.
    const int mx = 1, my = 1;
    *run.Buffer()->ValuePointer(mx, my) = 77;

    // A was recorded by the first pass, so this is an append: B alone is painted over the existing
    // pixels and the marker stays.
    run.Pass(kBoth, 4);
    auto expected = FullRender<unsigned char>(kBoth);
    EXPECT_EQ(*run.Buffer()->ValuePointer(mx, my), 77);
    *expected->ValuePointer(mx, my) = 77;
    EXPECT_TRUE(SamePixels(*run.Buffer(), *expected));

    run.Pass(kBoth, 4);  // unchanged text: nothing is touched
    EXPECT_EQ(*run.Buffer()->ValuePointer(mx, my), 77);

    // A stroke cannot be taken out of finished pixels, so the tile starts again from 0. The
    // comparison covers the marker too, which must be gone.
    run.Pass(kOnlyA, 4);  // undo
    EXPECT_TRUE(SamePixels(*run.Buffer(), *FullRender<unsigned char>(kOnlyA)));
}

// Whatever the applied text was, the buffer ends as the new text painted from scratch: only
// a true append may take the shortcut, and it must give the same pixels.
TEST(MaskingStage, EveryChangeEndsAsTheNewTextPaintedFromScratch) {
    // Judged by characters alone this would pass as an append, and the old end of A would stay in
    // the buffer.
    const QString aEndingLonger = QString(kStrokeA).replace("0.5 0.9", "0.5 0.95");
    const struct {
        const char* name;
        QString applied;
        QString next;
    } cases[] = {
        {"one stroke appended", kOnlyA, kBoth},
        {"two strokes appended", MaskText({kStrokeB}), MaskText({kStrokeB, kStrokeA, kEraseB})},
        {"erase stroke appended", kBoth, MaskText({kStrokeA, kStrokeB, kEraseB})},
        {"undo", kBoth, kOnlyA},
        {"reordered", kBoth, MaskText({kStrokeB, kStrokeA})},
        // Declares two strokes, but the second has none of its nine points: the text reads as
        // an empty mask, so stroke A must go.
        {"malformed appended tail", kOnlyA, MaskText({kStrokeA, "0.5 0.5 1 9"})},
        // The old text is a prefix of the new one, yet A's last coordinate changed.
        {"last coordinate grew a digit", kOnlyA, MaskText({aEndingLonger, kStrokeB})},
    };
    // The first pass brings pixels and recorded text into the applied state, the second makes the
    // change. Each case has a run of its own, so nothing carries over.
    for (const auto& c : cases) {
        MaskRun<unsigned char> run;
        run.Pass(c.applied, 4);
        run.Pass(c.next, 4);
        EXPECT_TRUE(SamePixels(*run.Buffer(), *FullRender<unsigned char>(c.next))) << c.name;
    }
}

// Calls the tile update directly with a buffer full of 33, a value that shows any write. The
// recorded text must stay as well, because recording it is not the cell's job.
TEST(MaskingStage, LayerWithoutChangeOrStrokesIsLeftAlone) {
    const struct {
        const char* name;
        int layer;
        QString applied;
        QString text;
    } cases[] = {
        {"layer 1 disabled", 1, kOnlyA, kOff},
        {"layer 2 emptied", 2, kOnlyA, QStringLiteral("0")},
        {"layer 1 unchanged", 1, kOnlyA, kOnlyA},
        {"layer 0 unchanged", 0, kBoth, kBoth},
        {"layer 0 disabled without a selection", 0, kOnlyA, kOff},
    };
    for (const auto& c : cases) {
        MaskRun<unsigned char> run;
        // Uses a text with a stroke whatever the case says, since a disabled layer would get no
        // buffer to watch.
        run.Data().UpdateMaskBuffer(c.layer, run.info.purpose, kOnlyA, kMaskImage, &run.info);
        const auto buffer = run.Buffer(c.layer);
        buffer->Fill(33);
        run.Applied(c.layer) = c.applied;
        UpdateLayerMaskTile(run.Data(), c.layer, run.info.purpose, c.text, kMaskImage, &run.info);
        EXPECT_TRUE(AllValuesAre(*buffer, (unsigned char)33)) << c.name;
        EXPECT_EQ(run.Applied(c.layer), c.applied) << c.name;
    }
}

// The low preview level uses slot 0 for layer 0 and the full level slot 1. Painting one must
// change neither the pixels nor the recorded text of the other.
TEST(MaskingStage, LevelsKeepTheirOwnBuffers) {
    MaskRun<unsigned char> run(kPurposePreviewLow);
    run.Pass(kOnlyA, 4);
    const auto low = Copy(*run.Buffer());

    run.info.purpose = kPurposePreviewFull;
    run.Pass(kBoth, 4);
    EXPECT_TRUE(SamePixels(*run.Buffer(), *FullRender<unsigned char>(kBoth)));
    EXPECT_TRUE(SamePixels(*run.Data().GetMaskBuffer(0, kPurposePreviewLow), *low));
    // With one shared text the full level would take A as already painted and add B alone to a
    // buffer that never had A.
    EXPECT_EQ(run.Data().maskTexts[0], kOnlyA);
    EXPECT_EQ(run.Data().maskTexts[1], kBoth);
}

// With a selection, layer 0 begins as the host's mask instead of 0. The mask here covers columns 0
// to 31 with 200, and the columns to its right must come out as 0.
TEST(MaskingStageSelection, LayerZeroStartsFromTheHostMaskOnEveryRun) {
    GeneralFilterOverHost host(true);
    ASSERT_TRUE(host.Ready());
    MaskRun<unsigned char> run;
    SingleChannelImage<unsigned char> hostMask(Rect(0, 0, 32, 48));
    hostMask.Fill(200);
    run.info.scaledMask = &hostMask;

    run.Pass(kOff, 4);
    const auto buffer = run.Buffer();
    // The text is off, yet layer 0 has a buffer: the selection alone is enough to need one.
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(AllValuesAre(buffer->View(Rect(0, 0, 32, 48)), (unsigned char)200));
    EXPECT_TRUE(AllValuesAre(buffer->View(Rect(32, 0, 64, 48)), (unsigned char)0));

    // The host's mask may change without the text: layer 0 is redrawn on every run.
    *buffer->ValuePointer(5, 5) = 7;
    hostMask.FillRect(100, Rect(0, 0, 4, 4));
    run.Pass(kOff, 4);
    // Pixel 5, 5 lies outside the changed 4 by 4 patch and returns from 7 to 200, while 2, 2 lies
    // inside and takes the new 100.
    EXPECT_EQ(*buffer->ValuePointer(5, 5), 200);
    EXPECT_EQ(*buffer->ValuePointer(2, 2), 100);
}

// No scaledMask is set here, so the selection counts as everything and layer 0 starts at full
// coverage. Erase strokes then lower it, which is why FullRender gets the full value as its start.
TYPED_TEST(MaskingStageDepth, SelectionWithoutHostMaskIsFullAndEraseStrokesCutIt) {
    GeneralFilterOverHost host(true);
    ASSERT_TRUE(host.Ready());
    MaskRun<TypeParam> run;

    run.Pass(kOff, 4);
    EXPECT_TRUE(AllValuesAre(*run.Buffer(), kFull<TypeParam>));

    const QString erased = MaskText({kEraseB});
    run.Pass(erased, 4);
    EXPECT_TRUE(SamePixels(*run.Buffer(), *FullRender<TypeParam>(erased, kFull<TypeParam>)));
    // The centre must really be cut and the corner left full; otherwise an erase stroke without
    // effect would pass the comparison above.
    EXPECT_LT(*run.Buffer()->ValuePointer(32, 24), kFull<TypeParam>);
    EXPECT_EQ(*run.Buffer()->ValuePointer(1, 1), kFull<TypeParam>);
}

TEST(MaskRasterizing, EightBitValuesSurviveUnchanged) {
    SingleChannelImage<unsigned char> image(Rect(0, 0, 256, 1));
    for (int v = 0; v < 256; ++v)
        *image.ValuePointer(v, 0) = (unsigned char)v;
    // The text 0 holds no strokes, so the pixels show nothing but the conversion on the way in and
    // out.
    RasterizeMask(BrushMask(QStringLiteral("0")), kMaskImage, image, nullptr);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(*image.ValuePointer(v, 0), v);
}

// The way in rounds down: 257 * 255 = 65535 is just short of 2 * 32768, so alpha is 1 and comes
// back as 32896 / 255 = 129. An input of 128 gives 32640, less than one step, and is lost.
// Sixteen-bit masks therefore keep 256 levels at most.
TEST(MaskRasterizing, SixteenBitValuesPassThroughEightBitAlpha) {
    const struct {
        unsigned short in, out;
    } cases[] = {
        {0, 0},         {32768, 32768},  // full is 2^15, alpha 255
        {16449, 16448},                  // alpha 128
        {32767, 32640},                  // alpha 254
        {257, 129},     {129, 129},     {128, 0},
    };
    SingleChannelImage<unsigned short> image(Rect(0, 0, int(std::size(cases)), 1));
    for (int i = 0; i < int(std::size(cases)); ++i)
        *image.ValuePointer(i, 0) = cases[i].in;
    RasterizeMask(BrushMask(QStringLiteral("0")), kMaskImage, image, nullptr);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(*image.ValuePointer(i, 0), cases[i].out) << cases[i].in;
}

// Paints A, then starts A+B over four cells and aborts inside the second cell.
template <typename T>
void AbortAfterTheFirstCell(MaskRun<T>& run) {
    run.Pass(kOnlyA, 4);
    const auto before = Copy(*run.Buffer());
    // Setup without Record: the buffer is about to receive B while the applied text still says A.
    run.Setup(kBoth);
    AbortAfter tester;
    run.info.abortTester = &tester;
    const RenderTaskList<T> tasks = run.Tasks(4);
    tasks[0]->Run();
    // The limit counts from the questions the first cell has already asked, so the point of the
    // abort does not depend on how many that cell needed.
    tester.limit = tester.questions + 3;  // past the start of the next cell, into its dabs
    int aborted = 0;
    for (std::size_t k = 1; k < tasks.size(); ++k) {
        try {
            tasks[k]->Run();
        } catch (const RenderAbortException&) {
            ++aborted;
        }
    }
    // The tester lives on this function's stack, and callers go on painting with the same info.
    // The pointer is cleared ahead of the assertion because a failing ASSERT returns at once.
    run.info.abortTester = nullptr;
    ASSERT_EQ(aborted, 3);

    const auto both = FullRender<T>(kBoth);
    const Rect first = static_cast<MaskingStageTask<T>*>(tasks[0].get())->tile;
    const Rect second = static_cast<MaskingStageTask<T>*>(tasks[1].get())->tile;
    EXPECT_TRUE(SameValuesOver(*run.Buffer(), *both, first));
    EXPECT_TRUE(SameValuesOver(*run.Buffer(), *before, second));  // an aborted cell is untouched
    // Shows that B does reach the second cell; without this the check above could pass with
    // nothing to paint there.
    EXPECT_FALSE(SameValuesOver(*both, *before, second));
    EXPECT_EQ(run.Applied(), kOnlyA);
}

TEST(MaskingStageAbort, AbandonedStageRepaintsWhatItLeftHalfDone) {
    const auto clean = FullRender<unsigned char>(kBoth);

    // Without forgetting the applied text, the finished cell gets B a second time.
    MaskRun<unsigned char> kept;
    AbortAfterTheFirstCell(kept);
    kept.Pass(kBoth, 4);
    EXPECT_FALSE(SamePixels(*kept.Buffer(), *clean));

    MaskRun<unsigned char> abandoned;
    AbortAfterTheFirstCell(abandoned);
    abandoned.Data().maskTexts[0] = kOnlyA;  // the other level's slot of layer 0
    // Clears the applied texts of all three layers at the run's own level, slots 1, 3 and 5. The
    // other level's buffers were not touched by the stage, so its texts stay valid.
    abandoned.stage.Abandon(&abandoned.info);
    for (int slot : {1, 3, 5})
        EXPECT_TRUE(abandoned.Data().maskTexts[slot].isNull()) << slot;
    EXPECT_EQ(abandoned.Data().maskTexts[0], kOnlyA);
    // A null applied text is no base for an append, so every cell is painted from the start, the
    // finished one included.
    abandoned.Pass(kBoth, 4);
    EXPECT_TRUE(SamePixels(*abandoned.Buffer(), *clean));
}

// Strokes reach beyond the tile, so the mask is needed in a border around it. The tasks are only
// inspected here and not run, so no mask buffers are set up.
TEST(MaskingStageTasks, OneTaskPerCellOfTheTileGrownByTheStrokeMargin) {
    PigmoraFilterDescription description;
    description.InitParameters();
    ParameterMap parameters;
    description.ResetParameters(parameters);

    PigmoraRenderPipeline<unsigned char> pipeline(nullptr);
    MaskingStage<unsigned char> stage(&pipeline, "FiOP"_key);
    StageRunInfo<unsigned char> info;
    info.imageRect = info.scaledImageRect = Rect(0, 0, 640, 480);
    const Rect tile(100, 50, 300, 250);
    info.tileOutput = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), tile);
    info.parameters = &parameters;

    const int margin = CeilToInt(GetStrokeMargin("FiOP"_key, parameters, &info));
    // With a margin of 0 the grown tile would equal the tile itself and the test would prove
    // nothing.
    ASSERT_GE(margin, 1);
    const std::vector<Rect> cells = tile.Inflated(margin).SplitIntoCells(4);
    const RenderTaskList<unsigned char> tasks = stage.CreateTasks(4, &info);
    ASSERT_EQ(tasks.size(), cells.size());
    for (std::size_t k = 0; k < tasks.size(); ++k) {
        auto* task = dynamic_cast<MaskingStageTask<unsigned char>*>(tasks[k].get());
        ASSERT_TRUE(task);
        EXPECT_EQ(task->tile, cells[k]) << k;
        EXPECT_FALSE(task->tileImage);
        EXPECT_FALSE(task->GetProgress());
        EXPECT_EQ(task->stage, &stage);
        EXPECT_EQ(task->runInfo, &info);
    }
    EXPECT_EQ(stage.GetCostWeight(&info), 0.0);
}

TEST(MaskingStageTasks, EmptyCellsGetTasksAndCellsWriteOnlyThemselves) {
    MaskRun<unsigned char> run;
    run.Setup(kBoth);
    const Rect tile(30, 22, 32, 23);  // two pixels on stroke B, fewer than the cells
    // Swapped in after Setup, so the buffer still covers the whole image while the cells cover two
    // pixels. Any write outside them shows up.
    run.info.tileOutput = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), tile);
    const RenderTaskList<unsigned char> tasks = run.Tasks(4);
    ASSERT_EQ(tasks.size(), 4u);
    int empty = 0;
    for (const auto& task : tasks) {
        empty += static_cast<MaskingStageTask<unsigned char>*>(task.get())->tile.IsEmpty();
        task->Run();
    }
    // Four cells share two pixels, so two stay empty. Running those must do no harm.
    EXPECT_EQ(empty, 2);

    auto expected = std::make_unique<SingleChannelImage<unsigned char>>(kMaskImage);
    expected->Fill(0);
    expected->CopyRectFrom(*FullRender<unsigned char>(kBoth), tile);
    ASSERT_FALSE(AllValuesAre(*expected, (unsigned char)0));
    EXPECT_TRUE(SamePixels(*run.Buffer(), *expected));
}

}  // namespace
}  // namespace pigmora
