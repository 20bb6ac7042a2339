// The progressive preview as the user waits for it: the stand-alone adapter with its pyramid
// over a large photo, the scheduler aimed at a fitted view of the viewport, the medium at its
// factory settings and a fixed seed. Four cases per medium and viewport, each a latency in
// seconds (the MP column is the photo's size):
//   low     Step1 -> the low-resolution result
//   full    Step1 -> FullResCompleted
//   abort   abort at half the full pass -> both tiles idle
//   change  Step1 while a low pass runs -> the new low result
// The setup's caches are warm after the first run, as while a slider is dragged.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "app/StandaloneHostAdapter.h"
#include "bench/Bench.h"
#include "bench/BenchMedia.h"
#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "ui/preview/TileRenderer.h"

namespace pigmora::bench {
namespace {

constexpr int kTimeoutMs = 120000;

// Serves events until the condition holds, sleeping in the event loop between them.
template <typename F>
void WaitFor(F done) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the loop to look at the condition between events
    tick.start(1);
    while (!done()) {
        if (clock.elapsed() > kTimeoutMs)
            throw std::runtime_error("the preview did not answer");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

struct PreviewSession {
    StandaloneHostAdapter host;
    IGeneralFilter* general = nullptr;
    std::unique_ptr<TileRenderer> tiles;
    int lowDone = 0;
    int fullDone = 0;
    QRectF scene;
    QRectF viewport;
    double zoom = 1.0;

    PreviewSession(const std::string& photo, ParameterKey medium, QSize view) {
        RegisterMedia();
        InstallPigmoraFilterMaker();
        host.AddFiles({QString::fromStdString(photo)});
        if (!host.SetCurrentImage(0, true))
            throw std::runtime_error("cannot read the photo");
        bool pyramid = false;
        QObject::connect(&host, &IHostAdapter::ImagePyramidDone, [&] { pyramid = true; });
        WaitFor([&] { return pyramid; });
        general = CreateGeneralFilter(&host, 0);
        GeneralFilter* g = GeneralFilter::Instance();
        g->filter->ResetParameters(g->parameters);
        g->parameters.insert("FiMO"_key, int(medium));
        g->parameters.insert("RndS"_key, 1);
        tiles = std::make_unique<TileRenderer>(&host);
        QObject::connect(&tiles->LowResolutionTile(), &PreviewTile::processDone,
                         [this] { ++lowDone; });
        QObject::connect(tiles.get(), &TileRenderer::FullResCompleted, [this] { ++fullDone; });
        const Rect r = host.GetImageRect();
        scene = QRectF(0, 0, r.Width(), r.Height());
        viewport = QRectF(0, 0, view.width(), view.height());
        zoom = std::min(view.width() / scene.width(), view.height() / scene.height());
    }
    ~PreviewSession() {
        tiles->WaitUntilIdle();
        tiles.reset();
        DeleteGeneralFilter(general);
    }
    double Megapixels() const { return scene.width() * scene.height() / 1e6; }
    void Step() {
        tiles->SetViewGeometry(scene, scene, viewport, zoom);
        tiles->Step1();
    }
    void UntilLow(int count) {
        WaitFor([&] { return lowDone >= count; });
    }
    void UntilFull(int count) {
        WaitFor([&] { return fullDone >= count; });
    }
};

enum class Measure { Low, Full, Abort, Change };

CaseResult PreviewCase(const std::string& photo, int repeat, ParameterKey medium, QSize view,
                       Measure measure) {
    PreviewSession s(photo, medium, view);
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t0) {
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // One whole frame first: the setup's caches, the thread pool, the pages.
    s.Step();
    s.UntilFull(s.fullDone + 1);
    s.tiles->WaitUntilIdle();
    double total = 0.0;
    double best = 1e30;
    for (int i = 0; i < std::max(repeat, 1); ++i) {
        double seconds = 0.0;
        const int low = s.lowDone, full = s.fullDone;
        if (measure == Measure::Low || measure == Measure::Full) {
            const auto t0 = Clock::now();
            s.Step();
            if (measure == Measure::Low) {
                s.UntilLow(low + 1);
            } else {
                s.UntilFull(full + 1);
            }
            seconds = since(t0);
        } else if (measure == Measure::Abort) {
            s.Step();
            s.UntilLow(low + 1);
            PreviewTile& fullTile = s.tiles->FullResolutionTile();
            WaitFor([&] { return fullTile.IsBusy() && fullTile.GetProgress() >= 0.5; });
            const auto t0 = Clock::now();
            s.tiles->AbortAll();
            WaitFor([&] { return !s.tiles->IsBusy(); });
            seconds = since(t0);
        } else {
            s.Step();
            WaitFor([&] { return s.tiles->LowResolutionTile().IsBusy(); });
            const auto t0 = Clock::now();
            s.tiles->Step1();
            // The running low pass finishes first; the new one follows.
            s.UntilLow(low + 2);
            seconds = since(t0);
        }
        s.tiles->WaitUntilIdle();
        best = std::min(best, seconds);
        total += seconds;
    }
    std::fprintf(stderr, "  best %.1f ms, mean %.1f ms\n", best * 1e3,
                 total / std::max(repeat, 1) * 1e3);
    return CaseResult{s.Megapixels(), best};
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        const struct {
            const char* name;
            Measure measure;
        } measures[] = {{"low", Measure::Low},
                        {"full", Measure::Full},
                        {"abort", Measure::Abort},
                        {"change", Measure::Change}};
        const QSize viewports[] = {QSize(1000, 700), QSize(1600, 1000)};
        for (const BenchMedium& m : BenchMedia())
            for (const QSize view : viewports)
                for (const auto& what : measures)
                    for (int threads : {1, 0}) {
                        const std::string name = std::string("preview/") + m.name + "/" +
                                                 std::to_string(view.width()) + "x" +
                                                 std::to_string(view.height()) + "/" + what.name;
                        const ParameterKey code = m.code;
                        const Measure measure = what.measure;
                        Register({name, photo, threads,
                                  [code, view, measure](const std::string& p, int, int r) {
                                      return PreviewCase(p, r, code, view, measure);
                                  }});
                    }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
