// Stroke placement of the painted media on a photo's structure tensor: seed points, shuffling,
// direction tracing and colour jitter. The harness's MP and MP/s columns count million strokes
// here; the case also prints strokes per second and the peak memory the placement adds per
// million strokes (the child's peak resident set growth) to stderr. One thread: the placement
// runs in one setup task.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "imageops/Gradients.h"
#include "strokes/StrokePlacement.h"

namespace pigmora::bench {
namespace {

using Clock = std::chrono::steady_clock;

class NoProgress : public ProgressUpdateSink {
public:
    void Update(double) override {}
};

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return long(usage.ru_maxrss);
}

template <typename T>
std::shared_ptr<Image<unsigned char>> ColorWorkImage(const std::string& photo) {
    if constexpr (sizeof(T) == 1) {
        return LoadPhoto8(photo);
    } else {
        // The 16-bit pipeline places its strokes on an 8-bit copy of its colour image.
        auto source = LoadPhoto16(photo);
        auto color = std::make_shared<Image<unsigned char>>(source->format, source->GetRect());
        source->CopyTo8Bit(*color);
        return color;
    }
}

template <typename T>
CaseResult Place(const std::string& photo, int, int repeat, const char* name) {
    StrokeImageSet images;
    images.color = ColorWorkImage<T>(photo);
    const Rect r = images.color->GetRect();
    images.strength = std::make_shared<SingleChannelImage<float>>(r);
    images.directionX = std::make_shared<SingleChannelImage<float>>(r);
    images.directionY = std::make_shared<SingleChannelImage<float>>(r);
    images.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    images.edges->Fill(0);
    DummyAbortTester abort;
    NoProgress progress;
    ComputeStructureTensor(*images.color, *images.strength, *images.directionX, *images.directionY,
                           2.0f, abort, progress);

    const long before = PeakResidentKb();
    std::vector<StrokeRecord> strokes;
    auto run = [&] {
        PlaceStrokes(strokes, 6.0f, abort, images, 1234, 0.5, 2.0f, 1.5, 0.3f, progress);
    };
    run();  // warm-up
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double millions = double(strokes.size()) / 1e6;
    const double addedMb = double(PeakResidentKb() - before) / 1024.0;
    std::fprintf(stderr, "%s: %zu strokes, %.0f strokes/s, %.1f MB peak per million strokes\n",
                 name, strokes.size(), double(strokes.size()) / best,
                 millions > 0 ? addedMb / millions : 0.0);
    return {millions, best};
}

struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            Register({"strokes/place/8bit", photo, 1, [](const std::string& p, int t, int n) {
                          return Place<unsigned char>(p, t, n, "strokes/place/8bit");
                      }});
            Register({"strokes/place/16bit", photo, 1, [](const std::string& p, int t, int n) {
                          return Place<unsigned short>(p, t, n, "strokes/place/16bit");
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
