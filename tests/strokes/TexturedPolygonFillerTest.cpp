#include "strokes/TexturedPolygonFiller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/RandomGenerator.h"
#include "strokes/PaintOperation.h"
#include "strokes/PolygonRasterizer.h"

namespace pigmora {
namespace {

// A dab of the media's layout (intensity, height, alpha) with a quarter of its texels clear;
// components up to top, which may pass full intensity (32768) to reach the loops' limits.
std::shared_ptr<Image<unsigned short>> RandomDab(RandomGenerator& g, int w, int h, int top) {
    auto dab = std::make_shared<Image<unsigned short>>(PixelFormat(kColorSpaceGray, 2, true, 0, 1),
                                                       Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned short* p = dab->PixelPointer(x, y);
            p[0] = (unsigned short)g.NextInt(top + 1);
            p[1] = (unsigned short)g.NextInt(top + 1);
            p[2] = (unsigned short)(g.NextInt(4) == 0 ? 0 : g.NextInt(top + 1));
        }
    return dab;
}

template <typename T>
void FillRandom(Image<T>& image, RandomGenerator& g, int top) {
    T* p = image.Data();
    const std::ptrdiff_t n = std::ptrdiff_t(image.Height()) * image.rowStep;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        p[i] = T(g.NextInt(top + 1));
}

template <typename T>
bool SameBytes(const Image<T>& a, const Image<T>& b) {
    const std::size_t n = std::size_t(a.Height()) * std::size_t(a.rowStep) * sizeof(T);
    return std::memcmp(a.Data(), b.Data(), n) == 0;
}

// One copy of the images filled through one span loop.
template <typename T>
struct Painting {
    Painting(const PixelFormat& targetFormat, const PixelFormat& heightFormat, const Rect& r)
        : target(targetFormat, r), height(heightFormat, r), brush(target, height) {}
    Image<T> target;
    Image<unsigned short> height;
    PaintOperation<T> brush;
};

struct Layout {
    const char* name;
    PixelFormat target;
    PixelFormat height;
};

// Every layout a format gives the fill: alpha or none (last or first), height and coverage,
// height alone, coverage alone; four-component target pixels and two-component height pixels
// are the vector loop's, the others stay with the plain loop on both sides.
const Layout kLayouts[] = {
    {"rgba+ga", PixelFormat(kColorSpaceRGB, 3, true, 0, 1),
     PixelFormat(kColorSpaceGray, 1, true, 0, 1)},
    {"argb+ag", PixelFormat(kColorSpaceRGB, 3, true, 0, 0),
     PixelFormat(kColorSpaceGray, 1, true, 0, 0)},
    {"cmyk+gg", PixelFormat(kColorSpaceCMYK, 4, false), PixelFormat(kColorSpaceGray, 2, false)},
    {"rgba+g", PixelFormat(kColorSpaceRGB, 3, true, 0, 1), PixelFormat(kColorSpaceGray, 1, false)},
    {"rgba+a", PixelFormat(kColorSpaceRGB, 3, true, 0, 1),
     PixelFormat(kColorSpaceGray, 0, true, 0, 1)},
    {"rgb+ga", PixelFormat(kColorSpaceRGB, 3, false), PixelFormat(kColorSpaceGray, 1, true, 0, 1)},
    {"ga+ga", PixelFormat(kColorSpaceGray, 1, true, 0, 1),
     PixelFormat(kColorSpaceGray, 1, true, 0, 1)},
};

// Random spans (lengths 0 to 40, texture steps either way, some starting left of the clip)
// through the plain loop and the vector loop over identical random images and brushes must
// leave the same bytes and the same sample register.
template <typename T>
void CompareKernels(SpanKernel kernel, int dabTop) {
    constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;
    const Rect r(3, 5, 3 + 56, 5 + 24);
    RandomGenerator g(4601 + dabTop);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        Painting<T> plain(layout.target, layout.height, r), vector(layout.target, layout.height, r);
        TexturedPolygonFiller<T> plainFiller(plain.target, plain.height);
        TexturedPolygonFiller<T> vectorFiller(vector.target, vector.height);
        plainFiller.SetSpanKernel(SpanKernel::Scalar);
        vectorFiller.SetSpanKernel(kernel);
        ASSERT_EQ(vectorFiller.GetSpanKernel(), kernel);
        FillRandom(plain.target, g, kMax);
        FillRandom(plain.height, g, g.NextInt(2) ? 32768 : 65535);
        vector.target.CopyFrom(plain.target);
        std::memcpy(vector.height.Data(), plain.height.Data(),
                    std::size_t(r.Height()) * std::size_t(plain.height.rowStep) * 2);
        for (int round = 0; round < 60; ++round) {
            const int dw = 2 + g.NextInt(30), dh = 2 + g.NextInt(30);
            const auto dab = RandomDab(g, dw, dh, dabTop);
            plain.brush.SetDabImage(dab);
            vector.brush.SetDabImage(dab);
            Pixel<T> color(PixelFormat::RGBA());
            for (int c = 0; c < 4; ++c)
                color[c] = T(g.NextInt(kMax + 1));
            if (round % 7 == 0)
                color[3] = T(kMax);
            plain.brush.SetColor(color);
            vector.brush.SetColor(color);
            for (int n = 0; n < 40; ++n) {
                const int width = g.NextInt(41);
                const int xA = r.x0 - 4 + g.NextInt(r.Width() - width + 4);
                // Texture points from texel (0, 0) to just short of the last row and column,
                // which the bilinear taps reach.
                const auto point = [&](int side) { return g.NextInt((side - 1) * 65536); };
                EdgeWalker left, right;
                left.x = xA;
                right.x = xA + width;
                left.u = point(dw);
                left.v = point(dh);
                right.u = point(dw);
                right.v = point(dh);
                if (n % 5 == 0)
                    right.v = left.v;
                const int y = r.y0 + g.NextInt(r.Height());
                plainFiller.FillSpan(plain.brush, y, left, right);
                vectorFiller.FillSpan(vector.brush, y, left, right);
                ASSERT_TRUE(SameBytes(plain.target, vector.target))
                    << "round " << round << " span " << n << " width " << width;
                ASSERT_TRUE(SameBytes(plain.height, vector.height))
                    << "round " << round << " span " << n << " width " << width;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(plain.brush.sample[c], vector.brush.sample[c]);
            }
        }
    }
}

TEST(TexturedPolygonFiller, VectorSpansGiveThePlainLoopsBytes) {
    if (!SpanKernelSupported(SpanKernel::Avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
    // Dabs within full intensity, and dabs past it, which send 8-bit blocks back to the plain
    // loop.
    for (const int top : {32768, 65535}) {
        SCOPED_TRACE(top);
        CompareKernels<unsigned char>(SpanKernel::Avx2, top);
        CompareKernels<unsigned short>(SpanKernel::Avx2, top);
    }
}

// Random triangle strips laid out as stroke paths lay theirs (texture v alternating between the
// dab's last row and its first, u running to its last column, so the points reach the texels
// the paint operation's sampler clamps), partly outside the clip, through the rasteriser with
// the paint operation and through the filler with each span loop: the same bytes and the same
// sample register.
template <typename T>
void CompareStrips(SpanKernel kernel) {
    constexpr int kMax = std::is_same_v<T, unsigned char> ? 255 : 32768;
    const Rect r(2, 3, 2 + 40, 3 + 30);
    RandomGenerator g(5003);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        Painting<T> raster(layout.target, layout.height, r), fill(layout.target, layout.height, r);
        TexturedPolygonFiller<T> filler(fill.target, fill.height);
        filler.SetSpanKernel(kernel);
        PolygonRasterizer rasterizer(r);
        FillRandom(raster.target, g, kMax);
        FillRandom(raster.height, g, 32768);
        fill.target.CopyFrom(raster.target);
        std::memcpy(fill.height.Data(), raster.height.Data(),
                    std::size_t(r.Height()) * std::size_t(raster.height.rowStep) * 2);
        for (int round = 0; round < 40; ++round) {
            const int dw = 2 + g.NextInt(12), dh = 2 + g.NextInt(12);
            const auto dab = RandomDab(g, dw, dh, 32768);
            raster.brush.SetDabImage(dab);
            fill.brush.SetDabImage(dab);
            Pixel<T> color(PixelFormat::RGBA());
            for (int c = 0; c < 4; ++c)
                color[c] = T(g.NextInt(kMax + 1));
            raster.brush.SetColor(color);
            fill.brush.SetColor(color);
            const int pairs = 2 + g.NextInt(6);
            std::vector<IntPoint> vertices, texture;
            int x = r.x0 - 8 + g.NextInt(r.Width()), y = r.y0 - 8 + g.NextInt(r.Height());
            for (int k = 0; k <= pairs; ++k) {
                const int u = k == pairs ? dw - 1 : k * (dw - 1) / pairs;
                vertices.push_back({x + g.NextInt(5), y + 10 + g.NextInt(6)});
                texture.push_back({u, dh - 1});
                vertices.push_back({x + g.NextInt(5), y - g.NextInt(6)});
                texture.push_back({u, 0});
                x += 1 + g.NextInt(9);
                y += g.NextInt(7) - 3;
            }
            rasterizer.FillStrip(raster.brush, vertices, texture);
            ASSERT_TRUE(filler.FillStrip(fill.brush, vertices, texture));
            ASSERT_TRUE(SameBytes(raster.target, fill.target)) << "round " << round;
            ASSERT_TRUE(SameBytes(raster.height, fill.height)) << "round " << round;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(raster.brush.sample[c], fill.brush.sample[c]) << "round " << round;
        }
    }
}

TEST(TexturedPolygonFiller, StripsGiveTheRasterisersBytes) {
    CompareStrips<unsigned char>(SpanKernel::Scalar);
    CompareStrips<unsigned short>(SpanKernel::Scalar);
    if (SpanKernelSupported(SpanKernel::Avx2)) {
        CompareStrips<unsigned char>(SpanKernel::Avx2);
        CompareStrips<unsigned short>(SpanKernel::Avx2);
    }
}

TEST(TexturedPolygonFiller, StripOfAnotherDabLayoutIsLeftToTheRasteriser) {
    const Rect r(0, 0, 8, 8);
    Image<unsigned char> target(PixelFormat::RGBA(), r);
    Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), r);
    PaintOperation<unsigned char> brush(target, height);
    TexturedPolygonFiller<unsigned char> filler(target, height);
    const std::vector<IntPoint> vertices{{0, 6}, {0, 0}, {6, 6}, {6, 0}};
    const std::vector<IntPoint> texture{{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    EXPECT_FALSE(filler.FillStrip(brush, vertices, texture));  // no dab
    brush.SetDabImage(
        std::make_shared<Image<unsigned short>>(PixelFormat::RGBA(), Rect(0, 0, 2, 2)));
    EXPECT_FALSE(filler.FillStrip(brush, vertices, texture));  // four components a texel
}

TEST(TexturedPolygonFiller, UnsupportedKernelLeavesThePlainLoop) {
    const Rect r(0, 0, 4, 4);
    Image<unsigned char> target(PixelFormat::RGBA(), r);
    Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), r);
    TexturedPolygonFiller<unsigned char> filler(target, height);
    filler.SetSpanKernel(SpanKernel::Avx2);
    EXPECT_EQ(filler.GetSpanKernel(),
              SpanKernelSupported(SpanKernel::Avx2) ? SpanKernel::Avx2 : SpanKernel::Scalar);
    filler.SetSpanKernel(SpanKernel::Scalar);
    EXPECT_EQ(filler.GetSpanKernel(), SpanKernel::Scalar);
}

}  // namespace
}  // namespace pigmora
