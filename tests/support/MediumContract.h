// The behaviour every painting medium owes its callers, as one suite each medium's test program
// instantiates with its code: the same bytes whatever the cells, output tiles and runs; the
// source alpha kept or dropped by 'CVpr'; the setup cache (kept, partly rebuilt, never taken
// from an aborted setup); mask layers painting near their strokes only; a paper that cannot be
// loaded; a missing brush file (for the media that have any). Include it in exactly one source
// file of a test program.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/FilterFactory.h"
#include "filter/LayerSet.h"
#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"
#include "render/TileSize.h"
#include "styles/Media.h"
#include "tests/render/MaskTestSupport.h"
#include "tests/support/StageDriver.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestPhotos.h"

namespace pigmora::test {

// What a medium's cache holds after a setup, for the cache tests to compare.
struct MediumCache {
    const void* renderer = nullptr;
    const void* analysis = nullptr;
    std::size_t baseStrokes = 0;
    std::size_t baseEdgePaths = 0;
    std::size_t firstLayerStrokes = 0;
};

// The cache of a medium whose pipeline data holds its analysis and a renderer of base and
// mask-layer strokes and edge paths (oil paint, pastel).
template <template <typename> class Data>
MediumCache PaintingCache(PigmoraPipelineData<unsigned char>* base) {
    auto* data = static_cast<Data<unsigned char>*>(base);
    MediumCache c;
    c.renderer = data->strokeRenderer.get();
    c.analysis = data->analysis.working.get();
    if (const auto& r = data->strokeRenderer) {
        c.baseStrokes = r->strokes.size();
        c.baseEdgePaths = r->edgePaths.size();
        c.firstLayerStrokes = r->layerStrokes.empty() ? 0 : r->layerStrokes[0].size();
    }
    return c;
}

struct MediumCase {
    ParameterKey code;
    const char* brushFiles;    // name pattern of the medium's brush textures
    const char* missingBrush;  // one of them, which the missing-file test leaves out
    std::function<MediumCache(PigmoraPipelineData<unsigned char>*)> cache;
    // How far other cell and tile splits may move a component (0: the same bytes), for a
    // medium whose strokes pick up the paint of their own tile.
    int splitTolerance8 = 0;
    int splitTolerance16 = 0;
    // A medium that draws in greys on its paper (the pencil sketch): the canvas and the light
    // alone bring colour in.
    bool greyOutput = false;
    // Whether the finishing colour adjustment ('COsb', 'COwa') acts on the medium's drawing.
    bool adjustsColours = true;
    // Whether the analysis of the working source outlives its setup (kept while 'PTbs' is).
    bool cachesAnalysis = true;
    // Whether the medium traces edge paths (pen and ink draws its contours as quads).
    bool hasEdgePaths = true;
    // The 'BEsi' of the mask layer the split test paints: a smaller brush for the media whose
    // layers also take a stroke length, a larger one for a medium that has none and holds its
    // smaller brushes to its minimum at the test's size (colour pencil).
    int splitLayerSize = -50;
    // A medium whose tiles despeckle and smooth within their own work image (comics): the share
    // of pixels that other cell and tile splits may change, in place of the bounds above (an
    // ink flip is a full level, so no bound on a component would mean anything).
    double splitShare = 0.0;
    // Whether the medium places strokes (comics prints dots and ink over flat colour instead).
    bool placesStrokes = true;
    // Whether the medium draws with brush textures (stylize draws with a pen): without them the
    // missing-brush case does not apply.
    bool hasBrushTextures = true;
};

// The share of pixels in which two buffers of the same layout differ (1 when the layouts
// differ).
inline double DifferingShare(const KVImageBuffer& a, const KVImageBuffer& b) {
    if (!(a.rect == b.rect) || a.pixelBytes != b.pixelBytes)
        return 1.0;
    std::int64_t differing = 0;
    for (int y = a.rect.y0; y < a.rect.y1; ++y)
        for (int x = a.rect.x0; x < a.rect.x1; ++x)
            differing += std::memcmp(a.PixelAddress(x, y), b.PixelAddress(x, y),
                                     std::size_t(a.pixelBytes)) != 0;
    return double(differing) / double(std::max<std::int64_t>(1, a.rect.Area()));
}

// The largest difference between two buffers of the same layout (INT_MAX when they differ
// in layout).
inline int LargestDifference(const KVImageBuffer& a, const KVImageBuffer& b) {
    if (!(a.rect == b.rect) || a.pixelBytes != b.pixelBytes)
        return INT_MAX;
    int worst = 0;
    for (int y = a.rect.y0; y < a.rect.y1; ++y) {
        const unsigned char* pa = a.PixelAddress(a.rect.x0, y);
        const unsigned char* pb = b.PixelAddress(b.rect.x0, y);
        for (int i = 0; i < a.rect.Width() * a.channels; ++i) {
            int va, vb;
            if (a.bytesPerChannel == 1) {
                va = pa[i], vb = pb[i];
            } else {
                unsigned short sa, sb;
                std::memcpy(&sa, pa + 2 * i, 2);
                std::memcpy(&sb, pb + 2 * i, 2);
                va = sa, vb = sb;
            }
            worst = std::max(worst, std::abs(va - vb));
        }
    }
    return worst;
}

inline void PrintTo(const MediumCase& c, std::ostream* os) {
    *os << KeyToText(c.code).toStdString();
}

class MediumContract : public ::testing::TestWithParam<MediumCase> {
protected:
    void SetUp() override {
        RegisterMedia();
        InstallPigmoraFilterMaker();
        filter = CreateFilter(0);
        ASSERT_TRUE(filter);
        filter->ResetParameters(parameters);
        parameters.insert("FiMO"_key, GetParam().code);
        parameters.insert("RndS"_key, 5);
    }
    void TearDown() override { SetPhysicalMemoryForTests(0); }

