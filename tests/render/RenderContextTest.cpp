/*
 * Checks how a render context hands out source pixels and masks, either from image buffers given
 * to it or from a host adapter. ReadScaledSource copies when the wanted size equals the source's
 * and resamples otherwise, reducing 16-bit values for 8-bit buffers. ReadMask fills just the
 * overlap of the asked rect and the mask. Failures come back as result codes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/ImageImpl.h"
#include "render/RenderContext.h"
#include "support/FakeHostAdapter.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// Uses the input's rect for all three rects of the context, or 8 by 8 when there is no input.
RenderContext Context(std::shared_ptr<KVImageBuffer> input,
                      std::shared_ptr<KVImageBuffer> renderMask = nullptr,
                      std::shared_ptr<KVImageBuffer> fullMask = nullptr,
                      IHostAdapter* host = nullptr) {
    const Rect r = input ? input->rect : Rect(0, 0, 8, 8);
    return RenderContext(host, nullptr, nullptr, 1.0, true, {},
                         PixelFormat(kColorSpaceRGB, 3, true, 1, 1), r, r, r, 4, input, nullptr,
                         renderMask, fullMask);
}

// The caller's total of 9 must not survive: three colour channels and the extra one make 4.
TEST(RenderContext, RecomputesTheChannelCount) {
    PixelFormat odd(kColorSpaceRGB, 3, true);
    odd.totalChannels = 9;
    RenderContext c(nullptr, nullptr, nullptr, 1.0, true, {}, odd, Rect(), Rect(), Rect(), 0,
                    nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.pixelFormat.totalChannels, 4);
}

TEST(RenderContext, ReadScaledSourceCopiesAtTheTargetSizeAndScalesOtherwise) {
    auto source = test::MakeNoise<unsigned char>(PixelFormat::RGB(), Rect(0, 0, 40, 30), 3);
    auto input = std::make_shared<KVImageBuffer>(source->buffer);
    RenderContext c = Context(input);
    c.pixelFormat = PixelFormat::RGB();

    KVImageBuffer same(Rect(5, 5, 20, 15), 1, 3);
    ASSERT_TRUE(c.ReadScaledSource(same, {40, 30}).IsSuccess());
    // The buffer is a window into the 40 by 30 image, so its first pixel is the source's 5, 5. One
    // row of 15 pixels with 3 bytes each makes the 45 bytes compared.
    EXPECT_EQ(std::memcmp(same.PixelAddress(5, 5), input->PixelAddress(5, 5), 45), 0);

    KVImageBuffer half(Rect(0, 0, 20, 15), 1, 3);
    ASSERT_TRUE(c.ReadScaledSource(half, {20, 15}).IsSuccess());
    Image<unsigned char> expected(PixelFormat::RGB(), Rect(0, 0, 20, 15));
    expected.ResampleFrom(*source, source->GetRect(), Rect(0, 0, 20, 15), 1);
    EXPECT_TRUE(test::SamePixels(expected, Image<unsigned char>(PixelFormat::RGB(), half)));
}

TEST(RenderContext, SixteenBitSourcesAreReducedForEightBitBuffers) {
    auto wide = test::MakeImage<unsigned short>(PixelFormat::RGB(), Rect(0, 0, 6, 4),
                                                [](int x, int, int c) { return x * 5000 + c; });
    RenderContext c = Context(std::make_shared<KVImageBuffer>(wide->buffer));
    c.pixelFormat = PixelFormat::RGB();
    KVImageBuffer narrow(Rect(0, 0, 6, 4), 1, 3);
    ASSERT_TRUE(c.ReadScaledSource(narrow, {6, 4}).IsSuccess());
    // Full is 32768, and adding half of it rounds to nearest: 10000 gives 2566384 >> 15 = 78.
    EXPECT_EQ(narrow.PixelAddress(2, 1)[0], (10000u * 255 + 16384) >> 15);
    KVImageBuffer odd(Rect(0, 0, 6, 4), 4, 3);
    EXPECT_EQ(c.ReadScaledSource(odd, {6, 4}).Code(), KVResult::Error);

    auto eight = std::make_shared<KVImageBuffer>(Rect(0, 0, 6, 4), 1, 3);
    RenderContext c8 = Context(eight);
    KVImageBuffer sixteen(Rect(0, 0, 6, 4), 2, 3);
    EXPECT_EQ(c8.ReadScaledSource(sixteen, {6, 4}).Code(), KVResult::Error) << "never 8 to 16 bits";
    EXPECT_EQ(Context(nullptr).ReadScaledSource(sixteen, {6, 4}).Code(), KVResult::Error);
}

TEST(RenderContext, MasksWithoutAHost) {
    auto input = std::make_shared<KVImageBuffer>(Rect(0, 0, 8, 8), 1, 3);
    auto mask = std::make_shared<KVImageBuffer>(Rect(2, 2, 6, 6), 1, 1);
    std::memset(mask->data, 200, std::size_t(mask->rowBytes) * 4);
    EXPECT_FALSE(Context(input).HasMask());
    EXPECT_TRUE(Context(input, mask).HasMask()) << "a render-scale mask alone is enough";

    KVImageBuffer out(Rect(0, 0, 8, 8), 1, 1);
    std::memset(out.data, 7, std::size_t(out.rowBytes) * 8);
    // HasMask accepts the render-scale mask, but ReadMask needs the full one and fails without it.
    EXPECT_EQ(Context(input, mask).ReadMask(out.rect, out).Code(), KVResult::Error);
    // The asked rect and the mask overlap from 2, 2 up to but not including 4, 4. The 7 filled in
    // beforehand shows which pixels were left alone.
    ASSERT_TRUE(Context(input, mask, mask).ReadMask(Rect(0, 0, 4, 4), out).IsSuccess());
    EXPECT_EQ(*out.PixelAddress(3, 3), 200);
    EXPECT_EQ(*out.PixelAddress(5, 5), 7) << "outside the asked rect";
    EXPECT_EQ(*out.PixelAddress(1, 1), 7) << "outside the mask";
    KVImageBuffer far(Rect(20, 20, 24, 24), 1, 1);
    // No overlap at all is a success with nothing written, not an error.
    EXPECT_TRUE(Context(input, mask, mask).ReadMask(far.rect, far).IsSuccess());
}

TEST(RenderContext, HostAdapterServesPixelsAndMasks) {
    test::FakeImageOptions options;
    options.mask = true;
    test::FakeHostAdapter host(options);
    // Without an input buffer the pixels have to come from the host. The context gets a plain
    // pointer, so the host is declared first and outlives it.
    RenderContext c = Context(nullptr, nullptr, nullptr, &host);
    EXPECT_TRUE(c.HasMask());
    KVImageBuffer mask(host.GetImageRect(), 1, 1);
    EXPECT_TRUE(c.ReadMask(mask.rect, mask).IsSuccess());
    KVImageBuffer pixels(host.GetImageRect(), 1, 3);
    EXPECT_TRUE(c.ReadScaledSource(pixels, {64, 48}).IsSuccess());
    EXPECT_EQ(std::memcmp(pixels.data, host.Source().data, 64 * 3), 0);
}

}  // namespace
}  // namespace pigmora
