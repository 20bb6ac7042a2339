#include "styles/impasto/ImpastoStrokeRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImpastoTestSupport.h"
#include "filter/LayerSet.h"
#include "filter/MaskBrushStroke.h"
#include "image/RenderException.h"
#include "imageops/GaussianBlur.h"
#include "imageops/TextureApplication.h"
#include "render/Media.h"
#include "styles/common/BlurredSource.h"
#include "support/TestImages.h"
#include "support/TestProgress.h"

namespace pigmora {
namespace {

using namespace impasto_test;

const Rect kImage(0, 0, 64, 48);

// One render of the impasto medium over kImage at render scale 1, so that working units are
// output pixels: the settings, the run record, the pipeline data and a renderer to fill.
template <typename T>
struct Render {
    ParameterMap map;
    StyleSettings settings;
    DummyAbortTester noAbort;
    StageRunInfo<T> info;
    ImpastoPipelineData<T> data;
    ImpastoStrokeRenderer<T, unsigned char> renderer;
    std::shared_ptr<Image<T>> source;

    Render() {
        map["PTbs"_key] = 0;
        map["PTco"_key] = 50;
        map["COcv"_key] = 40;
        map["PTet"_key] = 60;
        map["RndS"_key] = 7;
        map["PTbp"_key] = 0;
        info.imageRect = kImage;
        info.scaledImageRect = kImage;
        info.abortTester = &noAbort;
        info.inverseScale = 1.0;
        info.purpose = 0;
        renderer.textures = ImpastoTextures();
        source = test::MakeNoise<T>(PixelFormat::RGBA(), kImage, 3);
        Settle();
    }
    // Rebuilds the settings after a parameter change.
    void Settle() {
        ASSERT_TRUE(InitStyleSettings("FiIM"_key, settings, map, kImage, 1.0));
        ASSERT_EQ(settings.workRect, kImage);
    }
    TileImages<T> Draw(const Rect& tile, int margin) {
        TileImages<T> t(tile.Inflated(margin));
        test::NoProgress progress;
        renderer.RenderTile(&info, settings, t.layer, *source, tile, data, t.height, t.paper,
                            progress);
        return t;
    }
    // Layer i drawn through a mask of value(x, y) over the whole padded image.
    template <typename F>
    void AddLayer(const ParameterMap& parameters, F value) {
        const int i = data.layers.layerCount;
        data.layers.AddLayer(parameters);
        data.layers.masks[std::size_t(i)]->strokes.push_back(
            std::make_shared<MaskBrushStroke>(0.5f, 0.5f, 0.5f));
        auto mask = std::make_shared<SingleChannelImage<T>>(kImage.Inflated(8));
        const Rect& r = mask->GetRect();
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                *mask->ValuePointer(x, y) = T(value(x, y));
        }
        data.maskBuffers[std::size_t(PigmoraPipelineData<T>::MaskSlot(i, info.purpose))] = mask;
    }
};

// Strokes that cross the borders of the tile (20, 16, 36, 30) and of its padded rect
// (14, 10, 42, 36): paths starting inside that padded rect (so that their pickups agree), dabs
// also from beyond it, and one path far away.
template <typename T>
void AddCrossingStrokes(Render<T>& r) {
    r.renderer.strokes = {
        Dab(16, 12, 8, 20, 6, Colour(200, 60, 40)), Dab(38, 33, 6, -25, -4, Colour(30, 160, 90)),
        Dab(30, 20, 10, 2, 1, Colour(240, 240, 20, 200)),
        Dab(15, 34, 7, 8, -30, Colour(90, 90, 250)), Dab(2, 20, 6, 30, 1, Colour(250, 250, 250))};
    r.renderer.impastoPaths = {
        Path(15, 30, 50, 20, 6, Colour(10, 200, 220)), Path(40, 34, 10, 5, 5, Colour(250, 120, 0)),
        Path(28, 11, 29, 40, 7, Colour(120, 20, 160)), Path(60, 45, 63, 47, 4, Colour(0, 0, 0))};
    r.renderer.edgePaths = {Path(14.5, 22, 41, 23, 3, Colour(255, 255, 255)),
                            Path(33, 35, 22, 12, 4, Colour(60, 40, 20))};
}

template <typename T>
class ImpastoStrokeRendererTyped : public ::testing::Test {};
using ChannelTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(ImpastoStrokeRendererTyped, ChannelTypes);

TYPED_TEST(ImpastoStrokeRendererTyped, APaddedRectOfTwoPixelsOrLessIsLeftAlone) {
    using T = TypeParam;
    Render<T> r;
    AddCrossingStrokes(r);
    for (const Rect padded : {Rect(20, 20, 22, 22), Rect(20, 20, 22, 40), Rect(5, 20, 40, 21)}) {
        TileImages<T> t(padded);
        t.layer.Fill(T(9));
        t.height.Fill(11);
        test::NoProgress progress;
        r.renderer.RenderTile(&r.info, r.settings, t.layer, *r.source, padded, r.data, t.height,
                              t.paper, progress);
        EXPECT_EQ(MaxComponent(t.layer), 9);
        EXPECT_EQ(MaxComponent(t.height), 11);
        EXPECT_EQ(t.layer.format.straightAlpha, 0);
    }
}

TYPED_TEST(ImpastoStrokeRendererTyped, ATileGivesTheBytesOfTheSameRegionOfALargerTile) {
    using T = TypeParam;
    Render<T> r;
    AddCrossingStrokes(r);
    ParameterMap layer;
    layer["BEsi"_key] = "40";
    layer["BEco"_key] = "-50";
    layer["BEpr"_key] = "100";
    layer["BEbs"_key] = "2";
    r.AddLayer(layer, [](int x, int y) { return (x + 2 * y) % 3 == 0 ? 0 : kMax<T> / 2 + x; });
    r.renderer.layerStrokes = {{Dab(25, 25, 9, 18, 3, Colour(255, 0, 128))}};
    r.renderer.layerImpastoPaths = {{Path(35, 12, 16, 33, 6, Colour(0, 255, 64))}};
    r.renderer.layerEdgePaths = {{Path(18, 18, 40, 28, 3, Colour(255, 255, 0))}};

    const Rect small(20, 16, 36, 30);
    const TileImages<T> alone = r.Draw(small, 6);
    const TileImages<T> whole = r.Draw(kImage, 6);
    EXPECT_EQ(MaxDifference(alone.layer, whole.layer, small), 0);
    EXPECT_EQ(MaxDifference(alone.height, whole.height, small), 0);
    // The tile was painted: every stroke kind and the layer reach it.
    EXPECT_GT(MaxComponent(alone.height), 0);
    EXPECT_EQ(alone.layer.format.straightAlpha, 1);
    if constexpr (sizeof(T) == 2) {
        EXPECT_LE(MaxComponent(whole.layer), 32768);
        EXPECT_LE(MaxComponent(whole.height), 32768);
    }

    // The dabs and lookups a setup prepares for all tiles change no byte.
    r.renderer.PrepareTiles(r.settings, 1.0, r.data.layers);
    ASSERT_EQ(r.renderer.lookups.size(), 2u);
    EXPECT_GT(r.renderer.dabs.Size(), 0u);
    for (const Rect& tile : {small, kImage}) {
        const TileImages<T> prepared = r.Draw(tile, 6);
        EXPECT_EQ(MaxDifference(prepared.layer, whole.layer, tile), 0);
        EXPECT_EQ(MaxDifference(prepared.height, whole.height, tile), 0);
    }

    // The dabs made of every kind before the lists are filled, as the setup makes them beside
    // the placement, are those the filled lists draw with.
    const std::size_t heldForTheLists = r.renderer.dabs.Size();
    ImpastoStrokeRenderer<T, unsigned char> early;
    early.textures = r.renderer.textures;
    early.layerStrokes.resize(1);
    early.PrepareDabs(r.settings, r.data.layers, true);
    EXPECT_EQ(early.dabs.Size(), heldForTheLists);

    // The same seed gives the same bytes; another seed other brushes.
    const TileImages<T> again = r.Draw(kImage, 6);
    EXPECT_TRUE(test::SamePixels(again.layer, whole.layer));
    EXPECT_TRUE(test::SamePixels(again.height, whole.height));
    r.map["RndS"_key] = 8;
    r.Settle();
    const TileImages<T> reseeded = r.Draw(kImage, 6);
    EXPECT_FALSE(test::SamePixels(reseeded.layer, whole.layer));
}

TEST(ImpastoStrokeRenderer, EightAndSixteenBitPlaceTheSameStrokes) {
    Render<unsigned char> r8;
    Render<unsigned short> r16;
    AddCrossingStrokes(r8);
    AddCrossingStrokes(r16);
    r8.map["PTet"_key] = 0;
    r16.map["PTet"_key] = 0;
    r8.Settle();
    r16.Settle();
    const TileImages<unsigned char> a = r8.Draw(kImage, 4);
    const TileImages<unsigned short> b = r16.Draw(kImage, 4);
    const Rect& rect = a.layer.GetRect();
    int covered = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            const int alpha8 = a.layer.PixelPointer(x, y)[3];
            const int alpha16 = b.layer.PixelPointer(x, y)[3];
            EXPECT_NEAR(alpha8, alpha16 * 255.0 / 32768.0, 3.0) << x << "," << y;
            covered += alpha8 > 0;
            // The height map is 16-bit in both pipelines.
            EXPECT_NEAR(a.height.PixelPointer(x, y)[0], b.height.PixelPointer(x, y)[0], 400.0)
                << x << "," << y;
        }
    }
    EXPECT_GT(covered, 200);
}

