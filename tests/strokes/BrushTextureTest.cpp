/*
 * Checks that brush PNGs end up in the right slot of a table of groups and kinds, and that bad
 * requests leave it unchanged. A TextureList hands out one BrushTexture per group, and LoadTexture
 * appends a grey-plus-alpha image to one of its kinds and reports 0 or -1 in result. The small
 * tests use a temporary factory folder with good and unsuitable files. The last test expands a
 * table of media into file names, loads them from the build tree and compares the names with the
 * folder's contents.
 */
#include "strokes/BrushTexture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <set>
#include <string>
#include <vector>

#include "TextureTestSupport.h"
#include "image/RenderException.h"
#include "strokes/TextureList.h"

namespace pigmora {
namespace {

using testing::BuildFactory;
using testing::GreyAlphaImage;
using testing::TemporaryFactory;
using testing::WarningCatcher;

// Groups outside 0 to 3 are pulled to the nearest end: -1 gives group 0 and 7 gives group 3.
// Comparing the returned pointers shows that the same object comes back, not an equal one.
TEST(TextureList, ClampsTheGroupAndGivesEachGroupItsOwnKinds) {
    const TextureList list(4, 2);
    EXPECT_EQ(list.GroupCount(), 4);
    EXPECT_EQ(list.GetBrushTexture(-1), list.GetBrushTexture(0));
    EXPECT_EQ(list.GetBrushTexture(7), list.GetBrushTexture(3));
    std::set<BrushTexture*> distinct;
    for (int g = 0; g < 4; ++g) {
        const auto texture = list.GetBrushTexture(g);
        ASSERT_TRUE(texture);
        distinct.insert(texture.get());
        EXPECT_EQ(texture->KindCount(), 2);
        EXPECT_TRUE(texture->GetTextures(0).empty());
        EXPECT_TRUE(texture->GetTextures(1).empty());
    }
    EXPECT_EQ(distinct.size(), 4u);
}

// A list without groups had no group for GetBrushTexture to return.
TEST(TextureList, RefusesListsWithoutGroupsOrWithNegativeKinds) {
    EXPECT_THROW(TextureList(0, 2), RenderException);
    EXPECT_THROW(TextureList(-3, 2), RenderException);
    EXPECT_THROW(TextureList(1, -1), RenderException);
    EXPECT_NO_THROW(TextureList(1, 0));
}

TEST(BrushTexture, KindOutOfRangeThrowsBeforeLookingForAFile) {
    // No factory folder at all: a kind that were checked after the path would give -1 and a
    // warning instead of the exception.
    TemporaryFactory noProduct(false);
    WarningCatcher warnings;
    BrushTexture texture(2);
    for (const int kind : {2, -1, 100}) {
        SCOPED_TRACE(kind);
        // 7 is neither the 0 of a good load nor the -1 of a failed one, so finding it afterwards
        // proves that the exception came before result was written.
        KVResult result = 7;
        EXPECT_THROW(texture.LoadTexture(result, "PaintBrush1-00.png", kind), RenderException);
        EXPECT_EQ(result, 7);
        EXPECT_THROW(texture.GetTextures(kind), RenderException);
        EXPECT_THROW(texture.AppendTexture(kind, nullptr), RenderException);
    }
    EXPECT_TRUE(warnings.Caught().isEmpty());
    EXPECT_TRUE(texture.GetTextures(0).empty());
    EXPECT_TRUE(texture.GetTextures(1).empty());
}

// Writes five PNG files of 3 by 2 pixels before each test. Only GreyAlpha.png has the one grey
// channel plus alpha that LoadTexture accepts; the others each miss that format in a different
// way.
class BrushFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The greys and the alphas run row by row, so pixel (1, 0) is entry 1 of both lists, 40
        // and 128, and pixel (2, 1) is entry 5, 255 and 3. The load test reads back exactly these
        // two.
        ASSERT_TRUE(GreyAlphaImage(3, 2, {0, 40, 80, 120, 160, 255}, {255, 128, 0, 1, 2, 3})
                        .save(factory_.BrushPath("GreyAlpha.png"), "PNG"));
        QImage grey(3, 2, QImage::Format_Grayscale8);
        grey.fill(9);
        ASSERT_TRUE(grey.save(factory_.BrushPath("GreyOnly.png"), "PNG"));
        QImage colour(3, 2, QImage::Format_ARGB32);
        colour.fill(qRgba(200, 10, 10, 255));
        ASSERT_TRUE(colour.save(factory_.BrushPath("ColourAlpha.png"), "PNG"));
        QImage colourOpaque(3, 2, QImage::Format_RGB32);
        colourOpaque.fill(qRgb(1, 2, 3));
        ASSERT_TRUE(colourOpaque.save(factory_.BrushPath("Colour.png"), "PNG"));
        QImage mono(3, 2, QImage::Format_Mono);
        mono.fill(1);
        ASSERT_TRUE(mono.save(factory_.BrushPath("Mono.png"), "PNG"));
    }

