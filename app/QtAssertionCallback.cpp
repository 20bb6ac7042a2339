/*
 * Reports a failed assertion and acts on the user's reply: go on, stop showing reports, or break
 * into the debugger. On the application's thread the box is run directly. Another thread posts a
 * request to the application object's KVAssertFailed method and waits for the reply through a
 * shared HandOver. Both ways share one display switch, which a No turns off for all later reports.
 */
#include "app/QtAssertionCallback.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <semaphore>

#include "image/AssertionReporter.h"

namespace pigmora {

namespace {

std::atomic<bool> g_display{true};
std::atomic<int> g_handOverTimeoutMs{3000};
// Held by a worker for its whole report, so workers ask one at a time.
std::mutex g_workerMutex;

// Without an application object each thread counts as the application's, so the report still
// reaches stderr.
bool OnApplicationThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// What a worker and the GUI thread share for one report: the worker may give up waiting,
// so the state must outlive either side.
struct HandOver {
    // Atomic because the worker polls it while the GUI thread may be setting it.
    std::atomic<bool> started{false};
    std::binary_semaphore done{0};
    // Plain fields: the GUI thread fills them before it releases the semaphore, and the worker
    // reads them only after acquiring it.
    int answer = 0;
    bool invoked = false;
};

}  // namespace

QString AssertionMessage(const char* file, int line, const char* function) {
    return QCoreApplication::translate("Assertion",
                                       "Assertion failed on line %1 in file %2 (function %3).")
        .arg(unsigned(line))
        .arg(QString::fromLatin1(file ? file : ""))
        .arg(QString::fromLatin1(function ? function : ""));
}

void SetAssertionHandOverTimeout(int milliseconds) {
    g_handOverTimeoutMs = milliseconds;
}

void ResetQtAssertionCallbackForTests() {
    g_display = true;
    g_handOverTimeoutMs = 3000;
}

void QtAssertionCallback(const char* file, int line, const char* function, int* answer) {
    const QString message = AssertionMessage(file, line, function);
    QCoreApplication* app = QCoreApplication::instance();
    if (OnApplicationThread())
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Comes after the print, so switching the display off silences the box but not the stderr line
    // of this thread.
    if (!g_display)
        return;
    if (!app) {
        DefaultAssertionCallback(file, line, function, answer);
        return;
    }
    AssertionReporter& reporter = AssertionReporter::Instance();
    if (OnApplicationThread()) {
        QMessageBox box(QApplication::activeWindow());
        box.setText(message);
        box.setWindowTitle(QCoreApplication::applicationName());
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setIcon(QMessageBox::Warning);
        box.setInformativeText(
            QCoreApplication::translate("Assertion", "Continue viewing failed assertions?"));
        QAbstractButton* debug = nullptr;
        if (reporter.DebuggerAttached()) {
            debug = box.addButton(QCoreApplication::translate("Assertion", "Debugger"),
                                  QMessageBox::ActionRole);
        }
        const int result = box.exec();
        // A caller that passes an answer pointer gets the raw result and decides for itself; the
        // display switch and the debugger are then left alone here.
        if (answer) {
            *answer = result;
            return;
        }
        if (result == QMessageBox::No) {
            g_display = false;
        } else if (debug && box.clickedButton() == debug) {
            // The added button has no standard value to compare the result with, so the clicked
            // button itself is checked.
            reporter.BreakIntoDebugger();
        }
        return;
    }

    std::lock_guard lock(g_workerMutex);
    // Tested again because an earlier worker may have been answered No while this one waited for
    // the lock.
    if (!g_display)
        return;
    // The lookup compares text, so the signature must be in Qt's normalised form, without spaces
    // or const references.
    const int slot = app->metaObject()->indexOfMethod("KVAssertFailed(QString,uint,QString,void*)");
    if (slot < 0)
        return;
    // The queued call holds its own reference, so it can still run and write its answer after the
    // worker has timed out and returned.
    auto handOver = std::make_shared<HandOver>();
    const QString qfile = QString::fromLatin1(file ? file : "");
    const QString qfunction = QString::fromLatin1(function ? function : "");
    QPointer<QCoreApplication> target(app);
    const bool posted = QMetaObject::invokeMethod(
        app,
        [handOver, target, qfile, line, qfunction] {
            handOver->started = true;
            if (target) {
                // This already runs on the GUI thread, so the direct call returns only when the
                // method has finished with the answer pointer.
                handOver->invoked = QMetaObject::invokeMethod(
                    target.data(), "KVAssertFailed", Qt::DirectConnection, Q_ARG(QString, qfile),
                    Q_ARG(uint, unsigned(line)), Q_ARG(QString, qfunction),
                    Q_ARG(void*, &handOver->answer));
            }
            // Released even when the method was not invoked, otherwise the worker would wait
            // without end once started is true.
            handOver->done.release();
        },
        Qt::QueuedConnection);
    if (!posted)
        return;

    // Once the GUI thread runs the request it is showing the box, so waiting is safe; a
    // request it does not pick up means it is blocked, perhaps on this very thread.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_handOverTimeoutMs.load());
    // Wakes every 20 ms to check the deadline, which counts only until the request starts. With
    // 3000 ms, a request picked up after 2900 ms is waited for as long as the user takes; one not
    // picked up by then is written to stderr.
    for (;;) {
        if (handOver->done.try_acquire_for(std::chrono::milliseconds(20)))
            break;
        if (!handOver->started && std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "%s (not shown: the user interface is busy)\n",
                         message.toLocal8Bit().constData());
            return;
        }
    }
    if (!handOver->invoked)
        return;
    if (handOver->answer == QMessageBox::Yes)
        return;
    if (handOver->answer == QMessageBox::No) {
        g_display = false;
        return;
    }
    // Reached with an answer that is neither Yes nor No.
    reporter.BreakIntoDebugger();
}

}  // namespace pigmora