    std::shared_ptr<KVImageBuffer> Render(int bytes, bool allThreads, KVResult& result,
                                          const ParameterMap& p, int channels = 3,
                                          int width = 180) {
        auto input = channels == 3 ? LoadPhotoBuffer("coffee.jpg", bytes, width) : alphaPhoto;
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

    // A preview-like run over out's rect that keeps the pipeline's data between calls.
    KVResult Run(const ParameterMap& p, Image<unsigned char>& out, int abortAt = -1) {
        CountingAbortTester abort(abortAt);
        return DriveStages(filter, Pipe8(), p, photo, out, 2, abort);
    }
    // The parameters with one mask layer of these effects, painted through one mask stroke.
    ParameterMap WithMaskLayer(const ParameterMap& effects, const char* stroke) const {
        ParameterMap masked = parameters;
        LayerSet layers;
        layers.AddLayer(effects);
        masked.insert("PBco"_key, layers.ToString());
        masked.insert("PBm1"_key, MaskText({QString::fromLatin1(stroke)}));
        masked.insert("PBm2"_key, QStringLiteral("-1"));
        masked.insert("PBm3"_key, QStringLiteral("-1"));
        return masked;
    }

    // The setup stage alone, over a 150 x 100 output of the photo.
    KVResult Setup(const ParameterMap& p, int abortAt = -1, int pieceIndex = 0, int skipSetup = 0) {
        Image<unsigned char> out(PixelFormat::RGB(), Rect(0, 0, 150, 100));
        CountingAbortTester abort(abortAt);
        return DriveStages(filter, Pipe8(), p, photo, out, 1, abort, kPurposePreviewFull, 0, 1,
                           pieceIndex, skipSetup);
    }
    // The parameters with one value changed.
    ParameterMap With(ParameterKey key, const QVariant& value) const {
        ParameterMap p = parameters;
        p.insert(key, value);
        return p;
    }

    PigmoraPipelineData<unsigned char>* Data() { return Pipe8().Data(); }
    // For a tile renderer that draws only the rect its caller reads afterwards: after a run of
    // p has set the pipeline's data up, render(info, work, kept) over an opaque work image
    // holding the photo over W (mirrored beyond it) gives, inside each kept rect, the bytes
    // that keeping all of W gives.
    template <typename Render>
    void ExpectKeptRectsAsTheWhole(const ParameterMap& p, const Rect& W,
                                   const std::vector<Rect>& kepts, Render render) {
        Image<unsigned char> out(PixelFormat::RGB(), photo->rect);
        ASSERT_TRUE(Run(p, out).IsSuccess());
        CountingAbortTester never;
        StageRunInfo<unsigned char> info;
        info.imageRect = info.filterRect = info.documentRect = photo->rect;
        info.scaledImageRect = info.scaledFilterRect = photo->rect;
        info.parameters = &p;
        info.abortTester = &never;
        info.purpose = kPurposePreviewFull;
        const Image<unsigned char> input(PixelFormat::RGB(), *photo);
        const auto draw = [&](const Rect& kept) {
            auto work = MakeImage<unsigned char>(PixelFormat::RGBA(), W, [&](int x, int y, int c) {
                const IntPoint q = photo->rect.ReflectPoint({x, y});
                return c == 3 ? 255 : input.PixelPointer(q.x, q.y)[c];
            });
            render(info, input, *work, kept);
            return work;
        };
        const auto whole = draw(W);
        for (const Rect& kept : kepts)
            EXPECT_TRUE(SamePixels(draw(kept)->View(kept), whole->View(kept)))
                << "kept " << kept.x0 << "," << kept.y0 << " " << kept.x1 << "," << kept.y1;
    }
    // Two renders of one picture split differently agree as the medium promises.
    bool SplitsAgree(const KVImageBuffer& a, const KVImageBuffer& b, int tolerance) const {
        if (GetParam().splitShare > 0.0) {
            const double share = DifferingShare(a, b);
            EXPECT_LE(share, GetParam().splitShare);
            return share <= GetParam().splitShare;
        }
        return LargestDifference(a, b) <= tolerance;
    }
    MediumCache Cache() { return GetParam().cache(Data()); }

    std::shared_ptr<Filter> filter;
    ParameterMap parameters;
    std::shared_ptr<KVImageBuffer> alphaPhoto;
    std::shared_ptr<KVImageBuffer> photo = LoadPhotoBuffer("coffee.jpg", 1, 150);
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

TEST_P(MediumContract, CellsTilesAndRunsAgree) {
    for (int bytes : {1, 2}) {
        KVResult result;
        const auto reference = Render(bytes, false, result, parameters);
        ASSERT_TRUE(result.IsSuccess()) << bytes << ": " << result.Code();
        const auto source = LoadPhotoBuffer("coffee.jpg", bytes, 180);
        EXPECT_FALSE(SameBytes(*reference, *source)) << "the photo was painted";

        const int tolerance = bytes == 1 ? GetParam().splitTolerance8 : GetParam().splitTolerance16;
        EXPECT_TRUE(SplitsAgree(*reference, *Render(bytes, true, result, parameters), tolerance))
            << bytes << " bytes, many cells";
        SetPhysicalMemoryForTests(std::uint64_t(16) << 30);  // one output tile
        const auto whole = Render(bytes, true, result, parameters, 3, 600);
        SetPhysicalMemoryForTests(std::uint64_t(64) << 20);  // 512-pixel tiles
        ASSERT_EQ(Pipe8().GetTiles(whole->rect).size(), 2u);
        EXPECT_TRUE(
            SplitsAgree(*whole, *Render(bytes, true, result, parameters, 3, 600), tolerance))
            << bytes << " bytes, tiled";
        SetPhysicalMemoryForTests(0);

        EXPECT_TRUE(SameBytes(*reference, *Render(bytes, false, result, parameters)))
            << bytes << " bytes, the same run again";
        ParameterMap other = parameters;
        other.insert("RndS"_key, 6);
        EXPECT_FALSE(SameBytes(*reference, *Render(bytes, false, result, other)))
            << "another seed places other strokes";
        if (bytes == 2) {
            EXPECT_LE(MaxComponent(*reference), 32768);
        }
    }
}

// A seeded final render gives the same bytes on every machine: whatever the cells its threads
// ask for, even for a medium whose cells join only nearly (in fifteen cells this photo shows
// that in a preview).
TEST_P(MediumContract, FinalRenderBytesDoNotDependOnTheCellsAsked) {
    photo = LoadPhotoBuffer("rocket.jpg", 1, 640);
    const auto render = [&](int cells) {
        Image<unsigned char> out(PixelFormat::RGB(), photo->rect);
        CountingAbortTester abort;
        EXPECT_TRUE(
            DriveStages(filter, Pipe8(), parameters, photo, out, cells, abort, kPurposeFinal)
                .IsSuccess());
        return out;
    };
    const Image<unsigned char> one = render(1);
    for (int cells : {4, 15})
        EXPECT_TRUE(SamePixels(one, render(cells))) << cells << " cells";
}

TEST_P(MediumContract, KeepsOrDropsTheSourceAlpha) {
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

TEST_P(MediumContract, RebuildsOnlyWhatAParameterChangeNeeds) {
    Image<unsigned char> out(PixelFormat::RGB(), Rect(20, 10, 120, 80));
    ASSERT_TRUE(Run(parameters, out).IsSuccess());
    const auto textures = Data()->brushTextures;
    const MediumCache first = Cache();
    const bool analysisKept = GetParam().cachesAnalysis;
    ASSERT_TRUE(first.renderer);
    ASSERT_EQ(textures != nullptr, GetParam().hasBrushTextures);
    ASSERT_EQ(first.analysis != nullptr, analysisKept) << "an analysis is kept only if cached";
    if (GetParam().placesStrokes) {
        ASSERT_GT(first.baseStrokes, 0u);
    }
    if (GetParam().hasEdgePaths) {
        ASSERT_GT(first.baseEdgePaths, 0u);
    } else {
        ASSERT_EQ(first.baseEdgePaths, 0u);
    }

    Image<unsigned char> again(PixelFormat::RGB(), out.GetRect());
    ASSERT_TRUE(Run(parameters, again).IsSuccess());
    EXPECT_EQ(Cache().renderer, first.renderer) << "nothing changed: the same strokes";
    EXPECT_TRUE(SamePixels(out, again));

    ParameterMap saturation = parameters;
    saturation.insert("COsb"_key, 40);
    ASSERT_TRUE(Run(saturation, again).IsSuccess());
    EXPECT_NE(Cache().renderer, first.renderer) << "strokes placed again";
    EXPECT_EQ(Data()->brushTextures, textures);
    if (!analysisKept)
        return;
    EXPECT_EQ(Cache().analysis, first.analysis) << "the analysis is kept";

    ParameterMap size = parameters;
    size.insert("PTbs"_key, 70);
    ASSERT_TRUE(Run(size, again).IsSuccess());
    EXPECT_NE(Cache().analysis, first.analysis) << "a new brush size analyses again";
}

// A later piece of a final render, and a run with the skip-setup flag, bring the layer set and
// the mask buffers up to date and leave the strokes, textures, paper, analysis and snapshot of
// the last complete setup alone, even when the parameters would place the strokes again.
TEST_P(MediumContract, LaterPiecesAndSkippedSetupsRefreshOnlyTheMasks) {
    ParameterMap effects;
    effects.insert("BEsi"_key, 50);
    ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.2 0.15");
    masked.insert("COsb"_key, 40);
    masked.insert("CVcs"_key, 150);
    const int slot = PigmoraPipelineData<unsigned char>::MaskSlot(0, kPurposePreviewFull);
    const struct {
        int pieceIndex;
        int skipSetup;
    } runs[] = {{1, 0}, {0, 1}, {2, 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message()
                     << "piece " << run.pieceIndex << ", skip " << run.skipSetup);
        ASSERT_TRUE(Setup(parameters).IsSuccess());
        PigmoraPipelineData<unsigned char>* data = Data();
        const MediumCache before = Cache();
        const auto textures = data->brushTextures;
        const auto paper = data->paperTexture;
        const auto scaledPaper = data->scaledPaper;
        ASSERT_NE(data->layers.ToString(), masked.value("PBco"_key).toString());
        ASSERT_FALSE(data->maskBuffers[std::size_t(slot)]);

        ASSERT_TRUE(Setup(masked, -1, run.pieceIndex, run.skipSetup).IsSuccess());
        EXPECT_EQ(data->layers.ToString(), masked.value("PBco"_key).toString());
        EXPECT_EQ(data->layers.masks[0]->strokes.size(), 1u);
        ASSERT_TRUE(data->maskBuffers[std::size_t(slot)]);
        EXPECT_TRUE(Rect(0, 0, 150, 100).IsInside(data->maskBuffers[std::size_t(slot)]->GetRect()));
        const MediumCache after = Cache();
        EXPECT_EQ(after.renderer, before.renderer);
        EXPECT_EQ(after.analysis, before.analysis);
        EXPECT_EQ(after.firstLayerStrokes, before.firstLayerStrokes);
        EXPECT_EQ(data->brushTextures, textures);
        EXPECT_EQ(data->paperTexture, paper);
        EXPECT_EQ(data->scaledPaper, scaledPaper);
        EXPECT_TRUE(data->setupParameters.Matches(parameters));
    }
    // The same run on a fresh record builds nothing but the masks; the next full setup builds.
    filter = CreateFilter(0);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(Setup(masked, -1, 0, 1).IsSuccess());
    EXPECT_EQ(Data()->layers.masks[0]->strokes.size(), 1u);
    EXPECT_TRUE(Data()->maskBuffers[std::size_t(slot)]);
    EXPECT_FALSE(Cache().renderer);
    EXPECT_FALSE(Data()->brushTextures);
    EXPECT_FALSE(Data()->scaledPaper);
    ASSERT_TRUE(Setup(masked).IsSuccess());
    EXPECT_TRUE(Cache().renderer);
    EXPECT_TRUE(Data()->setupParameters.Matches(masked));
}

TEST_P(MediumContract, AnAbortedSetupIsNeverTakenForACompleteOne) {
    Image<unsigned char> reference(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, reference).IsSuccess());

    ParameterMap other = parameters;
    other.insert("PTma"_key, 90);
    CountingAbortTester counter;
    Image<unsigned char> scratch(PixelFormat::RGB(), reference.GetRect());
    ASSERT_TRUE(DriveStages(filter, Pipe8(), other, photo, scratch, 1, counter).IsSuccess());
    ASSERT_TRUE(Run(parameters, scratch).IsSuccess());
    // Abort the change part-way through its setup, then go back to the first parameters.
    for (int abortAt : {3, counter.questions() / 8, counter.questions() / 3}) {
        Image<unsigned char> aborted(PixelFormat::RGB(), reference.GetRect());
        EXPECT_EQ(Run(other, aborted, abortAt).Code(), KVResult::Cancelled) << abortAt;
        Image<unsigned char> back(PixelFormat::RGB(), reference.GetRect());
        ASSERT_TRUE(Run(parameters, back).IsSuccess());
        EXPECT_TRUE(SamePixels(reference, back)) << "after an abort at " << abortAt;
    }
}

TEST_P(MediumContract, MaskLayerPaintsOnlyNearItsStrokes) {
    Image<unsigned char> base(PixelFormat::RGB(), Rect(0, 0, 150, 100));
    ASSERT_TRUE(Run(parameters, base).IsSuccess());
    // A short stroke in the top-left corner, with much larger brushes on its layer.
    ParameterMap effects;
    effects.insert("BEsi"_key, 100);
    effects.insert("BEpr"_key, -100);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 2 0.1 0.1 0.2 0.15");
    Image<unsigned char> layered(PixelFormat::RGB(), base.GetRect());
    ASSERT_TRUE(Run(masked, layered).IsSuccess());
    if (GetParam().placesStrokes) {
        EXPECT_GT(Cache().firstLayerStrokes, 0u);
    }
    int changedNear = 0, changedFar = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            const bool changed =
                std::memcmp(base.PixelPointer(x, y), layered.PixelPointer(x, y), 3) != 0;
            (x < 50 && y < 35 ? changedNear : changedFar) += changed;
            if (x > 90 && y > 60) {
                EXPECT_FALSE(changed) << x << "," << y << " lies far from the mask";
            }
        }
    EXPECT_GT(changedNear, 50);
}

// A mask layer's own canvas, its pickups and its mask agree across cells and tiles too.
TEST_P(MediumContract, MaskLayersAgreeAcrossCellsAndTiles) {
    ParameterMap effects;
    effects.insert("BEsi"_key, GetParam().splitLayerSize);
    effects.insert("BEbl"_key, 60);
    const ParameterMap masked = WithMaskLayer(effects, "0.5 0.5 1 3 0.2 0.2 0.8 0.3 0.4 0.7");
    for (int bytes : {1, 2}) {
        KVResult result;
        const auto one = Render(bytes, false, result, masked);
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_GT(LargestDifference(*one, *Render(bytes, false, result, parameters)), 0)
            << "the layer painted";
        EXPECT_TRUE(SplitsAgree(*one, *Render(bytes, true, result, masked), 0))
            << bytes << " bytes";
        SetPhysicalMemoryForTests(std::uint64_t(16) << 30);
        const auto whole = Render(bytes, true, result, masked, 3, 600);
        SetPhysicalMemoryForTests(std::uint64_t(64) << 20);
        EXPECT_TRUE(SplitsAgree(*whole, *Render(bytes, true, result, masked, 3, 600), 0))
            << bytes << " bytes, tiled";
        SetPhysicalMemoryForTests(0);
    }
}

// A setting file or plug-in can put any number into a layer's record: each effect value beyond
// its control paints as the control's end, and a NaN or infinity as an absent value, in every
// medium and at both depths (no crash, no endless strokes from a brush 1e10 times larger).
TEST_P(MediumContract, LayerValuesBeyondTheirControlsPaintAsTheirEnds) {
    const ParameterKey keys[] = {"BEbs"_key, "BEps"_key, "BEpr"_key, "BEsi"_key, "BEbt"_key,
                                 "BEbl"_key, "BEsd"_key, "BEcu"_key, "BEco"_key, "BEcv"_key};
    const auto uniform = [&](const QVariant& value) {
        ParameterMap effects;
        for (ParameterKey k : keys)
            effects.insert(k, value);
        return effects;
    };
    ParameterMap top = uniform(100), bottom = uniform(-100);
    for (ParameterKey k : {"BEbs"_key, "BEps"_key, "BEsd"_key})
        bottom.insert(k, 0);
    top.insert("BEbs"_key, 3);
    top.insert("BEps"_key, 2);
    top.insert("BEsd"_key, 90);
    const struct {
        const char* value;
        ParameterMap held;
    } cases[] = {
        {"1e10", top}, {"2147483648", top}, {"-1e300", bottom}, {"nan", {}}, {"inf", {}},
    };
    // One stroke across the image and one far beyond it.
    const char* strokes = "0.5 0.5 1 2 0.1 0.2 0.6 0.7 50 0.5 1 2 100 100 200 200";
    const auto masked = [&](const ParameterMap& effects) {
        ParameterMap p = WithMaskLayer(effects, "");
        p.insert("PBm1"_key, QString("2 ") + strokes);
        return p;
    };
    for (const auto& c : cases)
        for (int bytes : {1, 2}) {
            KVResult result;
            const auto hostile = Render(bytes, true, result, masked(uniform(QString(c.value))));
            ASSERT_TRUE(result.IsSuccess()) << c.value << ": " << result.Code();
            const auto held = Render(bytes, true, result, masked(c.held));
            ASSERT_TRUE(result.IsSuccess());
            EXPECT_TRUE(SameBytes(*hostile, *held)) << c.value << ", " << bytes << " bytes";
        }
}

// The spread of a pixel's colour channels: 0 for grey.
inline int Spread(const KVImageBuffer& b, int x, int y) {
    const unsigned char* p = b.PixelAddress(x, y);
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

TEST_P(MediumContract, VignetteAndColourAdjustmentFinishThePaint) {
    KVResult result;
    ParameterMap plainMap = parameters;
    plainMap.insert("BKva"_key, 0);
    plainMap.insert("COsb"_key, 0);
    // A grey canvas in both, for a medium whose strokes let some of it show.
    plainMap.insert("CVct"_key, QStringLiteral("RGB: 128 128 128 "));
    const auto plain = Render(1, true, result, plainMap);
    ASSERT_TRUE(result.IsSuccess());
    const int w = plain->rect.Width(), h = plain->rect.Height();

    // A small, hard vignette leaves the centre alone and shows the grey canvas in the corners.
    ParameterMap vignette = plainMap;
    vignette.insert("BKva"_key, 100);
    vignette.insert("BKvs"_key, -100);
    vignette.insert("BKvf"_key, 0);
    const auto faded = Render(1, true, result, vignette);
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(std::memcmp(plain->PixelAddress(w / 2, h / 2), faded->PixelAddress(w / 2, h / 2), 3),
              0);
    for (const IntPoint corner : {IntPoint{2, 2}, IntPoint{w - 3, h - 3}}) {
        EXPECT_LE(Spread(*faded, corner.x, corner.y), 12) << corner.x << "," << corner.y;
        if (GetParam().greyOutput) {
            // Nothing of the pencil is left: the paper, the grey canvas lightened, and its light.
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(faded->PixelAddress(corner.x, corner.y)[c], 147) << corner.x;
        } else {
            EXPECT_GT(Spread(*plain, corner.x, corner.y), Spread(*faded, corner.x, corner.y));
        }
    }

    // No saturation at all paints in greys.
    ParameterMap grey = plainMap;
    grey.insert("COsb"_key, -100);
    const auto desaturated = Render(1, true, result, grey);
    ASSERT_TRUE(result.IsSuccess());
    int plainSpread = 0, greySpread = 0;
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 5) {
            plainSpread = std::max(plainSpread, Spread(*plain, x, y));
            greySpread = std::max(greySpread, Spread(*desaturated, x, y));
        }
    if (GetParam().greyOutput) {
        EXPECT_EQ(plainSpread, 0) << "grey on a grey canvas under the white default light";
    } else {
        EXPECT_GT(plainSpread, 60);
    }
    if (GetParam().adjustsColours) {
        EXPECT_LE(greySpread, 12) << "the canvas and the light are grey, the paint too";
    } else {
        EXPECT_TRUE(SameBytes(*plain, *desaturated)) << "the drawing takes no colour adjustment";
    }
}

TEST_P(MediumContract, TilesWithoutACompletedSetupKeepTheSource) {
    Image<unsigned char> out(PixelFormat::RGB(), Rect(10, 10, 90, 70));
    CountingAbortTester abort;
    ASSERT_TRUE(
        DriveStages(filter, Pipe8(), parameters, photo, out, 2, abort, kPurposePreviewFull, 1)
            .IsSuccess());
    const Image<unsigned char> source(PixelFormat::RGB(), *photo);
    for (int y = 10; y < 70; ++y)
        ASSERT_EQ(std::memcmp(out.PixelPointer(10, y), source.PixelPointer(10, y), 80 * 3), 0)
            << "row " << y;
}

TEST_P(MediumContract, PaperThatCannotBeLoadedPaintsWithoutPaper) {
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

TEST_P(MediumContract, MissingBrushFileFailsUntilItIsBack) {
    if (!GetParam().hasBrushTextures)
        GTEST_SKIP() << "the medium reads no brush files";
    QTemporaryDir dir;
    const QString product = "/Corvane/Pigmora 3";
    ASSERT_TRUE(QDir().mkpath(dir.path() + product + "/BrushTextures"));
    const QString from = QString(PIGMORA_FACTORY_DATA_DIR) + product + "/BrushTextures/";
    for (const QString& f : QDir(from).entryList({GetParam().brushFiles}))
        if (f != GetParam().missingBrush) {
            ASSERT_TRUE(QFile::copy(from + f, dir.path() + product + "/BrushTextures/" + f));
        }
    qputenv("PIGMORA_COMMON_APPDATA", dir.path().toUtf8());
    auto photo = LoadPhotoBuffer("coffee.jpg", 1, 120);
    Image<unsigned char> out(PixelFormat::RGB(), photo->rect);
    CountingAbortTester abort;
    const KVResult missing = DriveStages(filter, Pipe8(), parameters, photo, out, 1, abort);
    qunsetenv("PIGMORA_COMMON_APPDATA");
    EXPECT_EQ(missing.Code(), KVResult::Error);
    EXPECT_FALSE(Data()->brushTextures) << "no half-loaded texture list is kept";
    EXPECT_TRUE(DriveStages(filter, Pipe8(), parameters, photo, out, 1, abort).IsSuccess());
}

}  // namespace pigmora::test
