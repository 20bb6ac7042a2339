#include "ipc/KVMessageQueue.h"

#include <boost/interprocess/exceptions.hpp>
#include <cstring>
#include <thread>

namespace pigmora {

namespace bip = boost::interprocess;

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(1);
// Answers mostly come within microseconds: the first looks only yield the processor, so a
// round trip is not held to the 1 ms step.
constexpr int kYieldingPolls = 200;

void PausePoll(int& polls) {
    if (++polls <= kYieldingPolls)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(kPollStep);
}

// Takes the queue mutex until the deadline; releases it on every way out.
class TimedLock {
public:
    TimedLock(bip::named_mutex& mutex, LinkDeadline deadline)
        : mutex_(mutex), locked_(mutex.timed_lock(ToLibraryTime(deadline))) {}
    ~TimedLock() {
        if (locked_)
            mutex_.unlock();
    }
    bool locked() const { return locked_; }

private:
    bip::named_mutex& mutex_;
    bool locked_;
};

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
        // Nobody else can know the queue before it is built, so its mutex is not needed here.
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

KV_message_queue::KV_message_queue(const std::string& name)
    : name_(name), mutexName_(name + "mutex"), conditionName_(name + "cond") {
    mutex_ = std::make_shared<bip::named_mutex>(bip::open_only, mutexName_.c_str());
    condition_ = std::make_shared<bip::named_condition>(bip::open_only, conditionName_.c_str());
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

bool KV_message_queue::TryStore(const void* data, std::size_t length, LinkDeadline lockDeadline,
                                bool& locked) {
    TimedLock lock(*mutex_, lockDeadline);
    locked = lock.locked();
    if (!locked)
        return false;
    const int n = header_->slotCount;
    const int r = ((header_->readIndex % n) + n) % n;
    for (int j = 0; j < n; ++j) {
        const int c = (r + j) % n;
        if (used_[c] == 0) {
            std::memcpy(slots_ + std::size_t(c) * std::size_t(header_->slotSize), data, length);
            used_[c] = 1;
            return true;
        }
    }
    return false;
}

bool KV_message_queue::timedSend(const void* data, std::size_t length, LinkDeadline deadline) {
    if (length > std::size_t(header_->slotSize))
        return false;
    for (int polls = 0;;) {
        bool locked = false;
        if (TryStore(data, length, deadline, locked))
            return true;
        if (!locked || LinkClock::now() >= deadline)
            return false;
        PausePoll(polls);
    }
}

KV_message_queue::Take KV_message_queue::TryTake(void* buffer, std::size_t length,
                                                 LinkDeadline lockDeadline) {
    TimedLock lock(*mutex_, lockDeadline);
    if (!lock.locked())
        return Take::Locked;
    const int c = header_->readIndex;
    if (c < 0 || c >= header_->slotCount || used_[c] != 1)
        return Take::Empty;
    const std::size_t slotSize = std::size_t(header_->slotSize);
    std::memcpy(buffer, slots_ + std::size_t(c) * slotSize, std::min(length, slotSize));
    used_[c] = 0;
    header_->readIndex = (c + 1) % header_->slotCount;
    return Take::Taken;
}

bool KV_message_queue::tryReceive(void* buffer, std::size_t length) {
    return TryTake(buffer, length, DeadlineIn(kTryLockMs)) == Take::Taken;
}

bool KV_message_queue::timedReceive(void* buffer, std::size_t length, LinkDeadline deadline) {
    for (int polls = 0;;) {
        const Take take = TryTake(buffer, length, deadline);
        if (take == Take::Taken)
            return true;
        if (take == Take::Locked || LinkClock::now() >= deadline)
            return false;
        PausePoll(polls);
    }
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
