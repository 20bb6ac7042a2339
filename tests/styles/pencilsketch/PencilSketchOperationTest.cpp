/*
 * Checks how a pencil dab is laid onto a drawing of grey and alpha, and how sets of such dabs are
 * made. The first test works out single pixels by hand for no, full and half coverage. The second
 * draws the same strokes twice, in whole spans and pixel by pixel, and demands identical values at
 * both channel depths. The last builds operations through CreatePencilSketchOperations and reads
 * size and strength from their dab images. An operation is given its dab and its colour before it
 * is applied.
 */
#include "styles/pencilsketch/PencilSketchOperation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "styles/pencilsketch/PencilSketchStrokeRenderer.h"

namespace pigmora {
namespace {

// A drawing pixel under one operation whose dab is a single texel of this grey and alpha.
template <typename T>
struct OneTexel {
    // Must stay above op: members are initialised in declaration order, and op is built on this
    // image.
    Image<T> drawing{PencilDrawingFormat(), Rect(0, 0, 1, 1)};
    PencilSketchOperation<T> op{drawing};

    OneTexel(unsigned short grey, unsigned short alpha, T strokeGrey, T strokeAlpha) {
        // The dab is 16-bit with 32768 as full whatever T is, while the stroke colour below uses
        // the range of T, up to 255 or 32768.
        auto dab = std::make_shared<Image<unsigned short>>(
            PixelFormat(kColorSpaceGray, 1, true, 0, 1), Rect(0, 0, 1, 1));
        dab->PixelPointer(0, 0)[0] = grey;
        dab->PixelPointer(0, 0)[1] = alpha;
        op.SetDabImage(dab);
        Pixel<T> colour(PixelFormat(kColorSpaceGray, 1, true, 0, 1));
        colour[0] = strokeGrey;
        colour[1] = strokeAlpha;
        op.SetColor(colour);
    }
    // Resets the pixel before applying, so the result depends on these two values and not on an
    // earlier call.
    void Under(T grey, T alpha) {
        drawing.PixelPointer(0, 0)[0] = grey;
        drawing.PixelPointer(0, 0)[1] = alpha;
        op.Apply({0, 0}, {0, 0});
    }
    T Grey() const { return drawing.PixelPointer(0, 0)[0]; }
    T Alpha() const { return drawing.PixelPointer(0, 0)[1]; }
};

TEST(PencilSketchOperation, LaysTheStrokeColourOverThePixelByTheDab) {
    // No coverage: the pixel stays, whatever the colour.
    OneTexel<unsigned char> empty(32768, 0, 90, 255);
    empty.Under(17, 200);
    EXPECT_EQ(empty.Grey(), 17);
    EXPECT_EQ(empty.Alpha(), 200);

    // Full coverage writes the stroke colour on a transparent pixel and on an opaque one.
    for (int alpha : {0, 255}) {
        OneTexel<unsigned char> full(32768, 32768, 90, 255);
        full.Under(alpha ? 200 : 0, static_cast<unsigned char>(alpha));
        EXPECT_EQ(full.Grey(), 90) << alpha;
        EXPECT_EQ(full.Alpha(), 255) << alpha;
    }
    OneTexel<unsigned short> wide(32768, 32768, 12000, 32768);
    wide.Under(0, 0);
    EXPECT_EQ(wide.Grey(), 12000);
    EXPECT_EQ(wide.Alpha(), 32768);

    // Half coverage: colour by a squared, alpha by a, then premultiplied 'over'.
    OneTexel<unsigned char> half(16384, 16384, 200, 255);
    half.Under(100, 100);
    // Here ca is 127 and cg is 50. The pixel keeps 100 - 100 * 127 / 255 = 51 of its 100 in both
    // channels, so grey ends at 101 and alpha at 178.
    const int ca = int(255 * 0.5), cg = int(200 * 0.5 * 0.5);
    EXPECT_EQ(half.Grey(), cg + 100 - 100 * ca / 255);
    EXPECT_EQ(half.Alpha(), ca + 100 - 100 * ca / 255);
}

// A span applied at once against the same pixels applied one by one: a dab with empty, partial
// and full texels, points that run off the dab on every side, steps either way, over a drawing
// that already holds ink, with grey and with colour strokes.
template <typename T>
void ExpectSpansMatchPixels() {
    constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;
    const PixelFormat greyAlpha(kColorSpaceGray, 1, true, 0, 1);
    auto dab = std::make_shared<Image<unsigned short>>(greyAlpha, Rect(0, 0, 7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)((x * 7919 + y * 104729) % 32769);
            // The modulus keeps levels within 0 to 32768, and column 3 is left empty so that spans
            // cross a gap inside the dab.
            p[1] = (unsigned short)(x == 3 ? 0 : (x * 3571 + y * 6007 + 20000) % 32769);
        }
    // The formula gives this corner an alpha of 32685, just short of full, so the fully covered
    // texel is set by hand.
    dab->PixelPointer(6, 4)[0] = 32768;
    dab->PixelPointer(6, 4)[1] = 32768;
    const Rect r(-3, 2, 40, 9);
    struct Stroke {
        PixelFormat format;
        int values[4];
    };
    const Stroke strokes[] = {{greyAlpha, {kMax, kMax}},
                              {greyAlpha, {kMax / 3, kMax * 2 / 3}},
                              {PixelFormat::RGBA(), {kMax / 5, kMax, 1, kMax - 1}}};
    struct Span {
        int x0, x1, row;
        IntPoint texture, step;
    };
    // Texture positions count 65536 to a texel. The first span enters from the upper left and
    // leaves past the lower right, and the second runs the opposite way. The third is one pixel
    // with no step, the fourth stays inside the dab and crosses its empty column, and the last has
    // no pixels at all.
    const Span spans[] = {{-3, 40, 2, {-70000, -30000}, {20000, 9000}},
                          {0, 37, 5, {8 * 65536, 6 * 65536}, {-15000, -12345}},
                          {10, 11, 8, {3 * 65536 + 1, 2 * 65536}, {0, 0}},
                          {5, 25, 4, {65536 * 2 + 777, 65536 * 4 + 65535}, {7001, -3001}},
                          {20, 20, 3, {0, 0}, {1, 1}}};
    for (const Stroke& stroke : strokes) {
        Image<T> spanned(PencilDrawingFormat(), r), pixels(PencilDrawingFormat(), r);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (Image<T>* d : {&spanned, &pixels}) {
                    // At negative x the remainder can be negative and wraps in T: at (-3, 2) it is
                    // -89, stored as 167 in a byte. The count of changed values below must
                    // therefore use the same expression and the same cast.
                    d->PixelPointer(x, y)[0] = T((x * 37 + y * 11) % (kMax / 2));
                    d->PixelPointer(x, y)[1] = T((x * 53 + y * 29) % kMax);
                }
        PencilSketchOperation<T> a(spanned), b(pixels);
        Pixel<T> colour(stroke.format);
        for (int c = 0; c < stroke.format.totalChannels; ++c)
            colour[c] = T(stroke.values[c]);
        for (PencilSketchOperation<T>* op : {&a, &b}) {
            op->SetDabImage(dab);
            op->SetColor(colour);
        }
        for (const Span& s : spans) {
            a.ApplySpan(s.texture, s.step, {s.x0, s.row}, s.x1 - s.x0);
            // The texture point moves on after each pixel, so pixel x0 + i is drawn from texture +
            // i * step, which is what the span has to reproduce.
            IntPoint t = s.texture;
            for (int x = s.x0; x < s.x1; ++x, t.x += s.step.x, t.y += s.step.y)
                b.Apply(t, {x, s.row});
        }
        // Equal images alone prove little, since two operations that drew nothing would also
        // agree. The second count makes sure ink really reached the drawing.
        int differences = 0, changed = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 2; ++c) {
                    differences += spanned.PixelPointer(x, y)[c] != pixels.PixelPointer(x, y)[c];
                    changed += pixels.PixelPointer(x, y)[c] !=
                               T((c ? x * 53 + y * 29 : x * 37 + y * 11) % (c ? kMax : kMax / 2));
                }
        EXPECT_EQ(differences, 0) << stroke.format.totalChannels << " " << stroke.values[0];
        EXPECT_GT(changed, 60);
    }
}

TEST(PencilSketchOperation, SpansGiveThePixelsOfApplyOneByOne) {
    ExpectSpansMatchPixels<unsigned char>();
    ExpectSpansMatchPixels<unsigned short>();
}

TEST(PencilSketchOperation, DabsFollowTheSizeAndTheSeed) {
    auto brush = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true),
                                                        Rect(0, 0, 16, 16));
    brush->Fill(255);
    const std::vector<std::shared_ptr<Image<unsigned char>>> brushes{brush};
    Image<unsigned char> drawing(PencilDrawingFormat(), Rect(0, 0, 8, 8));
    // The dab's side is the size rounded up to whole pixels: 4.2 needs 5, while 4.0 stays at 4.
    for (const auto& [size, side] : {std::pair{4.2f, 5}, std::pair{4.0f, 4}}) {
        std::vector<std::shared_ptr<PencilSketchOperation<unsigned char>>> ops;
        CreatePencilSketchOperations(drawing, ops, 20, size, 0.9, 3, brushes);
        ASSERT_EQ(ops.size(), 20u);
        EXPECT_EQ(ops[0]->dabImage->GetRect(), Rect(0, 0, side, side)) << size;
    }
    // The strengths: the same twenty for the same seed, size and scale, in [0.7, 1) x scale.
    const auto strengths = [&](int seed) {
        std::vector<std::shared_ptr<PencilSketchOperation<unsigned char>>> ops;
        CreatePencilSketchOperations(drawing, ops, 20, 6.0f, 0.9, seed, brushes);
        std::vector<int> out;
        for (const auto& op : ops) {
            // The brush is uniformly 255, so one inner texel is enough to read the strength of the
            // whole dab.
            const unsigned short* p = op->dabImage->PixelPointer(2, 2);
            EXPECT_EQ(p[0], p[1]) << "the grey follows the coverage";
            out.push_back(p[1]);
        }
        return out;
    };
    const std::vector<int> a = strengths(3);
    EXPECT_EQ(a, strengths(3));
    EXPECT_NE(a, strengths(4));
    for (int v : a) {
        // With scale 0.9 the bounds are 20642 and 29491; the 1 taken off the lower one leaves room
        // for rounding.
        EXPECT_GE(v, int(32768 * 0.9 * 0.7) - 1);
        EXPECT_LT(v, int(32768 * 0.9));
    }
    std::vector<std::shared_ptr<PencilSketchOperation<unsigned char>>> none;
    CreatePencilSketchOperations(drawing, none, 0, 6.0f, 0.9, 3, brushes);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace pigmora
