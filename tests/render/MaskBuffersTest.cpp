/*
 * Checks when UpdateMaskBuffer allocates, keeps or releases a layer's mask buffer, for 8-bit and
 * 16-bit channels. Layer and purpose pick a slot, and three parallel arrays hold its buffer, the
 * text recorded for it and the scaled image size it was made for. A new buffer is zeroed and its
 * text set to "0", since no stroke is in it yet. Updating does not record the strokes, so the
 * tests write that text themselves, as the render stage would after drawing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "image/RenderException.h"
#include "render/PipelineData.h"
#include "tests/render/MaskTestSupport.h"

namespace pigmora {
namespace {

using test::AbortAfter;
using test::AllValuesAre;
using test::GeneralFilterOverHost;
using test::kMaskImage;
using test::kStrokeA;
using test::MaskText;

// MaskText puts the stroke count in front, so this reads "1 0.5 0.5 1 2 0.5 0.1 0.5 0.9".
const QString kOneStroke = MaskText({kStrokeA});

template <typename T>
class MaskBuffers : public ::testing::Test {
protected:
    MaskBuffers() { info.imageRect = info.scaledImageRect = kMaskImage; }

    std::shared_ptr<SingleChannelImage<T>> Update(int layer, const QString& text,
                                                  const Rect& rect = kMaskImage) {
        data.UpdateMaskBuffer(layer, info.purpose, text, rect, &info);
        return data.GetMaskBuffer(layer, info.purpose);
    }
    QString& Text(int layer) {
        return data.maskTexts[std::size_t(PigmoraPipelineData<T>::MaskSlot(layer, info.purpose))];
    }

    PigmoraPipelineData<T> data;
    StageRunInfo<T> info;
};

using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(MaskBuffers, ChannelTypes);

TYPED_TEST(MaskBuffers, NewDataHasSixEmptySlots) {
    ASSERT_EQ(this->data.maskBuffers.size(), 6u);
    ASSERT_EQ(this->data.maskTexts.size(), 6u);
    ASSERT_EQ(this->data.maskImageSizes.size(), 6u);
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_FALSE(this->data.maskBuffers[slot]);
        EXPECT_TRUE(this->data.maskTexts[slot].isNull());
        EXPECT_EQ(this->data.maskImageSizes[slot], IntPoint{});
    }
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_FALSE(this->data.GetMaskBuffer(layer, 0));
}

TYPED_TEST(MaskBuffers, LayerAndPurposeChooseTheSlot) {
    // Purpose 1 takes slot 2 * layer and the other purposes listed share 2 * layer + 1: layer 2
    // gives 4 for purpose 1 and 5 for purposes 0, 2 and 4.
    const struct {
        int layer, purpose, slot;
    } cases[] = {{0, 1, 0}, {0, 0, 1}, {0, 2, 1}, {0, 4, 1}, {1, 1, 2},
                 {1, 2, 3}, {2, 1, 4}, {2, 2, 5}, {2, 0, 5}, {2, 4, 5}};
    for (const auto& c : cases) {
        PigmoraPipelineData<TypeParam> data;
        EXPECT_EQ((PigmoraPipelineData<TypeParam>::MaskSlot(c.layer, c.purpose)), c.slot);
        data.UpdateMaskBuffer(c.layer, c.purpose, kOneStroke, kMaskImage, &this->info);
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ(bool(data.maskBuffers[slot]), slot == c.slot)
                << "layer " << c.layer << " purpose " << c.purpose << " slot " << slot;
        EXPECT_EQ(data.GetMaskBuffer(c.layer, c.purpose), data.maskBuffers[c.slot]);
        EXPECT_EQ(data.maskTexts[c.slot], QStringLiteral("0"));
    }

    // The preview's two passes keep their own buffer of a layer.
    PigmoraPipelineData<TypeParam> data;
    data.UpdateMaskBuffer(2, 1, kOneStroke, kMaskImage, &this->info);
    // The smaller rectangle would force a new buffer if both purposes shared a slot; the first
    // must keep its full size.
    data.UpdateMaskBuffer(2, 2, kOneStroke, Rect(0, 0, 8, 8), &this->info);
    ASSERT_TRUE(data.GetMaskBuffer(2, 1) && data.GetMaskBuffer(2, 2));
    EXPECT_NE(data.GetMaskBuffer(2, 1), data.GetMaskBuffer(2, 2));
    EXPECT_EQ(data.GetMaskBuffer(2, 1)->GetRect(), kMaskImage);
}

TYPED_TEST(MaskBuffers, TextWithoutStrokesReleasesAndStrokesBringAFreshZeroedBuffer) {
    for (const QString& none : {QStringLiteral("-1"), QStringLiteral("0"), QString()}) {
        for (int layer : {1, 2}) {
            auto first = this->Update(layer, kOneStroke);
            ASSERT_TRUE(first);
            first->Fill(TypeParam(0xAB));  // so that reused memory would show
            this->Text(layer) = kOneStroke;

            // The test's own reference has to go first, or the released memory could not be freed
            // and handed out again for the next buffer.
            first.reset();
            EXPECT_FALSE(this->Update(layer, none)) << "'" << none.toStdString() << "'";
            // Releasing leaves the recorded text alone; the next allocation resets it to "0".
            EXPECT_EQ(this->Text(layer), kOneStroke);

            auto fresh = this->Update(layer, kOneStroke);
            ASSERT_TRUE(fresh);
            EXPECT_TRUE(AllValuesAre(*fresh, TypeParam(0)));
            EXPECT_EQ(this->Text(layer), QStringLiteral("0"));
        }
    }
}

TYPED_TEST(MaskBuffers, LayerZeroKeepsABufferForAHostSelection) {
    {
        GeneralFilterOverHost host(true);
        ASSERT_TRUE(host.Ready());
        auto selected = this->Update(0, QStringLiteral("-1"));
        ASSERT_TRUE(selected);
        EXPECT_EQ(this->Update(0, QStringLiteral("0")), selected);
        // Only layer 0 carries the selection.
        EXPECT_FALSE(this->Update(1, QStringLiteral("0")));
    }
    {
        GeneralFilterOverHost host(false);
        ASSERT_TRUE(host.Ready());
        // The buffer from the block above is still in the slot, so this also checks its release
        // once the host reports no selection.
        EXPECT_FALSE(this->Update(0, QStringLiteral("0")));
    }
    this->Update(0, kOneStroke);
    EXPECT_FALSE(this->Update(0, QStringLiteral("-1")));  // no general filter: no selection
}

TYPED_TEST(MaskBuffers, SameRectangleAndScaleKeepTheBufferAsItIs) {
    auto first = this->Update(0, kOneStroke);
    ASSERT_TRUE(first);
    *first->ValuePointer(3, 4) = TypeParam(77);
    this->Text(0) = kOneStroke;  // as the render stage records it

    // Asking for two strokes keeps the buffer, its pixels and the one-stroke record, so the record
    // still tells what has been drawn.
    EXPECT_EQ(this->Update(0, MaskText({kStrokeA, kStrokeA})), first);
    EXPECT_EQ(*first->ValuePointer(3, 4), TypeParam(77));
    EXPECT_EQ(this->Text(0), kOneStroke);
}

TYPED_TEST(MaskBuffers, OtherRectangleOrScaleGivesAFreshBuffer) {
    // The moved rectangle is still 64 x 48, so equal size is not enough to keep a buffer. In the
    // last case only the recorded image size differs, 128 x 96 against 64 x 48.
    const struct {
        const char* name;
        Rect rect;
        Rect scaledImage;
    } cases[] = {
        {"moved", Rect(1, 0, 65, 48), kMaskImage},
        {"grown", Rect(-4, -4, 68, 52), kMaskImage},
        // A zoom changes what the same pixels show: stroke coordinates scale with the image.
        {"same rectangle at another zoom", kMaskImage, Rect(0, 0, 128, 96)},
    };
    for (const auto& c : cases) {
        PigmoraPipelineData<TypeParam> data;
        StageRunInfo<TypeParam> info;
        info.scaledImageRect = kMaskImage;
        data.UpdateMaskBuffer(1, 0, kOneStroke, kMaskImage, &info);
        // Holding the old buffer keeps its address taken, so the pointer comparison below cannot
        // be fooled by reused memory.
        const auto first = data.GetMaskBuffer(1, 0);
        first->Fill(TypeParam(9));
        data.maskTexts[3] = kOneStroke;

        info.scaledImageRect = c.scaledImage;
        data.UpdateMaskBuffer(1, 0, kOneStroke, c.rect, &info);
        const auto fresh = data.GetMaskBuffer(1, 0);
        ASSERT_TRUE(fresh) << c.name;
        EXPECT_NE(fresh, first) << c.name;
        EXPECT_EQ(fresh->GetRect(), c.rect) << c.name;
        EXPECT_TRUE(AllValuesAre(*fresh, TypeParam(0))) << c.name;
        EXPECT_EQ(data.maskTexts[3], QStringLiteral("0")) << c.name;
        EXPECT_EQ(data.maskImageSizes[3], (IntPoint{c.scaledImage.Width(), c.scaledImage.Height()}))
            << c.name;

        // ...which is then kept while nothing changes.
        data.UpdateMaskBuffer(1, 0, kOneStroke, c.rect, &info);
        EXPECT_EQ(data.GetMaskBuffer(1, 0), fresh) << c.name;
    }
}

TYPED_TEST(MaskBuffers, AbortBeforeAllocatingLeavesTheSlot) {
    // With a limit of 0 the very first question is answered "aborted".
    AbortAfter aborted(0);
    this->info.abortTester = &aborted;
    EXPECT_THROW(this->Update(1, kOneStroke), RenderAbortException);
    EXPECT_FALSE(this->data.GetMaskBuffer(1, 0));
    EXPECT_TRUE(this->Text(1).isNull());

    this->info.abortTester = nullptr;
    const auto held = this->Update(1, kOneStroke);
    this->Text(1) = kOneStroke;
    this->info.abortTester = &aborted;
    // The new rectangle calls for an allocation. The abort must strike before the old buffer is
    // dropped, leaving buffer and text as a matching pair.
    EXPECT_THROW(this->Update(1, kOneStroke, Rect(0, 0, 10, 10)), RenderAbortException);
    EXPECT_EQ(this->data.GetMaskBuffer(1, 0), held);
    EXPECT_EQ(this->Text(1), kOneStroke);

    // Nothing to allocate, nothing asked.
    const int asked = aborted.questions;
    EXPECT_NO_THROW(this->Update(1, kOneStroke));
    EXPECT_NO_THROW(this->Update(1, QStringLiteral("-1")));
    EXPECT_EQ(aborted.questions, asked);
}

}  // namespace
}  // namespace pigmora
