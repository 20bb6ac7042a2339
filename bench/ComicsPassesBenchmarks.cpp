// The comics medium's per-pixel passes on the large photo: the colour and the black-and-white
// dot screens and the shading patterns, 8 and 16 bits, one thread and all threads (the photo
// cut into cells that run side by side, as tile tasks do). Cell sizes are those of a brush of
// 16 pixels; the shading uses four synthetic 128-pixel screens.
#include <QtConcurrent/QtConcurrentMap>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "styles/comics/ComicsHalftone.h"
#include "styles/comics/ComicsShading.h"

namespace pigmora::bench {
namespace {

// The passes derive their sizes from this: 4 pixels for the colour dots, 4.8 for the
// black-and-white ones and 40 for the shading.
constexpr double kBrush = 16.0;

template <typename T>
std::shared_ptr<Image<T>> WithAlpha(const Image<T>& rgb) {
    auto out = std::make_shared<Image<T>>(PixelFormat::RGBA(), rgb.GetRect());
    // The fill has to come before the copy: it puts full scale into all channels, alpha among
    // them, and would wipe out the colours if it came second.
    out->Fill(sizeof(T) == 1 ? 255 : 32768);
    out->CopyFrom(rgb);
    return out;
}

// The mean of the three channels as a 16-bit tone. 8-bit means are multiplied by 128, so white
// becomes 32640, a little under the 32768 of the 16-bit photo. The division comes first and drops
// the fraction: 10, 20 and 25 give 18, then 2304.
template <typename T>
std::shared_ptr<SingleChannelImage<unsigned short>> Tone(const Image<T>& rgb) {
    const Rect& r = rgb.GetRect();
    auto tone = std::make_shared<SingleChannelImage<unsigned short>>(r);
    for (int y = r.y0; y < r.y1; ++y) {
        const T* p = rgb.PixelPointer(r.x0, y);
        unsigned short* out = tone->ValuePointer(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += rgb.pixelStep)
            *out++ = (unsigned short)((p[0] + p[1] + p[2]) / 3 * (sizeof(T) == 1 ? 128 : 1));
    }
    return tone;
}

// A count below 1 is raised to 1, so the split is never asked for zero cells. Empty cells are
// dropped and the result can be shorter than the count.
std::vector<Rect> Cells(const Rect& r, int threads) {
    std::vector<Rect> cells;
    for (const Rect& c : r.SplitIntoCells(unsigned(std::max(threads, 1))))
        if (!c.IsEmpty())
            cells.push_back(c);
    return cells;
}

template <typename T>
CaseResult Halftone(const std::string& photo, int threads, int repeat, bool color) {
    const auto rgb = Load<T>(photo);
    const auto source = WithAlpha(*rgb);
    const auto tone = Tone(*rgb);
    auto target = WithAlpha(*rgb);
    ParameterMap parameters;
    parameters.insert("PTbs"_key, 25);
    StageRunInfo<T> run;
    run.imageRect = rgb->GetRect();
    // The run keeps a pointer to the local map, which therefore has to outlive the timed calls
    // below.
    run.parameters = &parameters;
    const std::vector<Rect> cells = Cells(rgb->GetRect(), threads);
    return Time(rgb->GetRect().Area() / 1e6, repeat, [&] {
        // The call returns only when all cells are done, so the tasks can hold references to the
        // locals here.
        QtConcurrent::blockingMap(cells, [&](const Rect& cell) {
            DummyAbortTester abort;
            Image<T> tile = target->View(cell);
            if (color) {
                // The colour pass gets its input in the tile itself, so the photo is copied in
                // again on every run; otherwise a repetition would screen the dots of the one
                // before. This copy is part of the measured time. The black-and-white pass is
                // given its source separately.
                tile.CopyRectFrom(*source, cell);
                RenderColorHalftone(tile, kBrush * 0.25, 0.8f, run, abort, nullptr);
            } else {
                RenderMonoHalftone(tile, *tone, *source, kBrush * 0.3, 0.6f, run, abort, nullptr);
            }
        });
    });
}

template <typename T>
CaseResult Shading(const std::string& photo, int threads, int repeat) {
    const auto rgb = Load<T>(photo);
    const auto tone = Tone(*rgb);
    BrushTexture textures(2);
    // Each screen has stripes 3 pixels wide in every 8. They are upright for k = 0 and shift by k
    // pixels per row for the others: with k = 2, the pixel at x = 3, y = 3 gives 9 % 8 = 1 and is
    // black. As 128 is a multiple of 8, the pattern repeats across the screen's edges without a
    // seam.
    for (int k = 0; k < 4; ++k) {
        auto screen = std::make_shared<Image<unsigned char>>(PixelFormat(kColorSpaceGray, 1, true),
                                                             Rect(0, 0, 128, 128));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                unsigned char* p = screen->PixelPointer(x, y);
                p[0] = (unsigned char)((x + k * y) % 8 < 3 ? 0 : 255);
                // Full scale everywhere, so the pattern is in the first channel alone.
                p[1] = 255;
            }
        textures.AppendTexture(k < 3 ? 0 : 1, screen);
    }
    SingleChannelImage<T> ink(rgb->GetRect());
    StageRunInfo<T> run;
    run.imageRect = rgb->GetRect();
    const std::vector<Rect> cells = Cells(rgb->GetRect(), threads);
    return Time(rgb->GetRect().Area() / 1e6, repeat, [&] {
        QtConcurrent::blockingMap(cells, [&](const Rect& cell) {
            DummyAbortTester abort;
            SingleChannelImage<T> tile(ink.View(cell).buffer);
            // Filled again inside the timed run, so that every repetition starts from the same
            // blank plane and not from the ink of the last one.
            tile.Fill(sizeof(T) == 1 ? 255 : 32768);
            ApplyShadingTextures(run, tile, *tone, kBrush * 2.5, 1, 0.7f, textures, abort, nullptr);
        });
    });
}

// Constructing the one static object registers the cases before main, twelve in all: three passes
// at two depths and two thread settings. The thread setting is not part of the name, so each name
// occurs twice and only the threads field tells the two apart.
struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (int threads : {1, 0}) {
            for (int bytes : {1, 2}) {
                const std::string depth = bytes == 1 ? "8bit" : "16bit";
                Register({"comics/color-halftone/" + depth, photo, threads,
                          [bytes](const std::string& p, int t, int r) {
                              return bytes == 1 ? Halftone<unsigned char>(p, t, r, true)
                                                : Halftone<unsigned short>(p, t, r, true);
                          }});
                Register({"comics/mono-halftone/" + depth, photo, threads,
                          [bytes](const std::string& p, int t, int r) {
                              return bytes == 1 ? Halftone<unsigned char>(p, t, r, false)
                                                : Halftone<unsigned short>(p, t, r, false);
                          }});
                Register({"comics/shading/" + depth, photo, threads,
                          [bytes](const std::string& p, int t, int r) {
                              return bytes == 1 ? Shading<unsigned char>(p, t, r)
                                                : Shading<unsigned short>(p, t, r);
                          }});
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
