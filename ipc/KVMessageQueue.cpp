#include "ipc/KVMessageQueue.h"

#include <algorithm>
#include <boost/interprocess/exceptions.hpp>
#include <cstring>

namespace pigmora {

namespace bip = boost::interprocess;

namespace {

// Back from the condition's wait at or after the deadline, an operation still gets this long
// to take the mutex again: a live peer holds it only for a copy into or out of a slot.
constexpr int kRelockGraceMs = 50;

// The queue mutex held for one operation. Every take of it, the first one and the one on the
// way back from the condition's wait, is limited in time: a peer that died or stopped while it
// held the mutex costs the caller its deadline, never its thread. Nothing here throws, so the
// wait's own lock handling (which calls lock() from a destructor) stays safe.
class TimedLock {
public:
    using mutex_type = bip::named_mutex;

    TimedLock(bip::named_mutex& mutex, LinkDeadline deadline) : mutex_(mutex), deadline_(deadline) {
        lock();
    }
    ~TimedLock() {
        if (locked_)
            unlock();
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;

    void lock() {
        try {
            locked_ = mutex_.timed_lock(ToLibraryTime(
                std::max(deadline_, lockedOnce_ ? DeadlineIn(kRelockGraceMs) : deadline_)));
        } catch (const bip::interprocess_exception&) {
            locked_ = false;
        }
        lockedOnce_ = true;
    }
    void unlock() {
        locked_ = false;
        try {
            mutex_.unlock();
        } catch (const bip::interprocess_exception&) {
        }
    }
    bip::named_mutex* mutex() const { return &mutex_; }
    bool locked() const { return locked_; }
    explicit operator bool() const { return locked_; }

private:
    bip::named_mutex& mutex_;
    LinkDeadline deadline_;
    bool locked_ = false;
    bool lockedOnce_ = false;
};

void NotifyOne(bip::named_condition& condition) {
    try {
        condition.notify_one();
    } catch (const bip::interprocess_exception&) {
        // The waiter then sees the change when its wait ends.
    }
}

// A timed operation: a pass under the mutex, one wait on the condition when it found nothing
// to do, and a second pass, never a third.
template <class Pass>
bool PassWaitPass(bip::named_mutex& mutex, bip::named_condition& condition, LinkDeadline deadline,
                  const Pass& pass) {
    TimedLock lock(mutex, deadline);
    if (!lock.locked())
        return false;
    if (pass())
        return true;
    try {
        condition.timed_wait(lock, ToLibraryTime(deadline));
    } catch (const bip::interprocess_exception&) {
        // As after a time-out: the second pass looks, if the mutex was taken back.
    }
    return lock.locked() && pass();
}

}  // namespace

KV_message_queue::KV_message_queue(const std::string& name, int maxMessages, int messageSize)
    : name_(name), mutexName_(name + "mutex"), conditionName_(name + "cond") {
    if (maxMessages <= 0 || messageSize <= 0)
        throw bip::interprocess_exception("boost::interprocess::cannot create queue");
    remove(name_);
    const bip::permissions ownerOnly(0600);
    try {
        mutex_ =
            std::make_shared<bip::named_mutex>(bip::create_only, mutexName_.c_str(), ownerOnly);
        condition_ = std::make_shared<bip::named_condition>(bip::create_only,
                                                            conditionName_.c_str(), ownerOnly);
        TimedLock lock(*mutex_, DeadlineIn(kOpenLockMs));
        if (!lock.locked())
            throw bip::interprocess_exception("boost::interprocess::cannot create mutex");
        segment_ = std::make_shared<bip::shared_memory_object>(
            CreateSegment(name_, SegmentBytes(maxMessages, messageSize)));
        region_ = std::make_shared<bip::mapped_region>(*segment_, bip::read_write);
        if (!region_->get_address())
            throw bip::interprocess_exception("boost::interprocess::cannot create queue");
        header_ = static_cast<QueueHeader*>(region_->get_address());
        header_->slotCount = maxMessages;
        header_->slotSize = messageSize;
        header_->readIndex = 0;
        Locate();
        std::memset(used_, 0, sizeof(std::int32_t) * std::size_t(maxMessages));
    } catch (...) {
        region_.reset();
        segment_.reset();
        condition_.reset();
        mutex_.reset();
        remove(name_);
        throw;
    }
}

KV_message_queue::KV_message_queue(const std::string& name, int lockMs)
    : name_(name), mutexName_(name + "mutex"), conditionName_(name + "cond") {
    mutex_ = std::make_shared<bip::named_mutex>(bip::open_only, mutexName_.c_str());
    condition_ = std::make_shared<bip::named_condition>(bip::open_only, conditionName_.c_str());
    // A peer that died or stopped holding the mutex would hold every later operation too.
    TimedLock lock(*mutex_, DeadlineIn(lockMs));
    if (!lock.locked())
        throw bip::interprocess_exception("boost::interprocess::cannot open mutex");
    segment_ =
        std::make_shared<bip::shared_memory_object>(bip::open_only, name_.c_str(), bip::read_write);
    region_ = std::make_shared<bip::mapped_region>(*segment_, bip::read_write);
    if (!region_->get_address() || region_->get_size() < sizeof(QueueHeader))
        throw bip::interprocess_exception("boost::interprocess::cannot open queue");
    header_ = static_cast<QueueHeader*>(region_->get_address());
    // A header that does not fit its segment would send every later access outside it.
    if (header_->slotCount <= 0 || header_->slotSize <= 0 ||
        SegmentBytes(header_->slotCount, header_->slotSize) > region_->get_size())
        throw bip::interprocess_exception("boost::interprocess::cannot open queue");
    Locate();
}

KV_message_queue::~KV_message_queue() = default;

void KV_message_queue::Locate() {
    used_ = reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(header_) + sizeof(QueueHeader));
    slots_ = reinterpret_cast<char*>(used_ + header_->slotCount);
}

bool KV_message_queue::Store(const void* data, std::size_t length) {
    const int n = header_->slotCount;
    const int r = ((header_->readIndex % n) + n) % n;
    for (int j = 0; j < n; ++j) {
        const int c = (r + j) % n;
        if (used_[c] == 0) {
            std::memcpy(slots_ + std::size_t(c) * std::size_t(header_->slotSize), data, length);
            used_[c] = 1;
            NotifyOne(*condition_);
            return true;
        }
    }
    return false;
}

bool KV_message_queue::Take(void* buffer, std::size_t length) {
    const int c = header_->readIndex;
    if (c < 0 || c >= header_->slotCount || used_[c] != 1)
        return false;
    const std::size_t slotSize = std::size_t(header_->slotSize);
    std::memcpy(buffer, slots_ + std::size_t(c) * slotSize, std::min(length, slotSize));
    NotifyOne(*condition_);
    used_[c] = 0;
    header_->readIndex = (c + 1) % header_->slotCount;
    return true;
}

bool KV_message_queue::timedSend(const void* data, std::size_t length, LinkDeadline deadline) {
    if (length > std::size_t(header_->slotSize))
        return false;
    return PassWaitPass(*mutex_, *condition_, deadline, [&] { return Store(data, length); });
}

bool KV_message_queue::tryReceive(void* buffer, std::size_t length) {
    TimedLock lock(*mutex_, DeadlineIn(kTryLockMs));
    return lock.locked() && Take(buffer, length);
}

bool KV_message_queue::timedReceive(void* buffer, std::size_t length, LinkDeadline deadline) {
    // The first look and the wait are under one hold of the mutex: a message stored between a
    // look and a wait of its own would notify nobody and leave the wait to its deadline.
    return PassWaitPass(*mutex_, *condition_, deadline, [&] { return Take(buffer, length); });
}

void KV_message_queue::remove() {
    remove(name_);
}

void KV_message_queue::remove(const std::string& name) {
    RemoveSegmentName(name);
    bip::named_condition::remove((name + "cond").c_str());
    bip::named_mutex::remove((name + "mutex").c_str());
}

}  // namespace pigmora
