#include "imageio/TemporarySaveFolder.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include <gtest/gtest.h>

#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

class TemporarySaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = QStringLiteral(PIGMORA_TEST_OUTPUT_DIR "/imageio/TemporarySaveFolder_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
    }
    QString Path(const QString& name) const { return dir_ + "/" + name; }
    QStringList Entries(const QString& folder = {}) const {
        return QDir(folder.isEmpty() ? dir_ : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // A folder as a save killed half-way leaves it: nobody holds it any more.
    QString Folder(const QString& name, const QStringList& files, int mode = 0700) const {
        EXPECT_TRUE(QDir().mkpath(Path(name)));
        for (const QString& file : files)
            test::WriteBytes(Path(name) + "/" + file, "part of a painting");
        EXPECT_EQ(::chmod(QFile::encodeName(Path(name)).constData(), mode_t(mode)), 0);
        return Path(name);
    }

    QString dir_;
};

// The folder of a save in progress is locked, so the next save beside it leaves it alone; what
// a killed save left, nobody holds, and it goes; anything that is not certainly one of them
// stays.
TEST_F(TemporarySaveFolderTest, OnlyLeftoversThatNobodyHoldsAreRemoved) {
    auto running = std::make_unique<TemporarySaveFolder>(Path("c2.jpg"));
    ASSERT_FALSE(running->FilePath().isEmpty()) << running->Error();
    const QString runningFolder = QFileInfo(running->FilePath()).fileName() == "painting.jpg"
                                      ? QFileInfo(running->FilePath()).path()
                                      : QString();
    ASSERT_FALSE(runningFolder.isEmpty()) << running->FilePath().toStdString();
    EXPECT_TRUE(TemporarySaveFolder::IsFolderName(QFileInfo(runningFolder).fileName()));
    test::WriteBytes(running->FilePath(), "being written");

    Folder(".c2.jpg.pigmora-oQFwwh", {"painting.jpg", "painting.jpg._00_"});
    Folder(".other.tif.pigmora-Ab12Cd", {});
    const QStringList kept = {
        Folder(".c2.jpg.pigmora-notes0", {"painting.jpg", "notes.txt"}),
        Folder(".c2.jpg.pigmora-shared", {"painting.jpg"}, 0755),
        Folder(".c2.jpg.pigmora-short", {}),
        Folder("c2.jpg.pigmora-hidden", {}),
    };
    test::WriteBytes(Path(".c2.oQFwwh.jpg"), "a file of the user's");
    test::WriteBytes(Path(".c2.jpg.pigmora-plain1"), "a file of the user's");
    ASSERT_TRUE(QFile::link(Path(".c2.jpg.pigmora-notes0"), Path(".c2.jpg.pigmora-link00")));

    TemporarySaveFolder::RemoveLeftovers(dir_);
    QStringList expected = {".c2.jpg.pigmora-link00", ".c2.jpg.pigmora-plain1", ".c2.oQFwwh.jpg",
                            QFileInfo(runningFolder).fileName()};
    for (const QString& folder : kept)
        expected.append(QFileInfo(folder).fileName());
    expected.sort();
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Entries(Path(".c2.jpg.pigmora-notes0")), (QStringList{"notes.txt", "painting.jpg"}));
    EXPECT_EQ(test::ReadBytes(running->FilePath()), "being written");

    // A save that ends, whichever way, takes its folder with it.
    running.reset();
    EXPECT_FALSE(QFileInfo::exists(runningFolder));
    QString committedFolder;
    {
        TemporarySaveFolder committed(Path("c2.jpg"));
        committedFolder = QFileInfo(committed.FilePath()).path();
        test::WriteBytes(committed.FilePath(), "the painting");
        test::WriteBytes(committed.FilePath() + "._00_", "the toolkit's copy");
        EXPECT_EQ(committed.Commit(), 0);
    }
    EXPECT_EQ(test::ReadBytes(Path("c2.jpg")), "the painting");
    EXPECT_FALSE(QFileInfo::exists(committedFolder));
}

// The folder's name stays within a file name's limit for the longest target names, and the
// new file has the suffix in the case the XMP toolkit knows.
TEST_F(TemporarySaveFolderTest, AnyTargetNameGetsAFolderAndAKnownSuffix) {
    for (const QString& name : {QString(250, QChar('n')) + ".jpg", QString("SHOUT.JPG")}) {
        TemporarySaveFolder folder(Path(name));
        ASSERT_FALSE(folder.FilePath().isEmpty()) << folder.Error();
        EXPECT_EQ(QFileInfo(folder.FilePath()).fileName(), "painting.jpg");
        test::WriteBytes(folder.FilePath(), "the painting");
        EXPECT_EQ(folder.Commit(), 0);
        EXPECT_TRUE(QFileInfo::exists(Path(name)));
    }
}

}  // namespace
}  // namespace pigmora
