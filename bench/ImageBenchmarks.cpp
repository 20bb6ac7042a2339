// Resampling with each kernel, tiled parallel scaling and the image pyramid.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <chrono>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "image/ImagePyramid.h"
#include "image/ImageResize.h"

namespace pigmora::bench {
namespace {

// One kernel over the whole photo to half its size, on `threads` tiles of the destination.
template <typename T>
CaseResult Resample(const std::string& photo, int threads, int repeat, int kernel) {
    auto source = Load<T>(photo);
    // Integer halving drops an odd last pixel: a width of 4001 gives 2000, so the scale is then
    // slightly more than two.
    const Rect half(0, 0, source->Width() / 2, source->Height() / 2);
    auto dest = std::make_shared<Image<T>>(source->format, half);
    ImageResize::ScaleTileList<T> tiles;
    // The tiles are cut once, ahead of the clock, so the timed part is the resampling alone.
    ImageResize::BuildScaleTiles<T>(tiles, dest, source, source->GetRect(), half, kernel, threads);
    return Time(source->GetRect().Area() / 1e6, repeat, [&] {
        // Only a count of exactly 1 takes the direct call on this thread. Any other value goes
        // through the tiles on Qt's global thread pool, and the call waits for all of them.
        if (threads == 1) {
            dest->ResampleFrom(*source, source->GetRect(), half, kernel);
        } else {
            QtConcurrent::blockingMap(tiles,
                                      [](const std::shared_ptr<ImageResize::ScaleTileData<T>>& t) {
                                          ImageResize::ScaleTile<T>()(t);
                                      });
        }
    });
}

template <typename T>
CaseResult ScaleParallelCase(const std::string& photo, int threads, int repeat) {
    auto source = Load<T>(photo);
    const Rect half(0, 0, source->Width() / 2, source->Height() / 2);
    Image<T> dest(source->format, half);
    // Nothing is prepared beforehand here, so whatever the parallel scaler does to divide the work
    // counts in the time. The bytes per channel, 1 or 2, are passed as a number because the scaler
    // gets plain buffers and not the typed images.
    return Time(source->GetRect().Area() / 1e6, repeat, [&] {
        KVResult result;
        ImageResize::ScaleParallel(result, dest.buffer, source->buffer, int(sizeof(T)),
                                   source->format, source->GetRect(), half, 1, threads);
    });
}

// Times a build from the start of the call until the last level is there. The wait runs a Qt event
// loop, which needs an application object to exist. The thread count is not read.
CaseResult PyramidCase(const std::string& photo, int, int repeat) {
    auto source = LoadPhoto8(photo);
    return Time(source->GetRect().Area() / 1e6, repeat, [&] {
        // A new pyramid for each run, so that no level finished earlier is reused; making and
        // destroying it is part of the time.
        ImagePyramid pyramid;
        QEventLoop loop;
        // Connected before the build starts, so that a completion signal cannot slip by.
        QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, &loop, &QEventLoop::quit);
        pyramid.Build(source, nullptr);
        // If all levels are already finished, the signal may have come before the loop was
        // entered. A quit at that point has no effect on a later exec, which would then wait
        // forever, so the loop is entered only while levels are outstanding.
        if (pyramid.FinishedLevels() < pyramid.LevelCount())
            loop.exec();
    });
}

const char* DepthName(int bytes) {
    return bytes == 1 ? "8bit" : "16bit";
}

// Registers sixty cases before main: for each of two photos and two thread settings, twelve
// resampling cases, two of parallel scaling and one pyramid. Names such as resample/k3/16bit/half
// leave out the photo and the threads, so four cases share each name.
struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            for (int threads : {1, 0}) {
                for (int kernel = 0; kernel <= 5; ++kernel) {
                    for (int bytes : {1, 2}) {
                        Register({"resample/k" + std::to_string(kernel) + "/" + DepthName(bytes) +
                                      "/half",
                                  photo, threads,
                                  [kernel, bytes](const std::string& p, int t, int r) {
                                      return bytes == 1 ? Resample<unsigned char>(p, t, r, kernel)
                                                        : Resample<unsigned short>(p, t, r, kernel);
                                  }});
                    }
                }
                for (int bytes : {1, 2}) {
                    // The explicit std::string is needed because the literal and the depth name
                    // are both plain char pointers, which cannot be added.
                    Register({std::string("scale-parallel/") + DepthName(bytes) + "/half", photo,
                              threads, [bytes](const std::string& p, int t, int r) {
                                  return bytes == 1 ? ScaleParallelCase<unsigned char>(p, t, r)
                                                    : ScaleParallelCase<unsigned short>(p, t, r);
                              }});
                }
                Register({"pyramid/8bit", photo, threads, PyramidCase});
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
