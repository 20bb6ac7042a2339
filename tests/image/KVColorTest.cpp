#include "image/KVColor.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <array>
#include <string>

#include "image/PixelFormat.h"

namespace pigmora {
namespace {

// Space and components as one array so that a failure prints all five values.
std::array<int, 5> F(const KVColor& c) {
    return {c.space, c.components[0], c.components[1], c.components[2], c.components[3]};
}

// The byte constructor; int arguments would pick the one that takes a space code first.
KVColor Rgb8(unsigned char r, unsigned char g, unsigned char b) {
    return KVColor(r, g, b);
}

TEST(KVColor, ConstructorsMakeRgbWithAZeroFourthComponent) {
    EXPECT_EQ(F(KVColor()), (std::array<int, 5>{0, 192, 192, 192, 0}));
    EXPECT_EQ(F(Rgb8(204, 0, 255)), (std::array<int, 5>{0, 204, 0, 255, 0}));
    EXPECT_EQ(F(KVColor(QColor(10, 20, 30, 40))), (std::array<int, 5>{0, 10, 20, 30, 0}));
    const KVColor lab(3, 50, -20, 30, 9);
    const KVColor copy(lab);
    EXPECT_EQ(F(copy), (std::array<int, 5>{3, 50, -20, 30, 9}));
    EXPECT_TRUE(copy == lab);
}

TEST(KVColor, ToStringWritesTheUsedComponentsEachFollowedByABlank) {
    struct Case {
        KVColor color;
        const char* text;
    } cases[] = {
        {KVColor(), "RGB: 192 192 192 "},
        {Rgb8(204, 204, 204), "RGB: 204 204 204 "},
        {KVColor(4, 128, 100, 50), "Gray: 128 "},
        {KVColor(2, 1, 2, 3, 4), "CMYK: 1 2 3 4 "},
        {KVColor(3, 50, -20, 30), "Lab: 50 -20 30 "},
        {KVColor(1, 359, 100, 0, 7), "HSB: 359 100 0 "},
        {KVColor(0, -32768, 32767, 0), "RGB: -32768 32767 0 "},
        // A space without a keyword still writes three numbers.
        {KVColor(7, 1, 2, 3), "1 2 3 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.ToString().toStdString(), c.text);
}

TEST(KVColor, FromStringReadsTheTextForm) {
    const KVColor rgb(0, 200, 100, 50, 77);
    struct Case {
        KVColor start;
        const char* text;
        std::array<int, 5> expected;
    } cases[] = {
        {KVColor(), "RGB: 255 255 255  ", {0, 255, 255, 255, 0}},
        {rgb, "   RGB: 1 2 3", {0, 1, 2, 3, 77}},
        {rgb, "Gray: 7", {4, 7, 100, 50, 77}},
        {rgb, "Gray:\t9\n", {4, 9, 100, 50, 77}},
        {rgb, "CMYK: 1 2 3 4", {2, 1, 2, 3, 4}},
        {rgb, "Lab: 50 -20 +30 anything after", {3, 50, -20, 30, 77}},
        {rgb, "HSB: 0b101 -0x10 0", {1, 5, -16, 0, 77}},
        {rgb, "RGB: 0x10 010 70000", {0, 16, 8, 4464, 77}},
        {rgb, "RGB: -1 65535 32768", {0, -1, -1, -32768, 77}},
        {rgb, "RGB: 1 2 3 4 5", {0, 1, 2, 3, 77}},
        // Missing or malformed numbers read as 0, and so does everything after them.
        {rgb, "RGB: 10 20", {0, 10, 20, 0, 77}},
        {rgb, "RGB: 1 x 3", {0, 1, 0, 0, 77}},
        {rgb, "RGB: 12abc 5 6", {0, 12, 0, 0, 77}},
        {rgb, "RGB: - 5 6", {0, 0, 0, 0, 77}},
        {rgb, "RGB:", {0, 0, 0, 0, 77}},
        {rgb, "CMYK: 5", {2, 5, 0, 0, 0}},
        // A leading 0 means octal, so the 8 starts the next number.
        {rgb, "RGB: 08 1 2", {0, 0, 8, 1, 77}},
        // Texts that change nothing.
        {rgb, "", {0, 200, 100, 50, 77}},
        {rgb, "   ", {0, 200, 100, 50, 77}},
        {rgb, "rgb: 1 2 3", {0, 200, 100, 50, 77}},
        {rgb, "RGB:1 2 3", {0, 200, 100, 50, 77}},
        {rgb, "RGB 1 2 3", {0, 200, 100, 50, 77}},
        {rgb, "1 2 3 ", {0, 200, 100, 50, 77}},
        {KVColor(4, 7, 8, 9), "Grey: 1", {4, 7, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        KVColor color = c.start;
        color.FromString(QString::fromUtf8(c.text));
        EXPECT_EQ(F(color), c.expected) << '"' << c.text << '"';
    }
}

TEST(KVColor, TextFormRoundTrips) {
    const KVColor colors[] = {KVColor(), KVColor(0, 255, 0, 128), KVColor(1, 359, 100, 50),
                              KVColor(2, 10, 20, 30, 40), KVColor(3, 100, -128, 127),
                              // Components a space does not use are not part of the text.
                              KVColor(4, 255, 192, 192)};
    for (const KVColor& original : colors) {
        KVColor read;
        read.FromString(original.ToString());
        EXPECT_EQ(F(read), F(original)) << original.ToString().toStdString();
    }
}

// Without a converter installed, a colour still reads as itself in its own space and as zeros
// in any other, never as whatever the target held before.
TEST(KVColor, ConversionsWithoutConverterCopyTheSameSpace) {
    ASSERT_EQ(GetConvertColorCallback(), nullptr);

    const QColor q = KVColor(0, 300, -1, 128).ToQColor();
    EXPECT_EQ(q.red(), 44);
    EXPECT_EQ(q.green(), 255);
    EXPECT_EQ(q.blue(), 128);
    EXPECT_EQ(q.alpha(), 255);

    unsigned char rgb[3] = {1, 2, 3};
    KVColor(0, 7, 8, 9).ToRGBArray(rgb);
    EXPECT_EQ(rgb[0], 7);
    EXPECT_EQ(rgb[1], 8);
    EXPECT_EQ(rgb[2], 9);

    unsigned char r = 1, g = 2, b = 3;
    KVColor(2, 10, 20, 30, 40).ToRGB(r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);

    Pixel<float> pixel(PixelFormat::RGBA());
    pixel[3] = 0.25f;
    Rgb8(255, 128, 0).ToPixel(pixel);
    EXPECT_FLOAT_EQ(pixel[0], 1.0f);
    EXPECT_NEAR(pixel[1], 0.50196, 1e-5);
    EXPECT_FLOAT_EQ(pixel[2], 0.0f);
    EXPECT_FLOAT_EQ(pixel[3], 0.25f);

    Pixel<float> gray(PixelFormat(kColorSpaceGray, 1, true));
    gray[0] = 0.5f;
    gray[1] = 0.75f;
    Rgb8(255, 128, 0).ToPixel(gray);
    EXPECT_FLOAT_EQ(gray[0], 0.0f);
    EXPECT_FLOAT_EQ(gray[1], 0.75f);
}

// One conversion request as the converter saw it.
struct ConverterCall {
    int count = 0;
    int sourceSpace = -1;
    std::array<short, 4> source{};
    int targetSpace = -1;
};

// Installs a converter for one test and always removes it again: the callback is process-wide.
class KVColorConverter : public ::testing::Test {
protected:
    static inline ConverterCall last;
    // Filled into the target of every conversion.
    static inline std::array<short, 4> answer{};

    static void Record(int sourceSpace, const short* source, int targetSpace, short* target) {
        ++last.count;
        last.sourceSpace = sourceSpace;
        for (int i = 0; i < 4; ++i)
            last.source[i] = source[i];
        last.targetSpace = targetSpace;
        for (int i = 0; i < 4; ++i)
            target[i] = answer[i];
    }
    static void LeaveTargetAlone(int, const short*, int, short*) { ++last.count; }

    void SetUp() override {
        last = ConverterCall();
        answer = {};
        SetConvertColorCallback(&Record);
    }
    void TearDown() override { SetConvertColorCallback(nullptr); }

    void ExpectOneCall(int targetSpace) {
        EXPECT_EQ(last.count, 1);
        EXPECT_EQ(last.sourceSpace, kColorSpaceCMYK);
        EXPECT_EQ(last.source, (std::array<short, 4>{10, 20, 30, 40}));
        EXPECT_EQ(last.targetSpace, targetSpace);
        last = ConverterCall();
    }

    const KVColor cmyk_{kColorSpaceCMYK, 10, 20, 30, 40};
};

TEST_F(KVColorConverter, EveryConversionAsksTheConverterOnce) {
    answer = {0x1ff, 5, -2, 99};

    const QColor q = cmyk_.ToQColor();
    ExpectOneCall(kColorSpaceRGB);
    EXPECT_EQ(q, QColor(255, 5, 254, 255));

    unsigned char rgb[3];
    cmyk_.ToRGBArray(rgb);
    ExpectOneCall(kColorSpaceRGB);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 5);
    EXPECT_EQ(rgb[2], 254);

    unsigned char r, g, b;
    cmyk_.ToRGB(r, g, b);
    ExpectOneCall(kColorSpaceRGB);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 254);
}

TEST_F(KVColorConverter, ToPixelConvertsToThePixelsSpaceAndChannels) {
    answer = {51, 102, 153, 204};

    Pixel<float> gray(PixelFormat(kColorSpaceGray, 1, true));
    gray[1] = 0.5f;
    cmyk_.ToPixel(gray);
    ExpectOneCall(kColorSpaceGray);
    EXPECT_FLOAT_EQ(gray[0], 0.2f);
    EXPECT_FLOAT_EQ(gray[1], 0.5f);

    Pixel<float> toCmyk(PixelFormat(kColorSpaceCMYK, 4, true));
    toCmyk[4] = 0.125f;
    cmyk_.ToPixel(toCmyk);
    ExpectOneCall(kColorSpaceCMYK);
    EXPECT_FLOAT_EQ(toCmyk[0], 0.2f);
    EXPECT_FLOAT_EQ(toCmyk[1], 0.4f);
    EXPECT_FLOAT_EQ(toCmyk[2], 0.6f);
    EXPECT_FLOAT_EQ(toCmyk[3], 0.8f);
    EXPECT_FLOAT_EQ(toCmyk[4], 0.125f);

    // With alpha first the colour channels follow it.
    Pixel<float> alphaFirst(PixelFormat(kColorSpaceRGB, 3, true, 1, 0));
    alphaFirst[0] = 0.75f;
    cmyk_.ToPixel(alphaFirst);
    ExpectOneCall(kColorSpaceRGB);
    EXPECT_FLOAT_EQ(alphaFirst[0], 0.75f);
    EXPECT_FLOAT_EQ(alphaFirst[1], 0.2f);
    EXPECT_FLOAT_EQ(alphaFirst[2], 0.4f);
    EXPECT_FLOAT_EQ(alphaFirst[3], 0.6f);
}

// A converter that cannot handle a pair of spaces leaves the target alone; the colour then
// reads as itself in its own space and as zeros elsewhere.
TEST_F(KVColorConverter, TargetLeftAloneByTheConverterIsNotGarbage) {
    SetConvertColorCallback(&LeaveTargetAlone);
    unsigned char r = 1, g = 2, b = 3;
    cmyk_.ToRGB(r, g, b);
    EXPECT_EQ(last.count, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);

    KVColor(0, 300, 20, 30).ToRGB(r, g, b);
    EXPECT_EQ(r, 44);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);

    Pixel<float> toCmyk(PixelFormat(kColorSpaceCMYK, 4, false));
    toCmyk.Fill(0.5f);
    cmyk_.ToPixel(toCmyk);
    EXPECT_FLOAT_EQ(toCmyk[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(toCmyk[3], 40 / 255.0f);
}

}  // namespace
}  // namespace pigmora
