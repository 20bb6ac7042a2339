#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/RuntimeFolder.h"
#include "support/ScopedEnvironment.h"

namespace pigmora {
namespace {

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Unset, the runtime folder becomes a private one of this user's; a folder at the usual place
// with loose permissions is tightened, and a link planted there is never followed.
TEST(RuntimeFolderTest, AnUnsetRuntimeFolderBecomesAPrivateOneOfOurOwn) {
    QTemporaryDir tmp;
    const test::ScopedEnvironment tmpdir("TMPDIR", tmp.path());
    const QString usual = tmp.path() + "/pigmora-runtime-" + QString::number(::geteuid());
    const auto take = [] {
        const test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", QString());
        UsePrivateRuntimeFolderWhenUnset();
        return qEnvironmentVariable("XDG_RUNTIME_DIR");
    };

    EXPECT_EQ(take(), usual);
    EXPECT_EQ(ModeOf(usual), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
    EXPECT_EQ(take(), usual);
    EXPECT_EQ(ModeOf(usual), 0700u);

    ASSERT_TRUE(QDir(usual).removeRecursively());
    QDir(tmp.path()).mkdir("elsewhere");
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", usual));
    const QString fresh = take();
    EXPECT_NE(fresh, usual);
    EXPECT_TRUE(fresh.startsWith(tmp.path() + "/pigmora-runtime-")) << fresh.toStdString();
    EXPECT_EQ(ModeOf(fresh), 0700u);

    const test::ScopedEnvironment given("XDG_RUNTIME_DIR", tmp.path() + "/given");
    UsePrivateRuntimeFolderWhenUnset();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), tmp.path() + "/given");
}

}  // namespace
}  // namespace pigmora