    TemporaryFactory factory_;
};

TEST_F(BrushFiles, GreyWithAlphaLoadsAndTwiceGivesTwoEntries) {
    BrushTexture texture(2);
    KVResult result = -1;
    texture.LoadTexture(result, "GreyAlpha.png", 1);
    ASSERT_EQ(result, 0);
    texture.LoadTexture(result, "GreyAlpha.png", 1);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(texture.GetTextures(0).empty());
    const auto list = texture.GetTextures(1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0], list[1]);
    const Image<unsigned char>& image = *list[0];
    EXPECT_EQ(image.format, PixelFormat(kColorSpaceGray, 1, true));
    EXPECT_EQ(image.GetRect(), Rect(0, 0, 3, 2));
    const unsigned char* p = image.PixelPointer(1, 0);
    EXPECT_EQ(p[0], 40);
    EXPECT_EQ(p[1], 128);
    p = image.PixelPointer(2, 1);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 3);
    // The copy shares the images, not the list.
    auto copy = texture.GetTextures(1);
    copy.clear();
    EXPECT_EQ(texture.GetTextures(1).size(), 2u);
    EXPECT_EQ(texture.GetTextures(1)[0], list[0]);
}

TEST_F(BrushFiles, MissingOrUnsuitableFilesFailWithoutAppending) {
    for (const char* file :
         {"Missing.png", "GreyOnly.png", "ColourAlpha.png", "Colour.png", "Mono.png"}) {
        SCOPED_TRACE(file);
        BrushTexture texture(1);
        // Starts at the success value so that -1 can only come from the load.
        KVResult result = 0;
        texture.LoadTexture(result, file, 0);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(texture.GetTextures(0).empty());
    }
}

// Without a factory folder the path used to start at the file-system root.
TEST(BrushTexture, MissingFactoryFolderFailsTheLoadAndSaysWhy) {
    TemporaryFactory noProduct(false);
    WarningCatcher warnings;
    BrushTexture texture(1);
    KVResult result = 0;
    // Kind 0 is valid, so unlike the range test this call gets as far as the path and fails with
    // -1 and one warning, without an exception.
    texture.LoadTexture(result, "PaintBrush1-00.png", 0);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(texture.GetTextures(0).empty());
    ASSERT_EQ(warnings.Caught().size(), 1);
    EXPECT_TRUE(warnings.Caught()[0].contains("no factory data folder"));
}

// The brush sets the media load, as the texture generator writes them: "<stem><group>-<kind>
// <variant>.png" with groups from 1 (no group digit where a medium has one group).
struct BrushSet {
    const char* medium;
    const char* stem;
    bool numberedGroups;
    std::vector<std::vector<int>> variants;  // per group, per kind
};

// group and kind are the zero-based indices used for loading, while the group digit inside name
// counts from 1.
struct BrushFile {
    std::string name;
    int group;
    int kind;
};

// Lists the files by group, then kind, then variant. Oil Paint's first row {4, 1} gives
// PaintBrush1-00.png to PaintBrush1-03.png and then PaintBrush1-10.png; a count of 0 gives no
// file. Kind and variant stand side by side with no separator, so both must stay below 10 or two
// files could get one name.
std::vector<BrushFile> FilesOf(const BrushSet& set) {
    std::vector<BrushFile> files;
    for (std::size_t g = 0; g < set.variants.size(); ++g) {
        for (std::size_t k = 0; k < set.variants[g].size(); ++k) {
            for (int v = 0; v < set.variants[g][k]; ++v) {
                const std::string group = set.numberedGroups ? std::to_string(g + 1) : "";
                files.push_back(
                    {set.stem + group + "-" + std::to_string(k) + std::to_string(v) + ".png",
                     int(g), int(k)});
            }
        }
    }
    return files;
}

