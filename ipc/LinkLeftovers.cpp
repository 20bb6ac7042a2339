#include "ipc/LinkLeftovers.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "ipc/KVMessageQueue.h"
#include "ipc/SharedMemoryNames.h"

namespace pigmora {

namespace {

const char* const kQueueHeads[] = {"kvipcreq", "kvipcrsp"};
const char* const kPidSegmentHeads[] = {"SetParams", "GetParams"};
const char* const kLinkSegmentHeads[] = {"OutData", "CCOutBuffer", "CCInBuffer", "In",
                                         "MaskBuffer"};

struct ShmName {
    std::string name;  // as listed in /dev/shm
    bool young = false;
};

long PidMax() {
    long value = 4194304;
    if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(f, "%ld", &value) != 1)
            value = 4194304;
        std::fclose(f);
    }
    return value;
}

bool AllDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The digits after `head`, or empty when `name` is not head + digits.
std::string DigitsAfter(const std::string& name, const char* head) {
    const std::string h = head;
    if (name.size() <= h.size() || name.compare(0, h.size(), h) != 0)
        return {};
    std::string rest = name.substr(h.size());
    return AllDigits(rest) ? rest : std::string();
}

// A queue's three names: N, N + "mutex" and N + "cond", the locks possibly as "sem." + name.
std::string QueueBase(std::string name) {
    if (name.rfind("sem.", 0) == 0)
        name.erase(0, 4);
    for (const std::string tail : {"mutex", "cond"})
        if (name.size() > tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            name.erase(name.size() - tail.size());
            break;
        }
    return name;
}

// A link name as the plug-in draws it: 0..32767 in decimal, no leading zero.
bool IsLinkName(const std::string& s) {
    return !s.empty() && s.size() <= 5 && (s == "0" || s[0] != '0') && std::stol(s) <= 32767;
}

// A /proc status text with a line break in front, so that every field follows "\n"; empty
// with errno set when it cannot be read.
std::string StatusText(const std::string& process) {
    std::FILE* f = std::fopen(("/proc/" + process + "/status").c_str(), "r");
    if (!f)
        return {};
    std::string text = "\n";
    char line[512];
    while (std::fgets(line, sizeof line, f))
        text += line;
    std::fclose(f);
    return text;
}

// The numbers after `field` ("Uid:", "CapPrm:"), in `base`; empty when the field is absent.
std::vector<unsigned long long> Field(const std::string& status, const char* field, int base) {
    std::vector<unsigned long long> values;
    const std::size_t at = status.find(std::string("\n") + field);
    if (at == std::string::npos)
        return values;
    const std::size_t from = at + 1 + std::strlen(field);
    std::istringstream line(status.substr(from, status.find('\n', from) - from));
    line >> std::setbase(base);
    for (unsigned long long v = 0; line >> v;)
        values.push_back(v);
    return values;
}

// Whether process `pid`, whose map this process may not read, may be one of ours: it runs as
// this user and has no capability this process lacks. A map is closed to the same user with
// the same rights only when its process made itself undumpable, which a host may do; one of
// another user or with more rights (the system's own, such as the init of a container run
// without the right to trace) cannot have made a name this user owns while running as it.
bool MayBeOurs(long pid) {
    const std::string status = StatusText(std::to_string(pid));
    if (status.empty())
        return errno != ENOENT && errno != ESRCH;
    const std::vector<unsigned long long> uids = Field(status, "Uid:", 10);
    const std::vector<unsigned long long> theirs = Field(status, "CapPrm:", 16);
    const std::vector<unsigned long long> mine = Field(StatusText("self"), "CapPrm:", 16);
    if (uids.empty() || theirs.empty() || mine.empty())
        return true;
    bool sameUser = false;
    for (const unsigned long long id : uids)
        sameUser = sameUser || id == ::geteuid();
    return sameUser && (theirs[0] & ~mine[0]) == 0;
}

// Whether process `pid` maps /dev/shm/`name`. When its map cannot be read, whether it may be
// one of ours (above), unless that is because the process has ended since it was seen running
// (it then holds nothing).
bool Maps(long pid, const std::string& name) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
    if (!f)
        return errno != ENOENT && errno != ESRCH && MayBeOurs(pid);
    const std::string tail = "/dev/shm/" + name + "\n";
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const std::string l = line;
        found =
            l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    }
    std::fclose(f);
    return found;
}

// Readings of the digits after a head: (link name, process id) for queues, (process id,
// counter) for parameter segments, (link name, counter) for the application's segments.
struct Reading {
    std::string first, second;
};

