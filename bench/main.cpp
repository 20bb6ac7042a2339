// pigmora_bench: megapixels per second and peak memory of the engine's operations.
//
//   pigmora_bench [--filter TEXT] [--photo FILE] [--threads N] [--repeat N] [--rounds N] [--list]
//
// --filter selects the cases whose name contains TEXT, or any of its comma-separated parts
// ("media/comics/,gmic-cartoon,media/oil/file" runs a medium beside its yardstick and oil paint).
// Each case runs in a child process (the same program with --run), so the peak resident
// memory it reports is its own. Threads 0 means all the machine has. Input megapixels per
// second of the best of --repeat runs; a fixed seed wherever an operation draws numbers.
// Standard error names each case as it starts, with its round and its place in the selection.
// --rounds N runs the whole selection N times over and keeps each case's best: on a machine
// whose speed drifts, one-thread and all-thread runs then alternate instead of following each
// other minutes apart. An all-thread case also shows its speed-up over the same case on one
// thread when both were run, and from the two the seconds that did not shrink with threads
// (serial s: s in t(n) = s + (t(1) - s) / n). "cpu s" is the processor time of the best run,
// a yardstick program's included. That estimate also counts what makes each thread slower when
// all of them run (the shared cache and memory, other tenants of the host) as seconds that did
// not shrink (the machine/ rows measure that slowdown on loops that share nothing); "idle s"
// reads the same s from the all-thread run alone, from the processor time its threads left
// unused: n t(n) - cpu(n) = (n - 1) s where s seconds ran on one thread.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "platform/MemoryReuse.h"
#include "platform/RuntimeFolder.h"

extern char** environ;

namespace pigmora::bench {

std::vector<Case>& Registry() {
    static std::vector<Case> cases;
    return cases;
}

void Register(Case c) {
    Registry().push_back(std::move(c));
}

namespace {

std::string Basename(const std::string& p) {
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

int RunChild(int index, const std::string& photo, int threads, int repeat) {
    const Case& c = Registry().at(std::size_t(index));
    const int n = threads > 0 ? threads : QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(n);
    CaseResult r;
    try {
        r = c.run(photo, n, repeat);
    } catch (const std::exception& e) {
        // The case's own words, which its row in the table ("failed") cannot hold.
        std::fprintf(stderr, "pigmora_bench: %s: %s\n", c.name.c_str(), e.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.6f %ld %.6f\n", r.megapixels, r.seconds, long(usage.ru_maxrss),
                r.cpuSeconds);
    return 0;
}

struct Outcome {
    bool ok = false;
    bool failed = false;
    double megapixels = 0.0;
    double seconds = 0.0;
    long peakKb = 0;
    double cpuSeconds = -1.0;
};

// One case in a child process of its own: its figures, or not ok.
Outcome RunCase(const char* program, int index, const std::string& photo, int threads, int repeat) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string i = std::to_string(index), t = std::to_string(threads),
                      rep = std::to_string(repeat);
    std::vector<char*> args = {const_cast<char*>(program),       const_cast<char*>("--run"),
                               const_cast<char*>(i.c_str()),     const_cast<char*>("--photo"),
                               const_cast<char*>(photo.c_str()), const_cast<char*>("--threads"),
                               const_cast<char*>(t.c_str()),     const_cast<char*>("--repeat"),
                               const_cast<char*>(rep.c_str()),   nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    Outcome o;
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "%lf %lf %ld %lf", &o.megapixels, &o.seconds, &o.peakKb,
                    &o.cpuSeconds) != 4)
        return {};
    o.ok = true;
    return o;
}

// Whether the name contains one of the filter's comma-separated parts.
bool MatchesFilter(const std::string& name, const std::string& filter) {
    std::size_t from = 0;
    while (from <= filter.size()) {
        const std::size_t comma = std::min(filter.find(',', from), filter.size());
        const std::string part = filter.substr(from, comma - from);
        if (!part.empty() && name.find(part) != std::string::npos)
            return true;
        from = comma + 1;
    }
    return false;
}

}  // namespace
}  // namespace pigmora::bench

