#include "ipc/ProxyBase.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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
    if (!outgoing->send(data, length, linkTimeoutMs)) {
        comsBroken = true;
        throw std::runtime_error(linkerror::kRequestNotSent);
    }
    answer.assign(kMessageBytes, 0);
    if (!outgoing->receive(answer.data(), answer.size(), linkTimeoutMs)) {
        comsBroken = true;
        throw std::runtime_error(isRemoteProcessRunning() ? linkerror::kNotResponding
                                                          : linkerror::kNotRunning);
    }
}

void ProxyBase::OpenRemoteProcess() {
    if (remoteProcess || remotePid == 0)
        return;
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
    OpenRemoteProcess();
    if (remoteProcessGone)
        return false;
    if (!remoteProcess)
        return true;  // not ours to watch (no rights): counted as running
    pollfd p{*remoteProcess, POLLIN, 0};
    return ::poll(&p, 1, 0) <= 0;
}

}  // namespace pigmora