TYPED_TEST(ImpastoStrokeRendererTyped, MaskLayersDrawOnlyWhereTheirMaskIsNotZero) {
    using T = TypeParam;
    const auto withLayer = [](Render<T>& r, int maskValue, bool maskHasStroke) {
        AddCrossingStrokes(r);
        r.AddLayer(ParameterMap(), [=](int, int) { return maskValue; });
        if (!maskHasStroke)
            r.data.layers.masks[0]->strokes.clear();
        r.renderer.layerStrokes = {{Dab(25, 25, 9, 18, 3, Colour(255, 0, 128))}};
        r.renderer.layerImpastoPaths = {{Path(35, 12, 16, 33, 6, Colour(0, 255, 64))}};
        r.renderer.layerEdgePaths = {{}};
    };
    Render<T> plain;
    AddCrossingStrokes(plain);
    const TileImages<T> expected = plain.Draw(kImage, 4);

    // An all-zero mask buffer, and a mask without strokes, skip the layer.
    for (const bool stroke : {true, false}) {
        Render<T> r;
        withLayer(r, stroke ? 0 : kMax<T>, stroke);
        const TileImages<T> t = r.Draw(kImage, 4);
        EXPECT_TRUE(test::SamePixels(t.layer, expected.layer)) << stroke;
        EXPECT_TRUE(test::SamePixels(t.height, expected.height)) << stroke;
    }
    // A full mask draws it.
    Render<T> drawn;
    withLayer(drawn, kMax<T>, true);
    const TileImages<T> t = drawn.Draw(kImage, 4);
    EXPECT_FALSE(test::SamePixels(t.layer, expected.layer));
    EXPECT_FALSE(test::SamePixels(t.height, expected.height));
    // Setup lists shorter than the layer count read as empty layers.
    Render<T> missing;
    withLayer(missing, kMax<T>, true);
    missing.renderer.layerStrokes.clear();
    missing.renderer.layerImpastoPaths.clear();
    missing.renderer.layerEdgePaths.clear();
    const TileImages<T> m = missing.Draw(kImage, 4);
    EXPECT_TRUE(test::SamePixels(m.layer, expected.layer));
}

