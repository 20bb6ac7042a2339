/*
 * Pins down the storage and pixel arithmetic that the image classes provide, from buffer layout up
 * to compositing. The buffer tests fix row padding, ownership and 64-bit offsets; the image tests
 * build on them with copies, fills, depth conversion, alpha multiplication and views; the pixel
 * tests do the same for single colour values. Rectangles carry absolute coordinates and exclude x1
 * and y1, and operations between two images meet where those coordinates overlap. Full scale is
 * 255 for 8-bit channels and 32768 for 16-bit ones. Many tests prefill the target with a marker
 * value, so that untouched channels can be told from written ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/ImageImpl.h"
#include "image/RenderException.h"
#include "support/TestImages.h"

namespace pigmora {
namespace {

// Rows are rounded up to a multiple of four bytes: 5 pixels of 3 one-byte channels need 15 and
// take 16. Steps count channels while rowBytes counts bytes, so 3 two-byte single-channel pixels
// take 8 bytes but have a row step of 4.
TEST(ImageBuffer, RowsArePaddedToFourBytes) {
    struct Case {
        int width, bytesPerChannel, channels, rowBytes;
    } cases[] = {
        {3, 1, 3, 12}, {5, 1, 3, 16}, {3, 2, 4, 24}, {1, 1, 1, 4}, {3, 2, 1, 8}, {4, 1, 1, 4},
    };
    for (const Case& c : cases) {
        KVImageBuffer b(Rect(0, 0, c.width, 2), c.bytesPerChannel, c.channels);
        EXPECT_EQ(b.rowBytes, c.rowBytes) << c.width << "x" << c.channels;
        EXPECT_TRUE(b.ownsData);
        EXPECT_EQ(b.pixelStep, c.channels);
        EXPECT_EQ(b.rowStep, c.rowBytes / c.bytesPerChannel);
        EXPECT_EQ(b.diagonalStep, b.pixelStep + b.rowStep);
    }
    SingleChannelImage<unsigned short> s(Rect(0, 0, 3, 2));
    EXPECT_EQ(s.buffer.rowBytes, 8);
    EXPECT_EQ(s.outsideValue, 0);
    EXPECT_EQ(s.format.colorSpace, kColorSpaceUnspecified);
    EXPECT_EQ(s.format.totalChannels, 1);
}

// A copied buffer shares the memory without owning it, so it must not be used after the owner has
// gone. Moving hands over the duty to free the memory and leaves the address unchanged, which
// keeps existing views valid.
TEST(ImageBuffer, CopiesAreViewsAndMovesKeepOwnership) {
    KVImageBuffer owner(Rect(10, 20, 14, 22), 1, 3);
    KVImageBuffer view(owner);
    EXPECT_FALSE(view.ownsData);
    EXPECT_EQ(view.data, owner.data);
    // The rectangle starts at (10, 20), so (11, 21) is one row and one pixel in: 12 + 3 = 15
    // bytes.
    EXPECT_EQ(view.PixelAddress(11, 21), owner.data + owner.rowBytes + 3);

    KVImageBuffer moved(std::move(owner));
    EXPECT_TRUE(moved.ownsData);
    EXPECT_FALSE(owner.ownsData);
    EXPECT_EQ(moved.data, view.data);
}

TEST(ImageBuffer, ImpossibleAllocationThrowsBadAllocation) {
    try {
        // A row would need 2,000,000,000 * 4 * 2 = 1.6 * 10^10 bytes, and all rows together about
        // 3.2 * 10^19, more than 64 bits can count. The size calculation must therefore not wrap
        // round into a number that looks possible.
        Image<unsigned short> huge(PixelFormat::RGBA(), Rect(0, 0, 2000000000, 2000000000));
        FAIL() << "allocated " << huge.Width();
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

TEST(ImageBuffer, OffsetsPastTwoGigabytesUseSixtyFourBits) {
    // A 50,000 x 50,000 RGBA view: its last pixel lies ~10^10 bytes from the first.
    KVImageBuffer view(nullptr, 200000, 1, 4, Rect(0, 0, 50000, 50000));
    // The data pointer is null, so this may compute offsets but never read. The expected value is
    // 9,999,999,996, and the first factor is widened before multiplying because the product would
    // overflow an int.
    EXPECT_EQ(view.OffsetOf(49999, 49999), std::ptrdiff_t(49999) * 200000 + 49999 * 4);
    EXPECT_EQ(view.rect.Area(), std::int64_t(2500000000));
}

// A rectangle with height but no width still counts as empty and has null data. Each operation
// must notice this before touching a pixel, whether the empty image is the source or the target.
TEST(Image, EmptyRectAllocatesNothingAndOperationsDoNothing) {
    Image<unsigned char> empty(PixelFormat::RGB(), Rect(5, 5, 5, 9));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Data(), nullptr);
    empty.Fill(7);
    empty.Premultiply();
    Image<unsigned char> other(PixelFormat::RGB(), Rect(0, 0, 4, 4));
    other.Fill(3);
    other.CopyFrom(empty);
    empty.CopyFrom(other);
    EXPECT_EQ(*other.PixelPointer(2, 2), 3);
}

// The copied area is the requested rectangle cut down to both images, here x and y from 4 up to 6.
// Source values reach at most 5 * 30 + 5 + 2 = 157, so the marker 200 can't be mistaken for a
// copied one.
TEST(Image, CopyRectFromCopiesExactlyTheOverlap) {
    auto source = test::MakeImage<unsigned char>(
        PixelFormat::RGB(), Rect(0, 0, 6, 6), [](int x, int y, int c) { return x * 30 + y + c; });
    Image<unsigned char> dest(PixelFormat::RGB(), Rect(4, 4, 10, 10));
    dest.Fill(200);
    dest.CopyRectFrom(*source, Rect(-100, -100, 100, 100));
    for (int y = 4; y < 10; ++y) {
        for (int x = 4; x < 10; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int expected = (x < 6 && y < 6) ? x * 30 + y + c : 200;
                EXPECT_EQ(dest.PixelPointer(x, y)[c], expected) << x << "," << y;
            }
        }
    }
    // With no common pixel the copy must leave the target as it was.
    Image<unsigned char> far(PixelFormat::RGB(), Rect(50, 50, 52, 52));
    far.Fill(9);
    far.CopyFrom(*source);
    EXPECT_EQ(*far.PixelPointer(51, 51), 9);
}

// Copies RGBA to RGB, RGBA to alpha-first and RGB to RGBA, and follows each channel. Source values
// run from 1 to 54 and are all different, so a swapped channel or pixel is noticed, and none
// equals the marker 99.
template <typename T>
void CheckLayoutConversions() {
    const PixelFormat rgb = PixelFormat::RGB();
    const PixelFormat rgba = PixelFormat::RGBA();
    // The last argument places alpha: 0 puts it in front of the colours, 1 behind them.
    const PixelFormat argb(kColorSpaceRGB, 3, true, 1, 0);
    const Rect r(0, 0, 3, 2);
    auto withAlpha =
        test::MakeImage<T>(rgba, r, [](int x, int y, int c) { return 10 * (x + 3 * y) + c + 1; });

    Image<T> flat(rgb, r);
    flat.CopyFrom(*withAlpha);
    Image<T> alphaFirst(argb, r);
    alphaFirst.CopyFrom(*withAlpha);
    Image<T> back(rgba, r);
    back.Fill(99);
    back.CopyFrom(flat);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const T* s = withAlpha->PixelPointer(x, y);
            const T* f = flat.PixelPointer(x, y);
            const T* a = alphaFirst.PixelPointer(x, y);
            const T* b = back.PixelPointer(x, y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(f[c], s[c]);
                EXPECT_EQ(a[c + 1], s[c]);
                EXPECT_EQ(b[c], s[c]);
            }
            EXPECT_EQ(a[0], s[3]) << "alpha moves to the front";
            EXPECT_EQ(b[3], T(99)) << "a destination alpha without a source alpha stays";
        }
    }
}

TEST(Image, CopyConvertsAlphaPositionsAndDropsMissingAlpha) {
    CheckLayoutConversions<unsigned char>();
    CheckLayoutConversions<unsigned short>();
}

// Formats must agree in alpha presence, colour space and the fourth argument, but an unspecified
// space matches RGB. Where alpha sits does not matter, so compatible formats can still order their
// channels differently, and code must look up the index instead of assuming it.
TEST(PixelFormat, Compatibility) {
    const PixelFormat rgba = PixelFormat::RGBA();
    EXPECT_TRUE(PixelFormat(kColorSpaceUnspecified, 3, true).IsCompatible(rgba));
    EXPECT_FALSE(PixelFormat(kColorSpaceRGB, 3, true, 0, 1).IsCompatible(rgba));
    EXPECT_TRUE(PixelFormat(kColorSpaceRGB, 3, true, 1, 0).IsCompatible(rgba));
    EXPECT_FALSE(PixelFormat::RGB().IsCompatible(rgba));
    EXPECT_FALSE(PixelFormat(kColorSpaceGray, 3, true).IsCompatible(rgba));
    EXPECT_EQ(PixelFormat(PixelFormat::RGB(), true).totalChannels, 4);
    PixelFormat assigned;
    assigned = rgba;
    EXPECT_EQ(assigned.totalChannels, 4);
}

// The conversion is value * 255 / 32768, rounded: 16384 gives 127.5 and becomes 128, while 64
// gives 0.498 and becomes 0.
TEST(Image, SixteenToEightBitsRoundsToNearest) {
    const int values[][2] = {{0, 0},       {128, 1}, {16384, 128}, {32767, 255},
                             {32768, 255}, {127, 1}, {64, 0}};
    Image<unsigned short> wide(PixelFormat::SingleChannel(), Rect(0, 0, 7, 1));
    for (int i = 0; i < 7; ++i)
        wide.Data()[i] = values[i][0];
    // This image starts at x = 2, and pixels are matched by coordinate, so its first pixel
    // receives values[2] and not values[0]. Pixels 7 and 8 have no source.
    Image<unsigned char> narrow(PixelFormat::SingleChannel(), Rect(2, 0, 9, 1));
    narrow.Fill(77);
    wide.CopyTo8Bit(narrow);
    for (int x = 2; x < 7; ++x)
        EXPECT_EQ(*narrow.PixelPointer(x, 0), values[x][1]) << values[x][0];
    EXPECT_EQ(*narrow.PixelPointer(8, 0), 77) << "outside the overlap stays";
}

TEST(Image, FillAndSetPixelsRespectRectsAndAlpha) {
    Image<unsigned char> image(PixelFormat::RGBA(), Rect(0, 0, 4, 3));
    image.Fill(5);
    // A fill covers alpha like any other channel. The right edge is exclusive, so x = 3 keeps the
    // 5.
    image.FillRect(9, Rect(1, 1, 3, 2));
    EXPECT_EQ(image.PixelPointer(1, 1)[3], 9);
    EXPECT_EQ(image.PixelPointer(3, 1)[0], 5);

    Pixel<unsigned char> opaqueRed(PixelFormat::RGBA());
    opaqueRed[0] = 255, opaqueRed[1] = 0, opaqueRed[2] = 0, opaqueRed[3] = 255;
    Pixel<unsigned char> blue(PixelFormat::RGB());
    blue[0] = 0, blue[1] = 0, blue[2] = 255;
    image.SetPixelsInRect(opaqueRed, Rect(0, 0, 2, 3));
    image.SetPixelsInRect(blue, Rect(2, 0, 4, 3));
    const unsigned char* left = image.PixelPointer(0, 2);
    const unsigned char* right = image.PixelPointer(3, 2);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[2], 255);
    EXPECT_EQ(right[3], 5) << "a value without alpha keeps the image's alpha";
}

// Multiplying rounds to the nearest value and loses precision, so the way back is not exact: 200 *
// 128 / 255 becomes 100, and (100 * 255 + 64) / 128 becomes 199. The format's straightAlpha flag
// has to change along with the pixels, as it is what tells readers which form they hold.
TEST(Image, PremultiplyAndUnpremultiply) {
    Image<unsigned char> eight(PixelFormat::RGBA(), Rect(0, 0, 2, 1));
    unsigned char* p = eight.Data();
    const unsigned char init[] = {200, 100, 50, 128, 40, 30, 20, 0};
    std::copy(init, init + 8, p);
    eight.Premultiply();
    EXPECT_EQ(eight.format.straightAlpha, 0);
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[4], 0) << "alpha 0 premultiplies to black";
    // Premultiplying turned this colour into 0, so a new value is planted to show that
    // unpremultiplying under alpha 0 skips it instead of dividing by zero.
    p[4] = 40;
    eight.Unpremultiply();
    EXPECT_EQ(eight.format.straightAlpha, 1);
    EXPECT_EQ(p[0], 199);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 50);
    EXPECT_EQ(p[4], 40) << "alpha 0 leaves the colours alone";

    Image<unsigned short> sixteen(PixelFormat::RGBA(), Rect(0, 0, 1, 1));
    unsigned short* q = sixteen.Data();
    // Half alpha is 16384 of 32768, so colours halve exactly and return without loss.
    q[0] = 32768, q[1] = 0, q[2] = 16384, q[3] = 16384;
    sixteen.Premultiply();
    EXPECT_EQ(q[0], 16384);
    EXPECT_EQ(q[2], 8192);
    sixteen.Unpremultiply();
    EXPECT_EQ(q[0], 32768);

    // Every 8-bit colour under every alpha (alpha first, too) against the division itself.
    for (const PixelFormat& format :
         {PixelFormat::RGBA(), PixelFormat(kColorSpaceRGB, 3, true, 0, 0)}) {
        const int ai = format.AlphaIndex(), ci = format.ColorIndex(0);
        // Each row holds one alpha and each column one colour value, so 256 by 256 pixels cover
        // every pair. The second colour channel runs backwards to catch channels that are mixed
        // up.
        const auto every = test::MakeImage<unsigned char>(
            format, Rect(0, 0, 256, 256),
            [&](int x, int y, int c) { return c == ai ? y : (c == ci + 1 ? 255 - x : x); });
        every->Unpremultiply();
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned v = 0; v < 256; ++v) {
                const unsigned char* px = every->PixelPointer(int(v), int(a));
                const unsigned colour[3] = {v, 255 - v, v};
                for (int c = 0; c < 3; ++c) {
                    // Adding a / 2 rounds to the nearest value. A colour larger than its alpha
                    // would pass full scale and is limited: 200 under alpha 100 gives 510 and ends
                    // at 255.
                    const unsigned want =
                        a == 0 ? colour[c] : std::min((colour[c] * 255u + a / 2u) / a, 255u);
                    ASSERT_EQ(px[ci + c], want) << "colour " << colour[c] << " alpha " << a;
                }
                ASSERT_EQ(px[ai], a);
            }
    }

    // Without an alpha channel there is nothing to multiply by, so both the pixels and the flag
    // stay.
    Image<unsigned char> opaque(PixelFormat::RGB(), Rect(0, 0, 1, 1));
    opaque.Fill(77);
    opaque.Premultiply();
    EXPECT_EQ(opaque.format.straightAlpha, 1);
    EXPECT_EQ(*opaque.Data(), 77);
}

TEST(Image, ViewsAddressTheParentPixels) {
    auto image = test::MakeImage<unsigned short>(
        PixelFormat::RGB(), Rect(-3, 2, 7, 9),
        [](int x, int y, int c) { return (x + 3) * 100 + y * 10 + c; });
    // A view keeps the parent's coordinates instead of starting again at zero, so the same x and y
    // name the same memory in both. It borrows that memory, so the parent has to outlive it.
    Image<unsigned short> tile = image->View(Rect(0, 4, 3, 6));
    EXPECT_FALSE(tile.buffer.ownsData);
    EXPECT_EQ(tile.PixelPointer(1, 5), image->PixelPointer(1, 5));
    tile.Fill(1);
    EXPECT_EQ(*image->PixelPointer(2, 5), 1);
    // x = 3 is just past the view's right edge and keeps its first value, (3 + 3) * 100 + 5 * 10 =
    // 650.
    EXPECT_EQ(*image->PixelPointer(3, 5), 650);
}

// A pixel built on a pointer is a view of image memory, but a copy of it is a value of its own.
// Were a copy to keep the old pointer, changing it would alter the image, and it would dangle once
// its source was gone.
TEST(Pixel, CopiesAndMovesPointAtTheirOwnStorage) {
    Image<unsigned char> image(PixelFormat::RGBA(), Rect(0, 0, 2, 1));
    image.Fill(42);
    Pixel<unsigned char> view(image.format, image.Data());
    EXPECT_TRUE(view.IsView());

    Pixel<unsigned char> copy(view);
    EXPECT_FALSE(copy.IsView());
    EXPECT_EQ(copy[3], 42);
    copy.Fill(1);
    EXPECT_EQ(image.Data()[0], 42) << "a copy of a view is a value";

    Pixel<unsigned char> assigned(PixelFormat::RGB());
    // Assignment replaces the format as well: the target had three channels and takes over the
    // view's four.
    assigned = view;
    EXPECT_FALSE(assigned.IsView());
    EXPECT_EQ(assigned.format.totalChannels, 4);

    // Pixels held in a growing vector are moved on every reallocation.
    std::vector<Pixel<unsigned char>> pixels;
    for (int i = 0; i < 100; ++i) {
        Pixel<unsigned char> p(PixelFormat::RGB());
        p.Fill(static_cast<unsigned char>(i));
        pixels.push_back(p);
    }
    // A pixel that still pointed at its place before a reallocation, or at the loop's local
    // variable, would read freed or reused memory here.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(pixels[i].IsView());
        EXPECT_EQ(pixels[i][2], i);
    }
    Pixel<unsigned char> unset;
    EXPECT_EQ(unset.format.colorSpace, kColorSpaceUnspecified);
    EXPECT_EQ(unset.format.totalChannels, 0);
}

// Alpha comes first in this format, so code that treats the first three channels as colour would
// overwrite it and miss the last colour. The 100 in the other pixel's alpha must not be taken
// over.
TEST(Pixel, SetColorAndFillColorKeepAlpha) {
    const PixelFormat argb(kColorSpaceRGB, 3, true, 1, 0);
    Pixel<unsigned short> p(argb);
    p.Fill(7);
    EXPECT_EQ(p.Alpha(), p.values);
    p.FillColor(3);
    EXPECT_EQ(*p.Alpha(), 7);
    Pixel<unsigned short> other(argb);
    other[0] = 100, other[1] = 1, other[2] = 2, other[3] = 3;
    p.SetColor(other);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[3], 3);
}

// Fractions are cut off, not rounded: 255 * 0.5 = 127.5 gives 127, and at 16 bits 3 * 0.999 =
// 2.997 gives 2.
TEST(Pixel, ScaleColorTruncatesTheColourAndKeepsAlpha) {
    const PixelFormat argb(kColorSpaceRGB, 3, true, 1, 0);
    Pixel<unsigned char> p(argb);
    p[0] = 200, p[1] = 255, p[2] = 3, p[3] = 101;
    p.ScaleColor(0.5);
    EXPECT_EQ(p[0], 200) << "alpha first stays";
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 50);
    Pixel<unsigned short> q(PixelFormat::RGBA());
    q[0] = 32768, q[1] = 3, q[2] = 0, q[3] = 32768;
    q.ScaleColor(0.999);
    EXPECT_EQ(q[0], 32735);
    EXPECT_EQ(q[1], 2);
    EXPECT_EQ(q[3], 32768);
}

// One row of the 8-bit compositing table. An expected -1 marks a channel that must not be written
// and so keeps the marker 77.
struct OverCase {
    int top[4];
    int bottom[4];
    bool bottomAlpha;
    int expected[4];  // the fourth is the alpha when the bottom has one
};

// A result over a bottom with alpha mixes by coverage: 200 at alpha 128 over an opaque 100 gives
// 100.4 + 49.8, so 150. If both alphas are 0 no colour is defined, and just the alpha is written.
// A bottom without alpha counts as opaque, and the result's own alpha is then left alone.
TEST(Pixel, CompositeOverEightBit) {
    const OverCase cases[] = {
        {{255, 0, 0, 128}, {0, 0, 255, 255}, true, {128, 0, 127, 255}},
        {{10, 20, 30, 255}, {1, 2, 3, 9}, true, {10, 20, 30, 255}},
        {{10, 20, 30, 0}, {1, 2, 3, 255}, true, {1, 2, 3, 255}},
        {{10, 20, 30, 0}, {1, 2, 3, 0}, true, {-1, -1, -1, 0}},
        {{200, 0, 0, 128}, {100, 0, 0, 255}, true, {150, 0, 0, 255}},
        {{200, 0, 100, 128}, {100, 50, 200, 0}, false, {150, 25, 150, -1}},
        {{10, 20, 30, 0}, {1, 2, 3, 0}, false, {1, 2, 3, -1}},
    };
    for (const OverCase& c : cases) {
        Pixel<unsigned char> top(PixelFormat::RGBA());
        Pixel<unsigned char> bottom(c.bottomAlpha ? PixelFormat::RGBA() : PixelFormat::RGB());
        for (int i = 0; i < 4; ++i)
            top[i] = static_cast<unsigned char>(c.top[i]);
        // An RGB bottom has three channels, so the fourth number in its row is not used.
        for (int i = 0; i < bottom.format.totalChannels; ++i) {
            bottom[i] = static_cast<unsigned char>(c.bottom[i]);
        }
        Pixel<unsigned char> result(PixelFormat::RGBA());
        result.Fill(77);
        result.CompositeOver(top, bottom);
        for (int i = 0; i < 4; ++i) {
            const int want = c.expected[i] < 0 ? 77 : c.expected[i];
            EXPECT_EQ(result[i], want) << "component " << i << " top alpha " << c.top[3];
        }
    }
}

// The same mixing with 32768 as full scale: half-covering red over opaque blue leaves 16384 of
// each, and a fully covering top hides the bottom completely.
TEST(Pixel, CompositeOverSixteenBit) {
    Pixel<unsigned short> top(PixelFormat::RGBA()), bottom(PixelFormat::RGBA());
    top[0] = 32768, top[1] = 0, top[2] = 0, top[3] = 16384;
    bottom[0] = 0, bottom[1] = 0, bottom[2] = 32768, bottom[3] = 32768;
    Pixel<unsigned short> result(PixelFormat::RGBA());
    result.CompositeOver(top, bottom);
    EXPECT_EQ(result[3], 32768);
    EXPECT_EQ(result[0], 16384);
    EXPECT_EQ(result[2], 16384);

    top[3] = 32768;
    result.CompositeOver(top, bottom);
    EXPECT_EQ(result[0], 32768);
    EXPECT_EQ(result[2], 0);

    Pixel<unsigned short> opaqueBottom(PixelFormat::RGB());
    opaqueBottom[0] = 1000, opaqueBottom[1] = 0, opaqueBottom[2] = 0;
    // Alpha 8192 is a quarter, so the result is 3000 / 4 + 1000 * 3 / 4 = 1500.
    top[0] = 3000, top[3] = 8192;
    Pixel<unsigned short> flat(PixelFormat::RGB());
    flat.CompositeOver(top, opaqueBottom);
    EXPECT_EQ(flat[0], 1500);
}

// Each pixel finds its colours through its own format (alpha first or last), and a result
// written over its bottom reads every channel before replacing it.
TEST(Pixel, CompositeOverMixesAlphaPlacesAndWritesInPlace) {
    const PixelFormat first(kColorSpaceRGB, 3, true, 1, 0), last(kColorSpaceRGB, 3, true, 1, 1);
    Pixel<unsigned char> top(first), bottom(last), result(first);
    top[0] = 128, top[1] = 255, top[2] = 0, top[3] = 0;
    bottom[0] = 0, bottom[1] = 0, bottom[2] = 255, bottom[3] = 255;
    result.CompositeOver(top, bottom);
    // The result stores alpha first, so this reads alpha 255, red 128, green 0, blue 127. The
    // in-place result below holds the same colour with alpha last.
    EXPECT_EQ((std::vector<int>{result[0], result[1], result[2], result[3]}),
              (std::vector<int>{255, 128, 0, 127}));
    bottom.CompositeOver(top, bottom);
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}),
              (std::vector<int>{128, 0, 127, 255}));

    Pixel<unsigned short> deepTop(first), deepBottom(last);
    deepTop[0] = 16384, deepTop[1] = 32768, deepTop[2] = 0, deepTop[3] = 0;
    deepBottom[0] = 0, deepBottom[1] = 0, deepBottom[2] = 32768, deepBottom[3] = 32768;
    // The same overwrite at 16 bits: taking the half-covering red must not disturb the blue or the
    // alpha still to be read from the bottom.
    deepBottom.CompositeOver(deepTop, deepBottom);
    EXPECT_EQ((std::vector<int>{deepBottom[0], deepBottom[1], deepBottom[2], deepBottom[3]}),
              (std::vector<int>{16384, 0, 16384, 32768}));
}

TEST(ImageHelpers, ClampAndHandles) {
    EXPECT_EQ(Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Clamp01(0.25f), 0.25f);
    std::shared_ptr<Image<unsigned char>> none;
    // A null handle becomes -1 and a filled one 0, whatever type it points to, so a failed
    // creation can be passed on as a result code.
    EXPECT_EQ(ResultFromHandle(none).Code(), -1);
    EXPECT_EQ(ResultFromHandle(std::make_shared<int>(1)).Code(), 0);
}

}  // namespace
}  // namespace pigmora
