// Final renders of whole photos in each medium at its factory settings: 1, 6, 12 and 24
// megapixels, 8 and 16 bits, one thread and all threads, input megapixels per second with the
// case's peak memory. The sizes are the large test photo resampled (cubic), so every size shows
// the same picture. At 12 megapixels, 8 bits, one thread and all threads each medium also runs file
// to file (JPEG read, render, JPEG written), as the yardsticks do on the same photo when they are
// installed: ImageMagick's "convert photo.jpg -paint 4 out.jpg" for the paint media, its
// "-charcoal 2" for pastel, its "-kuwahara 5" for stylize, and G'MIC's "fx_pencilbw" for the pencil
// sketch, "fx_pen_drawing" for pen and ink, "fx_sketchbw" for colour pencil, "fx_shapeism" for
// pointillism and "cartoon" for comics (ten minutes at most), OpenCV's stylization from a
// three-line python3 script for watercolor, and OpenCV's xphoto oil painting (a neighbourhood
// of 11 x 11 pixels, dynamic ratio 1, the histogram over grey), the fastest yardstick of oil
// paint. A file-to-file case on one thread and on all gives the harness the seconds of the whole
// command that do not shrink with threads.
//
// The margins: a cell renders a margin of the picture around itself so that strokes and
// neighbourhoods cross its border. For watercolor, pointillism and pastel, "margin/8cells"
// renders the 8-bit sizes on one thread but split into as many cells as an all-threads render
// has; beside the one-cell row of the same size, 1 - (its MP/s) / (the one-cell MP/s) is the
// margins' share of the work, without the threads' contention that an all-threads run adds to
// its processor time. Comics and stylize cut a final render into the same cells on any number
// of threads, so their one-thread rows carry the margins already.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bench/Bench.h"
#include "bench/BenchMedia.h"
#include "bench/BenchPhoto.h"
#include "filter/FilterFactory.h"
#include "image/ImageImpl.h"
#include "imageio/ImageIO.h"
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
void RenderOnce(const std::shared_ptr<Filter>& filter, const ParameterMap& parameters,
                const std::shared_ptr<KVImageBuffer>& input,
                const std::shared_ptr<KVImageBuffer>& output, bool allThreads) {
    const Rect r = input->rect;
    RenderContext context(nullptr, nullptr, filter, 1.0, allThreads, parameters, PixelFormat::RGB(),
                          r, r, r, kPurposeFinal, input, output, nullptr, nullptr);
    if (!RenderFinalImage(context).IsSuccess())
        throw std::runtime_error("render failed");
}

std::shared_ptr<Filter> MediumFilter(ParameterKey medium, ParameterMap& parameters) {
    RegisterMedia();
    InstallPigmoraFilterMaker();
    std::shared_ptr<Filter> filter = CreateFilter(0);
    filter->ResetParameters(parameters);
    parameters.insert("FiMO"_key, medium);
    return filter;
}

template <typename T>
CaseResult RenderCase(const std::string& photo, int threads, int repeat, ParameterKey medium,
                      double megapixels, bool allCells = false) {
    ParameterMap parameters;
    const std::shared_ptr<Filter> filter = MediumFilter(medium, parameters);
    const auto image = Sized<T>(photo, megapixels);
    auto input = std::make_shared<KVImageBuffer>(image->buffer);
    auto output = std::make_shared<KVImageBuffer>(input->rect, int(sizeof(T)), 3);
    return Time(double(input->rect.Area()) / 1e6, repeat, [&] {
        RenderOnce<T>(filter, parameters, input, output, allCells || threads != 1);
    });
}

// The 12-megapixel photo written as a JPEG file in dir, for the file-to-file cases.
QString WriteSizedJpeg(const std::string& photo, const QTemporaryDir& dir, double& megapixels) {
    const auto image = Sized<unsigned char>(photo, 12.0);
    megapixels = double(image->GetRect().Area()) / 1e6;
    QImage q(reinterpret_cast<const uchar*>(image->Data()), image->Width(), image->Height(),
             image->buffer.rowBytes, QImage::Format_RGB888);
    const QString in = dir.filePath("photo.jpg");
    if (!q.save(in, "JPEG", 95))
        throw std::runtime_error("cannot write the 12-megapixel photo");
    return in;
}

CaseResult FileToFile(const std::string& photo, int threads, int repeat, ParameterKey medium) {
    QTemporaryDir dir;
    double mp = 0;
    const QString in = WriteSizedJpeg(photo, dir, mp), out = dir.filePath("out.jpg");
    // A fresh filter each time, as a batch render of files has: nothing cached from the run
    // before.
    return Time(mp, repeat, [&] {
        ParameterMap parameters;
        const std::shared_ptr<Filter> filter = MediumFilter(medium, parameters);
        ImageIO io;
        io.Read(in);
        auto output = std::make_shared<KVImageBuffer>(io.image->rect, 1, 3);
        RenderOnce<unsigned char>(filter, parameters, io.image, output, threads != 1);
        io.Save(in, out, output, 0.9f);
    });
}

