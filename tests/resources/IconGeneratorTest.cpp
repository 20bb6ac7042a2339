// The icon generator is the source of the icons and of the preview's pictures: two runs must
// write the same bytes, and the resource list it writes must name exactly the files it painted.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pigmora {
namespace {

// The picture sets: the windows' icons, the preview's and the upload dialog's own pictures.
struct PictureSet {
    QStringList options;
    const char* qrc;
};
const PictureSet kSets[] = {{{}, "icons.qrc"},
                            {{QStringLiteral("--preview")}, "preview.qrc"},
                            {{QStringLiteral("--online")}, "online.qrc"}};

bool RunGenerator(const QString& folder, const QStringList& options = {}) {
    QProcess generator;
    generator.start(QStringLiteral(PIGMORA_MAKE_ICONS_PATH), options + QStringList{folder});
    return generator.waitForFinished(60000) && generator.exitStatus() == QProcess::NormalExit &&
           generator.exitCode() == 0;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The painted files below a folder, as paths relative to it, sorted; the lists left out.
QStringList Painted(const QString& root) {
    QStringList files;
    for (QDirIterator it(root, {QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

TEST(IconGenerator, TwoRunsWriteTheSameBytes) {
    for (const PictureSet& set : kSets) {
        SCOPED_TRACE(set.qrc);
        QTemporaryDir first;
        QTemporaryDir second;
        ASSERT_TRUE(RunGenerator(first.path(), set.options));
        ASSERT_TRUE(RunGenerator(second.path(), set.options));
        const QStringList files = Painted(first.path());
        ASSERT_FALSE(files.isEmpty());
        EXPECT_EQ(files, Painted(second.path()));
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray bytes = Bytes(first.path() + "/" + name);
            EXPECT_FALSE(bytes.isEmpty());
            EXPECT_EQ(bytes, Bytes(second.path() + "/" + name));
        }
        EXPECT_EQ(Bytes(first.path() + "/" + set.qrc), Bytes(second.path() + "/" + set.qrc));
    }
}

TEST(IconGenerator, TheResourceListNamesExactlyThePaintedFiles) {
    for (const PictureSet& set : kSets) {
        SCOPED_TRACE(set.qrc);
        QTemporaryDir dir;
        ASSERT_TRUE(RunGenerator(dir.path(), set.options));
        QStringList listed;
        const QString qrc = QString::fromUtf8(Bytes(dir.path() + "/" + set.qrc));
        const QRegularExpression file(QStringLiteral("<file>([^<]+)</file>"));
        for (auto it = file.globalMatch(qrc); it.hasNext();) {
            listed << it.next().captured(1);
        }
        listed.sort();
        EXPECT_EQ(listed, Painted(dir.path()));
    }
}

TEST(IconGenerator, RefusesABadCommandLineAndAnUnwritableFolder) {
    QProcess generator;
    generator.start(QStringLiteral(PIGMORA_MAKE_ICONS_PATH), {});
    ASSERT_TRUE(generator.waitForFinished(60000));
    EXPECT_EQ(generator.exitCode(), 1);
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/icons");  // a file where the folder must go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(RunGenerator(dir.path()));
}

}  // namespace
}  // namespace pigmora
