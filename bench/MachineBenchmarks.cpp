// What the machine itself does to a thread's speed when all of its threads run: two loops with
// no serial part and nothing shared, in equal items through ParallelFor, on one thread and on
// all. "alu" is a chain of dependent multiplications in registers; "cache" reads a buffer of
// 256 KB of the item's own, which stays in the thread's private cache. The items are the same
// on one thread as on all, so n t(n) / t(1) is how much slower each thread runs when all run,
// and the harness's "serial s" of these rows is what that slowdown alone makes of the estimate,
// for a command of the row's t(1). Beside the media's file-to-file rows of the same run, they
// tell the seconds that did not shrink because the host slows every thread from those that ran
// on too few threads.
#include <QThread>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "image/ParallelFor.h"

namespace pigmora::bench {
namespace {

// Kept from the optimiser: the loops' results are stored here.
volatile std::uint64_t g_sink;

void MultiplyChain(std::uint64_t steps) {
    std::uint64_t x = 1;
    for (std::uint64_t i = 0; i < steps; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        x ^= x >> 13;
    }
    g_sink = x;
}

void SumOwnBuffer(std::uint64_t lines) {
    // One read per 64-byte line, as a pass over an image row does.
    std::vector<std::uint64_t> buffer(std::size_t(256) << 7, 1);
    std::uint64_t sum = 0;
    const std::size_t stride = 8, count = buffer.size();
    for (std::uint64_t read = 0; read < lines;) {
        for (std::size_t i = 0; i < count; i += stride, ++read)
            sum += buffer[i];
        buffer[sum % count] = sum;
    }
    g_sink = sum;
}

// Sixteen items for each thread of the machine, the same items on one thread as on all: a
// thread that starts late, or the caller taking one item more, costs a short item, not a
// thread's whole share.
CaseResult LoopCase(int repeat, void (*loop)(std::uint64_t), std::uint64_t work) {
    const int items = 16 * QThread::idealThreadCount();
    return Time(1.0, repeat, [&] { ParallelFor(items, [&](int) { loop(work); }); });
}

struct Registrar {
    Registrar() {
        // About 12 ms an item, so that one thread runs for seconds, as the media's commands do.
        for (int threads : {1, 0}) {
            Register({"machine/alu", "no photo", threads, [](const std::string&, int, int r) {
                          return LoopCase(r, MultiplyChain, 6'250'000);
                      }});
            Register({"machine/cache", "no photo", threads, [](const std::string&, int, int r) {
                          return LoopCase(r, SumOwnBuffer, 12'000'000);
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
