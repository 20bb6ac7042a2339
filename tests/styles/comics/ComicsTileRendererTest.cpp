/*
 * Checks the two ends of the comics line art on tiny hand-made images: the tone image computed
 * from a picture, and the ink image multiplied onto the work image. The tone tests run one pixel
 * per colour space through ComputeToneImage, then a four-pixel row whose output rect is larger
 * than the input. The ink tests feed MultiplyComicsInk 5x5 patterns at both depths and compare the
 * result with the pattern expected once lone specks are gone. Nothing is shared between tests;
 * each helper builds its own images.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/ImageImpl.h"
#include "styles/comics/ComicsTileRenderer.h"

namespace pigmora {
namespace {

class NeverAbort : public AbortTester {
public:
    bool IsAborted() override { return false; }
};

// One pixel of each case, in its own format; the tone of it.
struct ToneCase {
    const char* what;
    PixelFormat format;
    // In stored order, alpha included; ToneOf reads format.totalChannels entries, so a shorter
    // list would be read past its end.
    std::vector<int> pixel;
    int tone;
};

// The tone is unsigned short whatever T is, so both depths are compared on one scale where white
// is 32768.
template <typename T>
int ToneOf(const ToneCase& c) {
    Image<T> input(c.format, Rect(0, 0, 1, 1));
    for (int i = 0; i < c.format.totalChannels; ++i)
        input.PixelPointer(0, 0)[i] = T(c.pixel[std::size_t(i)]);
    SingleChannelImage<unsigned short> tone(Rect(0, 0, 1, 1));
    ComputeToneImage(input, tone);
    return *tone.ValuePointer(0, 0);
}

TEST(ComicsTone, GreyByColourSpaceOnTheSixteenBitScale) {
    const PixelFormat argb(kColorSpaceRGB, 3, true, 1, 0);
    const PixelFormat cmyk(kColorSpaceCMYK, 4, false);
    const PixelFormat grayFirst(kColorSpaceGray, 1, true, 1, 0);
    // Eight-bit greys are rounded to 0..255 first and only then widened. For "weights", 2688700 +
    // 16384 shifted by 15 gives 82, and (82 * 32768 + 128) / 255 gives 10537; widening before
    // rounding would give another number.
    const ToneCase eight[] = {
        {"white", PixelFormat::RGB(), {255, 255, 255}, 32768},
        {"weights",
         PixelFormat::RGB(),
         {100, 50, 200},
         (((100 * 9798 + 50 * 19234 + 200 * 3736 + 16384) >> 15) * 32768 + 128) / 255},
        {"transparent is darkest", PixelFormat::RGBA(), {255, 255, 255, 0}, 0},
        {"alpha first", argb, {1, 255, 255, 255}, 32768},
        {"HSB brightness",
         PixelFormat(kColorSpaceHSB, 3, false),
         {10, 20, 51},
         (51 * 32768 + 128) / 255},
        {"CMYK times black", cmyk, {255, 255, 255, 51}, (51 * 32768 + 128) / 255},
        {"Lab lightness",
         PixelFormat(kColorSpaceLab, 3, false),
         {200, 0, 0},
         (200 * 32768 + 128) / 255},
        {"Gray reads its first stored channel", grayFirst, {77, 200}, (77 * 32768 + 128) / 255},
        {"unknown space", PixelFormat(kColorSpaceUnspecified, 1, false), {200}, 0},
    };
    for (const ToneCase& c : eight)
        EXPECT_EQ(ToneOf<unsigned char>(c), c.tone) << c.what;
    // At this depth full scale is 32768, so a product is brought back by a shift of 15 and no
    // widening follows. In the CMYK case black 16384 halves the colours to 16384, 8192 and 0, and
    // the weighted sum gives 9708.
    const ToneCase sixteen[] = {
        {"white", PixelFormat::RGB(), {32768, 32768, 32768}, 32768},
        {"CMYK shifts by 15",
         cmyk,
         {32768, 16384, 0, 16384},
         (16384 * 9798 + 8192 * 19234 + 0 + 16384) >> 15},
    };
    for (const ToneCase& c : sixteen)
        EXPECT_EQ(ToneOf<unsigned short>(c), c.tone) << c.what;
}

TEST(ComicsTone, PointsOutsideTheInputAreMirroredIntoIt) {
    Image<unsigned char> input(PixelFormat::RGB(), Rect(0, 0, 4, 1));
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            input.PixelPointer(x, 0)[c] = (unsigned char)(60 * x);
    // Two columns beyond each side and one row below the input. The mirror turns on the edge pixel
    // without repeating it: x = 4 reads 2 * 3 - 4 = 2, and x = -1 reads 1.
    SingleChannelImage<unsigned short> tone(Rect(-2, 0, 6, 2));
    ComputeToneImage(input, tone);
    const auto at = [&](int x, int y) { return *tone.ValuePointer(x, y); };
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(at(-1, y), at(1, y));
        EXPECT_EQ(at(-2, y), at(2, y));
        EXPECT_EQ(at(4, y), at(2, y));
        EXPECT_EQ(at(5, y), at(1, y));
    }
    // Without a real gradient the equalities above would hold for a constant image too.
    EXPECT_LT(at(0, 0), at(3, 0));
}

// Multiplies a 5x5 grey work image by an ink image laid out as given (0 ink, M paper).
template <typename T>
std::vector<int> Inked(const std::vector<int>& ink, int max) {
    const Rect r(0, 0, 5, 5);
    Image<T> work(PixelFormat::RGBA(), r);
    // Full-scale work makes the product equal the ink itself, so the value read back shows what
    // the despeckling left.
    work.Fill(T(max));
    SingleChannelImage<T> l(r);
    for (int i = 0; i < 25; ++i)
        *l.ValuePointer(i % 5, i / 5) = T(ink[std::size_t(i)]);
    NeverAbort abort;
    MultiplyComicsInk(l, work, abort);
    std::vector<int> out;
    for (int i = 0; i < 25; ++i) {
        const T* p = work.PixelPointer(i % 5, i / 5);
        EXPECT_EQ(p[3], max) << "alpha untouched";
        out.push_back(p[0]);
    }
    return out;
}

TEST(ComicsInk, IsolatedSpecksTurnOverAndTheBorderNeverDoes) {
    // The patterns hold 0 or 1 and are multiplied by each depth's maximum below, so one table
    // serves both.
    const int P = 1, I = 0;  // in units of the full scale
    struct Case {
        const char* what;
        std::vector<int> ink;
        std::vector<int> expected;
    };
    const std::vector<int> paper(25, P);
    std::vector<int> lone = paper, corner = paper, pair = paper, hole(25, I);
    lone[12] = I;             // a dot alone: gone
    corner[0] = I;            // on the border: stays
    pair[12] = pair[13] = I;  // two dots hold each other
    hole[12] = P;             // a hole alone in ink: filled
    const Case cases[] = {
        {"lone dot", lone, paper},
        {"dot on the border", corner, corner},
        {"two dots", pair, pair},
        {"lone hole", hole, std::vector<int>(25, I)},
    };
    for (const Case& c : cases) {
        for (int bytes : {1, 2}) {
            const int max = bytes == 1 ? 255 : 32768;
            std::vector<int> ink, expected;
            for (int v : c.ink)
                ink.push_back(v * max);
            for (int v : c.expected)
                expected.push_back(v * max);
            const auto got =
                bytes == 1 ? Inked<unsigned char>(ink, max) : Inked<unsigned short>(ink, max);
            EXPECT_EQ(got, expected) << c.what << ", " << bytes << " bytes";
        }
    }
    // A grey that differs from its neighbours by less than half the range is no speck.
    std::vector<int> grey(25, 255);
    // 255 - 130 = 125, just under half of 255, so the pixel must survive; the tolerance of 1
    // leaves room for rounding in the multiply.
    grey[12] = 130;
    EXPECT_NEAR(Inked<unsigned char>(grey, 255)[12], 130, 1);
}

}  // namespace
}  // namespace pigmora
