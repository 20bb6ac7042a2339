// A small medium for the framework's tests, registered under the oil-paint code while a test
// runs. Its setup inverts the working source (row by row, with abort tests) and counts its
// rebuilds; its render task mixes the tile's source with that working image, layer 0's mask
// and seeded grain that depends only on the absolute pixel position and 'RndS', so any tiling
// or cell split must give the same bytes.
#pragma once

#include <atomic>

#include "render/MediumRegistry.h"
#include "render/PipelineData.h"

namespace pigmora::test {

constexpr ParameterKey kTestMediumCode = "FiOP"_key;

template <typename T>
class TestPipelineData : public PigmoraPipelineData<T> {
public:
    // Released while a setup task still works on it: counted in releasedInUse.
    ~TestPipelineData() override;

    std::shared_ptr<Image<unsigned char>> inverted;
    int setupBuilds = 0;
    std::atomic<int> setupsRunning{0};
};

// Registers the test medium for both depths; unregisters on destruction.
class TestMediumRegistration {
public:
    TestMediumRegistration();
    ~TestMediumRegistration();
    // Setup runs (of any pipeline) whose cache was rebuilt.
    static std::atomic<int> rebuilds;
    // Microseconds every setup task sleeps before its work, so that a test can act while a
    // setup is under way; 0 unless a test sets it (and sets it back).
    static std::atomic<int> setupDelay;
    // While set, every setup task waits until its run is aborted: a render that is still
    // under way for as long as a test needs, however slowly the machine runs.
    static std::atomic<bool> setupHeld;
    // Setup tasks (of any pipeline) running now, and pipeline data released while one of its
    // own was running.
    static std::atomic<int> setupsRunning;
    static std::atomic<int> releasedInUse;
    // The run record's image seed and session flag, as the latest setup task of each purpose
    // (0 to 4) saw them.
    static std::atomic<int> lastSeed[5];
    static std::atomic<bool> lastSessionFlag[5];
};

}  // namespace pigmora::test
