/*
 * Runs both halves of a two-way link over message queues: it sends requests and waits for their
 * answers on one channel, and hands what arrives on the other to registered handlers. A request
 * goes through SendRequestBytes, whose send and wait both run in the stepped loop of
 * WhilePeerLives, which asks isRemoteProcessRunning between steps. A failure there sets
 * comsBroken, which later requests and posts test first. The receiving half sets no such mark:
 * what a handler throws passes through processIncomingRequest to its caller.
 */
#include "ipc/ProxyBase.h"

#include "ipc/SharedMemoryNames.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pigmora {

ProxyBase::ProxyBase() = default;
ProxyBase::~ProxyBase() = default;

std::string ProxyBase::requestQueueName(int pid) const {
    return "kvipcreq" + name + std::to_string(pid);
}

std::string ProxyBase::responseQueueName(int pid) const {
    return "kvipcrsp" + name + std::to_string(pid);
}

void ProxyBase::registerHandler(int selector, Handler handler) {
    handlers[selector] = std::move(handler);
}

void ProxyBase::handleRequest(msgBase* message) {
    const auto it = handlers.find(message->selector);
    if (it == handlers.end())
        throw std::runtime_error(linkerror::kUnknownSelector);
    it->second(message);
}

bool ProxyBase::processIncomingRequest() {
    // The handler gets a pointer into this stack buffer, so it is valid only until the handler
    // returns. The alignment lets messages with 8-byte fields be read in place.
    alignas(8) char buffer[kMessageBytes];
    if (!incoming || !incoming->tryReceive(buffer, sizeof buffer))
        return false;
    handleRequest(reinterpret_cast<msgBase*>(buffer));
    return true;
}

void ProxyBase::sendResponse(const void* answer, std::size_t length) {
    if (!incoming || !incoming->sendResponse(answer, length, linkTimeoutMs))
        throw std::runtime_error(linkerror::kResponseNotSent);
}

void ProxyBase::SendRequestBytes(const void* data, std::size_t length, std::vector<char>& answer) {
    if (comsBroken)
        throw std::runtime_error(linkerror::kComsBroken);
    if (!SendWhilePeerLives(data, length)) {
        comsBroken = true;
        LinkFailed();
        throw std::runtime_error(linkerror::kRequestNotSent);
    }
    answer.assign(kMessageBytes, 0);
    if (!ReceiveWhilePeerLives(answer.data(), answer.size())) {
        // Marked broken because a late answer would still land in the queue and be taken for that
        // of the next request.
        comsBroken = true;
        LinkFailed();
        throw std::runtime_error(isRemoteProcessRunning() ? linkerror::kNotResponding
                                                          : linkerror::kNotRunning);
    }
}

bool ProxyBase::WhilePeerLives(const std::function<bool(int)>& attempt) {
    const LinkDeadline until = DeadlineIn(linkTimeoutMs);
    for (;;) {
        const LinkDeadline step = std::min(until, DeadlineIn(kLivenessStepMs));
        // Rounded up, so that a rest of 0.4 ms waits 1 ms instead of becoming a busy loop of zero
        // waits. With a limit of 250 ms the waits are about 100, 100 and 50 ms.
        const int ms =
            int(std::chrono::ceil<std::chrono::milliseconds>(step - LinkClock::now()).count());
        if (attempt(std::max(ms, 0)))
            return true;
        if (LinkClock::now() >= until)
            return false;
        // What came in the moment the peer ended is still taken before giving up.
        if (!isRemoteProcessRunning())
            return attempt(0);
    }
}

bool ProxyBase::SendWhilePeerLives(const void* data, std::size_t length) {
    return WhilePeerLives([&](int ms) { return outgoing->send(data, length, ms); });
}

bool ProxyBase::ReceiveWhilePeerLives(void* buffer, std::size_t length) {
    return WhilePeerLives([&](int ms) { return outgoing->receive(buffer, length, ms); });
}

void ProxyBase::OpenRemoteProcess() {
    if (remoteProcess || remotePid == 0)
        return;
    // ESRCH settles that the peer is gone; after another error nothing is stored, so the next look
    // tries again.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(remotePid), 0));
    if (fd >= 0)
        remoteProcess = std::shared_ptr<int>(new int(fd), [](int* p) {
            ::close(*p);
            delete p;
        });
    else if (errno == ESRCH)
        remoteProcessGone = true;
}

bool ProxyBase::isRemoteProcessRunning() {
    if (remotePid == 0)
        return true;
    std::lock_guard<std::mutex> lock(processLock);
    OpenRemoteProcess();
    if (remoteProcessGone)
        return false;
    if (!remoteProcess)
        return true;  // not ours to watch (no rights): counted as running
    pollfd p{*remoteProcess, POLLIN, 0};
    // A pidfd becomes readable when its process ends; nothing ready, or a poll that fails, counts
    // as running.
    return ::poll(&p, 1, 0) <= 0;
}

}  // namespace pigmora
