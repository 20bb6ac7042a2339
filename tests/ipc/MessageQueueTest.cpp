#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_condition.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/ProxyChannel.h"
#include "support/FakePluginEndpoint.h"

namespace pigmora {
namespace {

namespace bip = boost::interprocess;
using test::ShmNamesWith;

// A queue name of this test run; every name made from it is checked gone afterwards.
class MessageQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        KV_message_queue::remove(name);
        EXPECT_TRUE(ShmNamesWith(name).empty());
    }
    std::string name = "kvqtest" + std::to_string(::getpid());
};

TEST_F(MessageQueueTest, SegmentLayoutAndOwnerOnlyObjects) {
    ProxyQueue queue(name, true);
    const std::int32_t message[2] = {14, 99};
    ASSERT_TRUE(queue.queue()->timedSend(message, sizeof message, DeadlineIn(100)));

    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(info.st_size, 7732);
    std::int32_t words[15];
    ASSERT_EQ(::pread(fd, words, sizeof words, 0), ssize_t(sizeof words));
    ::close(fd);
    EXPECT_EQ(words[0], 10);   // slot count
    EXPECT_EQ(words[1], 768);  // slot size
    EXPECT_EQ(words[2], 0);    // read index
    EXPECT_EQ(words[3], 1);    // slot 0 used
    EXPECT_EQ(words[4], 0);
    EXPECT_EQ(words[13], 14);  // slot 0 at offset 52
    EXPECT_EQ(words[14], 99);

    for (const std::string& file : {name, name + "cond", "sem." + name + "mutex"}) {
        struct stat st {};
        ASSERT_EQ(::stat(("/dev/shm/" + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(MessageQueueTest, FirstInFirstOutAcrossTheWrapWithStaleSlotBytes) {
    KV_message_queue queue(name, 10, 768);
    char got[768];
    for (int round = 0; round < 3; ++round) {
        for (std::int32_t i = 0; i < 7; ++i) {
            const std::int32_t value = round * 100 + i;
            ASSERT_TRUE(queue.timedSend(&value, sizeof value, DeadlineIn(100)));
        }
        for (std::int32_t i = 0; i < 7; ++i) {
            ASSERT_TRUE(queue.tryReceive(got, sizeof got));
            std::int32_t value;
            std::memcpy(&value, got, 4);
            EXPECT_EQ(value, round * 100 + i);
        }
    }
    EXPECT_FALSE(queue.tryReceive(got, sizeof got));

    // A 4-byte message read as a whole slot: the rest is what the slot held before.
    KV_message_queue single(name + "b", 1, 768);
    char big[768];
    std::memset(big, 'x', sizeof big);
    ASSERT_TRUE(single.timedSend(big, sizeof big, DeadlineIn(100)));
    ASSERT_TRUE(single.tryReceive(got, sizeof got));
    const std::int32_t four = 7;
    ASSERT_TRUE(single.timedSend(&four, sizeof four, DeadlineIn(100)));
    ASSERT_TRUE(single.tryReceive(got, sizeof got));
    EXPECT_EQ(std::memcmp(got, &four, 4), 0);
    EXPECT_EQ(got[4], 'x');
    EXPECT_EQ(got[767], 'x');
    EXPECT_FALSE(single.timedSend(got, 769, DeadlineIn(100)));  // larger than a slot
    single.remove();
}

TEST_F(MessageQueueTest, FullQueueSendWaitsForAFreedSlotUntilItsDeadline) {
    KV_message_queue queue(name, 10, 768);
    for (std::int32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(queue.timedSend(&i, sizeof i, DeadlineIn(100)));
    const std::int32_t eleventh = 10;
    EXPECT_FALSE(queue.timedSend(&eleventh, sizeof eleventh, DeadlineIn(200)));

    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char slot[768];
        queue.tryReceive(slot, sizeof slot);
    });
    EXPECT_TRUE(queue.timedSend(&eleventh, sizeof eleventh, DeadlineIn(20000)));
    reader.join();
    char slot[768];
    std::int32_t value = -1;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(queue.tryReceive(slot, sizeof slot));
        std::memcpy(&value, slot, 4);
    }
    EXPECT_EQ(value, 10);
}

// Another thread's traffic on the same queue may end a receive's one wait early; a caller that
// asks again until its own deadline (as the endpoint does) still gets its message.
TEST_F(MessageQueueTest, TimedReceiveAmidOtherTrafficGetsItsMessageWhenAskedAgain) {
    KV_message_queue queue(name, 10, 768);
    std::thread other([&] {
        char slot[768];
        for (std::int32_t i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            queue.timedSend(&i, sizeof i, DeadlineIn(100));
            queue.tryReceive(slot, sizeof slot);
        }
        const std::int32_t wanted = 42;
        queue.timedSend(&wanted, sizeof wanted, DeadlineIn(100));
    });
    char slot[768] = {};
    std::int32_t value = 0;
    const LinkDeadline until = DeadlineIn(20000);
    while (value != 42 && LinkClock::now() < until)
        if (queue.timedReceive(slot, sizeof slot, until))
            std::memcpy(&value, slot, 4);
    other.join();
    EXPECT_EQ(value, 42);
}

// Notifies the queue's condition, as a store or a take elsewhere does, until `done`; false when
// it gave up first. The waits below return at the first notification they are in for.
bool NotifyUntil(const std::string& name, const std::atomic<bool>& done) {
    bip::named_mutex mutex(bip::open_only, (name + "mutex").c_str());
    bip::named_condition condition(bip::open_only, (name + "cond").c_str());
    const LinkDeadline bound = DeadlineIn(10000);
    while (!done) {
        if (LinkClock::now() >= bound)
            return false;
        {
            bip::scoped_lock<bip::named_mutex> lock(mutex);
            condition.notify_one();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A timed send on a full queue and a timed receive on an empty one wait once on the queue's
// condition: any notification ends the wait, and the second look finding nothing returns false.
TEST_F(MessageQueueTest, TimedOperationsWaitOnceOnTheCondition) {
    KV_message_queue queue(name, 2, 768);
    char slot[768] = {};
    const std::int32_t v = 7;
    for (const bool send : {false, true}) {
        if (send) {
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(queue.timedSend(&v, sizeof v, DeadlineIn(100)));
        }
        std::atomic<bool> done{false};
        auto notifier = std::async(std::launch::async, [&] { return NotifyUntil(name, done); });
        const bool result = send ? queue.timedSend(&v, sizeof v, DeadlineIn(60000))
                                 : queue.timedReceive(slot, sizeof slot, DeadlineIn(60000));
        done = true;
        EXPECT_FALSE(result) << send;
        // Had it not waited on the condition, the notifier would have given up first.
        EXPECT_TRUE(notifier.get()) << send;
    }
}

// Every store and every take notifies: a waiter on the condition (the peer's receive or send)
// wakes for either.
TEST_F(MessageQueueTest, AStoreAndATakeEachNotifyTheCondition) {
    KV_message_queue queue(name, 10, 768);
    bip::named_mutex mutex(bip::open_only, (name + "mutex").c_str());
    bip::named_condition condition(bip::open_only, (name + "cond").c_str());
    const std::int32_t v = 1;
    for (const bool take : {false, true}) {
        if (take) {
            ASSERT_TRUE(queue.timedSend(&v, sizeof v, DeadlineIn(100)));
        }
        bool notified = false;
        {
            // Held until the wait below has begun, so the other thread's one store or take
            // comes while it waits.
            bip::scoped_lock<bip::named_mutex> lock(mutex);
            std::thread other([&] {
                char slot[768];
                const LinkDeadline bound = DeadlineIn(10000);
                while (LinkClock::now() < bound &&
                       !(take ? queue.tryReceive(slot, sizeof slot)
                              : queue.timedSend(&v, sizeof v, DeadlineIn(100)))) {
                }
            });
            notified = condition.timed_wait(lock, ToLibraryTime(DeadlineIn(20000)));
            lock.unlock();
            other.join();
        }
        EXPECT_TRUE(notified) << take;
        char slot[768];
        EXPECT_EQ(queue.tryReceive(slot, sizeof slot), !take) << take;
    }
}

TEST_F(MessageQueueTest, LeftoversAreReplacedAndMissingQueuesFailToOpen) {
    EXPECT_THROW(KV_message_queue{name}, bip::interprocess_exception);
    {
        KV_message_queue crashed(name, 10, 768);
        const std::int32_t v = 5;
        crashed.timedSend(&v, sizeof v, DeadlineIn(100));
    }  // left behind, as by a crashed run
    KV_message_queue again(name, 10, 768);
    char slot[768];
    EXPECT_FALSE(again.tryReceive(slot, sizeof slot));
}

TEST_F(MessageQueueTest, ChannelRemovesOnlyWhatItOwns) {
    const std::string req = name + "req", rsp = name + "rsp";
    auto created = std::make_unique<ProxyChannel>(req, rsp, true);
    {
        ProxyChannel opened(req, rsp, false);
        const std::int32_t v = 3;
        EXPECT_TRUE(opened.send(&v, sizeof v, 100));
        char slot[768];
        EXPECT_TRUE(created->tryReceive(slot, sizeof slot));
    }
    EXPECT_EQ(ShmNamesWith(name).size(), 6u);
    {
        ProxyChannel opened(req, rsp, false);
        opened.owner = true;
    }
    EXPECT_TRUE(ShmNamesWith(name).empty());
    created.reset();  // its names are gone already; removing again is no error
}

// A child process that takes the queue's mutex (with `wake`, then notifies its condition) and
// keeps it until it is killed; returned once it holds the mutex, -1 when that failed.
pid_t ForkMutexHolder(const std::string& name, bool wake) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Out of the runner's process group: once stopped, it would make that group get
        // SIGHUP and SIGCONT when the shell that started the run in the background ends.
        ::setpgid(0, 0);
        bip::named_mutex mutex(bip::open_only, (name + "mutex").c_str());
        bip::named_condition condition(bip::open_only, (name + "cond").c_str());
        mutex.lock();
        if (wake)
            condition.notify_one();
        const char c = 1;
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool holds = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return holds ? child : -1;
}

// A peer killed or stopped while it holds the queue mutex costs each call its time-out only.
TEST_F(MessageQueueTest, PeerHoldingTheMutexNeverBlocksPastTheDeadline) {
    for (const int signal : {SIGKILL, SIGSTOP}) {
        KV_message_queue queue(name, 10, 768);
        const pid_t child = ForkMutexHolder(name, false);
        ASSERT_GT(child, 0);
        ::kill(child, signal);
        const std::int32_t v = 1;
        char slot[768];
        EXPECT_FALSE(queue.timedSend(&v, sizeof v, DeadlineIn(300)));
        EXPECT_FALSE(queue.tryReceive(slot, sizeof slot));
        EXPECT_FALSE(queue.timedReceive(slot, sizeof slot, DeadlineIn(300)));
        // Opening takes the mutex too, within its time limit.
        try {
            KV_message_queue opened(name, 300);
            ADD_FAILURE() << "opened a queue whose mutex a dead or stopped peer holds";
        } catch (const bip::interprocess_exception& e) {
            EXPECT_STREQ(e.what(), "boost::interprocess::cannot open mutex");
        }
        if (signal == SIGSTOP)
            ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        queue.remove();
    }
}

// A peer that takes the mutex while a receive waits, wakes it and stops: taking the mutex back
// after the wait is limited too, so the receive still ends near its deadline.
TEST_F(MessageQueueTest, APeerStoppedAfterWakingAWaitCostsItsDeadlineOnly) {
    KV_message_queue queue(name, 10, 768);
    auto receive = std::async(std::launch::async, [&] {
        char slot[768];
        return queue.timedReceive(slot, sizeof slot, DeadlineIn(500));
    });
    const pid_t child = ForkMutexHolder(name, true);
    ASSERT_GT(child, 0);
    ::kill(child, SIGSTOP);
    // Bounded for a receive that would otherwise never return.
    const bool ended = receive.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(receive.get());
}

}  // namespace
}  // namespace pigmora
