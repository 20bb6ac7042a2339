// How PigmoraStudio, started as a process, treats the files beside the photos it saves: the
// outputs a user cannot write, and what a save killed half-way left behind.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "imageio/TemporarySaveFolder.h"
#include "tests/app/AppTestSupport.h"
#include "tests/imageio/ImageFileFixtures.h"

namespace pigmora {
namespace {

class SaveProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reachable by the unprivileged user the tests may run the program as.
        ASSERT_TRUE(QFile::setPermissions(
            dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadOther | QFileDevice::ExeOther));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("home/runtime"));
    }
    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    // Gives what the run writes to the user it runs as.
    void Own(const QString& name) const {
        if (user_) {
            ASSERT_EQ(::chown(QFile::encodeName(P(name)).constData(), user_->uid, user_->gid), 0)
                << name.toStdString();
        }
    }
    QString Photo(const QString& source, const QString& as) const {
        test::CopyPhoto(dir_, source, as);
        Own(as);
        return P(as);
    }
    using Run = test::ProgramRun;
    // PigmoraStudio with its preferences and runtime folder under home, as user_ when set.
    Run RunToEnd(const QStringList& arguments) const {
        for (const char* folder : {"home", "home/runtime"})
            Own(folder);
        ::chmod(QFile::encodeName(P("home/runtime")).constData(), 0700);
        QProcess studio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", P("home"));
        env.insert("XDG_CONFIG_HOME", P("home/config"));
        env.insert("XDG_RUNTIME_DIR", P("home/runtime"));
        env.insert("PIGMORA_USER_APPDATA", P("home/user"));
        studio.setProcessEnvironment(env);
        studio.setWorkingDirectory(dir_.path());
        if (user_) {
            const uid_t uid = user_->uid;
            const gid_t gid = user_->gid;
            studio.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(125);
            });
        }
        studio.start(PIGMORA_STUDIO_PATH, arguments);
        return test::WaitForTheEnd(studio, 120000);
    }

    QTemporaryDir dir_;
    // The unprivileged user to run as where the tests run as root; none otherwise.
    struct User {
        uid_t uid;
        gid_t gid;
    };
    std::optional<User> user_;
};

// What the user running cannot write (a folder of mode 555 here, which root could write all the
// same) is refused before its photo would be painted and named in the report, and the other
// photos are painted.
TEST_F(SaveProcessTest, OutputsTheUserCannotWriteAreRefusedAndNeverPainted) {
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "running as root, and there is no user 'nobody' to run as";
        user_ = User{nobody->pw_uid, nobody->pw_gid};
    }
    Photo("chelsea.jpg", "a.jpg");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("locked"));
    Photo("rocket.jpg", "locked/b.jpg");
    Own(".");
    Own("locked");
    ASSERT_EQ(::chmod(QFile::encodeName(P("locked")).constData(), 0555), 0);
    const Run run = RunToEnd({"-no-ui", "a.jpg", "locked/b.jpg"});
    SCOPED_TRACE(run.err.toStdString());
    EXPECT_EQ(run.exitCode, 1);
    const QString refusal = "Unable to save 'locked/b.jpg' to '" + P("locked/b-Pigmora.jpg") +
                            "': '" + P("locked") + "': Permission denied. Unable to write image.";
    const qsizetype refused = run.err.indexOf(refusal);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(run.err.count(refusal), 1);
    EXPECT_EQ(run.out, P("a-Pigmora.jpg") + "\n");
    struct stat painting {};
    ASSERT_EQ(::stat(QFile::encodeName(P("a-Pigmora.jpg")).constData(), &painting), 0);
    EXPECT_EQ(painting.st_uid, user_ ? user_->uid : ::geteuid()) << "written as that user";
    EXPECT_EQ(QDir(P("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"b.jpg"});
}

// A save killed half-way leaves its hidden folder beside the photo; the next save there removes
// it, and leaves alone the folder of a save still running (this process holds one) and the
// user's own hidden files.
TEST_F(SaveProcessTest, TheNextSaveRemovesWhatAKilledSaveLeftBesideThePhoto) {
    Photo("chelsea.jpg", "a.jpg");
    const QString killed = P(".a-Pigmora.jpg.pigmora-oQFwwh");
    ASSERT_TRUE(QDir().mkpath(killed));
    ASSERT_EQ(::chmod(QFile::encodeName(killed).constData(), 0700), 0);
    test::WriteBytes(killed + "/painting.jpg", "half a painting");
    test::WriteBytes(killed + "/painting.jpg._00_", "half the toolkit's copy");
    TemporarySaveFolder running(P("a-Pigmora.jpg"));
    ASSERT_FALSE(running.FilePath().isEmpty());
    test::WriteBytes(running.FilePath(), "being written");
    test::WriteBytes(P(".a.oQFwwh.jpg"), "the user's own");

    const Run run = RunToEnd({"-no-ui", "a.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList expected{".a.oQFwwh.jpg", "a-Pigmora.jpg", "a.jpg", "home",
                         QFileInfo(running.FilePath()).path().section('/', -1)};
    expected.sort();
    EXPECT_EQ(QDir(dir_.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                  .join(' ')
                  .toStdString(),
              expected.join(' ').toStdString());
    EXPECT_EQ(test::FileBytes(running.FilePath()), "being written");
}

}  // namespace
}  // namespace pigmora
