/*
 * Checks the operation that a rasterizer calls for each pixel: Apply samples a dab image at a
 * 16.16 fixed-point position, scales the stroke colour by the texel, and composites the result
 * over one pixel of a paint layer and of a height map. A canvas holds both targets and the
 * operation; a test sets a dab and a colour, applies dabs, then reads the pixels back. Full scale
 * is 32768 in dabs, height maps and 16-bit layers, and 255 in 8-bit layers.
 */
#include "strokes/PaintOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pigmora {
namespace {

// Three values per texel: intensity and height as the two colour channels, then coverage as alpha
// in last place. The height map has the same layout without the intensity.
const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);
const PixelFormat kHeightFormat(kColorSpaceGray, 1, true, 0, 1);

std::shared_ptr<Image<unsigned short>> UniformDab(int side, int intensity, int height,
                                                  int coverage) {
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, side, side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)intensity;
            p[1] = (unsigned short)height;
            p[2] = (unsigned short)coverage;
        }
    }
    return dab;
}

template <typename T>
std::vector<int> PixelAt(const Image<T>& image, int x, int y) {
    const T* p = image.PixelPointer(x, y);
    return std::vector<int>(p, p + image.format.totalChannels);
}

template <typename T>
std::vector<int> AllValues(const Image<T>& image) {
    std::vector<int> out;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            for (int v : PixelAt(image, x, y))
                out.push_back(v);
        }
    }
    return out;
}

// A paint layer and a height map over the same small rect, with one operation drawing into them.
template <typename T>
class Canvas {
public:
    explicit Canvas(const Rect& r, const PixelFormat& layerFormat = PixelFormat::RGBA())
        : layer(layerFormat, r), height(kHeightFormat, r) {
        layer.Fill(0);
        height.Fill(0);
        op = std::make_shared<PaintOperation<T>>(layer, height);
    }
    void Colour(std::vector<int> components, const PixelFormat& f) {
        Pixel<T> c(f);
        for (std::size_t i = 0; i < components.size(); ++i)
            c[int(i)] = T(components[i]);
        op->SetColor(c);
    }

    Image<T> layer;
    Image<unsigned short> height;
    // The operation keeps the addresses of layer and height, so a canvas must stay where it was
    // built. Declared last, this reference is dropped before the two images are destroyed.
    std::shared_ptr<PaintOperation<T>> op;
};

const PixelFormat kPremultipliedRGBA(kColorSpaceRGB, 3, true, 0, 1);

TEST(PaintOperationTest, ConstructionKeepsTheTargetsAndPremultipliedViews) {
    Canvas<unsigned char> canvas(Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas.op->paintLayer, &canvas.layer);
    EXPECT_EQ(canvas.op->heightMap, &canvas.height);
    EXPECT_EQ(canvas.op->targetView.format, kPremultipliedRGBA);
    EXPECT_EQ(canvas.op->heightView.format.straightAlpha, 0);
    EXPECT_EQ(canvas.op->heightView.format.totalChannels, 2);
}

TEST(PaintOperationTest, ZeroCoverageLeavesBothImagesUntouched) {
    Canvas<unsigned char> canvas(Rect(0, 0, 3, 3));
    canvas.layer.Fill(40);
    canvas.height.Fill(900);
    // Intensity and height are at full scale while coverage is 0, so coverage alone has to keep
    // the targets unchanged. The loop gives each of the nine pixels one dab, at positions that are
    // mostly between texels, 30000 being about 0.46 of a texel.
    canvas.op->SetDabImage(UniformDab(4, 32768, 32768, 0));
    canvas.Colour({200, 100, 50, 255}, kPremultipliedRGBA);
    const auto layerBefore = AllValues(canvas.layer);
    const auto heightBefore = AllValues(canvas.height);
    for (int i = 0; i < 9; ++i)
        canvas.op->Apply({i * 30000, i * 20000}, {i % 3, i / 3});
    EXPECT_EQ(AllValues(canvas.layer), layerBefore);
    EXPECT_EQ(AllValues(canvas.height), heightBefore);
}

