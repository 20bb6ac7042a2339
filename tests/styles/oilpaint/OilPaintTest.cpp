#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"
#include "render/TileSize.h"
#include "styles/Media.h"
#include "styles/common/BlurredSource.h"
#include "styles/oilpaint/PaintPipelineData.h"
#include "styles/oilpaint/PaintStrokeRenderer.h"
#include "tests/render/MaskTestSupport.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestPhotos.h"

namespace pigmora {
namespace {

using test::SameBytes;

class OilPaintFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMedia();
        InstallPigmoraFilterMaker();
        filter = CreateFilter(0);
        ASSERT_TRUE(filter);
        filter->ResetParameters(parameters);
        parameters.insert("FiMO"_key, "FiOP"_key);
        parameters.insert("RndS"_key, 5);
    }
    void TearDown() override { SetPhysicalMemoryForTests(0); }

    std::shared_ptr<KVImageBuffer> Render(int bytes, bool allThreads, KVResult& result,
                                          const ParameterMap& p, int channels = 3,
                                          int width = 180) {
        auto input = channels == 3 ? test::LoadPhotoBuffer("coffee.jpg", bytes, width) : alphaPhoto;
        auto output = std::make_shared<KVImageBuffer>(input->rect, bytes, channels);
        std::memset(output->data, 0, std::size_t(output->rowBytes) * output->rect.Height());
        const PixelFormat format = channels == 3 ? PixelFormat::RGB() : PixelFormat::RGBA();
        RenderContext context(nullptr, nullptr, filter, 1.0, allThreads, p, format, input->rect,
                              input->rect, input->rect, kPurposeFinal, input, output, nullptr,
                              nullptr);
        result = RenderFinalImage(context);
        return output;
    }

    PigmoraRenderPipeline<unsigned char>& Pipe8() {
        return *dynamic_cast<PigmoraRenderPipeline<unsigned char>*>(filter->GetPipeline8());
    }

    std::shared_ptr<Filter> filter;
    ParameterMap parameters;
    std::shared_ptr<KVImageBuffer> alphaPhoto;
};

int MaxComponent(const KVImageBuffer& b) {
    int m = 0;
    for (int y = 0; y < b.rect.Height(); ++y) {
        const auto* row = reinterpret_cast<const unsigned short*>(b.PixelAddress(0, y));
        for (int i = 0; i < b.rect.Width() * b.channels; ++i)
            m = std::max(m, int(row[i]));
    }
    return m;
}

TEST_F(OilPaintFixture, SameBytesWhateverCellsTilesAndRuns) {
    for (int bytes : {1, 2}) {
        KVResult result;
        const auto reference = Render(bytes, false, result, parameters);
        ASSERT_TRUE(result.IsSuccess()) << bytes << ": " << result.Code();
        const auto source = test::LoadPhotoBuffer("coffee.jpg", bytes, 180);
        EXPECT_FALSE(SameBytes(*reference, *source)) << "the photo was painted";

        EXPECT_TRUE(SameBytes(*reference, *Render(bytes, true, result, parameters)))
            << bytes << " bytes, many cells";
        SetPhysicalMemoryForTests(std::uint64_t(16) << 30);  // one output tile
        const auto whole = Render(bytes, true, result, parameters, 3, 600);
        SetPhysicalMemoryForTests(std::uint64_t(64) << 20);  // 512-pixel tiles
        ASSERT_EQ(Pipe8().GetTiles(whole->rect).size(), 2u);
        EXPECT_TRUE(SameBytes(*whole, *Render(bytes, true, result, parameters, 3, 600)))
            << bytes << " bytes, tiled";
        SetPhysicalMemoryForTests(0);

        ParameterMap other = parameters;
        other.insert("RndS"_key, 6);
        EXPECT_FALSE(SameBytes(*reference, *Render(bytes, false, result, other)))
            << "another seed places other strokes";
        if (bytes == 2)
            EXPECT_LE(MaxComponent(*reference), 32768);
    }
}

TEST_F(OilPaintFixture, KeepsOrDropsTheSourceAlpha) {
    alphaPhoto = std::make_shared<KVImageBuffer>(Rect(0, 0, 90, 60), 1, 4);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            unsigned char* p = alphaPhoto->PixelAddress(x, y);
            p[0] = static_cast<unsigned char>(x * 2);
            p[1] = static_cast<unsigned char>(y * 3);
            p[2] = 90;
            p[3] = x < 30 ? 0 : static_cast<unsigned char>(x * 2);
        }
    for (bool keep : {true, false}) {
        ParameterMap p = parameters;
        p.insert("CVpr"_key, keep);
        KVResult result;
        const auto out = Render(1, true, result, p, 4);
        ASSERT_TRUE(result.IsSuccess());
        for (int y = 0; y < 60; y += 7)
            for (int x = 0; x < 90; x += 7) {
                const int alpha = out->PixelAddress(x, y)[3];
                EXPECT_EQ(alpha, keep ? alphaPhoto->PixelAddress(x, y)[3] : 255)
                    << x << "," << y << (keep ? " kept" : " opaque");
            }
    }
}

