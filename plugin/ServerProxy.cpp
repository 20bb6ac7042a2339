/*
 * Starts or adopts the application's process and then carries messages in both directions until a
 * handler, a failure or the host ends the wait. connect and attach set remotePid and ping over
 * outgoing before they open incoming, whose queue names are built from remotePid. run and runModal
 * are the two waiting loops; both take messages through receiveOne, whose handlers run inside the
 * loop and can end it. childPid is above zero while this object still has a child to reap, and
 * keptChild passes such a child from one proxy to the next.
 */
#include "plugin/ServerProxy.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "ipc/KVMessageQueue.h"
#include "ipc/LinkLeftovers.h"
#include "plugin/ServerLocation.h"
#include "remotehost/Messages.h"

extern char** environ;

namespace pigmora {

namespace {
using namespace std::chrono;

void SleepMs(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

std::int64_t MsSince(LinkDeadline t) {
    return duration_cast<milliseconds>(LinkClock::now() - t).count();
}

// Shared by the whole process, because the proxy that launched the child may be gone before the
// one that attaches to it exists; 0 means none.
pid_t keptChild = 0;
}  // namespace

std::string LibraryFolder() {
    // The function's own address identifies the library this code was loaded from. "/opt/x/lib.so"
    // gives "/opt/x", "/lib.so" gives "/" and a bare "lib.so" gives ".".
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return slash == 0 ? "/" : ".";
    return path.substr(0, slash);
}

ServerProxy::ServerProxy() {
    // Every host process draws its own name: hosts started in the same second must differ.
    std::random_device device;
    name = std::to_string(std::uniform_int_distribution<int>(0, 32767)(device));
}

ServerProxy::~ServerProxy() {
    // A launched application that ended is reaped here, so the host keeps no zombie.
    if (childPid > 0)
        ReapChild(0);
}

void ServerProxy::connect() {
    // Runs that ended with both of their ends can no longer remove their names; the next
    // start does.
    RemoveLeftLinkNames(name);
    // The queues are named after this process's pid, the number launchServer passes as -clientpid,
    // so they are made before the child starts.
    const int own = int(::getpid());
    outgoing = std::make_shared<ProxyChannel>(requestQueueName(own), responseQueueName(own), true);
    launchServer();
    SleepMs(kLaunchSettleMs);
    ping();
    incoming = std::make_shared<ProxyChannel>(requestQueueName(remotePid),
                                              responseQueueName(remotePid), false);
    linked = true;
}

bool ServerProxy::attach(const std::string& proxyName, int processId) {
    name = proxyName;
    remotePid = processId;
    // waitpid works only on this process's own children, so childPid is set only when the pid is
    // that of the kept child; otherwise it stays 0 and nothing here reaps or signals the
    // application.
    if (keptChild > 0 && keptChild == pid_t(processId)) {
        childPid = keptChild;
        keptChild = 0;
    }
    OpenRemoteProcess();
    const int own = int(::getpid());
    outgoing = std::make_shared<ProxyChannel>(requestQueueName(own), responseQueueName(own), false);
    ping();
    incoming = std::make_shared<ProxyChannel>(requestQueueName(processId),
                                              responseQueueName(processId), false);
    linked = true;
    return true;
}

std::string ServerProxy::findServerPath() const {
    if (!serverPathOverride.empty())
        return serverPathOverride;
    return FindServerPath(LibraryFolder());
}

void ServerProxy::launchServer() {
    const std::string path = findServerPath();
    if (path.empty())
        throw std::runtime_error("Unable to launch server.");
    std::string server = "-server:" + name;
    std::string client = "-clientpid:" + std::to_string(::getpid());
    std::string program = path;
    // argv wants writable, zero-terminated strings, hence data() of locals that live until
    // posix_spawn returns.
    char* argv[] = {program.data(), server.data(), client.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("Unable to launch server.");
    childPid = pid;
    remotePid = int(pid);
    OpenRemoteProcess();
    // posix_spawn reports an exec failure only through the child's exit status.
    SleepMs(1);
    int status = 0;
    // waitpid gives 0 while the child still runs, which is the normal case. A child that ended
    // with another status is reaped here too; the next ReapChild then gets ECHILD and clears
    // childPid.
    if (::waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 127) {
        childPid = 0;
        throw std::runtime_error("Unable to launch server.");
    }
}

void ServerProxy::ping() {
    request<msgPing, msgPingResponse>(msgPing{});
}

void ServerProxy::postKeepAlive() {
    outgoing->owner = false;
    msgKeepAlive message;
    message.value = 10;
    post(message);
}

void ServerProxy::postExitApplication() {
    post(msgExitApplication{});
}

bool ServerProxy::receiveOne() {
    alignas(8) char buffer[kMessageBytes] = {};
    // False stands for both an unopened channel and a wait that ended without a message.
    if (!incoming || !incoming->receiveRequest(buffer, sizeof buffer, kReceiveWaitMs))
        return false;
    handleRequest(reinterpret_cast<msgBase*>(buffer));
    return true;
}

bool ServerProxy::run() {
    LinkDeadline last = LinkClock::now();
    // last restarts after every liveness check, lastServed only after a message, so checks repeat
    // about every 2 s of silence while the link time-out still counts the whole silence.
    LinkDeadline lastServed = last;
    waiting = true;
    while (waiting) {
        if (receiveOne()) {
            last = lastServed = LinkClock::now();
            continue;
        }
        // A hung application must not freeze the host: silence gives the user the host's
        // abort, which ends the run as cancelled.
        if (hostAbort && hostAbort()) {
            // Sent on the channel itself with a 250 ms limit, so that cancelling does not wait out
            // the longer limit of an ordinary post.
            const msgExitApplication exitMessage;
            outgoing->send(&exitMessage, sizeof exitMessage, kReceiveWaitMs);
            waiting = false;
            return true;
        }
        if (MsSince(last) > kSilenceCheckMs) {
            last = LinkClock::now();
            if (!isRemoteProcessRunning())
                throw std::runtime_error(linkerror::kNotRunning);
        }
        // A rendering application asks for progress several times a second; one that stays
        // silent for a whole link time-out is stopped or hung, and the host would otherwise
        // wait on it for ever.
        if (MsSince(lastServed) > linkTimeoutMs)
            throw std::runtime_error(linkerror::kNotResponding);
    }
    return false;
}

bool ServerProxy::ModalTick() {
    if (modalEnded)
        return true;
    if (receiveOne()) {
        lastActivity = LinkClock::now();
        // Stays with a burst of messages until 500 ms pass without one, so that requests in quick
        // succession are not each delayed by the caller's 10 ms sleep.
        while (!modalEnded && MsSince(lastActivity) < 500)
            if (receiveOne())
                lastActivity = LinkClock::now();
        return modalEnded;
    }
    // Only a dead process ends this wait: unlike run, it sets no limit on the silence of a living
    // one, as the user may leave the window idle.
    if (MsSince(lastActivity) > kSilenceCheckMs) {
        lastActivity = LinkClock::now();
        if (!isRemoteProcessRunning()) {
            died = true;
            return true;
        }
    }
    return modalEnded;
}

void ServerProxy::runModal() {
    died = false;
    modalEnded = false;
    lastActivity = LinkClock::now();
    while (!ModalTick())
        SleepMs(10);
    if (died)
        throw std::runtime_error(linkerror::kNotRunning);
}

void ServerProxy::endModal() {
    modalEnded = true;
}

bool ServerProxy::ReapChild(int waitMs) {
    if (childPid <= 0)
        return true;
    const LinkDeadline until = DeadlineIn(waitMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(childPid, &status, WNOHANG);
        // ECHILD means the child was already reaped elsewhere and counts as gone. A waitMs of 0
        // polls once and returns.
        if (r == childPid || (r < 0 && errno == ECHILD)) {
            childPid = 0;
            return true;
        }
        if (LinkClock::now() >= until)
            return false;
        SleepMs(10);
    }
}

void ServerProxy::KeepChildForNextRun() {
    if (childPid <= 0)
        return;
    ReapKeptChild();
    keptChild = childPid;
    childPid = 0;
}

void ServerProxy::ReapKeptChild() {
    if (keptChild <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(keptChild, &status, WNOHANG);
    if (r == keptChild || (r < 0 && errno == ECHILD))
        keptChild = 0;
}

void ServerProxy::EndApplicationAfterFailure() {
    if (outgoing) {
        const msgExitApplication message;
        outgoing->send(&message, sizeof message, kReceiveWaitMs);
    }
    // Each step gets up to 3 s: the exit message, then SIGTERM, then SIGKILL. Signals go only to
    // an unreaped child, whose pid the system cannot have given to another process.
    if (childPid > 0 && !ReapChild(kReapWaitMs)) {
        ::kill(childPid, SIGTERM);
        if (!ReapChild(kReapWaitMs)) {
            ::kill(childPid, SIGKILL);
            ReapChild(kReapWaitMs);
        }
    }
}

void ServerProxy::RemoveDeadApplicationNames(const std::vector<std::string>& openedSegments) {
    if (remotePid != 0) {
        KV_message_queue::remove(requestQueueName(remotePid));
        KV_message_queue::remove(responseQueueName(remotePid));
    }
    for (const std::string& segment : openedSegments)
        if (!segment.empty())
            RemoveSegmentName(segment);
    // These names are fixed by the link's name: link 123 has "OutData1230", for example.
    for (const char* prefix : {"OutData", "CCOutBuffer", "CCInBuffer"})
        RemoveSegmentName(prefix + name + "0");
    // A segment the application made for a request it had not sent yet when it died.
    RemoveSegmentsOfEndedLink(name);
}

}  // namespace pigmora
