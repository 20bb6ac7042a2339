// A whole machine in a temporary folder: an installation prefix, the machine store, and the
// home of an unprivileged user (nobody) who invoked the uninstaller through sudo. The
// environment points every store and folder there for the fixture's lifetime. Most cases
// need root (to own the roots and to act as another user) and are skipped without it.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "platform/RegistryStore.h"
#include "support/ScopedEnvironment.h"
#include "uninstall/Registration.h"
#include "uninstall/UninstallSteps.h"

namespace pigmora::uninstall::test {

inline constexpr uid_t kNobody = 65534;
inline const QString kProduct = QStringLiteral("Pigmora 3");

inline void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

inline bool Exists(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

inline void GiveTo(const QString& path, uid_t uid) {
    ASSERT_EQ(lchown(QFile::encodeName(path).constData(), uid, uid), 0) << qPrintable(path);
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(lchown(QFile::encodeName(it.next()).constData(), uid, uid), 0);
    }
}

// Every path below folder with its size, to tell whether a run changed anything.
inline QStringList Listing(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray bytes;
        if (!QFileInfo(path).isDir() && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        out << path + " " + QString::fromUtf8(bytes.toHex());
    }
    out.sort();
    return out;
}

// Runs work in a child that has dropped root for nobody, so a case that names a system
// folder cannot harm the machine whatever the code under test does; the child's exit status
// is work's result (0..255).
inline int RunAsNobody(const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        gid_t group = kNobody;
        if (setgroups(1, &group) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(254);
        _exit(work() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UninstallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the uninstaller's cases need root";
        base_ = dir_.path();
        ASSERT_EQ(chmod(QFile::encodeName(base_).constData(), 0755), 0);
        prefix_ = base_ + "/prefix";
        program_ = prefix_ + "/lib/Corvane/" + kProduct;
        data_ = prefix_ + "/share/Corvane/" + kProduct;
        home_ = base_ + "/home";
        config_ = home_ + "/.config";
        presets_ = config_ + "/Adobe/Lightroom/External Editor Presets";
        for (const QString& folder : {program_, data_, prefix_ + "/share/applications",
                                      base_ + "/machine", config_, home_ + "/.local/share"})
            QDir().mkpath(folder);
        environment_.push_back(Set("HOME", home_));
        environment_.push_back(Set("XDG_CONFIG_HOME", config_));
        environment_.push_back(Set("XDG_DATA_HOME", home_ + "/.local/share"));
        environment_.push_back(Set("PIGMORA_MACHINE_REGISTRY", base_ + "/machine"));
        environment_.push_back(Set("PIGMORA_COMMON_APPDATA", prefix_ + "/share"));
        environment_.push_back(Set("SUDO_UID", QString::number(kNobody)));
        environment_.push_back(Set("SUDO_GID", QString::number(kNobody)));
        environment_.push_back(Set("PIGMORA_LIGHTROOM_PRESETS", ""));
    }

    static std::unique_ptr<pigmora::test::ScopedEnvironment> Set(const char* name,
                                                                 const QString& value) {
        return std::make_unique<pigmora::test::ScopedEnvironment>(name, value);
    }

    RegistryStore User() const { return RegistryStore(config_ + "/Corvane/registry.ini"); }
    RegistryStore Machine() const { return RegistryStore(base_ + "/machine/registry.ini"); }

    // The machine store with the program and data folders as its roots, as registration
    // leaves it, plus further roots.
    void RecordRoots(const QStringList& more = {}) {
        ASSERT_TRUE(Machine().WriteList(InstallationKeyPath(kProduct), "Roots",
                                        QStringList{program_, data_} + more));
    }

    // The user's home belongs to the user; call after filling it.
    void HandHomeToUser() { GiveTo(home_, kNobody); }

    Uninstaller Make() const { return Uninstaller(UninstallPlaces::ForProduct(kProduct)); }

    QTemporaryDir dir_;
    QString base_, prefix_, program_, data_, home_, config_, presets_;
    std::vector<std::unique_ptr<pigmora::test::ScopedEnvironment>> environment_;
};

}  // namespace pigmora::uninstall::test
