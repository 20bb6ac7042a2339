// The stylize medium's own parts: its setup alone (smoothing, structure tensor, edges, pen
// tracing and the palette of the working source), for photos of 1 to 24 megapixels, whose
// working sources stop growing once the longer side passes 4000 pixels; and the pen drawing of
// one setup's picture paths into the 512-pixel tiles of a 12-megapixel render, with the paths
// whose bounds miss a tile skipped and without, 8 and 16 bits, one tile after another. Output
// megapixels per second (the setup: of the photo it stands for).
#include <cmath>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "styles/stylize/StylizeSettings.h"
#include "styles/stylize/StylizeSetupTask.h"

namespace pigmora::bench {
namespace {

struct Setup {
    StyleSettings settings;
    ParameterMap parameters;
    std::shared_ptr<Image<unsigned char>> working;
    Rect image;
};

// The factory settings for a photo of about `megapixels`, and its working source.
Setup MakeSetup(const std::string& photo, double megapixels) {
    Setup s;
    RegisterMedia();
    InstallPigmoraFilterMaker();
    std::shared_ptr<Filter> filter = CreateFilter(0);
    filter->ResetParameters(s.parameters);
    s.parameters.insert("FiMO"_key, "FiST"_key);
    const auto source = LoadPhoto8(photo);
    const Rect& from = source->GetRect();
    const double f = std::sqrt(megapixels * 1e6 / double(from.Area()));
    s.image = Rect(0, 0, int(std::lround(from.Width() * f)), int(std::lround(from.Height() * f)));
    InitStylizeSettings(s.settings, s.parameters, s.image, 1.0);
    s.working = std::make_shared<Image<unsigned char>>(PixelFormat::RGB(), s.settings.workRect);
    s.working->ResampleFrom(*source, from, s.settings.workRect, 2);
    return s;
}

template <typename T>
CaseResult SetupCase(const std::string& photo, int repeat, double megapixels) {
    const Setup s = MakeSetup(photo, megapixels);
    const LayerSet layers;
    DummyAbortTester abort;
    ProgressRange progress(nullptr, 0.0, 1.0);
    return Time(double(s.image.Area()) / 1e6, repeat, [&] {
        Image<unsigned char> source(s.working->format, s.working->GetRect());
        source.CopyFrom(*s.working);
        BuildStylizeSetup<T>(source, layers, s.settings, abort, progress);
    });
}

template <typename T>
CaseResult PenCase(const std::string& photo, int repeat, bool cull) {
    const Setup s = MakeSetup(photo, 12.0);
    const LayerSet layers;
    DummyAbortTester abort;
    ProgressRange progress(nullptr, 0.0, 1.0);
    Image<unsigned char> source(s.working->format, s.working->GetRect());
    source.CopyFrom(*s.working);
    const auto built = BuildStylizeSetup<T>(source, layers, s.settings, abort, progress);
    const auto& renderer = *built.strokeRenderer;
    StageRunInfo<T> run;
    run.parameters = &s.parameters;
    run.abortTester = &abort;
    run.imageRect = s.image;
    run.inverseScale = 1.0;
    const PenStyle pen = PicturePenStyle(s.settings);
    std::vector<Rect> tiles;
    for (int y = 0; y < s.image.y1; y += 512)
        for (int x = 0; x < s.image.x1; x += 512)
            tiles.push_back(Rect(x, y, x + 512, y + 512).Intersected(s.image));
    Image<T> target(PixelFormat::RGBA(), Rect(0, 0, 512, 512));
    return Time(double(s.image.Area()) / 1e6, repeat, [&] {
        for (const Rect& tile : tiles) {
            Image<T> view(PixelFormat::RGBA(), tile);
            view.Fill(T(0));
            renderer.DrawPenStrokes(run, s.settings, pen, view, renderer.paths, nullptr,
                                    cull ? &renderer.pathBounds : nullptr);
        }
    });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (double mp : {1.0, 6.0, 12.0, 24.0}) {
            const std::string size = "/" + std::to_string(int(mp)) + "MP";
            Register(
                {"stylize/setup/8bit" + size, photo, 1, [mp](const std::string& p, int, int r) {
                     return SetupCase<unsigned char>(p, r, mp);
                 }});
        }
        for (bool cull : {true, false}) {
            const std::string how = cull ? "/culled" : "/every-path";
            Register({"stylize/pen-tiles/8bit" + how + "/12MP", photo, 1,
                      [cull](const std::string& p, int, int r) {
                          return PenCase<unsigned char>(p, r, cull);
                      }});
            Register({"stylize/pen-tiles/16bit" + how + "/12MP", photo, 1,
                      [cull](const std::string& p, int, int r) {
                          return PenCase<unsigned short>(p, r, cull);
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
