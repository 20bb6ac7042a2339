// Brush-textured quads (the placed strokes of the painting media) at the brush sizes the media
// use: 5 pixels (the minimum), 15 and 40 (oil paint and impasto on large photos), drawn through
// the oil paint brushes with strokes 2.5 sizes long spread over the photo to cover it about
// twice. The MP column counts thousands of quads, so MP/s reads thousands of quads a second.
#include <random>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "image/ImageImpl.h"
#include "image/Progress.h"
#include "strokes/BrushTexture.h"
#include "strokes/CreatePaintOperations.h"
#include "strokes/RenderStrokeQuads.h"

namespace pigmora::bench {
namespace {

// Times the drawing of textured stroke quads into a colour image and a 16-bit height image.
// Strokes are scattered from a fixed seed and coloured from the photo, so every run of a case
// draws the same list. The case then loads the brush textures, builds the paint operations on the
// two images and hands both to the renderer. The images must exist before the operations and stay
// alive until the timing ends.
std::vector<StrokeRecord> SpreadStrokes(const Image<unsigned char>& photo, float size) {
    std::mt19937 engine(20261216);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (engine() / 4294967296.0); };
    const Rect r = photo.GetRect();
    const double length = 2.5 * size;
    // The covered area counts one extra brush size on top of the stroke length. At size 5 that is
    // 5 * (12.5 + 5) = 87.5 pixels, so 24 megapixels get 48,000,000 / 87.5, about 548,571 strokes.
    const auto count = std::int64_t(2.0 * double(r.Area()) / (double(size) * (length + size)));
    std::vector<StrokeRecord> strokes(static_cast<std::size_t>(count));
    for (StrokeRecord& s : strokes) {
        s.x = float(uniform(r.x0, r.x1));
        s.y = float(uniform(r.y0, r.y1));
        s.size = size;
        const double angle = uniform(0, 6.283185307179586);
        s.dx = float(length * std::cos(angle));
        s.dy = float(length * std::sin(angle));
        const unsigned char* c = photo.PixelPointer(int(s.x), int(s.y));
        s.color = Pixel<unsigned char>(PixelFormat::RGBA());
        for (int i = 0; i < 3; ++i)
            s.color[i] = c[i];
        s.color[3] = 255;
    }
    return strokes;
}

template <typename T>
CaseResult QuadsCase(const std::string& photo, int repeat, float size) {
    auto source = LoadPhoto8(photo);
    const auto strokes = SpreadStrokes(*source, size);
    BrushTexture brush(1);
    // The result is checked after each load, so a single missing texture ends the case with an
    // exception before anything is timed.
    for (const char* name : {"PaintBrush1-00.png", "PaintBrush1-01.png"}) {
        KVResult result;
        brush.LoadTexture(result, QString::fromLatin1(name), 0);
        if (!result.IsSuccess())
            throw std::runtime_error("the brush textures are not installed");
    }
    const Rect r = source->GetRect();
    Image<T> target(PixelFormat(kColorSpaceRGB, 3, true, 0, 1), r);
    Image<unsigned short> height(PixelFormat(kColorSpaceGray, 1, true, 0, 1), r);
    std::vector<std::shared_ptr<PaintOperation<T>>> ops;
    CreatePaintOperations(target, height, ops, 20, 2.0f * size, 0.75, 0.8, 7, 0.25f,
                          brush.GetTextures(0));
    // A vector of pointers to a derived class does not convert to a vector of pointers to its
    // base, so the list is rebuilt element by element. Both lists share ownership of the same
    // operations.
    const std::vector<std::shared_ptr<ColorOperation<T>>> brushes(ops.begin(), ops.end());
    DummyAbortTester abort;
    ProgressRange progress;
    return Time(double(strokes.size()) / 1e3, repeat, [&] {
        // Both images are cleared so that each run starts from the same state instead of painting
        // over the last result. The clearing is part of the measured time.
        target.Fill(0);
        height.Fill(0);
        RenderStrokeQuads(strokes, target, height, r, brushes, 1.0f, abort, progress);
    });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (int size : {5, 15, 40}) {
            const std::string s = "/s" + std::to_string(size);
            Register(
                {"strokes/quads" + s + "/8bit", photo, 1, [size](const std::string& p, int, int r) {
                     return QuadsCase<unsigned char>(p, r, float(size));
                 }});
            Register({"strokes/quads" + s + "/16bit", photo, 1,
                      [size](const std::string& p, int, int r) {
                          return QuadsCase<unsigned short>(p, r, float(size));
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
