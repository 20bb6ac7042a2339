/*
 * Turns physical memory and a percentage preference into a tile side in pixels: PipelineTileSide
 * supplies fixed reference values, ComputeTileSide does the arithmetic, and two file-level
 * overrides, when set, replace the system's memory and the stored setting.
 */
#include "render/TileSize.h"

#include <unistd.h>
#include <QSettings>
#include <atomic>
#include <cmath>
#include "platform/PreferenceKeys.h"

namespace pigmora {

namespace {
std::atomic<std::uint64_t> g_memoryOverride{0};
// No lock guards this, unlike the atomic above, so replace it only while no other thread computes
// a tile side.
std::function<int()> g_speedReader;

int ReadSpeedFactor() {
    if (g_speedReader)
        return g_speedReader();
    QSettings settings;
    return settings.value(prefs::kFavorSpeedFactor, prefs::kDefaultFavorSpeedFactor).toInt();
}
}  // namespace

std::uint64_t PhysicalMemoryBytes() {
    if (const std::uint64_t fixed = g_memoryOverride.load())
        return fixed;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

void SetPhysicalMemoryForTests(std::uint64_t bytes) {
    g_memoryOverride.store(bytes);
}

void SetSpeedFactorReaderForTests(std::function<int()> reader) {
    g_speedReader = std::move(reader);
}

int ComputeTileSide(float a, int b, int c, float d, float e) {
    const float memory = float(PhysicalMemoryBytes());
    const float pixelsPerByte = float(b * b) / float(std::int64_t(c) * 1048576);
    const float share = d + a * (e - d);
    // At 8 GiB and factor 50 the pipeline's share is 0.2 and the root 4047, raised to 4048;
    // unknown memory (0) ends at 512.
    int side = int(std::sqrt(memory * share * pixelsPerByte));
    while (side % 16 != 0)
        ++side;
    if (side <= 512)
        side = 512;
    return side;
}

int PipelineTileSide() {
    const float a = float(ReadSpeedFactor()) * 0.01f;
    return ComputeTileSide(a, 2000, 400, 0.1f, 0.3f);
}

}  // namespace pigmora
