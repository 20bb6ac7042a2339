/*
 * Pairs two named queues into a channel that its ends use crosswise: the creator's send() feeds
 * the request queue that the peer drains with tryReceive() or receiveRequest(), and the peer's
 * sendResponse() feeds the queue behind receive(). Time limits come in as milliseconds and become
 * steady-clock deadlines when the call starts.
 */
#include "ipc/ProxyChannel.h"

namespace pigmora {

ProxyQueue::ProxyQueue(const std::string& name, bool create)
    : queue_(create ? std::make_shared<KV_message_queue>(name, kQueueMessages, kMessageBytes)
                    : std::make_shared<KV_message_queue>(name)) {}

ProxyChannel::ProxyChannel(const std::string& requestName, const std::string& responseName,
                           bool create)
    : owner(create), requestName_(requestName), responseName_(responseName) {
    request_ = std::make_shared<ProxyQueue>(requestName_, create);
    // A constructor that throws never runs the destructor, so the first queue is undone here; when
    // opening, the name is the peer's and stays.
    try {
        response_ = std::make_shared<ProxyQueue>(responseName_, create);
    } catch (...) {
        request_.reset();
        if (create)
            KV_message_queue::remove(requestName_);
        throw;
    }
}

ProxyChannel::~ProxyChannel() {
    // Tested now and not at construction, so a holder that set `owner` later removes the names
    // too.
    if (owner) {
        request_->queue()->remove();
        response_->queue()->remove();
    }
}

bool ProxyChannel::send(const void* message, std::size_t length, int milliseconds) {
    return request_->queue()->timedSend(message, length, DeadlineIn(milliseconds));
}

bool ProxyChannel::receive(void* buffer, std::size_t length, int milliseconds) {
    return response_->queue()->timedReceive(buffer, length, DeadlineIn(milliseconds));
}

bool ProxyChannel::tryReceive(void* buffer, std::size_t length) {
    return request_->queue()->tryReceive(buffer, length);
}

bool ProxyChannel::receiveRequest(void* buffer, std::size_t length, int milliseconds) {
    return request_->queue()->timedReceive(buffer, length, DeadlineIn(milliseconds));
}

bool ProxyChannel::sendResponse(const void* message, std::size_t length, int milliseconds) {
    return response_->queue()->timedSend(message, length, DeadlineIn(milliseconds));
}

}  // namespace pigmora