TEST(PaintOperationTest, EightBitDabsCompositeOverAsWorkedOut) {
    struct Case {
        const char* name;
        int intensity, heightValue, coverage;
        int dabs;  // identical dabs applied on a transparent pixel
        std::vector<int> paint, height;
    };
    // The half dab scales 200 to 100 and alpha 255 to 127, truncating 127.5. A second one turns
    // the first channel into 100 + 100 - floor(100 * 127 / 255) = 200 - 49 = 151 and alpha into
    // 254 - 63 = 191. The height becomes 8000 + 8000 / 2 = 12000 and its coverage 16384 + 8192 =
    // 24576.
    const std::vector<Case> cases = {
        {"full dab", 32768, 16384, 32768, 1, {200, 100, 50, 255}, {16384, 32768}},
        {"half dab", 16384, 8000, 16384, 1, {100, 50, 25, 127}, {8000, 16384}},
        // Each channel dab + D - floor(D * 127 / 255); the height keeps 1 - k / 32768.
        {"two half dabs", 16384, 8000, 16384, 2, {151, 76, 38, 191}, {12000, 24576}},
        {"full dab covers half dabs", 32768, 16384, 32768, 3, {200, 100, 50, 255}, {16384, 32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas<unsigned char> canvas(Rect(0, 0, 1, 1));
        canvas.Colour({200, 100, 50, 255}, kPremultipliedRGBA);
        // A count of 3 does not mean three identical dabs: two half dabs go first and the dab of
        // the case last. Its full coverage keeps nothing of them, so the result equals a single
        // full dab.
        if (c.dabs == 3) {
            canvas.op->SetDabImage(UniformDab(3, 16384, 8000, 16384));
            canvas.op->Apply({65536, 65536}, {0, 0});
            canvas.op->Apply({65536, 65536}, {0, 0});
            canvas.op->SetDabImage(UniformDab(3, c.intensity, c.heightValue, c.coverage));
            canvas.op->Apply({65536, 65536}, {0, 0});
        } else {
            canvas.op->SetDabImage(UniformDab(3, c.intensity, c.heightValue, c.coverage));
            for (int i = 0; i < c.dabs; ++i)
                canvas.op->Apply({65536, 65536}, {0, 0});
        }
        EXPECT_EQ(PixelAt(canvas.layer, 0, 0), c.paint);
        EXPECT_EQ(PixelAt(canvas.height, 0, 0), c.height);
        // The per-pixel colour is the stroke colour scaled by the texel.
        EXPECT_EQ(canvas.op->source[3], c.coverage == 32768 ? 255 : 127);
    }
}

TEST(PaintOperationTest, ColourWithoutAlphaPaintsOpaque) {
    Canvas<unsigned char> canvas(Rect(0, 0, 1, 1));
    canvas.op->SetDabImage(UniformDab(3, 32768, 16384, 32768));
    // Only three components are set; the expected layer alpha of 255 has to come from the
    // operation itself.
    canvas.Colour({200, 100, 50}, PixelFormat::RGB());
    canvas.op->Apply({0, 0}, {0, 0});
    EXPECT_EQ(PixelAt(canvas.layer, 0, 0), (std::vector<int>{200, 100, 50, 255}));
}

TEST(PaintOperationTest, SixteenBitOpaqueDabReplacesAnOpaquePixelExactly) {
    Canvas<unsigned short> canvas(Rect(3, 4, 5, 6));
    // The full-scale background leaves no remainder only if 32768 x 32768 / 32768 cancels it
    // exactly. The rect starts at (3, 4), so an image coordinate mistaken for an offset would hit
    // another pixel.
    canvas.layer.Fill(32768);
    canvas.op->SetDabImage(UniformDab(5, 32768, 1234, 32768));
    canvas.Colour({20000, 10000, 5000, 32768}, kPremultipliedRGBA);
    canvas.op->Apply({2 << 16, 3 << 16}, {4, 5});
    EXPECT_EQ(PixelAt(canvas.layer, 4, 5), (std::vector<int>{20000, 10000, 5000, 32768}));
    EXPECT_EQ(PixelAt(canvas.height, 4, 5), (std::vector<int>{1234, 32768}));
    EXPECT_EQ(PixelAt(canvas.layer, 3, 4), (std::vector<int>{32768, 32768, 32768, 32768}));
}

TEST(PaintOperationTest, WritesOnlyThePixelItIsGivenAndFindsAlphaByTheTargetFormat) {
    // The layer stores alpha first; the colour arrives with alpha last.
    Canvas<unsigned char> canvas(Rect(0, 0, 5, 4), PixelFormat(kColorSpaceRGB, 3, true, 0, 0));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 4; ++c)
                canvas.layer.PixelPointer(x, y)[c] = (unsigned char)(x * 10 + y * 3 + c);
        }
    }
    Image<unsigned char> before(canvas.layer.format, canvas.layer.GetRect());
    before.CopyFrom(canvas.layer);
    canvas.op->SetDabImage(UniformDab(3, 32768, 16384, 32768));
    canvas.Colour({200, 100, 50, 255}, kPremultipliedRGBA);
    // Position (65536, 65536) is texel (1, 1), the centre of the 3 x 3 dab. Full coverage replaces
    // the background, so the pixel shows the colour reordered to alpha first.
    canvas.op->Apply({65536, 65536}, {2, 1});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            if (x == 2 && y == 1)
                EXPECT_EQ(PixelAt(canvas.layer, x, y), (std::vector<int>{255, 200, 100, 50}));
            else
                EXPECT_EQ(PixelAt(canvas.layer, x, y), PixelAt(before, x, y)) << x << "," << y;
            const int expectHeight = (x == 2 && y == 1) ? 16384 : 0;
            EXPECT_EQ(canvas.height.PixelPointer(x, y)[0], expectHeight);
        }
    }
    // Apply points the view at the pixel it writes, so afterwards the view still refers to (2, 1).
    EXPECT_EQ(canvas.op->targetView.values, canvas.layer.PixelPointer(2, 1));
}

