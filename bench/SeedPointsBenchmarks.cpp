// Blue-noise seed points over a 24-megapixel rectangle at the spacings the media use, down to
// their smallest, and the five patterns alone (the dart throwing, whose cost must not grow with
// the area). Seed points depend only on the rectangle, so no photo is read. Besides the
// harness's megapixels of area per second, each case prints to stderr its points per second
// and the peak memory it added per million points. One thread: the generation is serial.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "strokes/SeedPoints.h"

namespace pigmora::bench {
namespace {

using Clock = std::chrono::steady_clock;

class NoProgress : public ProgressUpdateSink {
public:
    void Update(double) override {}
};

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

CaseResult SeedPointsCase(const std::string& name, const Rect& area, double spacing, int repeat) {
    const double baseline = PeakMegabytes();
    DummyAbortTester abort;
    NoProgress progress;
    std::size_t points = 0;
    auto run = [&] {
        std::vector<DoublePoint> out;
        GenerateSeedPoints(out, area, spacing, 1234, abort, progress);
        points = out.size();
    };
    run();  // warm-up
    CaseResult result{double(area.Area()) / 1e6, 1e30};
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = Clock::now();
        run();
        result.seconds =
            std::min(result.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double millions = double(points) / 1e6;
    std::fprintf(stderr, "%s: %.3f Mpoints, %.2f Mpoints/s, %.2f MB peak per Mpoint\n",
                 name.c_str(), millions, millions / result.seconds,
                 millions > 0 ? (PeakMegabytes() - baseline) / millions : 0.0);
    return result;
}

struct Registrar {
    Registrar() {
        const Rect photo24(0, 0, 6000, 4000);
        // 0.25 is the smallest spacing of the tone strokes, 0.4 of the dots, 0.5 of the
        // Impasto, hatching and watercolour paths; the brushes of the other media sit above.
        for (double spacing : {0.25, 0.4, 0.5, 1.0, 2.0, 5.0, 60.0}) {
            char name[64];
            std::snprintf(name, sizeof name, "seeds/s%g/24MP", spacing);
            const std::string n = name;
            Register({n, "6000x4000", 1, [n, photo24, spacing](const std::string&, int, int r) {
                          return SeedPointsCase(n, photo24, spacing, r);
                      }});
        }
        // The stroke placement's floor of 0.1 makes 68 points a pixel: 24 megapixels would
        // need 26 GB of points, so it runs on 2 megapixels.
        Register({"seeds/s0.1/2MP", "1414x1414", 1, [](const std::string&, int, int r) {
                      return SeedPointsCase("seeds/s0.1/2MP", Rect(0, 0, 1414, 1414), 0.1, r);
                  }});
        // One tile: the five patterns alone, their cost being the bound of the dart throwing.
        for (double spacing : {0.1, 0.25, 0.5, 5.0, 49.0, 60.0, 300.0}) {
            char name[64];
            std::snprintf(name, sizeof name, "seeds/patterns/s%g", spacing);
            const std::string n = name;
            const int t = SeedTileSize(spacing);
            Register({n, "one tile", 1, [n, t, spacing](const std::string&, int, int r) {
                          return SeedPointsCase(n, Rect(0, 0, t, t), spacing, r);
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
