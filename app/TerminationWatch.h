// Turns the termination signals (SIGTERM, SIGINT, SIGHUP) into a Qt signal on the GUI thread,
// so that a run asked to stop from outside ends through the event loop and releases what it
// holds (the single-instance segment, temporary files) instead of dying where it stands.
// The handler only writes the signal number into a pipe; everything else happens on the GUI
// thread. A write to an output nobody reads any more (SIGPIPE) fails instead of ending the
// program. One watch per process; create it on the GUI thread once the application exists.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace pigmora {

class TerminationWatch : public QObject {
    Q_OBJECT

public:
    explicit TerminationWatch(QObject* parent = nullptr);
    // Restores the default handlers; nothing is pending any more.
    ~TerminationWatch() override;

    // The last termination signal received since the watch was made, 0 before any: work
    // that runs before the event loop (a folder scan) asks it to end early.
    static int PendingSignal();

signals:
    void terminationRequested(int signalNumber);

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pigmora