// Another program run file to file on the 12-megapixel photo; `marker` must appear in what
// `versionArguments` make it print, so that another program of the same name is not timed. A
// run longer than timeLimit seconds is stopped and the case fails.
CaseResult Yardstick(const std::string& photo, int repeat, const QString& program,
                     const QStringList& versionArguments, const QByteArray& marker,
                     const std::function<QStringList(const QString&, const QString&)>& arguments,
                     int timeLimit = -1) {
    const QString path = QStandardPaths::findExecutable(program);
    QProcess version;
    if (!path.isEmpty()) {
        version.start(path, versionArguments);
        version.waitForFinished(10000);
    }
    const QByteArray said = version.readAllStandardOutput() + version.readAllStandardError();
    if (path.isEmpty() || !said.contains(marker)) {
        std::fprintf(stderr, "yardstick skipped: %s is not installed\n", qPrintable(program));
        return {0.0, 1.0};
    }
    QTemporaryDir dir;
    double mp = 0;
    const QString in = WriteSizedJpeg(photo, dir, mp), out = dir.filePath("out.jpg");
    return Time(mp, repeat, [&] {
        QProcess run;
        run.start(path, arguments(in, out));
        if (!run.waitForFinished(timeLimit < 0 ? -1 : timeLimit * 1000)) {
            run.kill();
            run.waitForFinished(-1);
            throw std::runtime_error(program.toStdString() + " took too long");
        }
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            throw std::runtime_error(program.toStdString() + " failed");
    });
}

CaseResult ImageMagick(const std::string& photo, int repeat, const QStringList& operation) {
    return Yardstick(photo, repeat, "convert", {"-version"}, "ImageMagick",
                     [&](const QString& in, const QString& out) {
                         return QStringList{in} + operation + QStringList{out};
                     });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (const BenchMedium& m : BenchMedia()) {
            const ParameterKey code = m.code;
            for (int threads : {1, 0})
                Register({std::string("media/") + m.name + "/file/12MP", photo, threads,
                          [code](const std::string& p, int t, int r) {
                              return FileToFile(p, t, r, code);
                          }});
            for (double mp : {1.0, 6.0, 12.0, 24.0})
                for (int threads : {1, 0}) {
                    const std::string size = "/" + std::to_string(int(mp)) + "MP";
                    Register({std::string("media/") + m.name + "/8bit" + size, photo, threads,
                              [code, mp](const std::string& p, int t, int r) {
                                  return RenderCase<unsigned char>(p, t, r, code, mp);
                              }});
                    Register({std::string("media/") + m.name + "/16bit" + size, photo, threads,
                              [code, mp](const std::string& p, int t, int r) {
                                  return RenderCase<unsigned short>(p, t, r, code, mp);
                              }});
                }
            if (code == "FiWA"_key || code == "FiPO"_key || code == "FiPA"_key)
                for (double mp : {1.0, 6.0, 12.0, 24.0})
                    Register({std::string("media/") + m.name + "/margin/8cells/" +
                                  std::to_string(int(mp)) + "MP",
                              photo, 1, [code, mp](const std::string& p, int t, int r) {
                                  return RenderCase<unsigned char>(p, t, r, code, mp, true);
                              }});
        }
        Register({"media/yardstick/imagemagick-paint4/12MP", photo, 0,
                  [](const std::string& p, int, int r) {
                      return ImageMagick(p, r, {"-paint", "4"});
                  }});
        Register({"media/yardstick/imagemagick-charcoal2/12MP", photo, 0,
                  [](const std::string& p, int, int r) {
                      return ImageMagick(p, r, {"-charcoal", "2"});
                  }});
        Register({"media/yardstick/imagemagick-kuwahara5/12MP", photo, 0,
                  [](const std::string& p, int, int r) {
                      return ImageMagick(p, r, {"-kuwahara", "5"});
                  }});
        const struct {
            const char* name;
            const char* command;
            const char* arguments;
        } gmic[] = {
            {"pencilbw", "fx_pencilbw", "0.3,60,0,0,0,50,50"},
            {"pen-drawing", "fx_pen_drawing", "10,0,50,50"},
            {"sketchbw", "fx_sketchbw", "3,45,180,30,1.75,0.02,0.5,0.75,0.1,0.7,3,6,0,1,4,0,50,50"},
            {"shapeism", "fx_shapeism", "2,7,0.38,0,1,5,32,8,3,1,5,0.5,1,0,0,0,255"},
            {"cartoon", "cartoon", "3,200,20,0.25,1.5,8"},
        };
        for (const auto& g : gmic) {
            const QString command = g.command, arguments = g.arguments;
            Register({std::string("media/yardstick/gmic-") + g.name + "/12MP", photo, 0,
                      [command, arguments](const std::string& p, int, int r) {
                          return Yardstick(
                              p, r, "gmic", {"-version"}, "Image Computing",
                              [&](const QString& in, const QString& out) {
                                  return QStringList{in, command, arguments, "-o", out + ",90"};
                              },
                              600);
                      }});
        }
        // Debian's own interpreter, which has the python3-opencv package.
        const struct {
            const char* name;
            const char* probe;  // prints "OpenCV" only when the operation is there
            const char* operation;
        } opencv[] = {
            {"stylization", "import cv2; print('OpenCV', cv2.__version__)",
             "cv2.stylization(image, sigma_s=60, sigma_r=0.45)"},
            {"oilpainting", "import cv2; cv2.xphoto.oilPainting; print('OpenCV', cv2.__version__)",
             "cv2.xphoto.oilPainting(image, 5, 1, cv2.COLOR_BGR2GRAY)"},
        };
        for (const auto& o : opencv) {
            const QString probe = o.probe;
            const QString script = QString(
                                       "import cv2, sys\n"
                                       "image = cv2.imread(sys.argv[1])\n"
                                       "cv2.imwrite(sys.argv[2], %1)\n")
                                       .arg(o.operation);
            Register({std::string("media/yardstick/opencv-") + o.name + "/12MP", photo, 0,
                      [probe, script](const std::string& p, int, int r) {
                          return Yardstick(p, r, "/usr/bin/python3", {"-c", probe}, "OpenCV",
                                           [&](const QString& in, const QString& out) {
                                               return QStringList{"-c", script, in, out};
                                           });
                      }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