class OilPaintCache : public OilPaintFixture {
protected:
    KVResult Run(const ParameterMap& p, Image<unsigned char>& out, int abortAt = -1) {
        test::CountingAbortTester abort(abortAt);
        return test::DriveStages(filter, Pipe8(), p, photo, out, 2, abort);
    }
    PaintPipelineData<unsigned char>* Data() {
        return Pipe8().DataAs<PaintPipelineData<unsigned char>>();
    }
    std::shared_ptr<KVImageBuffer> photo = test::LoadPhotoBuffer("coffee.jpg", 1, 150);
};

TEST_F(OilPaintCache, RebuildsOnlyWhatAParameterChangeNeeds) {
    Image<unsigned char> out(PixelFormat::RGB(), Rect(20, 10, 120, 80));
    ASSERT_TRUE(Run(parameters, out).IsSuccess());
    const auto textures = Data()->brushTextures;
    const auto renderer = Data()->strokeRenderer;
    const auto analysis = Data()->analysis.working;
    ASSERT_TRUE(textures && renderer && analysis);
    ASSERT_FALSE(renderer->strokes.empty());
    ASSERT_FALSE(renderer->edgePaths.empty());

    Image<unsigned char> again(PixelFormat::RGB(), out.GetRect());
    ASSERT_TRUE(Run(parameters, again).IsSuccess());
    EXPECT_EQ(Data()->strokeRenderer, renderer) << "nothing changed: the same strokes";
    EXPECT_TRUE(test::SamePixels(out, again));

    ParameterMap saturation = parameters;
    saturation.insert("COsb"_key, 40);
    ASSERT_TRUE(Run(saturation, again).IsSuccess());
    EXPECT_NE(Data()->strokeRenderer, renderer) << "strokes placed again";
    EXPECT_EQ(Data()->analysis.working, analysis) << "the analysis is kept";
    EXPECT_EQ(Data()->brushTextures, textures);

    ParameterMap size = parameters;
    size.insert("PTbs"_key, 70);
    ASSERT_TRUE(Run(size, again).IsSuccess());
    EXPECT_NE(Data()->analysis.working, analysis) << "a new brush size analyses again";
}

TEST_F(OilPaintCache, AnAbortedSetupIsNeverTakenForACompleteOne) {
    Image<unsigned char> reference(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, reference).IsSuccess());

    ParameterMap other = parameters;
    other.insert("PTma"_key, 90);
    test::CountingAbortTester counter;
    Image<unsigned char> scratch(PixelFormat::RGB(), reference.GetRect());
    ASSERT_TRUE(test::DriveStages(filter, Pipe8(), other, photo, scratch, 1, counter).IsSuccess());
    ASSERT_TRUE(Run(parameters, scratch).IsSuccess());
    // Abort the change part-way through its setup, then go back to the first parameters.
    for (int abortAt : {3, counter.questions() / 8, counter.questions() / 3}) {
        Image<unsigned char> aborted(PixelFormat::RGB(), reference.GetRect());
        EXPECT_EQ(Run(other, aborted, abortAt).Code(), KVResult::Cancelled) << abortAt;
        Image<unsigned char> back(PixelFormat::RGB(), reference.GetRect());
        ASSERT_TRUE(Run(parameters, back).IsSuccess());
        EXPECT_TRUE(test::SamePixels(reference, back)) << "after an abort at " << abortAt;
    }
}

TEST_F(OilPaintCache, MaskLayerPaintsOnlyNearItsStrokes) {
    Image<unsigned char> base(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, base).IsSuccess());
    ParameterMap masked = parameters;
    // A short stroke in the top-left corner, with much larger brushes on its layer.
    masked.insert("PBm1"_key, test::MaskText({"0.5 0.5 1 2 0.1 0.1 0.2 0.15"}));
    masked.insert("PBm2"_key, QStringLiteral("-1"));
    masked.insert("PBm3"_key, QStringLiteral("-1"));
    Image<unsigned char> layered(PixelFormat::RGB(), base.GetRect());
    ASSERT_TRUE(Run(masked, layered).IsSuccess());
    ASSERT_FALSE(Data()->strokeRenderer->layerStrokes.empty());
    EXPECT_FALSE(Data()->strokeRenderer->layerStrokes[0].empty());
    int changedNear = 0, changedFar = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            const bool changed =
                std::memcmp(base.PixelPointer(x, y), layered.PixelPointer(x, y), 3) != 0;
            (x < 50 && y < 35 ? changedNear : changedFar) += changed;
            if (x > 90 && y > 60)
                EXPECT_FALSE(changed) << x << "," << y << " lies far from the mask";
        }
    EXPECT_GT(changedNear, 50);
}

