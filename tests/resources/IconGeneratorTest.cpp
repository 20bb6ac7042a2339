// The icon generator is the source of the icons: two runs must write the same bytes, and the
// resource list it writes must name exactly the files it painted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pigmora {
namespace {

bool RunGenerator(const QString& folder) {
    QProcess generator;
    generator.start(QStringLiteral(PIGMORA_MAKE_ICONS_PATH), {folder});
    return generator.waitForFinished(60000) && generator.exitStatus() == QProcess::NormalExit &&
           generator.exitCode() == 0;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(IconGenerator, TwoRunsWriteTheSameBytes) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(RunGenerator(first.path()));
    ASSERT_TRUE(RunGenerator(second.path()));
    const QStringList files = QDir(first.path() + "/icons").entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files, QDir(second.path() + "/icons").entryList(QDir::Files, QDir::Name));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = Bytes(first.path() + "/icons/" + name);
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, Bytes(second.path() + "/icons/" + name));
    }
    EXPECT_EQ(Bytes(first.path() + "/icons.qrc"), Bytes(second.path() + "/icons.qrc"));
}

TEST(IconGenerator, TheResourceListNamesExactlyThePaintedFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(RunGenerator(dir.path()));
    QStringList listed;
    const QString qrc = QString::fromUtf8(Bytes(dir.path() + "/icons.qrc"));
    const QRegularExpression file(QStringLiteral("<file>icons/([^<]+)</file>"));
    for (auto it = file.globalMatch(qrc); it.hasNext();) {
        listed << it.next().captured(1);
    }
    listed.sort();
    EXPECT_EQ(listed, QDir(dir.path() + "/icons").entryList(QDir::Files, QDir::Name));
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
