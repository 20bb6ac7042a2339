// Stroke path drawing at the brush widths of the media (fine pencil lines, paint strokes, broad
// impasto strokes): path pixels per second on one thread, with paths spread over the photo to
// cover it about twice, coloured from the photo, composited by a flat premultiplied paint.
#include <cmath>
#include <random>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "image/Progress.h"
#include "strokes/StrokePathDrawing.h"

namespace pigmora::bench {
namespace {

// Registers one case per brush width and channel depth while static objects are initialized. Each
// case loads the photo, scatters paths over it from a fixed seed and draws them once untimed. That
// first draw makes the paint count the pixels it is handed, and the count becomes the work size of
// the timed runs, which clear the target and draw the same paths again. The paint holds only a
// reference to the target, so the image must outlive it.
template <typename T>
class FlatPaint final : public ColorOperation<T> {
public:
    explicit FlatPaint(Image<T>& target) : ColorOperation<T>(target.format), target_(target) {}
    void Apply(IntPoint, IntPoint p) override {
        constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;
        T* px = target_.PixelPointer(p.x, p.y);
        // An opaque colour gives keep 0 and replaces the pixel. In 8 bits, colour 64 with alpha
        // 128 over 200 gives 64 + 200 * 127 / 255 = 163. At 16 bits the product reaches at most
        // 32768 * 32768, which still fits an int.
        const int keep = kMax - int(this->color[3]);
        for (int i = 0; i < 4; ++i)
            px[i] = T(int(this->color[i]) + int(px[i]) * keep / kMax);
        ++pixels;
    }
    // Counts a pixel again wherever paths overlap. It is a plain integer, so one paint must not be
    // applied from several threads at once.
    std::int64_t pixels = 0;

private:
    Image<T>& target_;
};

std::vector<StrokePath> SpreadPaths(const Image<unsigned char>& photo, double width) {
    std::mt19937 engine(20261216);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (engine() / 4294967296.0); };
    const Rect r = photo.GetRect();
    const double length = 6 * width;
    // At width 4 the length is 24, so a path covers about 96 pixels and a 24-megapixel photo gets
    // 48,000,000 / 96 = 500,000 paths.
    const std::int64_t count = std::int64_t(2.0 * double(r.Area()) / (width * length));
    std::vector<StrokePath> paths;
    paths.reserve(std::size_t(count));
    for (std::int64_t k = 0; k < count; ++k) {
        StrokePath path;
        path.width = width;
        DoublePoint p{uniform(r.x0, r.x1), uniform(r.y0, r.y1)};
        const unsigned char* c =
            photo.PixelPointer(std::min(int(p.x), r.x1 - 1), std::min(int(p.y), r.y1 - 1));
        path.color = Pixel<unsigned char>(PixelFormat::RGBA());
        for (int i = 0; i < 3; ++i)
            path.color[i] = c[i];
        path.color[3] = 255;
        double angle = uniform(0, 6.283185307179586);
        path.points.push_back(p);
        // Nine steps of length / 9 add up to the full length and leave ten points. Each step turns
        // by at most 0.3 radians, so the path bends gently.
        for (int i = 0; i < 9; ++i) {
            angle += uniform(-0.3, 0.3);
            p = {p.x + length / 9 * std::cos(angle), p.y + length / 9 * std::sin(angle)};
            path.points.push_back(p);
        }
        paths.push_back(path);
    }
    return paths;
}

template <typename T>
CaseResult DrawPathsCase(const std::string& photo, int repeat, double width) {
    auto source = LoadPhoto8(photo);
    const std::vector<StrokePath> paths = SpreadPaths(*source, width);
    Image<T> target(PixelFormat::RGBA(), source->GetRect());
    auto op = std::make_shared<FlatPaint<T>>(target);
    const ColorOperationList<T> ops = {op};
    DummyAbortTester abort;
    DrawStrokePaths(paths, target, ops, 1.0f, abort);
    const double megapixels = double(op->pixels) / 1e6;
    return Time(megapixels, repeat, [&] {
        target.Fill(0);
        DrawStrokePaths(paths, target, ops, 1.0f, abort);
    });
}

struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photo = large + "seeding_by_Clements_Engelhardt.jpg";
        for (int width : {4, 12, 32}) {
            const std::string w = "/w" + std::to_string(width);
            Register({"strokes/paths" + w + "/8bit", photo, 1,
                      [width](const std::string& p, int, int r) {
                          return DrawPathsCase<unsigned char>(p, r, width);
                      }});
            Register({"strokes/paths" + w + "/16bit", photo, 1,
                      [width](const std::string& p, int, int r) {
                          return DrawPathsCase<unsigned short>(p, r, width);
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
