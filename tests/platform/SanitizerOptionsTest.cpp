#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pigmora {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t kPage = 4096;

// On a fresh thread, lays small blocks until the next one would start 16 bytes into a page,
// then touches the library's thread-local value, whose block the C library allocates next.
// True when the block did land there; the leak check then runs while the thread still lives.
bool LeakCheckWithBlockAtPageOffset16(void* (*address)()) {
    bool placed = false;
    std::thread([&] {
        std::vector<void*> kept;
        for (int i = 0; i < 4 * int(kPage / 32); ++i) {
            kept.push_back(std::malloc(8));
            if (reinterpret_cast<std::uintptr_t>(kept.back()) % kPage == kPage - 16)
                break;
        }
        placed = reinterpret_cast<std::uintptr_t>(address()) % kPage == 16;
        if (placed)
            __lsan_do_recoverable_leak_check();
        for (void* p : kept)
            std::free(p);
    }).join();
    return placed;
}
#endif

// A library's thread-local block that happens to start 16 bytes into a page must not make the
// leak check's tracer fault and end the program (it did, depending only on how many small
// allocations came first, so on the environment a program was started in).
TEST(SanitizerOptionsTest, LeakCheckSurvivesALoadedLibrarysThreadLocalBlock) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only a sanitizer build has the leak check";
#else
    void* library = dlopen(PIGMORA_THREAD_LOCAL_LIBRARY, RTLD_NOW);
    ASSERT_TRUE(library) << dlerror();
    auto* address = reinterpret_cast<void* (*)()>(dlsym(library, "ThreadLocalAddress"));
    ASSERT_TRUE(address);
    bool placed = false;
    for (int attempt = 0; attempt < 8 && !placed; ++attempt)
        placed = LeakCheckWithBlockAtPageOffset16(address);
    EXPECT_TRUE(placed) << "no thread-local block could be placed 16 bytes into a page";
#endif
}

}  // namespace
}  // namespace pigmora
