// The side of the square tiles a final render is cut into: it grows with the machine's
// physical memory and the "Favor Speed Factor" preference (0 memory .. 100 speed, default 50),
// is a multiple of 16 and at least 512. Both inputs can be replaced for tests.
#pragma once

#include <cstdint>
#include <functional>

namespace pigmora {

// The memory-based side: sqrt(memory * share * pixelsPerByte) with share = d + a * (e - d)
// and pixelsPerByte = b * b / (c MiB), raised to a multiple of 16 and to at least 512.
int ComputeTileSide(float speedFraction, int referenceSide, int referenceMebibytes,
                    float minimumShare, float maximumShare);
// The side the pipeline uses, from the preference read anew.
int PipelineTileSide();

// Total installed memory in bytes.
std::uint64_t PhysicalMemoryBytes();
// Tests: a fixed physical memory (0 restores the machine's) and a preference reader.
void SetPhysicalMemoryForTests(std::uint64_t bytes);
void SetSpeedFactorReaderForTests(std::function<int()> reader);

}  // namespace pigmora
