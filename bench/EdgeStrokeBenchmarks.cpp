// Edge-stroke tracing of a photo's edge map: the walk, the corner cut and the line strokes of
// the pencil outline generator over the whole edge mask (edge detection is done beforehand and
// not timed). The harness's MP column counts the edge map's megapixels; the case also prints
// the number of strokes and the peak memory the trace adds (the child's peak resident set
// growth) to stderr. One thread: the trace runs in one setup task.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "imageops/EdgeDetector.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"
#include "strokes/LineEdgeStrokes.h"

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
CaseResult Trace(const std::string& photo, int, int repeat, const char* name) {
    auto source = Load<T>(photo);
    const Rect r = source->GetRect();
    DummyAbortTester abort;
    NoProgress progress;
    SingleChannelImage<unsigned short> luminance(r);
    ExtractLuminance(*source, luminance, abort);
    SingleChannelImage<float> magnitude(r);
    ComputeGradientMagnitude(luminance, magnitude, *source, abort, progress, 0.0f, true);
    SingleChannelImage<unsigned char> edges(r);
    EdgeDetector detector;
    detector.DetectFromIntensity(edges, magnitude, luminance, 0.9f, true, abort, progress);
    // The generators work on 8-bit images; only the pixel format of this one is read.
    Image<unsigned char> colour(source->format, Rect(0, 0, 1, 1));

    const long before = PeakResidentKb();
    std::vector<StrokePath> paths;
    auto run = [&] {
        SingleEdgeStrokes<unsigned char> gen(&edges, &luminance, &colour, 1.0);
        gen.TraceEdgeCurves(paths, 4.0f, abort, &progress, 3.0f, 2);
    };
    run();  // warm-up
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double addedMb = double(PeakResidentKb() - before) / 1024.0;
    std::fprintf(stderr, "%s: %zu strokes, %.3f s, %.1f MB peak added\n", name, paths.size(), best,
                 addedMb);
    return {double(r.Area()) / 1e6, best};
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        Register({"strokes/edgetrace/8bit", photo, 1, [](const std::string& p, int t, int n) {
                      return Trace<unsigned char>(p, t, n, "strokes/edgetrace/8bit");
                  }});
        Register({"strokes/edgetrace/16bit", photo, 1, [](const std::string& p, int t, int n) {
                      return Trace<unsigned short>(p, t, n, "strokes/edgetrace/16bit");
                  }});
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
