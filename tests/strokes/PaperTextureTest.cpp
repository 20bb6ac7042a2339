/*
 * Checks that a paper code leads to the right greyscale texture, that codes or files which give
 * none are reported, and that the shipped papers survive the scaling and tile fill that follow.
 * Helper objects choose the factory folder for the length of a test: the build tree's own, a
 * temporary one with images written by the test, or none at all. They have to exist before the
 * loader is called.
 */
#include "strokes/PaperTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "TextureTestSupport.h"
#include "filter/ParameterMap.h"
#include "imageops/PaperTile.h"
#include "render/StageRunInfo.h"

namespace pigmora {
namespace {

using testing::BuildFactory;
using testing::GreyAlphaImage;
using testing::TemporaryFactory;
using testing::WarningCatcher;

struct PaperCode {
    int code;
    const char* file;  // null: no file
};

// CVp1 and CVpF share Canvas.png, so the fourteen codes name thirteen files.
const std::vector<PaperCode> kPapers = {
    {"CVp1"_key, "Canvas.png"},     {"CVp3"_key, "CloseWeave.png"}, {"CVp4"_key, "Parchment.png"},
    {"CVp5"_key, "RoughPaper.png"}, {"CVp7"_key, "PSCanvas.png"},   {"CVp8"_key, "Cardboard.png"},
    {"CVp9"_key, "RoughWeave.png"}, {"CVpA"_key, "BrickWall.png"},  {"CVpB"_key, "CanvasCloth.png"},
    {"CVpC"_key, "HotPress.png"},   {"CVpD"_key, "Leather.png"},    {"CVpE"_key, "Wood.png"},
    {"CVpF"_key, "Canvas.png"},     {"CVpG"_key, "ColdPress.png"},
};

// The rect and format checks come first because memcmp reads both images with the row size of a.
// Rows are addressed from x = 0 and y = 0, so the images must start at the origin.
bool SamePixels(const Image<unsigned char>& a, const Image<unsigned char>& b) {
    if (!(a.GetRect() == b.GetRect()) || !(a.format == b.format)) {
        return false;
    }
    const std::size_t row = std::size_t(a.Width() * a.format.totalChannels);
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.PixelPointer(0, y), b.PixelPointer(0, y), row) != 0) {
            return false;
        }
    }
    return true;
}

TEST(PaperTexture, EveryPaperCodeLoadsFromTheBuildTree) {
    BuildFactory build;
    for (const PaperCode& p : kPapers) {
        SCOPED_TRACE(p.file);
        std::shared_ptr<Image<unsigned char>> paper;
        ASSERT_NO_THROW(paper = LoadPaperTexture(p.code));
        ASSERT_TRUE(paper);
        EXPECT_EQ(paper->format, PixelFormat(kColorSpaceGray, 1, false));
        EXPECT_EQ(paper->GetRect(), Rect(0, 0, 512, 512));
    }
    // The shared file has to give equal pixels; the unequal pair below rules out a loader that
    // returns one picture for every code.
    EXPECT_TRUE(SamePixels(*LoadPaperTexture("CVp1"_key), *LoadPaperTexture("CVpF"_key)));
    EXPECT_FALSE(SamePixels(*LoadPaperTexture("CVp1"_key), *LoadPaperTexture("CVp3"_key)));
}

TEST(PaperTexture, CodesWithoutAFileThrow) {
    BuildFactory build;
    // CVp2 and CVp6 are gaps between valid codes. The colon follows 9 in ASCII, H follows the last
    // valid letter G, and the small g tests that case matters. All of them throw even though the
    // folder is present.
    for (const int code : {"CVp2"_key, "CVp6"_key, "CVp:"_key, "CVpH"_key, "CVpg"_key, 0, -1}) {
        SCOPED_TRACE(code);
        EXPECT_THROW(LoadPaperTexture(code), paper_texture_file_exception);
    }
}

TEST(PaperTexture, NoPaperReadsNothingEvenWithoutAFactoryFolder) {
    TemporaryFactory noProduct(false);
    WarningCatcher warnings;
    EXPECT_EQ(LoadPaperTexture("CVp0"_key), nullptr);
    EXPECT_TRUE(warnings.Caught().isEmpty());
}

