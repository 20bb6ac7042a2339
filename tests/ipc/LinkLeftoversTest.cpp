// The sweep of what ended links left: names whose makers are gone go, names of running
// processes, of the caller's own link and names made a moment ago stay.
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ipc/KVMessageQueue.h"
#include "ipc/LinkLeftovers.h"
#include "ipc/SharedBuffer.h"
#include "ipc/SharedMemoryNames.h"
#include "support/FakePluginEndpoint.h"

namespace pigmora::test {
namespace {

int EndedPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return int(child);
}

bool Exists(const std::string& name) {
    return std::filesystem::exists("/dev/shm/" + name) ||
           std::filesystem::exists("/dev/shm/sem." + name);
}

// Whether process `pid` runs with a map that cannot be read, as some system processes' here:
// the sweep spares every name that one reading of its digits gives to such a process.
bool RunsUnreadable(const std::string& pid) {
    if (pid.empty() || pid[0] == '0' || !std::filesystem::exists("/proc/" + pid))
        return false;
    std::FILE* f = std::fopen(("/proc/" + pid + "/maps").c_str(), "r");
    if (f)
        std::fclose(f);
    return !f;
}

// Whether no way of splitting the digits names a process the sweep would take for the maker,
// the process id being the tail of a queue's digits (after a link name of at most five) and
// the head of a parameter segment's (before a counter of at most four). Running processes
// with readable maps do not count: they map none of these names.
bool NoSplitNamesAProcess(const std::string& digits, bool pidFirst) {
    for (std::size_t i = 1; i < digits.size(); ++i) {
        const bool reading = pidFirst ? digits.size() - i <= 4 : i <= 5;
        if (reading && RunsUnreadable(pidFirst ? digits.substr(0, i) : digits.substr(i)))
            return false;
    }
    return true;
}

// For a failure's message: the running processes that some split of the name's digits names,
// and whether their maps can be read (the sweep spares a name for either).
std::string RunningSplits(const std::string& name) {
    const std::size_t first = name.find_first_of("0123456789");
    const std::string digits = first == std::string::npos ? std::string() : name.substr(first);
    std::string out;
    for (std::size_t i = 1; i <= digits.size(); ++i)
        for (const std::string& pid : {digits.substr(0, i), digits.substr(digits.size() - i)})
            if (pid[0] != '0' && std::filesystem::exists("/proc/" + pid))
                out += " " + pid + (RunsUnreadable(pid) ? " (map unreadable)" : "");
    return out.empty() ? " none" : out;
}

TEST(LinkLeftovers, OnlyNamesOfEndedMakersGoAndOnlyOnceTheyAreSettled) {
    const std::string own = std::to_string(::getpid());
    // Link names (0..32767) of this test: a dead link, a live one and the caller's own.
    const int base = 1000 + ::getpid() % 9000;
    const std::string dead = std::to_string(base), live = std::to_string(base + 10000),
                      mine = std::to_string(base + 20000);
    // An ended maker whose names read only as its own: with process 328 running, the name of
    // ended maker 3284's parameters, "SetParams32840", would also read as 328's. A counter of
    // four digits keeps the readings of short heads out (process 1's map cannot be read here,
    // and "SetParams12340" reads as process 1's too), so that some ended process qualifies
    // wherever the system's process ids stand.
    std::string ended;
    bool clean = false;
    for (int tries = 0; tries < 200 && !clean; ++tries) {
        ended = std::to_string(EndedPid());
        clean =
            NoSplitNamesAProcess(dead + ended, false) && NoSplitNamesAProcess(ended + "0000", true);
    }
    ASSERT_TRUE(clean)
        << "no ended process in 200 whose names no process with an unreadable map reads in";
    std::vector<std::string> queues = {"kvipcreq" + dead + ended, "kvipcrsp" + dead + ended,
                                       "kvipcreq" + mine + ended};
    for (const std::string& q : queues)
        KV_message_queue(q, 10, 768);
    // The live link's queue stays mapped by this process, its maker.
    queues.push_back("kvipcreq" + live + own);
    KV_message_queue liveQueue(queues.back(), 10, 768);
    const std::vector<std::string> segments = {"OutData" + dead + "0", "CCInBuffer" + dead + "1",
                                               "In" + dead + "0",      "SetParams" + ended + "0000",
                                               "OutData" + live + "0", "SetParams" + own + "1",
                                               "OutData" + mine + "0", "Something" + dead + "0"};
    for (const std::string& s : segments)
        CreateSegment(s, 64);
    SharedBuffer heldParameters(segments[5]);

    // Just made: nothing goes, whatever its maker.
    const std::vector<std::string> early = RemoveLeftLinkNames(mine);
    for (const std::string& n : queues)
        EXPECT_TRUE(Exists(n)) << n;
    for (const std::string& n : segments)
        EXPECT_TRUE(Exists(n)) << n;
    // What the sweep did take is other tests' leftovers; a test of digits in those names would
    // match this process's id by chance.
    for (const std::string& n : early)
        EXPECT_TRUE(std::find(segments.begin(), segments.end(), n) == segments.end() &&
                    std::find(queues.begin(), queues.end(), n) == queues.end())
            << n;

    std::this_thread::sleep_for(std::chrono::milliseconds(kYoungNameMs + 200));
    const std::vector<std::string> removed = RemoveLeftLinkNames(mine);
    // The caller's own link is left to it (other processes' sweeps may take it meanwhile).
    for (const std::string& n : removed)
        EXPECT_TRUE(n != "kvipcreq" + mine + ended && n != "OutData" + mine + "0") << n;
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {"kvipcreq" + dead + ended, false},    {"kvipcreq" + dead + ended + "mutex", false},
        {"kvipcrsp" + dead + ended, false},    {"OutData" + dead + "0", false},
        {"CCInBuffer" + dead + "1", false},    {"In" + dead + "0", false},
        {"SetParams" + ended + "0000", false}, {"kvipcreq" + live + own, true},
        {"OutData" + live + "0", true},        {"SetParams" + own + "1", true},
        {"Something" + dead + "0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Exists(c.name), c.stays)
            << c.name << "; running processes its digits name:" << RunningSplits(c.name);

    // The end that found its peer gone takes that link's segments at once; others stay.
    CreateSegment("MaskBuffer" + mine + "2", 64);
    RemoveSegmentsOfEndedLink(mine);
    EXPECT_FALSE(Exists("MaskBuffer" + mine + "2"));
    EXPECT_FALSE(Exists("OutData" + mine + "0"));
    EXPECT_TRUE(Exists("OutData" + live + "0"));

    for (const std::string& q : queues)
        KV_message_queue::remove(q);
    for (const std::string& s : segments)
        RemoveSegmentName(s);
}

// A process whose map this one may not read: a child that made itself undumpable (as a host
// may) and runs a second thread. Its id and its thread's are known once it stands.
class ClosedProcess {
public:
    ClosedProcess() {
        int ids[2], hold[2];
        if (::pipe(ids) != 0 || ::pipe(hold) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(hold[1]);
            ::close(ids[0]);
            ::prctl(PR_SET_DUMPABLE, 0);
            std::thread waiting([&] {
                const int tid = int(::syscall(SYS_gettid));
                (void)!::write(ids[1], &tid, sizeof tid);
                char c;
                (void)!::read(hold[0], &c, 1);
            });
            waiting.join();
            ::_exit(0);
        }
        release = hold[1];
        ::close(hold[0]);
        ::close(ids[1]);
        if (pid < 0 || ::read(ids[0], &thread, sizeof thread) != sizeof thread)
            thread = 0;
        ::close(ids[0]);
    }
    ~ClosedProcess() {
        if (release >= 0)
            ::close(release);  // the thread's read ends, and with it the child
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    bool MapClosed() const {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
        if (f)
            std::fclose(f);
        return !f;
    }

    pid_t pid = -1;
    int thread = 0;
    int release = -1;
};

// A process of another user, or with rights this one lacks, whose map this one may not read
// (the system's own processes); 0 when there is none.
int ForeignClosedProcess() {
    const auto field = [](const std::string& pid, const std::string& name) {
        std::FILE* f = std::fopen(("/proc/" + pid + "/status").c_str(), "r");
        std::string value;
        char line[512];
        while (f && std::fgets(line, sizeof line, f))
            if (std::string(line).rfind(name, 0) == 0)
                value = std::string(line).substr(name.size());
        if (f)
            std::fclose(f);
        return value;
    };
    const unsigned long long mine = std::stoull(field("self", "CapPrm:"), nullptr, 16);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || !RunsUnreadable(pid))
            continue;
        const std::string caps = field(pid, "CapPrm:"), uids = field(pid, "Uid:");
        if (caps.empty() || uids.empty())
            continue;
        const bool rights = (std::stoull(caps, nullptr, 16) & ~mine) != 0;
        if (rights || std::stoul(uids) != ::geteuid())
            return std::stoi(pid);
    }
    return 0;
}

// Names whose digits read only as a process id that names no process of ours: a thread's id
// (it shows under /proc as a process too), or a process of the system's whose map is closed
// to this one. An undumpable process of this user may be one of ours and keeps its names.
TEST(LinkLeftovers, NamesOfThreadsAndOfTheSystemsClosedProcessesGo) {
    ClosedProcess closed;
    ASSERT_GT(closed.thread, 0);
    const int foreign = ForeignClosedProcess();
    // A counter of four digits after each id. The system's process is the same for every test
    // run on this machine, so the counter comes from this run's own id: two runs at once (two
    // checkouts tested side by side) must not make, sweep and check the same names.
    const std::string counter = std::to_string(1000 + ::getpid() % 9000);
    const std::string ofThread = "SetParams" + std::to_string(closed.thread) + counter;
    const std::string ofProcess = "SetParams" + std::to_string(closed.pid) + counter;
    const std::string ofForeign = "GetParams" + std::to_string(foreign) + counter;
    std::vector<std::string> names = {ofThread, ofProcess};
    // One of its threads' ids other than its own, if it runs more than one.
    std::string ofForeignThread;
    if (foreign > 0) {
        names.push_back(ofForeign);
        for (const auto& t :
             std::filesystem::directory_iterator("/proc/" + std::to_string(foreign) + "/task"))
            if (t.path().filename().string() != std::to_string(foreign))
                ofForeignThread = "SetParams" + t.path().filename().string() + counter;
        if (!ofForeignThread.empty())
            names.push_back(ofForeignThread);
    }
    // A run killed half-way leaves its names behind; they are made anew here.
    for (const std::string& n : names) {
        RemoveSegmentName(n);
        CreateSegment(n, 64);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kYoungNameMs + 200));
    RemoveLeftLinkNames();
    EXPECT_FALSE(Exists(ofThread)) << ofThread;
    // Read, the map shows it holds nothing; closed, it may be the maker.
    EXPECT_EQ(Exists(ofProcess), closed.MapClosed()) << ofProcess;
    if (foreign > 0) {
        EXPECT_FALSE(Exists(ofForeign)) << ofForeign;
        EXPECT_TRUE(ofForeignThread.empty() || !Exists(ofForeignThread)) << ofForeignThread;
    }
    for (const std::string& n : names)
        RemoveSegmentName(n);
    if (foreign == 0)
        GTEST_SKIP() << "no process of another user or with more rights has a closed map here";
}

TEST(LinkLeftovers, AProcessIsGoneOnceItEndedEvenUnreaped) {
    EXPECT_FALSE(ProcessIsGone(int(::getpid())));
    EXPECT_TRUE(ProcessIsGone(EndedPid()));
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    // Waits for the end without reaping it: a fixed pause is too short on a loaded machine.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(ProcessIsGone(int(zombie)));
    ::waitpid(zombie, nullptr, 0);
    EXPECT_TRUE(ProcessIsGone(0));
}

}  // namespace
}  // namespace pigmora::test