// The photorealism blend over a tile blurs only the tile's part of the source, yet gives the
// bytes of a blur of the whole source, for tiles inside, on and beyond the source's borders.
// For an opaque photograph it stays within 3 levels (8-bit) or 384 (16-bit) of the recursive
// Gaussian of the whole source (sigma 0.5 and up, where that one is a Gaussian too).
TYPED_TEST(ImpastoStrokeRendererTyped, PhotorealismFromTheTilesPartMatchesTheWholeSource) {
    using T = TypeParam;
    const int tolerance = sizeof(T) == 1 ? 3 : 384;
    Render<T> r;
    r.map["PTet"_key] = 100;
    r.Settle();
    DummyAbortTester noAbort;
    const Rect photo(0, 0, 200, 150);
    int worst = 0;
    for (const bool opaque : {false, true}) {
        // Larger than the reach of the widest blur: a ramp with noise on top, with a straight
        // alpha ramp or opaque.
        r.source = test::MakeImage<T>(PixelFormat::RGBA(), photo, [=](int x, int y, int c) {
            const int noise = (x * 73 + y * 151 + c * 37) % 64;
            const int v =
                c == 3 ? (opaque ? 255 : 60 + x) : (x * 3 + y * (c + 1) * 2 + noise) % 256;
            return sizeof(T) == 1 ? v : (v == 255 && c == 3 ? 32768 : v * 128);
        });
        for (const float brush : {6.0f, 60.0f, 140.0f}) {
            r.settings.brushSize = brush;
            const float sigma = ImpastoStrokeRenderer<T, unsigned char>::BlurSigma(r.settings);
            const auto whole = BlurredSourceRegion(*r.source, photo, sigma, noAbort, nullptr);
            auto recursive = std::make_shared<Image<T>>(r.source->format, photo);
            recursive->CopyFrom(*r.source);
            recursive->Premultiply();
            ASSERT_EQ(GaussianBlurImage(*recursive, double(sigma), noAbort, true),
                      KVResult::Success);
            recursive->Unpremultiply();
            for (const Rect tile :
                 {Rect(90, 70, 120, 95), Rect(0, 0, 16, 16), Rect(186, 136, 206, 156),
                  Rect(204, 152, 214, 160), Rect(-20, 60, 10, 70)}) {
                const Rect padded = tile.Inflated(3);
                // An opaque painted layer, so that straight and premultiplied agree.
                auto painted = test::MakeImage<T>(kLayerFormat, padded, [](int x, int y, int c) {
                    const int v = c == 3 ? 255 : PositiveModulo(x * 11 + y * 5 + c * 90, 256);
                    return sizeof(T) == 1 ? v : (v == 255 && c == 3 ? 32768 : v * 128);
                });
                TileImages<T> t(padded);
                t.layer.CopyFrom(*painted);
                Image<T> exact(kLayerFormat, padded), near(kLayerFormat, padded);
                exact.CopyFrom(*painted);
                near.CopyFrom(*painted);
                MultiplyBlendTexture(exact, *whole, tile, 0.35f, noAbort, nullptr, 0.2);
                MultiplyBlendTexture(near, *recursive, tile, 0.35f, noAbort, nullptr, 0.2);
                test::NoProgress progress;
                r.renderer.RenderTile(&r.info, r.settings, t.layer, *r.source, tile, r.data,
                                      t.height, t.paper, progress);
                const std::string where = "sigma " + std::to_string(sigma) + " tile " +
                                          std::to_string(tile.x0) + (opaque ? " opaque" : "");
                EXPECT_EQ(MaxDifference(t.layer, exact, padded), 0) << where;
                if (opaque && sigma >= 0.5f) {
                    const int d = MaxDifference(t.layer, near, padded);
                    EXPECT_LE(d, tolerance) << where;
                    worst = std::max(worst, d);
                }
                // Outside the tile the paint is not moved.
                EXPECT_EQ(MaxDifference(t.layer, *painted,
                                        Rect(padded.x0, padded.y0, padded.x1, tile.y0)),
                          0);
            }
        }
    }
    this->RecordProperty("worst", worst);
}

