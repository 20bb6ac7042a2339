/*
 * Stands in for a host without images and ties the server's life to that of the plug-in process.
 * The constructor opens a descriptor for the process and starts a timer, each tick checks whether
 * the process has ended, and Stop() then asks the application to quit.
 */
#include "app/RemoteHostAdapter.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pigmora {

namespace {
constexpr int kClientWatchMs = 1000;
}

RemoteHostAdapter::RemoteHostAdapter(QString serverName, int clientPid)
    : serverName_(std::move(serverName)), clientPid_(clientPid) {
    std::fprintf(stderr, "Server mode: waiting for the plug-in link on channel '%s'.\n",
                 serverName_.toLocal8Bit().constData());
    std::fflush(stderr);
    if (clientPid_ > 0) {
        // A process descriptor stays bound to that very process, so a reused id never passes
        // for the plug-in.
        clientFd_ = int(::syscall(SYS_pidfd_open, pid_t(clientPid_), 0));
        // ESRCH means the process had already ended. After another error nothing can be watched,
        // and the timer stays off.
        const bool gone = clientFd_ < 0 && errno == ESRCH;
        if (clientFd_ >= 0 || gone) {
            connect(&clientWatch_, &QTimer::timeout, this, &RemoteHostAdapter::CheckClient);
            // Even with 0 ms the check waits for the event loop, so exitApplication is not emitted
            // from within the constructor.
            clientWatch_.start(gone ? 0 : kClientWatchMs);
        }
    }
}

RemoteHostAdapter::~RemoteHostAdapter() {
    if (clientFd_ >= 0)
        ::close(clientFd_);
}

void RemoteHostAdapter::Stop() {
    clientWatch_.stop();
    emit exitApplication();
}

void RemoteHostAdapter::CheckClient() {
    bool gone = clientFd_ < 0;
    if (clientFd_ >= 0) {
        pollfd p{clientFd_, POLLIN, 0};
        // The descriptor becomes readable when the process ends; the zero timeout keeps the GUI
        // thread from blocking.
        gone = ::poll(&p, 1, 0) > 0;
    }
    if (gone) {
        std::fprintf(stderr, "Server mode: the plug-in process %d is gone.\n", clientPid_);
        Stop();
    }
}

}  // namespace pigmora
