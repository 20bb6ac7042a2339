// Mask painting: BrushMask::Paint of the strokes a user paints (10 and 100 strokes of size 0.1
// and 1 on a 1600 x 1000 canvas, as the preview's canvases are), and the render's masking stage
// at full resolution (20 size-1 strokes on layer 1, every cell a task, 8 and 16 bits), where
// the dabs of large brushes dominate the time and the peak memory, and 50 strokes as wide as a
// 12 MP image from corner to corner, painting and erasing in turn. The stage gets two cells per
// thread, as a tiled render gives it.
#include <QColor>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <memory>
#include <random>

#include "bench/Bench.h"
#include "filter/BrushMask.h"
#include "filter/MaskPaintTarget.h"
#include "image/Progress.h"
#include "render/MaskingStage.h"
#include "render/RenderPipeline.h"

namespace pigmora::bench {
namespace {

// Wandering strokes of 12 points each, the same for every run.
BrushMask Strokes(int count, float size) {
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> at(0.05, 0.95), step(-0.08, 0.08);
    BrushMask mask;
    mask.disabled = false;
    for (int s = 0; s < count; ++s) {
        auto stroke = std::make_shared<MaskBrushStroke>(size, 0.5f, s % 5 == 4 ? -0.6f : 0.8f);
        QPointF p(at(random), at(random));
        for (int k = 0; k < 12; ++k) {
            stroke->points.push_back(p);
            p += QPointF(step(random), step(random));
        }
        mask.strokes.push_back(stroke);
    }
    return mask;
}

CaseResult Paint(int repeat, int count, float size) {
    const BrushMask mask = Strokes(count, size);
    QImage canvas(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    MaskPaintTarget target;
    target.image = &canvas;
    target.area = target.viewArea = QRectF(0, 0, 1600, 1000);
    target.imageSize = QSizeF(1600, 1000);
    return Time(1.6, repeat, [&] {
        canvas.fill(Qt::transparent);
        mask.Paint(target, nullptr, QColor(255, 0, 255));
    });
}

// Strokes as wide as the image from corner to corner, painting and erasing in turn, as a user
// masking a sky with the largest brush makes them.
BrushMask WideStrokes(int count) {
    BrushMask mask;
    mask.disabled = false;
    for (int s = 0; s < count; ++s) {
        const bool erase = s % 2 == 1;
        auto stroke =
            std::make_shared<MaskBrushStroke>(erase ? 0.9995f : 1.0f, 0.5f, erase ? -1.0f : 1.0f);
        stroke->points = {QPointF(0, 0), QPointF(1, 1)};
        mask.strokes.push_back(stroke);
    }
    return mask;
}

template <typename T>
CaseResult Stage(int threads, int repeat, double megapixels, const BrushMask& strokes) {
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int height = int(std::lround(megapixels * 1e6 / width));
    const Rect image(0, 0, width, height);
    PigmoraRenderPipeline<T> pipeline(nullptr);
    pipeline.data = std::make_shared<PigmoraPipelineData<T>>();
    MaskingStage<T> stage(&pipeline, 0);
    ParameterMap parameters;
    parameters.insert("PBm1"_key, strokes.ToString());
    parameters.insert("PBm2"_key, QStringLiteral("-1"));
    parameters.insert("PBm3"_key, QStringLiteral("-1"));
    StageRunInfo<T> info;
    info.imageRect = info.scaledImageRect = image;
    info.tileOutput = std::make_shared<Image<T>>(PixelFormat::RGB(), image);
    info.parameters = &parameters;
    info.purpose = kPurposeFinal;
    DummyAbortTester never;
    info.abortTester = &never;
    PigmoraPipelineData<T>& data = *pipeline.Data();
    for (int layer = 0; layer < 3; ++layer)
        data.UpdateMaskBuffer(layer, info.purpose,
                              parameters.value(ParameterKey("PBm1"_key + layer)).toString(), image,
                              &info);
    return Time(image.Area() / 1e6, repeat, [&] {
        // Every run paints from 0, as the first render of a setting does.
        for (int layer = 0; layer < 3; ++layer)
            data.InvalidateMaskSlot(PigmoraPipelineData<T>::MaskSlot(layer, info.purpose));
        RenderTaskList<T> tasks = stage.CreateTasks(2 * std::max(threads, 1), &info);
        QtConcurrent::blockingMap(tasks, [](const auto& task) { task->Run(); });
    });
}

struct Registrar {
    Registrar() {
        for (int count : {10, 100}) {
            for (float size : {0.1f, 1.0f}) {
                Register({"mask/paint/1600x1000/" + std::to_string(count) + "-size" +
                              (size < 1.0f ? "0.1" : "1"),
                          "", 1, [count, size](const std::string&, int, int r) {
                              return Paint(r, count, size);
                          }});
            }
        }
        for (int mp : {6, 24}) {
            for (int bytes : {1, 2}) {
                Register(
                    {"mask/stage/" + std::to_string(mp) + "MP/" + (bytes == 1 ? "8bit" : "16bit"),
                     "", 0, [mp, bytes](const std::string&, int t, int r) {
                         const BrushMask strokes = Strokes(20, 1.0f);
                         return bytes == 1 ? Stage<unsigned char>(t, r, mp, strokes)
                                           : Stage<unsigned short>(t, r, mp, strokes);
                     }});
            }
        }
        Register(
            {"mask/stage/12MP/8bit/50-wide-strokes", "", 0, [](const std::string&, int t, int r) {
                 return Stage<unsigned char>(t, r, 12, WideStrokes(50));
             }});
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