TYPED_TEST(ImpastoStrokeRendererTyped, PhotorealismZeroLeavesThePaintAsDrawn) {
    using T = TypeParam;
    Render<T> r, s;
    AddCrossingStrokes(r);
    AddCrossingStrokes(s);
    r.map["PTet"_key] = 0;
    s.map["PTet"_key] = 0;
    r.Settle();
    s.Settle();
    s.source = test::MakeImage<T>(PixelFormat::RGBA(), kImage, [](int, int, int) { return 0; });
    EXPECT_TRUE(test::SamePixels(r.Draw(kImage, 4).layer, s.Draw(kImage, 4).layer));
}

TEST(ImpastoStrokeRenderer, PhotorealismReadsWhatTheTileSamples) {
    using R = ImpastoStrokeRenderer<unsigned char, unsigned char>;
    const Rect source(0, 0, 100, 80);
    EXPECT_EQ(R::PhotorealismRegion(Rect(40, 30, 60, 50), source), Rect(40, 30, 60, 50));
    EXPECT_EQ(R::PhotorealismRegion(Rect(-5, -3, 20, 20), source), Rect(0, 0, 20, 20));
    // Past the right border the tile samples the mirrored columns 92..99.
    EXPECT_EQ(R::PhotorealismRegion(Rect(95, 10, 107, 20), source), Rect(92, 10, 100, 20));
    // Wholly beyond: mirrored columns 84..88, and the region keeps the source's border.
    EXPECT_EQ(R::PhotorealismRegion(Rect(110, 10, 115, 20), source), Rect(84, 10, 100, 20));
    EXPECT_TRUE(R::PhotorealismRegion(Rect(), source).IsEmpty());
    EXPECT_TRUE(R::PhotorealismRegion(Rect(0, 0, 5, 5), Rect()).IsEmpty());
}

