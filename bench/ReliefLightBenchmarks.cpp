// The relief light as the tile tasks run it: every pixel converted to float, shaded twice
// (strengths 1 and 0.75) from the gradient of a height field, and written back rounded.
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "imageops/Lighting.h"
#include "imageops/ReliefShading.h"

namespace pigmora::bench {
namespace {

// Times relief shading of a whole photo on one thread or on the Qt thread pool. A height field is
// built once from the photo, outside the timing; each run then derives gradients from it and
// shades every source pixel into a separate destination. The source and the heights stay
// unchanged, so repeats do equal work and cells can run side by side.
template <typename T>
constexpr float kMaximum = sizeof(T) == 1 ? 255.0f : 32768.0f;

template <typename T>
CaseResult ReliefLight(const std::string& photo, int threads, int repeat) {
    auto source = Load<T>(photo);
    const Rect rect = source->GetRect();
    Image<T> dest(source->format, rect);
    const int width = rect.Width();

    // A height field of a few pixels' relief from the photo's mean channel.
    std::vector<float> height(std::size_t(rect.Area()));
    // White gives height 4 and black 0: in 8 bits, 765 * (4 / 3) / 255 = 4. Rows are stored from
    // rect.y0, so the index subtracts it.
    for (int y = rect.y0; y < rect.y1; ++y) {
        const T* p = source->PixelPointer(rect.x0, y);
        for (int x = 0; x < width; ++x, p += source->pixelStep)
            height[std::size_t(y - rect.y0) * width + x] =
                (float(p[0]) + float(p[1]) + float(p[2])) * (4.0f / 3.0f) / kMaximum<T>;
    }

    ParameterMap map;
    map.insert("Brgh"_key, 65);
    map.insert("Shrp"_key, 40);
    map.insert("Drct"_key, 135);
    map.insert("INcl"_key, 45);
    Pixel<float> white(source->format);
    white.Fill(1.0f);
    const Lighting light(LightSettings::FromParameters(map, white), source->format);

    // Safe to call for several cells at once only while they do not overlap: the working pixels
    // are local, and only the cell's own part of dest is written.
    auto shadeCell = [&](const Rect& cell) {
        Pixel<float> highlight = light.color, shadow(source->format), pixel(source->format);
        shadow.Fill(0.0f);
        const int channels = source->format.totalChannels;
        for (int y = cell.y0; y < cell.y1; ++y) {
            const float* row = height.data() + std::size_t(y - rect.y0) * width;
            // At the photo's edge the row stands in for its missing neighbour. The test uses the
            // whole rectangle, not the cell, so gradients do not depend on how the work is split.
            const float* up = y > rect.y0 ? row - width : row;
            const float* down = y + 1 < rect.y1 ? row + width : row;
            const T* in = source->PixelPointer(cell.x0, y);
            T* out = dest.PixelPointer(cell.x0, y);
            for (int x = cell.x0; x < cell.x1;
                 ++x, in += source->pixelStep, out += dest.pixelStep) {
                const int i = x - rect.x0;
                const float gx = (row[std::min(i + 1, width - 1)] - row[std::max(i - 1, 0)]) * 0.5f;
                const float gy = (down[i] - up[i]) * 0.5f;
                for (int c = 0; c < channels; ++c)
                    pixel[c] = float(in[c]) / kMaximum<T>;
                ApplyReliefShading(pixel, highlight, shadow, 1.0f, gx, gy, gx * gx + gy * gy, light,
                                   1.0f);
                // The second pass works on the already shaded pixel with the gradient turned by a
                // quarter. The squared length stays the same: (1.5, 0.5) becomes (0.5, -1.5), and
                // both give 2.5.
                ApplyReliefShading(pixel, highlight, shadow, 1.0f, gy, -gx, gx * gx + gy * gy,
                                   light, 0.75f);
                // Clamping comes before the cast, because converting a float outside the range of
                // T is undefined. In 8 bits, 0.5 becomes floor(128.0) = 128, and 1.2 becomes 306,
                // clamped to 255.
                for (int c = 0; c < channels; ++c)
                    out[c] =
                        T(std::clamp(std::floor(pixel[c] * kMaximum<T> + 0.5f), 0.0f, kMaximum<T>));
            }
        }
    };

    std::vector<Rect> cells = rect.SplitIntoCells(unsigned(threads));
    cells.erase(
        std::remove_if(cells.begin(), cells.end(), [](const Rect& r) { return r.IsEmpty(); }),
        cells.end());
    return Time(rect.Area() / 1e6, repeat, [&] {
        // One thread shades the whole rectangle directly, without pool overhead. blockingMap
        // returns only when all cells are done, so the time covers the full image.
        if (threads == 1)
            shadeCell(rect);
        else
            QtConcurrent::blockingMap(cells, shadeCell);
    });
}

struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            for (int threads : {1, 0}) {
                Register({"relief-light/8bit", photo, threads, ReliefLight<unsigned char>});
                Register({"relief-light/16bit", photo, threads, ReliefLight<unsigned short>});
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
