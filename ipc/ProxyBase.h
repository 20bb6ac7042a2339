// One end of the link. It owns two channels: `outgoing`, which it created (its requests and
// one-way messages go out there and their answers come back there), and `incoming`, the
// peer's (the peer's requests arrive there and are answered on it). Incoming messages are
// dispatched by their first int32, the selector, to registered handlers.
//
// Every send, every wait for an answer and every answer is limited to linkTimeoutMs (10000 ms
// on the link); a request or post also ends as soon as the peer's process is found gone (it is
// looked at every kLivenessStepMs while it waits), so nobody waits out the time-out for a
// peer that died. A request or post that fails marks the link broken, after which every further
// request and post fails at once; only a wrongly typed answer leaves it usable. All failures
// are std::runtime_error with the texts below. request() may be called from any thread (one
// request and its answer at a time); the pump, the handlers and sendResponse run on the thread
// that calls processIncomingRequest.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipc/ProxyChannel.h"

namespace pigmora {

struct msgBase {
    std::int32_t selector;
};

namespace linkerror {
inline constexpr const char* kComsBroken = "Coms are broken";
inline constexpr const char* kRequestNotSent = "Unable to post message on outgoing channel.";
inline constexpr const char* kNotResponding =
    "The remote process is running but is not responding.";
inline constexpr const char* kNotRunning = "The remote process is not running.";
inline constexpr const char* kUnexpectedSelector = "Unexpected selector received.";
inline constexpr const char* kPostNotSent = "Unable to send message on outgoing channel.";
inline constexpr const char* kResponseNotSent = "Unable to send response";
inline constexpr const char* kUnknownSelector = "Unknown selector in handleRequest.";
}  // namespace linkerror

class ProxyBase {
public:
    static constexpr int kLinkTimeoutMs = 10000;
    static constexpr int kLivenessStepMs = 100;
    using Handler = std::function<void(msgBase*)>;

    ProxyBase();
    virtual ~ProxyBase();
    ProxyBase(const ProxyBase&) = delete;
    ProxyBase& operator=(const ProxyBase&) = delete;

    std::string requestQueueName(int pid) const;
    std::string responseQueueName(int pid) const;

    void registerHandler(int selector, Handler handler);
    void handleRequest(msgBase* message);
    // One pump step: handles at most one incoming message; false when none was waiting.
    bool processIncomingRequest();
    void sendResponse(const void* answer, std::size_t length);

    template <class Req, class Resp>
    std::shared_ptr<Resp> request(const Req& message);
    template <class Msg>
    void post(const Msg& message);

    // False only once the peer's process is known to have ended (a pid of 0 counts as alive).
    bool isRemoteProcessRunning();

    bool ComsBroken() const { return comsBroken; }
    const std::string& Name() const { return name; }
    int RemotePid() const { return remotePid; }
    // Tests shorten the link's time-outs.
    void SetLinkTimeout(int ms) { linkTimeoutMs = ms; }

protected:
    // Keeps a process descriptor of remotePid, so a reused pid never passes for the peer.
    void OpenRemoteProcess();
    void SendRequestBytes(const void* data, std::size_t length, std::vector<char>& answer);
    // Called (on the failing thread) when a request or post failed and marked the link broken.
    virtual void LinkFailed() {}
    // The channel's send (or wait for an answer) in steps, ending early once the peer is gone.
    bool WhilePeerLives(const std::function<bool(int)>& attempt);
    bool SendWhilePeerLives(const void* data, std::size_t length);
    bool ReceiveWhilePeerLives(void* buffer, std::size_t length);

    int remotePid = 0;
    std::shared_ptr<int> remoteProcess;  // pidfd, closed with its last holder
    bool remoteProcessGone = false;
    std::string name;
    std::shared_ptr<ProxyChannel> outgoing;
    std::shared_ptr<ProxyChannel> incoming;
    std::map<int, Handler> handlers;
    std::mutex requestLock;
    std::mutex processLock;  // the pump and the request threads both look at the peer
    std::atomic<bool> comsBroken{false};
    int linkTimeoutMs = kLinkTimeoutMs;
};

template <class Req, class Resp>
std::shared_ptr<Resp> ProxyBase::request(const Req& message) {
    static_assert(sizeof(Resp) <= std::size_t(kMessageBytes));
    std::vector<char> answer;
    auto result = std::make_shared<Resp>();
    const std::int32_t expected = result->selector;
    {
        std::lock_guard<std::mutex> lock(requestLock);
        SendRequestBytes(&message, sizeof(Req), answer);
    }
    std::memcpy(static_cast<void*>(result.get()), answer.data(), sizeof(Resp));
    if (result->selector != expected)
        throw std::runtime_error(linkerror::kUnexpectedSelector);
    return result;
}

template <class Msg>
void ProxyBase::post(const Msg& message) {
    if (comsBroken)
        throw std::runtime_error(linkerror::kComsBroken);
    if (!SendWhilePeerLives(&message, sizeof(Msg))) {
        comsBroken = true;
        LinkFailed();
        throw std::runtime_error(linkerror::kPostNotSent);
    }
}

}  // namespace pigmora
