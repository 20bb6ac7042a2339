// One direction of the link: a request queue and a response queue. The process that created
// the channel sends requests on it and waits for their answers; the peer polls its requests
// and answers them. The owner removes both queues' names when the channel is destroyed; the
// holder of an opened channel may make itself owner later (the application does on the
// keep-alive message). Queues have 10 slots of 768 bytes.
#pragma once

#include <memory>
#include <string>

#include "ipc/KVMessageQueue.h"

namespace pigmora {

constexpr int kQueueMessages = 10;
constexpr int kMessageBytes = 768;

class ProxyQueue {
public:
    // create: a new queue of the link's dimensions; else the existing queue of that name.
    ProxyQueue(const std::string& name, bool create);
    const std::shared_ptr<KV_message_queue>& queue() const { return queue_; }

private:
    std::shared_ptr<KV_message_queue> queue_;
};

class ProxyChannel {
public:
    // Throws interprocess_exception; a channel built halfway removes the queue it created.
    ProxyChannel(const std::string& requestName, const std::string& responseName, bool create);
    ~ProxyChannel();
    ProxyChannel(const ProxyChannel&) = delete;
    ProxyChannel& operator=(const ProxyChannel&) = delete;

    bool send(const void* message, std::size_t length, int milliseconds);
    bool receive(void* buffer, std::size_t length, int milliseconds);
    bool tryReceive(void* buffer, std::size_t length);
    // Waits up to `milliseconds` for the peer's next request.
    bool receiveRequest(void* buffer, std::size_t length, int milliseconds);
    bool sendResponse(const void* message, std::size_t length, int milliseconds);

    bool owner = false;
    const std::string& requestQueueName() const { return requestName_; }
    const std::string& responseQueueName() const { return responseName_; }

private:
    std::string requestName_;
    std::string responseName_;
    std::shared_ptr<ProxyQueue> request_;
    std::shared_ptr<ProxyQueue> response_;
};

}  // namespace pigmora
