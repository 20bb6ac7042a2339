#include <gtest/gtest.h>

#include <QVariant>
#include <cstring>
#include <vector>

#include "render/MediumRegistry.h"
#include "styles/comics/ComicsPipelineData.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/comics/ComicsSetupTask.h"
#include "styles/comics/ComicsTileRenderer.h"
#include "tests/support/MediumContract.h"

namespace pigmora {
namespace {

using test::MediumContract;

// The comics cache is its palette; the renderer record is renewed by every run.
test::MediumCache ComicsCache(PigmoraPipelineData<unsigned char>* base) {
    test::MediumCache c;
    c.renderer = static_cast<ComicsPipelineData<unsigned char>*>(base)->segmenter.get();
    return c;
}

// The segmenter's despeckling and edge smoothing see only their own work image: along a joint
// a flat-colour boundary could fall a pixel apart, a full level for that pixel. The tiles
// segment a little wider than they draw, so hardly a pixel may differ.
const test::MediumCase kComics{.code = "FiCO"_key,
                               .brushFiles = "Comics*.png",
                               .missingBrush = "Comics3-10.png",
                               .cache = ComicsCache,
                               .cachesAnalysis = false,
                               .hasEdgePaths = false,
                               .splitShare = 0.001,
                               .placesStrokes = false};
INSTANTIATE_TEST_SUITE_P(Comics, MediumContract, ::testing::Values(kComics));

TEST(ComicsSettings, ClusterCountIsHeldToThreeToTwoHundredFiftySix) {
    const struct {
        QVariant posterization;
        int clusters;
    } cases[] = {{QVariant(), 3}, {0, 3}, {2, 3}, {3, 3}, {8, 8}, {256, 256}, {300, 256}, {-5, 3}};
    for (const auto& c : cases) {
        ParameterMap p;
        if (c.posterization.isValid())
            p.insert("STcl"_key, c.posterization);
        EXPECT_EQ(ComicsClusterCount(p), c.clusters) << c.posterization.toInt();
    }
}

// The line art blurs the tone with half a brush size and reaches 4 sigma: the render stage
// reads the margin plus that much of the picture around a tile.
TEST(ComicsSettings, InputReachCoversTheMarginAndTheLineArtsBlur) {
    const Rect image(0, 0, 3000, 2000);
    ParameterMap p;
    p.insert("PTbs"_key, 25);
    for (ParameterKey key : {"PBm1"_key, "PBm2"_key, "PBm3"_key})
        p.insert(key, QStringLiteral("-1"));
    EXPECT_EQ(ComicsInputReach(p, image, 1.0), 43 + 85) << "margin 42.5, sigma 21.25";
    ParameterMap layer;
    layer.insert("BEsi"_key, 50);
    LayerSet layers;
    layers.AddLayer(layer);
    p.insert("PBco"_key, layers.ToString());
    p.insert("PBm1"_key, QStringLiteral("0"));
    EXPECT_EQ(ComicsInputReach(p, image, 1.0), 64 + 128) << "the layer's 63.75";
    EXPECT_EQ(ComicsLineArtReach(42.5f, 0.5), 85);
    EXPECT_EQ(ComicsLayerBrushSize(10.0f, layer), 15.0f);
    layer.insert("BEsi"_key, -100);
    EXPECT_EQ(ComicsLayerBrushSize(10.0f, layer), 2.0f);
    layer.insert("BEsi"_key, 400);
    EXPECT_EQ(ComicsLayerBrushSize(10.0f, layer), 20.0f);

    RegisterMedia();
    const auto* medium = MediumRegistry<unsigned char>::Instance().Find("FiCO"_key);
    ASSERT_TRUE(medium && medium->inputReach);
    EXPECT_EQ(medium->inputReach(p, image, 1.0), ComicsInputReach(p, image, 1.0));
}

TEST(ComicsRecord, StartsEmptyWithNoPaperScale) {
    const ComicsPipelineData<unsigned short> data;
    EXPECT_EQ(data.paperScale, 0.0);
    EXPECT_FALSE(data.segmenter || data.strokeRenderer || data.scaledPaper);
    EXPECT_TRUE(data.setupParameters.empty);
}

TEST(ComicsTextures, FourGroupsOfThreeShadingVariantsAndOneSolid) {
    int kinds[4][2] = {};
    for (const BrushTextureFile& f : kComicsTextureFiles) {
        ++kinds[f.group][f.kind];
        const QString name = QString::fromLatin1(f.name);
        EXPECT_EQ(name.mid(6, 1).toInt(), f.group + 1) << f.name;
        EXPECT_EQ(name.endsWith("-11.png"), f.kind == 1) << f.name;
    }
    for (const auto& group : kinds) {
        EXPECT_EQ(group[0], 3);
        EXPECT_EQ(group[1], 1);
    }
}

class ComicsMedium : public MediumContract {
protected:
    ComicsPipelineData<unsigned char>* Comics() {
        return static_cast<ComicsPipelineData<unsigned char>*>(Data());
    }
    ParameterMap BlackAndWhite() const { return With("COsm"_key, int("CObm"_key)); }
};
INSTANTIATE_TEST_SUITE_P(Comics, ComicsMedium, ::testing::Values(kComics));

// Black and white needs no palette: the snapshot is stored, the segmenter left as it was.
TEST_P(ComicsMedium, BlackAndWhiteSetupLeavesTheSegmenter) {
    ASSERT_TRUE(Setup(BlackAndWhite()).IsSuccess());
    EXPECT_FALSE(Comics()->segmenter) << "a fresh record has none";
    EXPECT_TRUE(Comics()->setupParameters.Matches(BlackAndWhite()));
    ASSERT_TRUE(Comics()->strokeRenderer && Comics()->strokeRenderer->textures);
    const auto textures = Comics()->brushTextures;
    EXPECT_EQ(Comics()->strokeRenderer->textures, textures);
    for (int group = 0; group < 4; ++group) {
        EXPECT_EQ(textures->GetBrushTexture(group)->GetTextures(0).size(), 3u) << group;
        EXPECT_EQ(textures->GetBrushTexture(group)->GetTextures(1).size(), 1u) << group;
    }
    const auto renderer = Comics()->strokeRenderer;

    ASSERT_TRUE(Setup(BlackAndWhite()).IsSuccess());
    EXPECT_EQ(Comics()->brushTextures, textures) << "loaded once";
    EXPECT_NE(Comics()->strokeRenderer, renderer) << "a new record every run";

    ASSERT_TRUE(Setup(parameters).IsSuccess());
    const auto palette = Comics()->segmenter;
    ASSERT_TRUE(palette && palette->IsSetUp());
    ASSERT_TRUE(Setup(BlackAndWhite()).IsSuccess());
    EXPECT_EQ(Comics()->segmenter, palette);
    EXPECT_TRUE(Comics()->setupParameters.Matches(BlackAndWhite()));
}

TEST_P(ComicsMedium, PaletteFollowsTheParametersItWasBuiltFrom) {
    ASSERT_TRUE(Setup(parameters).IsSuccess());
    const auto first = Comics()->segmenter;
    const auto paper = Comics()->paperTexture;
    ASSERT_TRUE(first && paper);
    EXPECT_EQ(first->clusterCount, 8);
    EXPECT_EQ(first->seed, 5);

    ASSERT_TRUE(Setup(parameters).IsSuccess());
    EXPECT_EQ(Comics()->segmenter, first) << "nothing changed";
    EXPECT_EQ(Comics()->paperTexture, paper) << "no paper read again";

    // A colour slider alone rebuilds the palette from the same seed and count.
    ASSERT_TRUE(Setup(With("COwa"_key, 30)).IsSuccess());
    const auto warmer = Comics()->segmenter;
    ASSERT_NE(warmer, first);
    EXPECT_EQ(warmer->seed, first->seed);
    ASSERT_EQ(warmer->centers.size(), first->centers.size());
    for (std::size_t i = 0; i < first->centers.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(warmer->centers[i][c], first->centers[i][c]) << i;

    const std::pair<int, int> counts[] = {{0, 3}, {2, 3}, {12, 12}, {999, 256}};
    for (const auto& [posterization, clusters] : counts) {
        ASSERT_TRUE(Setup(With("STcl"_key, posterization)).IsSuccess());
        EXPECT_EQ(Comics()->segmenter->clusterCount, clusters) << posterization;
    }
}

// Both depths cluster the 8-bit working source: a 16-bit page has the 8-bit page's palette.
TEST_P(ComicsMedium, BothDepthsShareThePalette) {
    ASSERT_TRUE(Setup(parameters).IsSuccess());
    auto& pipe16 = *dynamic_cast<PigmoraRenderPipeline<unsigned short>*>(filter->GetPipeline16());
    Image<unsigned short> out16(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    test::CountingAbortTester abort;
    ASSERT_TRUE(test::DriveStages(filter, pipe16, parameters,
                                  test::LoadPhotoBuffer("coffee.jpg", 2, 150), out16, 2, abort,
                                  kPurposePreviewFull, 0, 1)
                    .IsSuccess());
    const auto& a = Comics()->segmenter->centers;
    const auto& b =
        static_cast<ComicsPipelineData<unsigned short>*>(pipe16.Data())->segmenter->centers;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a[i][c], b[i][c]) << i;
}

// The palette of a working source smaller than the working size is that of the source itself;
// a reduced source is blurred by a fifth of the working brush first.
TEST_P(ComicsMedium, OnlyAReducedSourceIsBlurredBeforeClustering) {
    for (int width : {150, 1000}) {
        photo = test::LoadPhotoBuffer("coffee.jpg", 1, width);
        filter = CreateFilter(0);
        ASSERT_TRUE(Setup(parameters).IsSuccess());
        const auto& source = *Comics()->sourceImage;
        StyleSettings s;
        InitComicsSettings(s, parameters, photo->rect, 1.0);
        EXPECT_EQ(s.imageRect == s.workRect, width == 150);
        Image<unsigned char> picture(source.format, source.GetRect());
        picture.CopyFrom(source);
        test::CountingAbortTester never;
        Segmenter<unsigned char, unsigned char> plain(photo->rect);
        plain.Setup(picture, 8, 0.0, 5, never, nullptr);
        const auto& built = Comics()->segmenter->centers;
        bool same = true;
        for (std::size_t i = 0; i < built.size(); ++i)
            for (int c = 0; c < 3; ++c)
                same = same && built[i][c] == plain.centers[i][c];
        EXPECT_EQ(same, width == 150) << width;
    }
}

// An abort anywhere in a setup leaves nothing a later run could take for complete: going back
// to the parameters of the last complete setup rebuilds, and the paper follows 'CVpt'.
TEST_P(ComicsMedium, AnAbortedSetupRebuildsTheOldParametersWithTheirPaper) {
    const ParameterMap canvas = With("CVpt"_key, int("CVp1"_key));
    const ParameterMap wood = With("CVpt"_key, int("CVp4"_key));
    Image<unsigned char> reference(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(canvas, reference).IsSuccess());
    const auto canvasPaper = Comics()->paperTexture;
    ASSERT_TRUE(Setup(wood).IsSuccess());
    ASSERT_TRUE(Run(canvas, reference).IsSuccess());
    int paperSwapped = 0;
    for (int abortAt = 1; abortAt < 400; abortAt = abortAt * 2 + 1) {
        if (Setup(wood, abortAt).IsSuccess())
            break;
        EXPECT_TRUE(Comics()->setupParameters.empty) << abortAt;
        EXPECT_TRUE(!Comics()->segmenter || Comics()->segmenter->IsSetUp()) << abortAt;
        paperSwapped += Comics()->paperTexture != canvasPaper;
        Image<unsigned char> back(PixelFormat::RGB(), reference.GetRect());
        ASSERT_TRUE(Run(canvas, back).IsSuccess());
        EXPECT_TRUE(test::SamePixels(reference, back)) << "after an abort at " << abortAt;
    }
    EXPECT_GT(paperSwapped, 0) << "some abort came after the other paper was loaded";
}

// The tile renderer prints and inks the kept rect alone (and the ink a few pixels around it):
// there every byte is that of a render keeping the whole work rect, in colour and in black and
// white, without line art, and with a mask layer's ink, for kept rects inside the work rect
// and along its border.
TEST_P(ComicsMedium, KeptRectHasTheBytesOfTheWholeWorkRect) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 50);
    const ParameterMap cases[] = {parameters, BlackAndWhite(), With("PTet"_key, 0),
                                  WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.2 0.15")};
    const Rect W(-7, -5, 120, 90);
    // Strips and blocks across the line art's edges, some along the work rect's border.
    std::vector<Rect> kepts{Rect(20, 15, 70, 60), Rect(W.x0, 30, 40, W.y1), Rect(50, 0, 51, 1)};
    for (int x = W.x0; x < W.x1; x += 9)
        kepts.push_back(Rect(x, W.y0 + (x & 7), std::min(x + 3, W.x1), W.y1));
    for (const ParameterMap& p : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << p.value("COsm"_key).toInt()
                                        << ", photorealism " << p.value("PTet"_key).toInt()
                                        << ", layers " << p.value("PBco"_key).toString().size());
        StyleSettings s;
        InitComicsSettings(s, p, photo->rect, 1.0);
        ExpectKeptRectsAsTheWhole(
            p, W, kepts, [&](const auto& info, const auto& input, auto& work, const Rect& kept) {
                ProgressRange progress;
                RenderComicsTile<unsigned char>(*Comics()->strokeRenderer, info, s, work, kept,
                                                input, *Comics(), progress);
            });
    }
}

// A palette whose Setup never finished fails the tile rather than painting from no centres.
TEST_P(ComicsMedium, UnfinishedPaletteFailsTheTiles) {
    ASSERT_TRUE(Setup(parameters).IsSuccess());
    Comics()->segmenter = std::make_shared<Segmenter<unsigned char, unsigned char>>(photo->rect);
    Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    test::CountingAbortTester abort;
    EXPECT_EQ(
        test::DriveStages(filter, Pipe8(), parameters, photo, out, 2, abort, kPurposePreviewFull, 1)
            .Code(),
        KVResult::Error);
}

// Per pixel differences between one cell and four, near the inner cell borders and inside.
struct Seams {
    double nearBorders = 0;
    double inside = 0;
};
Seams CompareSplits(const Image<unsigned char>& one, const Image<unsigned char>& four, int band) {
    const Rect r = one.GetRect();
    std::int64_t near = 0, nearDiff = 0, far = 0, farDiff = 0;
    const auto cells = r.SplitIntoCells(4);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            bool isNear = false;
            for (const Rect& c : cells) {
                const bool inX = x >= c.x0 - band && x < c.x1 + band;
                const bool inY = y >= c.y0 - band && y < c.y1 + band;
                const bool byX = (c.x0 > r.x0 && std::abs(x - c.x0) < band) ||
                                 (c.x1 < r.x1 && std::abs(x - c.x1) < band);
                const bool byY = (c.y0 > r.y0 && std::abs(y - c.y0) < band) ||
                                 (c.y1 < r.y1 && std::abs(y - c.y1) < band);
                isNear = isNear || (byX && inY) || (byY && inX);
            }
            const bool differs = std::memcmp(one.PixelPointer(x, y), four.PixelPointer(x, y), 3);
            (isNear ? near : far) += 1;
            (isNear ? nearDiff : farDiff) += differs;
        }
    return {double(nearDiff) / double(std::max<std::int64_t>(near, 1)),
            double(farDiff) / double(std::max<std::int64_t>(far, 1))};
}

// The line art, the dots and the shading join across cells: along the inner borders no more
// pixels differ than inside the cells, in both modes, with and without photorealism.
TEST_P(ComicsMedium, NoSeamsAlongCellBorders) {
    photo = test::LoadPhotoBuffer("astronaut.jpg", 1, 320);
    const Rect r = photo->rect;
    for (const ParameterMap& p : {parameters, BlackAndWhite(), With("PTet"_key, 80)}) {
        Image<unsigned char> one(PixelFormat::RGB(), r), four(PixelFormat::RGB(), r);
        test::CountingAbortTester abort;
        ASSERT_TRUE(test::DriveStages(filter, Pipe8(), p, photo, one, 1, abort).IsSuccess());
        ASSERT_TRUE(test::DriveStages(filter, Pipe8(), p, photo, four, 4, abort).IsSuccess());
        const Seams s = CompareSplits(one, four, 3);
        EXPECT_LE(s.nearBorders, s.inside) << "colour " << p.value("COsm"_key).toInt();
        EXPECT_LE(s.inside, kComics.splitShare);
    }
}

}  // namespace
}  // namespace pigmora
