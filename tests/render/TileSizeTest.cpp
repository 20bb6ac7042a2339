// The tile side of a final render: memory and preference in, a multiple of 16 of at least 512
// out, read anew for every render.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "render/Pigmora.h"
#include "render/TileSize.h"

namespace pigmora {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kGiB = 1024ull * kMiB;

class TileSizeTest : public ::testing::Test {
protected:
    // Both overrides outlast the test that sets them, so they are undone here. 0 bytes brings back
    // the machine's own memory, and a null reader lets the stored setting count again, which the
    // settings test relies on.
    void TearDown() override {
        SetPhysicalMemoryForTests(0);
        SetSpeedFactorReaderForTests(nullptr);
    }
    static void UsePreference(int value) {
        // The value is captured by copy because the reader runs after this function has returned.
        SetSpeedFactorReaderForTests([value] { return value; });
    }
};

TEST_F(TileSizeTest, SideFollowsMemoryAndPreference) {
    struct Case {
        std::uint64_t memory;
        int sides[3];  // at preference 0, 50, 100
    };
    // The sides agree with 2000 * sqrt(MiB * share / 400), the share running from 0.1 at
    // preference 0 to 0.3 at 100. For 1 GiB at 50, sqrt(1024 * 0.2 / 400) = 0.7155 gives 1431.1,
    // raised to 1440. Rounding comes last, so four times the memory turns 1024 into 2032, not
    // 2048.
    const Case cases[] = {
        {256 * kMiB, {512, 720, 880}},  {1 * kGiB, {1024, 1440, 1760}},
        {2 * kGiB, {1440, 2032, 2480}}, {4 * kGiB, {2032, 2864, 3520}},
        {8 * kGiB, {2864, 4048, 4960}}, {16 * kGiB, {4048, 5728, 7024}},
        {64 * kMiB, {512, 512, 512}},
    };
    const int preferences[3] = {0, 50, 100};
    for (const Case& c : cases) {
        SetPhysicalMemoryForTests(c.memory);
        EXPECT_EQ(PhysicalMemoryBytes(), c.memory);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message()
                         << c.memory / kMiB << " MiB, preference " << preferences[i]);
            UsePreference(preferences[i]);
            EXPECT_EQ(PipelineTileSide(), c.sides[i]);
            // Passing the figures openly ties them to those behind PipelineTileSide: a change on
            // one side only fails here.
            EXPECT_EQ(ComputeTileSide(float(preferences[i]) * 0.01f, 2000, 400, 0.1f, 0.3f),
                      c.sides[i]);
        }
    }
    // Everything between the ends stays at the minimum with little memory.
    SetPhysicalMemoryForTests(64 * kMiB);
    for (int preference : {1, 25, 75, 99}) {
        UsePreference(preference);
        EXPECT_EQ(PipelineTileSide(), 512) << preference;
    }
}

TEST_F(TileSizeTest, SideIsRaisedToAMultipleOf16AndTo512) {
    // With 1 MiB, a share of 1 and one reference mebibyte the computed side is exactly b.
    SetPhysicalMemoryForTests(kMiB);
    // 513 goes up to 33 * 16 = 528 while 528 stays, so exact multiples are left alone. Below 512
    // the minimum decides: 100 would round to 112 but gives 512.
    const std::pair<int, int> cases[] = {
        {512, 512},   {513, 528}, {527, 528}, {528, 528}, {1024, 1024},
        {1025, 1040}, {511, 512}, {497, 512}, {100, 512}, {0, 512},
    };
    for (const auto& [computed, side] : cases) {
        EXPECT_EQ(ComputeTileSide(0.0f, computed, 1, 1.0f, 1.0f), side) << computed;
    }
}

TEST_F(TileSizeTest, MachineMemoryIsUsedWithoutOverride) {
    SetPhysicalMemoryForTests(0);
    EXPECT_GT(PhysicalMemoryBytes(), 64 * kMiB);
    const int side = PipelineTileSide();
    EXPECT_GE(side, 512);
    EXPECT_EQ(side % 16, 0);
}

TEST_F(TileSizeTest, PipelinesCutWithTheSideOfTheCurrentPreference) {
    SetPhysicalMemoryForTests(1 * kGiB);
    Pigmora filter;
    const Rect image(-5, 7, 2995, 2007);

    UsePreference(50);
    EXPECT_EQ(filter.Pipeline8().GetTiles(image), image.SplitIntoTiles(1440));
    EXPECT_EQ(filter.Pipeline16().GetTiles(image), image.SplitIntoTiles(1440));

    // A changed preference counts at the next render, with the same pipeline.
    UsePreference(100);
    EXPECT_EQ(filter.Pipeline8().GetTiles(image), image.SplitIntoTiles(1760));
    EXPECT_EQ(filter.Pipeline16().GetTiles(image), image.SplitIntoTiles(1760));

    // At 300 x 200 the image fits inside the current side of 1760, so it stays one tile and keeps
    // its offset.
    const Rect small(3, 4, 303, 204);
    EXPECT_EQ(filter.Pipeline8().GetTiles(small), std::vector<Rect>{small});
    EXPECT_EQ(filter.Pipeline16().GetTiles(small), std::vector<Rect>{small});
}

// The preference as the application stores it, in a settings folder of the test's own.
TEST_F(TileSizeTest, PreferenceIsReadFromTheApplicationSettings) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A new path counts only for QSettings objects created afterwards, so this precedes the first
    // of them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    SetPhysicalMemoryForTests(1 * kGiB);
    struct Case {
        QVariant stored;  // invalid: not stored
        int side;
    };
    // With nothing stored the side is that of preference 50. Text that is no number counts as 0,
    // and numeric text as its number.
    const Case cases[] = {
        {QVariant(), 1440},       {QVariant(0), 1024},     {QVariant(100), 1760},
        {QVariant("fast"), 1024}, {QVariant("100"), 1760},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        {
            // The inner scope destroys the object, which writes out its changes, before the side
            // is asked for.
            QSettings settings;
            settings.remove("Favor Speed Factor");
            if (c.stored.isValid())
                settings.setValue("Favor Speed Factor", c.stored);
        }
        EXPECT_EQ(PipelineTileSide(), c.side);
    }
    {
        QSettings settings;
        settings.remove("Favor Speed Factor");
    }
    // The path is a static of QSettings and would carry over into later tests. The checks above
    // are EXPECTs, so a mismatch does not skip this step.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace
}  // namespace pigmora