int main(int argc, char** argv) {
    using namespace pigmora::bench;
    pigmora::KeepFreedMemoryForReuse();
    pigmora::UsePrivateRuntimeFolderWhenUnset();
    QCoreApplication app(argc, argv);
    std::string filter, photo;
    int threads = -1, repeat = 3, rounds = 1, runIndex = -1;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pigmora_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--filter")
            filter = next();
        else if (a == "--photo")
            photo = next();
        else if (a == "--threads")
            threads = std::stoi(next());
        else if (a == "--repeat")
            repeat = std::stoi(next());
        else if (a == "--rounds")
            rounds = std::max(1, std::stoi(next()));
        else if (a == "--run")
            runIndex = std::stoi(next());
        else if (a == "--list")
            list = true;
        else {
            std::fprintf(stderr,
                         "usage: pigmora_bench [--filter TEXT] [--photo FILE] [--threads N] "
                         "[--repeat N] [--rounds N] [--list]\n");
            return 2;
        }
    }
    if (runIndex >= 0)
        return RunChild(runIndex, photo, threads, repeat);

    std::vector<std::size_t> selected;
    const auto& cases = Registry();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (!filter.empty() && !MatchesFilter(c.name, filter))
            continue;
        if (threads >= 0 && c.threads != threads)
            continue;
        if (!photo.empty() && c.photo != cases.front().photo)
            continue;  // each case once
        selected.push_back(i);
    }
    const auto label = [](const Case& c) {
        return c.threads == 0 ? std::to_string(QThread::idealThreadCount())
                              : std::to_string(c.threads);
    };
    if (list) {
        for (const std::size_t i : selected) {
            const Case& c = cases[i];
            std::printf("%-32s %-40s %7s\n", c.name.c_str(),
                        Basename(photo.empty() ? c.photo : photo).c_str(), label(c).c_str());
        }
        return 0;
    }

    // Rows are printed as the last round finishes them, with the best of all rounds.
    std::printf("%-32s %-40s %7s %8s %10s %9s %9s %8s %8s %8s %8s\n", "case", "photo", "threads",
                "MP", "MP/s", "peak MB", "speed-up", "s", "cpu s", "serial s", "idle s");
    std::fflush(stdout);
    std::vector<Outcome> best(cases.size());
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < selected.size(); ++k) {
            const std::size_t i = selected[k];
            const Case& c = cases[i];
            const std::string input = photo.empty() ? c.photo : photo;
            // A case can run for minutes and the table gets its rows only in the last round:
            // standard error says what runs, so a long run shows it is alive.
            std::fprintf(stderr, "round %d/%d, case %zu/%zu: %s %s %s threads\n", round + 1, rounds,
                         k + 1, selected.size(), c.name.c_str(), Basename(input).c_str(),
                         label(c).c_str());
            std::fflush(stderr);
            const Outcome o = RunCase(argv[0], int(i), input, c.threads, repeat);
            Outcome& b = best[i];
            if (!o.ok)
                b.failed = true;
            else if (!b.ok || o.seconds < b.seconds)
                b = Outcome{
                    true,        b.failed, o.megapixels, o.seconds, std::max(o.peakKb, b.peakKb),
                    o.cpuSeconds};
            else
                b.peakKb = std::max(b.peakKb, o.peakKb);
            if (round + 1 < rounds)
                continue;
            if (!b.ok || b.failed) {
                ++failures;
                std::printf("%-32s %-40s %7s    failed\n", c.name.c_str(), Basename(input).c_str(),
                            label(c).c_str());
                continue;
            }
            std::string speedup, serial;
            const int n = QThread::idealThreadCount();
            for (const std::size_t j : selected)
                if (c.threads == 0 && cases[j].threads == 1 && cases[j].name == c.name &&
                    best[j].ok) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.2fx", best[j].seconds / b.seconds);
                    speedup = text;
                    if (n > 1) {
                        std::snprintf(text, sizeof text, "%.3f",
                                      (double(n) * b.seconds - best[j].seconds) / double(n - 1));
                        serial = text;
                    }
                }
            char cpu[32] = "", idle[32] = "";
            if (b.cpuSeconds >= 0.0)
                std::snprintf(cpu, sizeof cpu, "%.3f", b.cpuSeconds);
            if (b.cpuSeconds >= 0.0 && c.threads == 0 && n > 1)
                std::snprintf(idle, sizeof idle, "%.3f",
                              (double(n) * b.seconds - b.cpuSeconds) / double(n - 1));
            std::printf("%-32s %-40s %7s %8.1f %10.2f %9.1f %9s %8.3f %8s %8s %8s\n",
                        c.name.c_str(), Basename(input).c_str(), label(c).c_str(), b.megapixels,
                        b.megapixels / b.seconds, b.peakKb / 1024.0, speedup.c_str(), b.seconds,
                        cpu, serial.c_str(), idle);
            std::fflush(stdout);
        }
    }
    return failures ? 1 : 0;
}
