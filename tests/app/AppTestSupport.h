// Helpers of the application tests: waiting on the event loop, answering the boxes and
// dialogs the application shows, and temporary folders of small photo copies.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>

#include <cstdio>
#include <memory>
#include "render/Pigmora.h"

#include "app/HostSession.h"

namespace pigmora::test {

// How a started program ended: its exit code (-200 after a crash, -100 when it was still
// running after ms milliseconds and was killed) and what it wrote.
struct ProgramRun {
    int exitCode = -100;
    QString out, err;
};
inline ProgramRun WaitForTheEnd(QProcess& program, int ms) {
    ProgramRun run;
    if (!program.waitForFinished(ms)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -200;
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// Runs the event loop until done() holds, for at most ms milliseconds.
template <typename F>
bool ProcessUntil(F done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Closes every message box and every modal dialog that appears, keeping their texts (a
// dialog's text is that of its QTextEdit).
class DialogCloser {
public:
    DialogCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->property("closedByTest").toBool())
                    continue;
                const bool closes =
                    qobject_cast<QMessageBox*>(w) || (qobject_cast<QDialog*>(w) && w->isModal());
                if (closes && onShown)
                    onShown();
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    box->setProperty("closedByTest", true);
                    texts.append(box->text());
                    box->done(QMessageBox::Ok);
                } else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal()) {
                    dialog->setProperty("closedByTest", true);
                    if (auto* edit = dialog->findChild<QTextEdit*>())
                        texts.append(edit->toPlainText());
                    dialog->accept();
                }
            }
        });
        timer_.start(5);
    }
    QStringList texts;
    // Called as each box or dialog is found, before it is closed.
    std::function<void()> onShown;

private:
    QTimer timer_;
};

// The test photos, copied into a temporary folder (the originals are never written).
inline QString PhotoSource(const QString& name) {
    return QStringLiteral(PIGMORA_TESTDATA_DIR) + "/photos/" + name;
}

inline QString CopyPhoto(const QTemporaryDir& dir, const QString& name, const QString& as = {}) {
    const QString target = dir.path() + "/" + (as.isEmpty() ? name : as);
    QFile::remove(target);
    QFile::copy(PhotoSource(name), target);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// A session under its own single-instance key (prefix, process id, key), writing to out and
// err, started from the arguments after the program's path.
inline std::unique_ptr<HostSession> StartSession(const QString& prefix, const char* key,
                                                 std::FILE* out, std::FILE* err,
                                                 const QStringList& arguments) {
    auto session = std::make_unique<HostSession>();
    session->SetInstanceKey(
        QStringLiteral("%1-%2-%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(key));
    session->SetConsole(out, err);
    session->Start(session->ParseCommandLine(QStringList{"PigmoraStudio"} + arguments));
    return session;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A session test's frame: the product's filter maker installed, the window's preferences
// cleared before and after, and the console output captured in temporary files.
class SessionTestFrame : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        QSettings().remove("FilterDialog");
        out_ = std::tmpfile();
        err_ = std::tmpfile();
    }
    void TearDown() override {
        QSettings().remove("FilterDialog");
        std::fclose(out_);
        std::fclose(err_);
    }

    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
};

}  // namespace pigmora::test