// On a transparent pixel an opaque white colour leaves the texel's height and coverage in the
// height map, which shows the sample the operation took.
template <typename T>
std::vector<int> SampleThroughHeight(const std::shared_ptr<Image<unsigned short>>& dab,
                                     IntPoint point) {
    Canvas<T> canvas(Rect(0, 0, 1, 1));
    canvas.op->SetDabImage(dab);
    const int m = sizeof(T) == 1 ? 255 : 32768;
    canvas.Colour({m, m, m, m}, kPremultipliedRGBA);
    canvas.op->Apply(point, {0, 0});
    return PixelAt(canvas.height, 0, 0);
}

TEST(PaintOperationTest, SamplesExactTexelsExactlyAndClampsOutsideTheDab) {
    const int w = 4, h = 3;
    auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, w, h));
    auto texel = [](int x, int y) {
        // Height falls mainly with x and coverage mainly with y, so a swapped or shifted axis
        // shows up. Texel (2, 1) holds 30691 and 27766.
        return std::vector<int>{32768 - x * 1000 - y * 77, 32768 - y * 5000 - x};
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = 32768;
            p[1] = (unsigned short)texel(x, y)[0];
            p[2] = (unsigned short)texel(x, y)[1];
        }
    }
    // At an exact texel the full weight 65536 meets values up to 32768.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The product 65536 x 32768 is 2^31, one more than a signed 32-bit integer can hold,
            // and texel (0, 0) reaches it in both values.
            EXPECT_EQ(SampleThroughHeight<unsigned char>(dab, {x << 16, y << 16}), texel(x, y));
            EXPECT_EQ(SampleThroughHeight<unsigned short>(dab, {x << 16, y << 16}), texel(x, y));
        }
    }
    // Each axis is clamped on its own: x far to the left gives column 0, y far below gives the
    // last row.
    EXPECT_EQ(SampleThroughHeight<unsigned char>(dab, {-2000000000, 2000000000}), texel(0, h - 1));
    EXPECT_EQ(SampleThroughHeight<unsigned short>(dab, {2000000000, -5}), texel(w - 1, 0));
    // Half-way between two texels: their mean, truncated at most one below.
    const auto mid = SampleThroughHeight<unsigned short>(dab, {(1 << 16) + 32768, 2 << 16});
    // The texels are (31614, 22767) and (30614, 22766), so the accepted heights are 31113 and
    // 31114 and the coverages 22765 and 22766. Row 2 is the last one, so a blend with the row
    // below has to stay inside the dab.
    const auto a = texel(1, 2), b = texel(2, 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_LE(mid[c], (a[c] + b[c]) / 2);
        EXPECT_GE(mid[c], (a[c] + b[c]) / 2 - 1);
    }
}

TEST(PaintOperationTest, WithoutADabImageApplyDoesNothing) {
    Canvas<unsigned short> canvas(Rect(0, 0, 1, 1));
    canvas.Colour({1, 2, 3, 32768}, kPremultipliedRGBA);
    canvas.op->Apply({0, 0}, {0, 0});
    EXPECT_EQ(PixelAt(canvas.layer, 0, 0), (std::vector<int>{0, 0, 0, 0}));
}

TEST(PaintOperationTest, ReleasingTheLastReferenceReleasesOnlyTheDab) {
    auto dab = UniformDab(3, 1, 1, 1);
    Canvas<unsigned char> canvas(Rect(0, 0, 1, 1));
    canvas.op->SetDabImage(dab);
    // The list holds the operation through its interface, so resetting canvas.op does not destroy
    // it and the dab still has two owners. Clearing the list destroys it and drops its share of
    // the dab; the layer and height map belong to the canvas, which destroys them later.
    std::vector<std::shared_ptr<IRasterizerOperation>> list = {canvas.op};
    canvas.op.reset();
    EXPECT_EQ(dab.use_count(), 2);
    list.clear();
    EXPECT_EQ(dab.use_count(), 1);
}

}  // namespace
}  // namespace pigmora
