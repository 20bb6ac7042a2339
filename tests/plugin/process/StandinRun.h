// Runs pigmora_standin_host as a process over the library copied into a temporary folder,
// which also holds every root the plug-in and PigmoraStudio use (preferences, runtime,
// user data, machine store); the factory settings come from the build. PigmoraStudio is
// found through the link beside the library or the machine store's "ServerPath".
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "image/KVImageBuffer.h"
#include "imageio/ImageIO.h"
#include "ipc/LinkLeftovers.h"

namespace pigmora::test {

struct HostRun {
    int exitCode = -1;
    QString err;
    QString log;
    int appPid = 0;
    int hostPid = 0;
    QString proxy;
};

class StandinRun {
public:
    enum class Locate { Shortcut, Registry, Nowhere };

    explicit StandinRun(Locate locate = Locate::Shortcut) {
        root = dir.path();
        for (const char* sub : {"config", "runtime", "user", "registry"})
            QDir(root).mkpath(sub);
        ::chmod(QFile::encodeName(root + "/runtime").constData(), 0700);
        const QString app = QStringLiteral(PIGMORA_APP_DIR);
        library = root + "/PigmoraFilter.so";
        QFile::copy(app + "/PigmoraFilter.so", library);
        studio = app + "/PigmoraStudio";
        if (locate == Locate::Shortcut)
            QFile::link(studio, root + "/Corvane Pigmora 3.lnk");
        if (locate == Locate::Registry) {
            QFile ini(root + "/registry/registry.ini");
            ini.open(QIODevice::WriteOnly);
            ini.write(("[Software\\Corvane\\Pigmora 3]\nServerPath=sz:" + studio + "\n").toUtf8());
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_RUNTIME_DIR", root + "/runtime");
        env.insert("PIGMORA_USER_APPDATA", root + "/user");
        env.insert("PIGMORA_MACHINE_REGISTRY", root + "/registry");
        env.insert("PIGMORA_COMMON_APPDATA", QStringLiteral(PIGMORA_FACTORY_DATA_DIR));
    }

    QString Path(const QString& name) const { return root + "/" + name; }
    static QString FactoryDefault() {
        return QStringLiteral(PIGMORA_FACTORY_DATA_DIR) +
               "/Corvane/Pigmora 3/Pigmora/Factory Default.f1s";
    }

    // Runs the host with --plugin and --log added; `during` is called every 20 ms with the
    // run so far until it returns false or the host ends. Standard error (the host's and the
    // application's, which inherits it) goes to the file "host.err", so that what the
    // application says after the host ended is read too (ErrorText).
    HostRun Host(QStringList args, int timeoutMs = 120000,
                 const std::function<bool(QProcess&, HostRun&)>& during = nullptr) {
        HostRun run;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(PIGMORA_APP_DIR) + "/pigmora_standin_host");
        args << "--plugin" << library << "--log" << Path("host.log");
        p.setArguments(args);
        p.setStandardErrorFile(Path("host.err"));
        // The host and its application get a process group of their own. Tests stop one of
        // them with SIGSTOP; in the runner's group, a stopped member makes the kernel send
        // the whole group SIGHUP and SIGCONT the moment that group is orphaned (as when the
        // shell that started the run in the background ends), which ends or wakes the
        // stopped process, and every application beside it, in the middle of the test.
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
        p.start();
        EXPECT_TRUE(p.waitForStarted());
        run.hostPid = int(p.processId());
        QElapsedTimer clock;
        clock.start();
        bool watching = bool(during);
        while (!p.waitForFinished(20) && clock.elapsed() < timeoutMs) {
            run.err = ErrorText();
            Parse(run);
            if (watching)
                watching = during(p, run);
        }
        if (p.state() != QProcess::NotRunning) {
            ADD_FAILURE() << "the host did not end";
            p.kill();
            p.waitForFinished();
        }
        run.err = ErrorText();
        Parse(run);
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        QFile log(Path("host.log"));
        if (log.open(QIODevice::ReadOnly))
            run.log = QString::fromUtf8(log.readAll());
        return run;
    }