// Without a factory folder the path used to start at the file-system root.
TEST(PaperTexture, MissingFactoryFolderThrowsAndSaysWhy) {
    TemporaryFactory noProduct(false);
    WarningCatcher warnings;
    EXPECT_THROW(LoadPaperTexture("CVp1"_key), paper_texture_file_exception);
    ASSERT_EQ(warnings.Caught().size(), 1);
    EXPECT_TRUE(warnings.Caught()[0].contains("no factory data folder"));
    EXPECT_TRUE(warnings.Caught()[0].contains("PaperTextures"));
}

TEST(PaperTexture, GreyWithAlphaIsAcceptedAndColourOrMissingFilesThrow) {
    TemporaryFactory factory;
    ASSERT_TRUE(GreyAlphaImage(3, 2, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60})
                    .save(factory.PaperPath("Canvas.png"), "PNG"));
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(30, 60, 90));
    ASSERT_TRUE(colour.save(factory.PaperPath("CloseWeave.png"), "PNG"));
    QImage mono(3, 2, QImage::Format_Mono);
    mono.fill(0);
    ASSERT_TRUE(mono.save(factory.PaperPath("Parchment.png"), "PNG"));

    for (const int code : {"CVp1"_key, "CVpF"_key}) {
        const auto paper = LoadPaperTexture(code);
        ASSERT_TRUE(paper);
        EXPECT_EQ(paper->format, PixelFormat(kColorSpaceGray, 1, true));
        EXPECT_EQ(paper->GetRect(), Rect(0, 0, 3, 2));
        // Pixel (2, 1) is the last one, index 1 x 3 + 2 = 5, which holds grey 6 and alpha 60.
        EXPECT_EQ(paper->PixelPointer(2, 1)[0], 6);
        EXPECT_EQ(paper->PixelPointer(2, 1)[1], 60);
    }
    // Three different causes end in the same exception: a colour file, a one-bit file, and
    // RoughPaper.png, which was not written to this folder.
    for (const int code : {"CVp3"_key, "CVp4"_key, "CVp5"_key}) {
        SCOPED_TRACE(code);
        EXPECT_THROW(LoadPaperTexture(code), paper_texture_file_exception);
    }
}

// The tile fill turns every value in the lowest quarter above the paper's minimum into 0, a
// cliff that the relief light draws as a hard rim. The shipped papers keep their relief above
// it at the scales a render or a preview lays them at (full size down to a third), so that only
// the one pit that pins their minimum falls into it, and they keep real relief there.
TEST(PaperTexture, ShippedPapersStayAboveTheTileFillsCutAtEveryScale) {
    BuildFactory build;
    for (const PaperCode& p : kPapers) {
        const auto texture = LoadPaperTexture(p.code);
        ASSERT_TRUE(texture);
        for (const double pixelRatio : {1.0, 2.0, 3.0, 4.0}) {
            SCOPED_TRACE(::testing::Message() << p.file << " at pixel ratio " << pixelRatio);
            StageRunInfo<unsigned char> run;
            run.imageRect = Rect(0, 0, 4272, 2848);
            run.inverseScale = pixelRatio;
            std::shared_ptr<SingleChannelImage<unsigned char>> paper;
            ASSERT_GT(ScalePaperTexture(texture, paper, 0.0, run, nullptr, nullptr), 0.0);
            const Rect r = paper->GetRect();
            SingleChannelImage<unsigned char> tile(r);
            DummyAbortTester abort;
            ProgressRange sink;
            FillTileWithPaperTexture(*paper, MeasurePaperValues(*paper), tile, abort, sink);
            long cut = 0;
            int lowest = 255;
            int highest = 0;
            for (int y = r.y0; y < r.y1; ++y) {
                for (int x = r.x0; x < r.x1; ++x) {
                    const int v = *tile.ValuePointer(x, y);
                    cut += v == 0;
                    // Zeros are left out of the range, otherwise the one pit would make a flat
                    // paper look as if it had relief. If every value were 0, the difference would
                    // be 0 - 255 and the last check would fail.
                    if (v != 0) {
                        lowest = std::min(lowest, v);
                        highest = std::max(highest, v);
                    }
                }
            }
            // On a 512 x 512 tile the limit would allow at most 262 zero pixels.
            EXPECT_LT(double(cut) / double(r.Width() * r.Height()), 0.001);
            EXPECT_GE(highest - lowest, 30);
        }
    }
}

}  // namespace
}  // namespace pigmora