class Survey {
public:
    explicit Survey(const std::string& ignoredLink) {
        pidMax_ = PidMax();
        DIR* dir = ::opendir("/dev/shm");
        if (!dir)
            return;
        const auto now = std::chrono::system_clock::now();
        const uid_t me = ::geteuid();
        while (dirent* entry = ::readdir(dir)) {
            const std::string n = entry->d_name;
            if (n == "." || n == "..")
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != me)
                continue;
            const auto changed = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(st.st_ctim.tv_sec) +
                    std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
            const bool young = now - changed < std::chrono::milliseconds(kYoungNameMs);
            names_.push_back({n, young});
        }
        ::closedir(dir);
        // A link runs while a running process holds one of its queues.
        for (const ShmName& n : names_)
            for (const char* head : kQueueHeads)
                for (const Reading& r : QueueReadings(DigitsAfter(n.name, head)))
                    if (r.first != ignoredLink && MakerHolds(r.second, n.name))
                        liveLinks_.insert(r.first);
    }

    std::vector<Reading> QueueReadings(const std::string& digits) const {
        std::vector<Reading> out;
        for (std::size_t i = 1; i < digits.size() && i <= 5; ++i)
            if (IsLinkName(digits.substr(0, i)) && IsPid(digits.substr(i)))
                out.push_back({digits.substr(0, i), digits.substr(i)});
        return out;
    }
    std::vector<Reading> ParameterReadings(const std::string& digits) const {
        std::vector<Reading> out;
        for (std::size_t i = 1; i < digits.size(); ++i)
            if (IsPid(digits.substr(0, i)) && digits.size() - i <= kCounterDigits)
                out.push_back({digits.substr(0, i), digits.substr(i)});
        return out;
    }
    static std::vector<Reading> SegmentReadings(const std::string& digits) {
        std::vector<Reading> out;
        for (std::size_t i = 1; i < digits.size() && i <= 5; ++i)
            if (IsLinkName(digits.substr(0, i)) && digits.size() - i <= kCounterDigits)
                out.push_back({digits.substr(0, i), digits.substr(i)});
        return out;
    }

    // Whether process `pid` runs and holds the name (a reused id holds nothing of ours).
    bool MakerHolds(const std::string& pid, const std::string& name) {
        const long id = std::stol(pid);
        const auto known = running_.find(id);
        const bool alive = known != running_.end() ? known->second : !ProcessIsGone(int(id));
        running_[id] = alive;
        return alive && Maps(id, name);
    }
    bool LinkRuns(const std::string& link) const { return liveLinks_.count(link) > 0; }
    const std::vector<ShmName>& Names() const { return names_; }

private:
    static constexpr std::size_t kCounterDigits = 4;
    bool IsPid(const std::string& s) const {
        return !s.empty() && s.size() <= 10 && s[0] != '0' && std::stol(s) <= pidMax_;
    }

    long pidMax_ = 0;
    std::vector<ShmName> names_;
    std::set<std::string> liveLinks_;
    std::map<long, bool> running_;
};

}  // namespace

bool ProcessIsGone(int pid) {
    if (pid <= 0)
        return true;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    // The id of a thread other than its process's first names no process (the threads of a
    // running process show under /proc as processes too): EINVAL, ENOENT on newer systems.
    if (fd < 0)
        return errno == ESRCH || errno == EINVAL || errno == ENOENT;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 0) > 0;
    ::close(fd);
    return ended;
}

std::vector<std::string> RemoveLeftLinkNames(const std::string& ownLink) {
    std::vector<std::string> removed;
    Survey survey(std::string{});
    std::set<std::string> queuesGone;
    const auto spared = [&](const std::vector<Reading>& readings) {
        if (readings.empty())
            return true;  // not a name of ours
        for (const Reading& r : readings)
            if (r.first == ownLink || survey.LinkRuns(r.first))
                return true;
        return false;
    };
    for (const ShmName& n : survey.Names()) {
        if (n.young)
            continue;
        const std::string base = QueueBase(n.name);
        for (const char* head : kQueueHeads) {
            const std::string digits = DigitsAfter(base, head);
            if (digits.empty() || queuesGone.count(base) || spared(survey.QueueReadings(digits)))
                continue;
            KV_message_queue::remove(base);
            queuesGone.insert(base);
            removed.push_back(base);
        }
        for (const char* head : kPidSegmentHeads) {
            const std::vector<Reading> readings =
                survey.ParameterReadings(DigitsAfter(n.name, head));
            bool held = readings.empty();
            for (const Reading& r : readings)
                held = held || survey.MakerHolds(r.first, n.name);
            if (!held) {
                RemoveSegmentName(n.name);
                removed.push_back(n.name);
            }
        }
        for (const char* head : kLinkSegmentHeads)
            if (!spared(Survey::SegmentReadings(DigitsAfter(n.name, head)))) {
                RemoveSegmentName(n.name);
                removed.push_back(n.name);
            }
    }
    return removed;
}

std::vector<std::string> RemoveSegmentsOfEndedLink(const std::string& link) {
    std::vector<std::string> removed;
    if (link.empty())
        return removed;
    Survey survey(link);
    for (const ShmName& n : survey.Names())
        for (const char* head : kLinkSegmentHeads) {
            const std::vector<Reading> readings =
                Survey::SegmentReadings(DigitsAfter(n.name, head));
            bool ofLink = false, ofRunningLink = false;
            for (const Reading& r : readings) {
                ofLink = ofLink || r.first == link;
                ofRunningLink = ofRunningLink || survey.LinkRuns(r.first);
            }
            if (ofLink && !ofRunningLink) {
                RemoveSegmentName(n.name);
                removed.push_back(n.name);
            }
        }
    return removed;
}

}  // namespace pigmora