const std::vector<BrushSet>& MediaBrushSets() {
    static const std::vector<BrushSet> sets = {
        {"Oil Paint", "PaintBrush", true, {{4, 1}, {2, 1}, {2, 1}, {4, 0}}},
        {"Impasto", "ImpastoBrush", true, {{1, 3, 1}, {1, 2, 1}, {1, 2, 1}, {1, 2, 1}}},
        {"Pastel", "PastelBrush", true, {{4, 1}, {2, 1}, {2, 1}, {4, 1}}},
        {"Pencil Sketch", "PencilBrush", true, {{2, 1}, {2, 1}, {2, 1}, {2, 1}}},
        {"Pen and Ink", "InkBrush", true, {{3, 1}, {3, 1}, {3, 1}, {3, 1}}},
        {"Color Pencil", "ColorPencilBrush", false, {{2, 1}}},
        {"Watercolor", "WatercolorBrush", true, {{3, 1}, {3, 1}, {2, 1}, {3, 1}}},
        {"Comics", "Comics", true, {{2, 2}, {2, 2}, {2, 2}, {2, 2}}},
    };
    return sets;
}

// Pointillism numbers its dabs from 1 and has no kind digit.
const std::vector<BrushFile> kPointillism = {
    {"PointillismBrush-1.png", 0, 0},
    {"PointillismBrush-2.png", 0, 0},
    {"PointillismBrush-3.png", 0, 0},
};

void LoadSet(const char* medium, int groups, int kinds, const std::vector<BrushFile>& files) {
    SCOPED_TRACE(medium);
    TextureList list(groups, kinds);
    const std::vector<std::size_t> none(static_cast<std::size_t>(kinds), 0);
    std::vector<std::vector<std::size_t>> expected(static_cast<std::size_t>(groups), none);
    for (const BrushFile& f : files) {
        SCOPED_TRACE(f.name);
        KVResult result = -1;
        list.GetBrushTexture(f.group)->LoadTexture(result, QString::fromStdString(f.name), f.kind);
        ASSERT_EQ(result, 0);
        ++expected[std::size_t(f.group)][std::size_t(f.kind)];
    }
    // Visits the empty slots too: Oil Paint's fourth group has no image of kind 1, and one put
    // there by mistake would show up as 1 against 0.
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < kinds; ++k) {
            const auto images = list.GetBrushTexture(g)->GetTextures(k);
            EXPECT_EQ(images.size(), expected[std::size_t(g)][std::size_t(k)]) << g << " " << k;
            for (const auto& image : images) {
                EXPECT_EQ(image->format, PixelFormat(kColorSpaceGray, 1, true));
                EXPECT_FALSE(image->IsEmpty());
            }
        }
    }
}

TEST(BrushTexture, EveryMediumsBrushSetLoadsFromTheBuildTree) {
    BuildFactory build;
    std::set<std::string> named;
    for (const BrushSet& set : MediaBrushSets()) {
        // The widest row sets the number of kinds for the whole list, 3 for Impasto and 2 for Oil
        // Paint, so each kind index from FilesOf is in range.
        int kinds = 0;
        for (const auto& group : set.variants) {
            kinds = std::max(kinds, int(group.size()));
        }
        const auto files = FilesOf(set);
        LoadSet(set.medium, int(set.variants.size()), kinds, files);
        for (const BrushFile& f : files) {
            named.insert(f.name);
        }
    }
    LoadSet("Pointillism", 1, 1, kPointillism);
    for (const BrushFile& f : kPointillism) {
        named.insert(f.name);
    }

    // Every brush the generator writes belongs to one of the sets above.
    const QStringList written =
        QDir(BuildFactory::Root() + "/BrushTextures").entryList({"*.png"}, QDir::Files);
    ASSERT_FALSE(written.isEmpty()) << "no brushes below " << PIGMORA_FACTORY_DATA_DIR;
    std::set<std::string> onDisk;
    for (const QString& file : written) {
        onDisk.insert(file.toStdString());
    }
    // Set equality works both ways: a file on disk that no set names fails, and so does a listed
    // name with no file on disk.
    EXPECT_EQ(onDisk, named);
}

}  // namespace
}  // namespace pigmora
