// pigmora_bench: megapixels per second and peak memory of the engine's operations.
//
//   pigmora_bench [--filter TEXT] [--photo FILE] [--threads N] [--repeat N] [--list]
//
// Each case runs in a child process (the same program with --run), so the peak resident
// memory it reports is its own. Threads 0 means all the machine has. Input megapixels per
// second of the best of --repeat runs; a fixed seed wherever an operation draws numbers.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "platform/MemoryReuse.h"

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
    const CaseResult r = c.run(photo, n, repeat);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.6f %ld\n", r.megapixels, r.seconds, long(usage.ru_maxrss));
    return 0;
}

}  // namespace
}  // namespace pigmora::bench

int main(int argc, char** argv) {
    using namespace pigmora::bench;
    pigmora::KeepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    std::string filter, photo;
    int threads = -1, repeat = 3, runIndex = -1;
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
        else if (a == "--run")
            runIndex = std::stoi(next());
        else if (a == "--list")
            list = true;
        else {
            std::fprintf(stderr,
                         "usage: pigmora_bench [--filter TEXT] [--photo FILE] [--threads N] "
                         "[--repeat N] [--list]\n");
            return 2;
        }
    }
    if (runIndex >= 0)
        return RunChild(runIndex, photo, threads, repeat);

    std::printf("%-32s %-40s %7s %8s %10s %9s\n", "case", "photo", "threads", "MP", "MP/s",
                "peak MB");
    int failures = 0;
    const auto& cases = Registry();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (!filter.empty() && c.name.find(filter) == std::string::npos)
            continue;
        if (threads >= 0 && c.threads != threads)
            continue;
        const std::string input = photo.empty() ? c.photo : photo;
        if (!photo.empty() && c.photo != cases.front().photo)
            continue;  // each case once
        const std::string label = c.threads == 0 ? std::to_string(QThread::idealThreadCount())
                                                 : std::to_string(c.threads);
        if (list) {
            std::printf("%-32s %-40s %7s\n", c.name.c_str(), Basename(input).c_str(),
                        label.c_str());
            continue;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string index = std::to_string(i), t = std::to_string(c.threads),
                          rep = std::to_string(repeat);
        std::vector<char*> args = {argv[0],
                                   const_cast<char*>("--run"),
                                   const_cast<char*>(index.c_str()),
                                   const_cast<char*>("--photo"),
                                   const_cast<char*>(input.c_str()),
                                   const_cast<char*>("--threads"),
                                   const_cast<char*>(t.c_str()),
                                   const_cast<char*>("--repeat"),
                                   const_cast<char*>(rep.c_str()),
                                   nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, args.data(), environ);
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
        double mp = 0, seconds = 0;
        long peakKb = 0;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(out.c_str(), "%lf %lf %ld", &mp, &seconds, &peakKb) != 3) {
            std::printf("%-32s %-40s %7s    failed\n", c.name.c_str(), Basename(input).c_str(),
                        label.c_str());
            ++failures;
            continue;
        }
        std::printf("%-32s %-40s %7s %8.1f %10.2f %9.1f\n", c.name.c_str(), Basename(input).c_str(),
                    label.c_str(), mp, mp / seconds, peakKb / 1024.0);
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