TYPED_TEST(ImpastoStrokeRendererTyped, PathsPickUpTheCanvasUnderTheirStart) {
    using T = TypeParam;
    ImpastoStrokeRenderer<T, unsigned char> renderer;
    Image<T> target(kLayerFormat, Rect(0, 0, 24, 14));
    Image<unsigned short> height(kHeightFormat, target.GetRect());
    target.Fill(0);
    height.Fill(0);
    // Two uniform opaque dabs: the first lays the colour down, the second has c = 0.5.
    std::vector<std::shared_ptr<ImpastoOperation<T>>> ops;
    for (const int value : {32768, 16384}) {
        auto op = std::make_shared<ImpastoOperation<T>>(target, height);
        auto dab = std::make_shared<Image<unsigned short>>(kDabFormat, Rect(0, 0, 8, 8));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                unsigned short* p = dab->PixelPointer(x, y);
                p[0] = (unsigned short)value, p[1] = 8000, p[2] = 32768;
            }
        }
        op->SetDabImage(dab);
        ops.push_back(op);
    }
    const auto at = [&](int x, int y) {
        const T* p = target.PixelPointer(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const int M = kMax<T>;
    const auto level = [&](int v8) { return sizeof(T) == 1 ? v8 : (v8 * 32768 + 128) / 255; };
    test::NoProgress progress;
    DummyAbortTester noAbort;
    // Path 0 on empty canvas (blend 1) lays down its own colour; path 1 starts on it (blend 0)
    // and mixes halfway towards its colour, also where it leaves the red paint; paths 2 and 3
    // start outside the target, reach into it and pick up the nearest target pixel (empty:
    // their own colour).
    const std::vector<StrokePath> paths = {
        Path(1, 4, 22, 4, 4, Colour(255, 0, 0)), Path(12, 4, 12, 9, 4, Colour(0, 0, 255)),
        Path(-40, 13, 20, 13, 2, Colour(0, 255, 0)), Path(-3, 11, 6, 11, 2, Colour(0, 255, 0))};
    renderer.DrawPaths(paths, target, ops, 1.0f, noAbort, progress);
    // The dab's bilinear weights are truncated, so its edges sample a little below 32768.
    const int slack = sizeof(T) == 1 ? 2 : 4;
    const auto near = [&](int x, int y, std::vector<int> expected) {
        const std::vector<int> got = at(x, y);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[std::size_t(i)], expected[std::size_t(i)], slack) << x << "," << y;
    };
    near(5, 4, {M, 0, 0, M});
    const std::vector<int> mixed = {level(255) - level(255) / 2, 0, level(255) / 2, M};
    near(12, 4, mixed);
    near(12, 8, mixed);
    EXPECT_EQ(at(18, 9), (std::vector<int>{0, 0, 0, 0}));
    near(16, 13, {0, M, 0, M});
    near(2, 11, {0, M, 0, M});

    // The abort test runs at the first drawn path.
    test::AlwaysAbort abort;
    EXPECT_THROW(renderer.DrawPaths(paths, target, ops, 1.0f, abort, progress),
                 RenderAbortException);
}

TEST(ImpastoStrokeRenderer, AnAbortLeavesThroughTheRendersException) {
    Render<unsigned char> r;
    AddCrossingStrokes(r);
    test::AlwaysAbort abort;
    r.info.abortTester = &abort;
    EXPECT_THROW(r.Draw(kImage, 4), RenderAbortException);
}

TEST(ImpastoStrokeRenderer, StrokesWithoutBrushesFailTheTile) {
    Render<unsigned char> r;
    AddCrossingStrokes(r);
    r.renderer.textures.reset();
    EXPECT_THROW(r.Draw(kImage, 4), RenderException);
    // Nothing to draw needs no brushes.
    Render<unsigned char> empty;
    empty.renderer.textures.reset();
    EXPECT_NO_THROW(empty.Draw(kImage, 4));
}

}  // namespace
}  // namespace pigmora
