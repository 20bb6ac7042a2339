// PigmoraUninstall run as a process, its boxes answered from inside through the active modal
// widget (see answerer/BoxAnswerer.cpp).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>

#include "UninstallFixture.h"

namespace pigmora::uninstall::test {
namespace {

// One line of the answerer's log; icon is the number of a QMessageBox::Icon, so it compares
// directly with the enumerators.
struct Box {
    QString caption;
    QString text;
    int icon;
};

// The size assertion keeps a missing box from being read out of range, but it only leaves this
// helper: the calling test goes on.
void ExpectBox(const std::vector<Box>& boxes, size_t index, const QString& caption,
               const QString& text, int icon) {
    ASSERT_LT(index, boxes.size());
    EXPECT_EQ(boxes[index].caption, caption);
    EXPECT_EQ(boxes[index].text, text);
    EXPECT_EQ(boxes[index].icon, icon);
}

class UninstallFlowTest : public UninstallFixture {
protected:
    struct Run {
        // Stays -1 when the process had to be killed, a value no normal exit on Linux gives.
        int exitCode = -1;
        std::vector<Box> boxes;
        QString err;
    };

    // Sudo keeps the SUDO_UID and SUDO_GID that the fixture set, Nobody drops root in the child,
    // and RootItself takes both variables away.
    enum class As { Sudo, Nobody, RootItself };
    Run Start(const QStringList& args, const QString& answer, bool asNobody = false) {
        return Start(args, answer, asNobody ? As::Nobody : As::Sudo);
    }
    // Runs the uninstaller to its end and collects its exit code, its standard error and the boxes
    // logged on the way. The same answer is handed over for the whole run.
    Run Start(const QStringList& args, const QString& answer, As as) {
        const bool asNobody = as == As::Nobody;
        const QString log = base_ + "/boxes.jsonl";
        // A test may start several runs, and each must read only its own boxes.
        QFile::remove(log);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The answerer is loaded into the uninstaller's own process, since a modal box can't be
        // reached from here.
        env.insert("LD_PRELOAD", PIGMORA_BOX_ANSWERER_PATH);
        // A preloaded library can come before the AddressSanitizer runtime, which would then
        // refuse to start; leak reports would change the exit code.
        env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
        env.insert("PIGMORA_TEST_BOX_LOG", log);
        env.insert("PIGMORA_TEST_ANSWER", answer);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (as == As::RootItself) {
            env.remove("SUDO_UID");
            env.remove("SUDO_GID");
        }
        process.setProcessEnvironment(env);
        if (asNobody) {
            // The fixture's base folder belongs to root with mode 0755, so nobody could not create
            // the log there. It is made beforehand and handed over.
            WriteFile(log, "");
            GiveTo(log, kNobody);
            // Runs in the child between fork and exec. The groups go first, because after setuid
            // the process may no longer change them; if a step fails, the child ends instead of
            // running on as root.
            process.setChildProcessModifier([] {
                gid_t group = kNobody;
                if (setgroups(1, &group) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    _exit(253);
            });
        }
        process.start(PIGMORA_UNINSTALL_PATH, args);
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the uninstaller did not end";
            return run;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        run.exitCode = process.exitCode();
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        QFile file(log);
        // A run that showed no box may leave no log, and the list then stays empty.
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // The newline that ends the last entry yields one empty piece after the split.
                if (line.isEmpty())
                    continue;
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                run.boxes.push_back(
                    {o["caption"].toString(), o["text"].toString(), o["icon"].toInt()});
            }
        }
        return run;
    }

    void Install(const QString& product) {
        // The folder is named by a hash because a product name may be longer than a file name can
        // be, as the 2008 characters in the long-name test are.
        const QString folder = base_ + "/install/" + QString::number(qHash(product));
        WriteFile(folder + "/PigmoraStudio");
        ASSERT_TRUE(
            Machine().WriteList(InstallationKeyPath(product), "Roots", {base_ + "/install"}));
        ASSERT_TRUE(User().WriteString(InstallationKeyPath(product), "StandalonePath64", folder));
        installed_ = folder;
    }
    QString installed_;
};

TEST_F(UninstallFlowTest, WithoutAProductNameNothingIsRemoved) {
    Install(kProduct);
    const Run run = Start({}, "Yes");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.boxes.size(), 1u);
    ExpectBox(run.boxes, 0, "Coming Soon!",
              "Coming Soon! The ability to double click and choose which product to uninstall!",
              QMessageBox::Information);
    EXPECT_TRUE(Exists(installed_));
}

