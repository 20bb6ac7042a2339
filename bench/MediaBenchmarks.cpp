// Final renders of whole photos in each medium at its factory settings: 1, 6, 12 and 24
// megapixels, 8 and 16 bits, one thread and all threads, input megapixels per second with the
// case's peak memory. The sizes are the large test photo resampled (cubic), so every size shows
// the same picture. Beside them the yardstick: ImageMagick's "convert photo.jpg -paint 4
// out.jpg" on the same 12-megapixel photo (file to file), when the program is installed.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/Pigmora.h"
#include "render/RenderContext.h"
#include "styles/Media.h"

namespace pigmora::bench {
namespace {

// The photo resampled to about `megapixels`, keeping its aspect.
template <typename T>
std::shared_ptr<Image<T>> Sized(const std::string& photo, double megapixels) {
    auto source = Load<T>(photo);
    const Rect r = source->GetRect();
    const double f = std::sqrt(megapixels * 1e6 / double(r.Area()));
    const Rect to(0, 0, int(std::lround(r.Width() * f)), int(std::lround(r.Height() * f)));
    auto sized = std::make_shared<Image<T>>(source->format, to);
    sized->ResampleFrom(*source, r, to, 2);
    return sized;
}

template <typename T>
CaseResult RenderCase(const std::string& photo, int threads, int repeat, ParameterKey medium,
                      double megapixels) {
    RegisterMedia();
    InstallPigmoraFilterMaker();
    std::shared_ptr<Filter> filter = CreateFilter(0);
    ParameterMap parameters;
    filter->ResetParameters(parameters);
    parameters.insert("FiMO"_key, medium);
    const auto image = Sized<T>(photo, megapixels);
    auto input = std::make_shared<KVImageBuffer>(image->buffer);
    auto output = std::make_shared<KVImageBuffer>(input->rect, int(sizeof(T)), 3);
    const Rect r = input->rect;
    return Time(double(r.Area()) / 1e6, repeat, [&] {
        RenderContext context(nullptr, nullptr, filter, 1.0, threads != 1, parameters,
                              PixelFormat::RGB(), r, r, r, kPurposeFinal, input, output, nullptr,
                              nullptr);
        if (!RenderFinalImage(context).IsSuccess())
            throw std::runtime_error("render failed");
    });
}

CaseResult ImageMagickPaint(const std::string& photo, int repeat) {
    const QString convert = QStandardPaths::findExecutable("convert");
    // Another program may answer to the name: only ImageMagick's says so in its version.
    QProcess version;
    if (!convert.isEmpty()) {
        version.start(convert, {"-version"});
        version.waitForFinished(10000);
    }
    if (convert.isEmpty() || !version.readAllStandardOutput().contains("ImageMagick")) {
        std::fprintf(stderr, "yardstick skipped: ImageMagick's convert is not installed\n");
        return {0.0, 1.0};
    }
    QTemporaryDir dir;
    const auto image = Sized<unsigned char>(photo, 12.0);
    QImage q(image->Data() ? reinterpret_cast<const uchar*>(image->Data()) : nullptr,
             image->Width(), image->Height(), image->buffer.rowBytes, QImage::Format_RGB888);
    const QString in = dir.filePath("photo.jpg"), out = dir.filePath("out.jpg");
    if (!q.save(in, "JPEG", 95))
        throw std::runtime_error("cannot write the yardstick's photo");
    return Time(double(image->GetRect().Area()) / 1e6, repeat, [&] {
        if (QProcess::execute(convert, {in, "-paint", "4", out}) != 0)
            throw std::runtime_error("convert failed");
    });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        const struct {
            const char* name;
            ParameterKey code;
        } media[] = {{"oil", "FiOP"_key}, {"impasto", "FiIM"_key}};
        for (const auto& m : media)
            for (double mp : {1.0, 6.0, 12.0, 24.0})
                for (int threads : {1, 0}) {
                    const std::string size = "/" + std::to_string(int(mp)) + "MP";
                    const ParameterKey code = m.code;
                    Register({std::string("media/") + m.name + "/8bit" + size, photo, threads,
                              [code, mp](const std::string& p, int t, int r) {
                                  return RenderCase<unsigned char>(p, t, r, code, mp);
                              }});
                    Register({std::string("media/") + m.name + "/16bit" + size, photo, threads,
                              [code, mp](const std::string& p, int t, int r) {
                                  return RenderCase<unsigned short>(p, t, r, code, mp);
                              }});
                }
        Register({"media/yardstick/imagemagick-paint4/12MP", photo, 0,
                  [](const std::string& p, int, int r) { return ImageMagickPaint(p, r); }});
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
