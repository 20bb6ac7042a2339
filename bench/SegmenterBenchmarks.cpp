// The flat colour of comics and stylize: the segmenter's Setup (the palette of a whole picture)
// and its SegmentTile (labelling, despeckling, lightness, two edge smoothings, recolouring), in
// input megapixels per second on the large test photo.
//
// The media hand Setup a picture of at most 800 pixels on its longer side whatever the photo's
// size, so its cost stays flat past any photo size; it is timed on pictures of 400 and 800
// pixels, and as the comics setup runs it (the working source of a 1 to 24 megapixel photo,
// blurred when reduced, then clustered), in megapixels of the photo it stands for. SegmentTile runs
// on every pixel of every render: one call on a whole 1, 6 or 12 megapixel opaque tile, 8 and 16
// bits, one and all threads. Each timed SegmentTile run first restores the tile from a pristine
// copy (a plain copy, a small share of the time).
#include <cmath>
#include <cstdio>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "filter/FilterFactory.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "styles/comics/ComicsSettings.h"
#include "styles/segmenter/Segmenter.h"
#include "styles/segmenter/SegmenterSetup.h"

namespace pigmora::bench {
namespace {

// The photo resampled by `factor`, as RGBA with full alpha, at the depth of T.
template <typename T>
Image<T> Resized(const std::string& photo, double factor) {
    const auto source = Load<T>(photo);
    const Rect& from = source->GetRect();
    const Rect to(0, 0, int(std::lround(from.Width() * factor)),
                  int(std::lround(from.Height() * factor)));
    Image<T> rgb(PixelFormat::RGB(), to);
    rgb.ResampleFrom(*source, from, to, 2);
    Image<T> image(PixelFormat::RGBA(), to);
    image.Fill(sizeof(T) == 1 ? T(255) : T(32768));
    image.CopyFrom(rgb);
    return image;
}

double LongerSide(const std::string& photo) {
    const auto source = LoadPhoto8(photo);
    return double(std::max(source->Width(), source->Height()));
}

// The comics setup's palette: 'STcl' 8, threshold 0, seed 1.
constexpr int kClusters = 8;

CaseResult SetupCase(const std::string& photo, int repeat, int longerSide) {
    const Image<unsigned char> picture =
        Resized<unsigned char>(photo, double(longerSide) / LongerSide(photo));
    DummyAbortTester abort;
    Segmenter<unsigned char> segmenter(picture.GetRect());
    return Time(double(picture.GetRect().Area()) / 1e6, repeat,
                [&] { segmenter.Setup(picture, kClusters, 0.0, 1, abort, nullptr); });
}

// The comics setup's flat colour for a photo of about `megapixels` at its factory settings: its
// working source (made once, outside the timing) blurred and clustered as the setup task does.
CaseResult ComicsSetupCase(const std::string& photo, int repeat, double megapixels) {
    RegisterMedia();
    InstallPigmoraFilterMaker();
    ParameterMap parameters;
    CreateFilter(0)->ResetParameters(parameters);
    parameters.insert("FiMO"_key, kComicsMedium);
    const auto source = LoadPhoto8(photo);
    const Rect& from = source->GetRect();
    const double f = std::sqrt(megapixels * 1e6 / double(from.Area()));
    const Rect image(0, 0, int(std::lround(from.Width() * f)), int(std::lround(from.Height() * f)));
    StyleSettings settings;
    InitComicsSettings(settings, parameters, image, 1.0);
    Image<unsigned char> working(PixelFormat::RGB(), settings.workRect);
    working.ResampleFrom(*source, from, settings.workRect, 2);
    const double sigma = settings.imageRect == settings.workRect
                             ? 0.0
                             : std::max(0.5, double(settings.workBrushSize) * 0.2);
    DummyAbortTester abort;
    ProgressRange progress(nullptr, 0.0, 1.0);
    std::fprintf(stderr, "comics setup of %dx%d: working source %dx%d\n", image.Width(),
                 image.Height(), settings.workRect.Width(), settings.workRect.Height());
    return Time(double(image.Area()) / 1e6, repeat, [&] {
        SegmentWorkingSource<unsigned char>(working, image, sigma, ComicsClusterCount(parameters),
                                            0.0, settings.seed, abort, progress);
    });
}

template <typename T>
CaseResult TileCase(const std::string& photo, int repeat, double megapixels) {
    const Image<unsigned char> picture = Resized<unsigned char>(photo, 800.0 / LongerSide(photo));
    DummyAbortTester abort;
    Segmenter<T> segmenter(picture.GetRect());
    segmenter.Setup(picture, kClusters, 0.0, 1, abort, nullptr);

    const auto source = LoadPhoto8(photo);
    const Image<T> pristine =
        Resized<T>(photo, std::sqrt(megapixels * 1e6 / double(source->GetRect().Area())));
    Image<T> tile(pristine.format, pristine.GetRect());
    return Time(double(tile.GetRect().Area()) / 1e6, repeat, [&] {
        tile.CopyFrom(pristine);
        segmenter.SegmentTile(tile, abort, nullptr);
    });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (int side : {400, 800})
            for (int threads : {1, 0})
                Register(
                    {"segmenter/setup/" + std::to_string(side) + "px", photo, threads,
                     [side](const std::string& p, int, int r) { return SetupCase(p, r, side); }});
        for (double mp : {1.0, 6.0, 12.0, 24.0})
            Register(
                {"segmenter/comics-setup/" + std::to_string(int(mp)) + "MP", photo, 1,
                 [mp](const std::string& p, int, int r) { return ComicsSetupCase(p, r, mp); }});
        for (double mp : {1.0, 6.0, 12.0})
            for (int threads : {1, 0}) {
                const std::string size = "/" + std::to_string(int(mp)) + "MP";
                Register({"segmenter/tile/8bit" + size, photo, threads,
                          [mp](const std::string& p, int, int r) {
                              return TileCase<unsigned char>(p, r, mp);
                          }});
                Register({"segmenter/tile/16bit" + size, photo, threads,
                          [mp](const std::string& p, int, int r) {
                              return TileCase<unsigned short>(p, r, mp);
                          }});
            }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