TEST_F(OilPaintFixture, PaperThatCannotBeLoadedPaintsWithoutPaper) {
    ParameterMap none = parameters, missing = parameters;
    none.insert("CVpt"_key, "CVp0"_key);
    missing.insert("CVpt"_key, "CVp2"_key);  // a code without a file
    KVResult result;
    const auto plain = Render(1, true, result, none);
    ASSERT_TRUE(result.IsSuccess());
    const auto failed = Render(1, true, result, missing);
    ASSERT_TRUE(result.IsSuccess()) << result.Code();
    EXPECT_TRUE(SameBytes(*plain, *failed));
}

TEST_F(OilPaintFixture, MissingBrushFileFailsUntilItIsBack) {
    QTemporaryDir dir;
    const QString product = "/Corvane/Pigmora 3";
    ASSERT_TRUE(QDir().mkpath(dir.path() + product + "/BrushTextures"));
    const QString from = QString(PIGMORA_FACTORY_DATA_DIR) + product + "/BrushTextures/";
    for (const QString& f : QDir(from).entryList({"PaintBrush*.png"}))
        if (f != "PaintBrush3-01.png")
            ASSERT_TRUE(QFile::copy(from + f, dir.path() + product + "/BrushTextures/" + f));
    qputenv("PIGMORA_COMMON_APPDATA", dir.path().toUtf8());
    auto photo = test::LoadPhotoBuffer("coffee.jpg", 1, 120);
    Image<unsigned char> out(PixelFormat::RGB(), photo->rect);
    test::CountingAbortTester abort;
    const KVResult missing = test::DriveStages(filter, Pipe8(), parameters, photo, out, 1, abort);
    qunsetenv("PIGMORA_COMMON_APPDATA");
    EXPECT_EQ(missing.Code(), KVResult::Error);
    EXPECT_FALSE(Pipe8().DataAs<PaintPipelineData<unsigned char>>()->brushTextures)
        << "no half-loaded texture list is kept";
    EXPECT_TRUE(test::DriveStages(filter, Pipe8(), parameters, photo, out, 1, abort).IsSuccess());
}

// A plain Gaussian of the whole image (radius 8 sigma, edges replicated, double precision).
Image<unsigned char> ReferenceBlur(const Image<unsigned char>& source, float sigma) {
    const Rect r = source.GetRect();
    const int radius = int(std::ceil(8.0 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += w.emplace_back(std::exp(-double(k * k) / (2.0 * sigma * sigma)));
    std::vector<double> rows(std::size_t(r.Area()) * 3);
    for (int y = 0; y < r.y1; ++y)
        for (int x = 0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -radius; k <= radius; ++k)
                    v += w[std::size_t(k + radius)] *
                         source.PixelPointer(std::clamp(x + k, 0, r.x1 - 1), y)[c];
                rows[(std::size_t(y) * r.x1 + x) * 3 + c] = v / sum;
            }
    Image<unsigned char> out(source.format, r);
    for (int y = 0; y < r.y1; ++y)
        for (int x = 0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = -radius; k <= radius; ++k)
                    v += w[std::size_t(k + radius)] *
                         rows[(std::size_t(std::clamp(y + k, 0, r.y1 - 1)) * r.x1 + x) * 3 + c];
                out.PixelPointer(x, y)[c] = static_cast<unsigned char>(std::floor(v / sum + 0.5));
            }
    return out;
}

// The tile's blurred source covers only the tile and the blur's reach: any two regions agree
// exactly where they overlap, and both are the Gaussian of the whole source within one level.
TEST(BlurredSource, RegionsAgreeWithEachOtherAndWithTheWholeSourceBlur) {
    const auto buffer = test::LoadPhotoBuffer("coffee.jpg", 1, 200);
    const Image<unsigned char> source(PixelFormat::RGB(), *buffer);
    DummyAbortTester abort;
    for (float sigma : {0.6f, 2.0f, 5.0f}) {
        const Image<unsigned char> whole = ReferenceBlur(source, sigma);
        const auto a = BlurredSourceRegion(source, Rect(50, 40, 120, 100), sigma, abort, nullptr);
        const auto b = BlurredSourceRegion(source, Rect(0, 0, 90, 133), sigma, abort, nullptr);
        EXPECT_EQ(a->GetRect(), Rect(50, 40, 120, 100));
        EXPECT_EQ(b->GetRect(), Rect(0, 0, 90, 133));
        int worst = 0;
        for (int y = 40; y < 100; ++y)
            for (int x = 50; x < 120; ++x)
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(int(a->PixelPointer(x, y)[c]) -
                                                     int(whole.PixelPointer(x, y)[c])));
                    if (x < 90)
                        ASSERT_EQ(a->PixelPointer(x, y)[c], b->PixelPointer(x, y)[c])
                            << x << "," << y;
                }
        EXPECT_LE(worst, 1) << "sigma " << sigma;
    }
}

}  // namespace
}  // namespace pigmora