// Without a display the uninstaller says so in one line and ends with 2, where Qt aborted;
// --help is answered all the same.
TEST_F(UninstallFlowTest, WithoutADisplayItSaysSoAndHelpStillAnswers) {
    // Start is not used here, as it would force the offscreen platform and load the answerer.
    Install(kProduct);
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{kProduct}, 2, "", "needs a display"},
        {{}, 2, "", "needs a display"},
        {{"--help"}, 0, "usage: PigmoraUninstall \"<product>\"", ""},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(env);
        process.start(PIGMORA_UNINSTALL_PATH, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + "\n" + err.toStdString());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        // The help row expects no error text and skips this; the others must write exactly one
        // line, which also names xvfb-run.
        if (*c.err) {
            EXPECT_EQ(err.count('\n'), 1);
            for (const char* text : {c.err, "xvfb-run"})
                EXPECT_TRUE(err.contains(text)) << text;
        }
        EXPECT_TRUE(Exists(installed_));
    }
}

TEST_F(UninstallFlowTest, WithoutRootNothingIsRemoved) {
    Install(kProduct);
    // Yes is on offer, but the refusal must be the only box, so the question is never reached.
    const Run run = Start({kProduct}, "Yes", true);
    EXPECT_EQ(run.exitCode, 220);
    EXPECT_EQ(run.boxes.size(), 1u);
    ExpectBox(run.boxes, 0, "Uninstall",
              "Uninstall cannot proceed unless an Administrator is logged on. Please log on as an "
              "Administrator and try again",
              QMessageBox::Critical);
    EXPECT_TRUE(Exists(installed_));
}

TEST_F(UninstallFlowTest, NoKeepsEverythingAndYesRunsTheSteps) {
    Install(kProduct);
    // A second argument must not change which product the question names.
    const Run no = Start({kProduct, "ignored"}, "No");
    EXPECT_EQ(no.exitCode, 0);
    EXPECT_EQ(no.boxes.size(), 1u);
    ExpectBox(no.boxes, 0, "Uninstall", "Are you sure you want to uninstall Pigmora 3?",
              QMessageBox::Question);
    EXPECT_TRUE(Exists(installed_));

    // Yes, and once more with nothing left to do: the same report each time.
    for (int round = 0; round < 2; ++round) {
        const Run yes = Start({kProduct}, "Yes");
        EXPECT_EQ(yes.exitCode, 0);
        EXPECT_EQ(yes.boxes.size(), 2u);
        // Box 0 is the question again, so the report is at index 1.
        ExpectBox(yes.boxes, 1, "Uninstall", "Uninstall Complete", QMessageBox::Information);
        EXPECT_FALSE(Exists(installed_));
    }
}

TEST_F(UninstallFlowTest, ALongNameIsCutInTheQuestionButNotForTheSteps) {
    // The full question would have 35 + 2008 + 1 = 2044 characters; the box must show 1023.
    const QString product = "Pigmora " + QString(2000, 'x');
    Install(product);
    const Run run = Start({product}, "Yes");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text.size(), 1023);
    EXPECT_TRUE(run.boxes[0].text.startsWith("Are you sure you want to uninstall Pigmora xxx"));
    // The product is recorded under its full name, so a cut name would not have led the steps to
    // this folder.
    EXPECT_FALSE(Exists(installed_));
}

// Run by root itself, the uninstaller takes root's own preset and shortcut too, and what it
// must leave it lists in its last box and on standard error.
TEST_F(UninstallFlowTest, RootWithoutSudoRemovesItsOwnPresetAndListsWhatStays) {
    Install(kProduct);
    const QString preset =
        config_ + "/Adobe/Lightroom/External Editor Presets/Pigmora 3.lrtemplate";
    const QString entry = home_ + "/.local/share/applications/Pigmora 3.desktop";
    // Recorded as a shortcut like the menu entry, yet it lies outside both the home and the
    // recorded root, so it has to survive.
    const QString stray = base_ + "/elsewhere/Pigmora 3.desktop";
    for (const QString& f : {preset, entry, stray})
        WriteFile(f);
    const QString shortcuts = InstallationKeyPath(kProduct) + "\\shortcuts";
    ASSERT_TRUE(User().WriteString(shortcuts, "menu", entry));
    ASSERT_TRUE(User().WriteString(shortcuts, "stray", stray));
    // HOME and the XDG folders still point into the temporary machine, so root's own files here
    // are the fixture's.
    const Run run = Start({kProduct}, "Yes", As::RootItself);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Exists(installed_));
    EXPECT_FALSE(Exists(preset));
    EXPECT_FALSE(Exists(entry));
    EXPECT_TRUE(Exists(stray));
    // The stray path is the whole list: nothing that was removed may appear in it.
    ExpectBox(run.boxes, 1, "Uninstall",
              "Uninstall Complete\n\nThese were left in place:\n" + stray,
              QMessageBox::Information);
    EXPECT_TRUE(run.err.contains("Left in place: " + stray)) << run.err.toStdString();
}

}  // namespace
}  // namespace pigmora::uninstall::test