    // The stand-alone render of `in` (factory default setting) into `out`.
    int StandAlone(const QString& in, const QString& out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(studio, {"-no-ui", "-s:" + out, in});
        p.waitForFinished(120000);
        return p.exitCode();
    }

    // Whether the host's log holds `text` by now.
    bool Logged(const char* text) const {
        QFile log(Path("host.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }

    QString ErrorText() const {
        QFile err(Path("host.err"));
        return err.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(err.readAll()) : QString();
    }

    // What the run left in /dev/shm of its link: the queues of both ends (with their locks),
    // the application's segments of the link and the parameter segments of either process.
    // A segment another link present in /dev/shm may have made (its name is that link's name
    // and a counter too) is not counted: test runs go on side by side.
    static std::vector<std::string> LinkNames(const HostRun& run) {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            all.push_back(entry.path().filename().string());
        const std::string p = run.proxy.toStdString();
        const auto digitsAfter = [](const std::string& n, const std::string& head) {
            if (n.size() <= head.size() || n.compare(0, head.size(), head) != 0)
                return std::string();
            const std::string rest = n.substr(head.size());
            return rest.find_first_not_of("0123456789") == std::string::npos ? rest : std::string();
        };
        // The link names other queues carry (any reading as link name + process id).
        std::set<std::string> otherLinks;
        for (const std::string& n : all)
            for (const char* head : {"kvipcreq", "kvipcrsp"}) {
                const std::string d = digitsAfter(n, head);
                for (std::size_t i = 1; i < d.size() && i <= 5; ++i)
                    if (d.substr(0, i) != p)
                        otherLinks.insert(d.substr(0, i));
            }
        std::set<std::string> queues;
        for (const int pid : {run.hostPid, run.appPid})
            if (pid > 0 && !p.empty())
                for (const char* head : {"kvipcreq", "kvipcrsp"})
                    for (const char* tail : {"", "mutex", "cond"})
                        for (const char* sem : {"", "sem."})
                            queues.insert(sem + (head + p + std::to_string(pid)) + tail);
        std::vector<std::string> found;
        for (const std::string& n : all) {
            bool ours = queues.count(n) > 0;
            for (const char* head : {"In", "MaskBuffer", "OutData", "CCOutBuffer", "CCInBuffer"}) {
                const std::string d = digitsAfter(n, head);
                if (p.empty() || d.size() <= p.size() || d.compare(0, p.size(), p) != 0)
                    continue;
                bool another = false;
                for (std::size_t i = 1; i < d.size(); ++i)
                    another = another || otherLinks.count(d.substr(0, i)) > 0;
                ours = ours || !another;
            }
            for (const int pid : {run.hostPid, run.appPid})
                for (const char* head : {"SetParams", "GetParams"}) {
                    const std::string d = digitsAfter(n, head);
                    const std::string id = std::to_string(pid);
                    ours = ours || (pid > 0 && d.size() > id.size() && d.size() <= id.size() + 2 &&
                                    d.compare(0, id.size(), id) == 0);
                }
            if (ours)
                found.push_back(n);
        }
        return found;
    }

    // Makes this test process the parent of the processes orphaned below it, so that the
    // exit status of an application whose host was killed can be read (ExitStatusOf).
    static void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    // The exit code of an adopted process once it ended within `ms`; -1 otherwise or when it
    // did not exit by itself. A process not adopted yet (its parent still ending) is waited for
    // until it is; one that ended unseen, by another's wait, is a failure of the test.
    static int ExitStatusOf(int pid, int ms) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
            if (r == pid_t(pid))
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (r < 0 && !QFile::exists(QString("/proc/%1").arg(pid))) {
                ADD_FAILURE() << "process " << pid << " ended where this test could not see it";
                return -1;
            }
            if (clock.elapsed() > ms) {
                ADD_FAILURE() << "process " << pid << " did not end";
                return -1;
            }
            QThread::msleep(10);
        }
    }

    // Waits until the sweep of the next run takes every name in `names` for settled (older
    // than the age below which a name may still be in the making).
    static void WaitUntilSettled(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            for (;;) {
                struct stat st {};
                if (::stat(("/dev/shm/" + n).c_str(), &st) != 0)
                    break;
                const auto changed = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(st.st_ctim.tv_sec) +
                        std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
                // The clock names are stamped with runs behind the one read here by a tick.
                const auto age = std::chrono::system_clock::now() - changed;
                if (age > std::chrono::milliseconds(kYoungNameMs + 100))
                    break;
                QThread::msleep(20);
            }
    }

    static bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0 && !IsZombie(pid); }
    static bool IsZombie(int pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QString text = QString::fromLatin1(stat.readAll());
        const int close = int(text.lastIndexOf(')'));
        return close < 0 || text.mid(close + 2, 1) == "Z";
    }
    // Waits for process `pid` to end (its names go before it does). The bound only keeps a
    // test from hanging: a loaded machine may take long, but not a minute.
    static bool WaitForEnd(int pid) {
        return WaitUntil([pid] { return !Alive(pid); }, 60000);
    }
    static bool WaitUntil(const std::function<bool()>& condition, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // A generated RGB picture of w x h at 8 or 16 bits written as TIFF.
    QString WriteImage(const QString& name, int w, int h, int bpc,
                       const std::function<int(int, int, int)>& value) {
        auto image = std::make_shared<KVImageBuffer>(Rect(0, 0, w, h), bpc, 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int v = value(x, y, c);
                    std::memcpy(image->PixelAddress(x, y) + c * bpc, &v, std::size_t(bpc));
                }
        ImageIO io;
        io.Save(QString(), Path(name), image, 0.9f);
        return Path(name);
    }
    static std::shared_ptr<KVImageBuffer> ReadImage(const QString& path) {
        ImageIO io;
        io.Read(path);
        return io.image;
    }

    QTemporaryDir dir;
    QString root, library, studio;
    QProcessEnvironment env;

private:
    static void Parse(HostRun& run) {
        static const QRegularExpression server("channel '(\\d+)', process (\\d+)");
        const auto m = server.match(run.err);
        if (m.hasMatch()) {
            run.proxy = m.captured(1);
            run.appPid = m.captured(2).toInt();
        }
    }
};

// A virtual X server of its own for runs that show the real window; no display when Xvfb or
// xdotool is missing or no server starts.
class VirtualScreen {
public:
    VirtualScreen() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        for (int n = 100 + ::getpid() % 300, tries = 0; tries < 20; ++n, ++tries) {
            const QString socket = QString("/tmp/.X11-unix/X%1").arg(n);
            if (QFile::exists(socket) || QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
                continue;
            server.start(
                "Xvfb", {QString(":%1").arg(n), "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
            if (!server.waitForStarted(5000))
                return;
            if (StandinRun::WaitUntil([&] { return QFile::exists(socket); }, 5000)) {
                display = QString(":%1").arg(n);
                return;
            }
            server.kill();
            server.waitForFinished();
        }
    }
    ~VirtualScreen() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished();
            }
        }
    }
    // Points a run's programs at this screen. The X keyboard library hands strndup a length
    // past the end of its zero-terminated text, which the sanitizers' strict string check
    // takes for an overflow; that check is left to the runs without X.
    void Show(QProcessEnvironment& env) const {
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
    QString Xdotool(const QStringList& args) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    // A watcher for `StandinRun::Host` that, once the application's window shows, presses
    // Return in it and sets `pressed`; until then it lets the run go on.
    std::function<bool(QProcess&, HostRun&)> ReturnInTheWindow(bool& pressed) {
        return [this, &pressed](QProcess&, HostRun& r) {
            if (r.appPid == 0)
                return true;
            // --all: the host's own windows carry the name too.
            const QString window = Xdotool({"search", "--all", "--onlyvisible", "--pid",
                                            QString::number(r.appPid), "--name", "Pigmora"})
                                       .section('\n', 0, 0);
            if (window.isEmpty())
                return true;
            QThread::msleep(1000);
            Xdotool({"windowfocus", "--sync", window, "key", "Return"});
            pressed = true;
            return false;
        };
    }

    QProcess server;
    QString display;
};

// Pixels of a photograph-like pattern, different in every channel.
inline int Pattern(int x, int y, int c, int full) {
    return ((x * 37 + y * 23 + c * 71) * (c + 3) + (x * y) % 97) % (full + 1);
}

}  // namespace pigmora::test
