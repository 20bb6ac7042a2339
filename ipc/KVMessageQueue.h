// A fixed-slot message queue in one named shared-memory segment N, guarded by the named
// mutex N+"mutex" and waited on through the named condition N+"cond". The segment holds, as
// little-endian int32: slot count n, slot size s, read index, n used flags, then n slots of s
// bytes: n x (s + 4) + 12 bytes. Used slots form one run from the read index, so the queue is
// first-in, first-out. A message fills the start of its slot; the rest keeps what earlier
// messages left.
//
// A timed send or receive looks under the mutex, waits once on the condition (mutex released)
// until notified or the deadline, and looks a second time; every store and every take notifies
// one waiter. The one condition serves senders and receivers alike, so an operation may return
// false early when another's notification woke it. No operation waits without limit on the
// mutex: it is taken with a time-out, also on the way back from the wait, so a peer that died or
// stopped inside an operation costs at most the caller's time-out. Objects are created
// owner-only. Safe for several threads of a process; destroying the object removes no name
// (remove() does).
#pragma once

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_condition.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/SharedMemoryNames.h"

namespace pigmora {

class KV_message_queue {
public:
    struct QueueHeader {
        std::int32_t slotCount;
        std::int32_t slotSize;
        std::int32_t readIndex;
    };
    static_assert(sizeof(QueueHeader) == 12);

    // How long a non-blocking receive may wait for the mutex before it reports "empty".
    static constexpr int kTryLockMs = 50;
    // How long creating or opening a queue waits for its mutex (the link's time-out).
    static constexpr int kOpenLockMs = 10000;

    // Makes a new, empty queue; leftovers of an earlier run under these names are removed
    // first. Throws boost::interprocess::interprocess_exception; removes what it made then.
    KV_message_queue(const std::string& name, int maxMessages, int messageSize);
    // Attaches to an existing queue; its dimensions come from its header. Throws
    // interprocess_exception when it is missing, its segment does not match its header, or its
    // mutex stayed held for lockMs ("boost::interprocess::cannot open mutex").
    explicit KV_message_queue(const std::string& name, int lockMs = kOpenLockMs);
    ~KV_message_queue();
    KV_message_queue(const KV_message_queue&) = delete;
    KV_message_queue& operator=(const KV_message_queue&) = delete;

    // False when no slot was free, or none came free while it waited (see above), or the mutex
    // could not be taken before the deadline, or the message is larger than a slot.
    bool timedSend(const void* data, std::size_t length, LinkDeadline deadline);
    // Takes the head message (up to `length` bytes of its slot); false when there is none.
    bool tryReceive(void* buffer, std::size_t length);
    // Like tryReceive, waiting once for a message until the deadline.
    bool timedReceive(void* buffer, std::size_t length, LinkDeadline deadline);

    // Removes the three names; the mappings of processes that hold the queue stay usable.
    void remove();
    static void remove(const std::string& name);

    const std::string& name() const { return name_; }
    int slotCount() const { return header_->slotCount; }

    static std::size_t SegmentBytes(int maxMessages, int messageSize) {
        return std::size_t(maxMessages) * (std::size_t(messageSize) + 4) + 12;
    }

private:
    // Passes over the slots under the mutex; each notifies one waiter when it changed the queue.
    bool Store(const void* data, std::size_t length);
    bool Take(void* buffer, std::size_t length);
    void Locate();

    QueueHeader* header_ = nullptr;
    std::int32_t* used_ = nullptr;
    char* slots_ = nullptr;
    std::shared_ptr<boost::interprocess::shared_memory_object> segment_;
    std::shared_ptr<boost::interprocess::mapped_region> region_;
    std::shared_ptr<boost::interprocess::named_mutex> mutex_;
    std::shared_ptr<boost::interprocess::named_condition> condition_;
    std::string name_, mutexName_, conditionName_;
};

}  // namespace pigmora
