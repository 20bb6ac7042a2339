/*
 * Pins down how an operation stores the colour it is given and how it holds its dab image.
 * SetColor has to turn each input format into premultiplied values with an alpha channel, and two
 * tables run the same check, CheckSetColor, on 8-bit and 16-bit channels. The other tests cover
 * the per-stroke hook, the target view's format and the moment a dab is released.
 */
#include "strokes/ColorOperation.h"

#include <gtest/gtest.h>

#include <vector>

#include "strokes/InkOperation.h"

namespace pigmora {
namespace {

// The empty Apply makes the class concrete, so the state its bases keep can be tested without
// painting.
template <typename T>
class Probe final : public ColorOperation<T> {
public:
    Probe() : ColorOperation<T>(PixelFormat::RGBA()) {}
    void Apply(IntPoint, IntPoint) override {}
};

// The values go in memory order: with alpha first, values[0] is the alpha. There must be no more
// values than the format has channels.
template <typename T>
Pixel<T> MakeColor(const PixelFormat& f, std::vector<int> values) {
    Pixel<T> p(f);
    for (std::size_t i = 0; i < values.size(); ++i)
        p[int(i)] = T(values[i]);
    return p;
}

template <typename T>
std::vector<int> Components(const Pixel<T>& p) {
    return std::vector<int>(p.values, p.values + p.format.totalChannels);
}

struct SetColorCase {
    const char* name;
    PixelFormat format;
    std::vector<int> in;
    std::vector<int> stored;
};

template <typename T>
void CheckSetColor(const SetColorCase& c) {
    SCOPED_TRACE(c.name);
    Probe<T> op;
    // The colour passed in is a temporary that dies with this statement, so op.color needs values
    // of its own; the IsView check below covers that.
    op.SetColor(MakeColor<T>(c.format, c.in));
    EXPECT_EQ(Components(op.color), c.stored);
    EXPECT_TRUE(op.color.format.hasAlpha);
    EXPECT_EQ(op.color.format.straightAlpha, 0);
    EXPECT_EQ(op.color.format.totalChannels, c.format.colorChannels + 1);
    EXPECT_EQ(op.color.format.colorSpace, c.format.colorSpace);
    EXPECT_EQ(op.color.format.alphaLast, c.format.alphaLast);
    EXPECT_FALSE(op.color.IsView());
    // The per-pixel source starts as the colour itself.
    EXPECT_EQ(op.source.format, op.color.format);
    EXPECT_EQ(Components(op.source), c.stored);
}

const PixelFormat kStraightRGBA(kColorSpaceRGB, 3, true, 1, 1);
const PixelFormat kPremultipliedRGBA(kColorSpaceRGB, 3, true, 0, 1);
const PixelFormat kStraightARGB(kColorSpaceRGB, 3, true, 1, 0);

// The 127 added before dividing rounds without lifting zero: 7 * 0 + 127 = 127, div 255 = 0.
// Premultiplied input is kept even where 250 exceeds its alpha of 128.
TEST(ColorOperationTest, SetColorPremultipliesStraightEightBitColours) {
    const std::vector<SetColorCase> cases = {
        // 200 * 128 + 127 = 25727, div 255 = 100.
        {"straight", kStraightRGBA, {200, 100, 0, 128}, {100, 50, 0, 128}},
        {"straight opaque", kStraightRGBA, {200, 100, 0, 255}, {200, 100, 0, 255}},
        {"straight transparent", kStraightRGBA, {200, 100, 7, 0}, {0, 0, 0, 0}},
        {"alpha first", kStraightARGB, {128, 200, 100, 0}, {128, 100, 50, 0}},
        {"premultiplied unchanged", kPremultipliedRGBA, {90, 250, 3, 128}, {90, 250, 3, 128}},
        {"no alpha", PixelFormat::RGB(), {10, 20, 30}, {10, 20, 30, 255}},
        // The colours of a pixel without alpha sit at 0..n-1 whatever the alpha-last flag says.
        {"no alpha, alpha first",
         PixelFormat(kColorSpaceRGB, 3, false, 1, 0),
         {10, 20, 30},
         {255, 10, 20, 30}},
        {"grey", PixelFormat(kColorSpaceGray, 1, true, 1, 1), {255, 51}, {51, 51}},
    };
    for (const auto& c : cases)
        CheckSetColor<unsigned char>(c);
}

// Full scale is 32768 here, not 65535. Half of 16384 is 8192, and 1 times one half comes out as 1,
// so a half rounds up.
TEST(ColorOperationTest, SetColorPremultipliesStraightSixteenBitColours) {
    const std::vector<SetColorCase> cases = {
        {"full under half alpha", kStraightRGBA, {32768, 16384, 1, 16384}, {16384, 8192, 1, 16384}},
        {"opaque", kStraightRGBA, {32768, 12345, 0, 32768}, {32768, 12345, 0, 32768}},
        {"premultiplied unchanged", kPremultipliedRGBA, {40000, 5, 6, 7}, {40000, 5, 6, 7}},
        {"no alpha", PixelFormat::RGB(), {10, 20, 30}, {10, 20, 30, 32768}},
    };
    for (const auto& c : cases)
        CheckSetColor<unsigned short>(c);
}

TEST(ColorOperationTest, NewColourReplacesTheLastAndBaseHookChangesNothing) {
    Probe<unsigned char> op;
    op.SetColor(MakeColor<unsigned char>(kStraightRGBA, {200, 100, 0, 128}));
    op.SetColor(MakeColor<unsigned char>(PixelFormat(kColorSpaceGray, 1, false), {77}));
    EXPECT_EQ(Components(op.color), (std::vector<int>{77, 255}));
    RandomGenerator generator(5);
    // The base hook must not draw a number, which the unchanged state shows.
    const int state = generator.State();
    op.PerStrokeHook(1.0f, generator);
    EXPECT_EQ(Components(op.color), (std::vector<int>{77, 255}));
    EXPECT_EQ(generator.State(), state);
}

TEST(ColorOperationTest, TargetViewTakesTheTargetFormatPremultiplied) {
    const PixelFormat f = ColorOperation<unsigned short>::TargetViewFormat(kStraightARGB);
    EXPECT_EQ(f.straightAlpha, 0);
    EXPECT_EQ(f.alphaLast, 0);
    EXPECT_EQ(f.totalChannels, 4);
    Probe<unsigned char> op;
    EXPECT_EQ(op.targetView.format, kPremultipliedRGBA);
}

TEST(TextureOperationTest, SetDabImageCopiesTheFormatAndTheOperationReleasesIt) {
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 2, true, 0, 1),
                                                       Rect(0, 0, 4, 4));
    {
        auto op = std::make_shared<Probe<unsigned short>>();
        op->SetDabImage(dab);
        EXPECT_EQ(op->sample.format, dab->format);
        EXPECT_EQ(op->sample.format.totalChannels, 3);
        EXPECT_EQ(dab.use_count(), 2);
        std::shared_ptr<IRasterizerOperation> asInterface = op;
        // The object now lives through asInterface alone; the end of the block destroys it through
        // the interface and drops the count to 1.
        op.reset();
        EXPECT_EQ(dab.use_count(), 2);  // still held through the interface reference
    }
    EXPECT_EQ(dab.use_count(), 1);
    // An 8-bit operation takes the same 16-bit dab, so the dab's depth does not depend on T.
    // Passing null lets go of the dab and resets the sample to no channels.
    Probe<unsigned char> op;
    op.SetDabImage(dab);
    op.SetDabImage(nullptr);
    EXPECT_EQ(op.sample.format.totalChannels, 0);
    EXPECT_EQ(dab.use_count(), 1);
}

class InkProbe final : public InkOperation<unsigned char> {
public:
    void Apply(IntPoint, IntPoint) override {}
};

TEST(TextureOperationTest, InkOperationIsATextureOperationWithoutColour) {
    InkProbe ink;
    // Compiles only while InkOperation derives publicly from TextureOperation.
    TextureOperation<unsigned char>& base = ink;
    EXPECT_EQ(base.dabImage, nullptr);
}

}  // namespace
}  // namespace pigmora
