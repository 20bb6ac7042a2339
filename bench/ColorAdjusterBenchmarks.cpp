// The final colour correction with all four controls on, over the whole photo or over one
// cell per thread.
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "image/Progress.h"
#include "imageops/ColorAdjuster.h"

namespace pigmora::bench {
namespace {

template <typename T>
CaseResult Adjust(const std::string& photo, int threads, int repeat) {
    auto image = Load<T>(photo);
    std::vector<Rect> cells;
    for (const Rect& cell : image->GetRect().SplitIntoCells(unsigned(std::max(threads, 1)))) {
        if (!cell.IsEmpty())
            cells.push_back(cell);
    }
    // The image is adjusted again on every run; the cost per pixel does not depend on it.
    auto run = [&] {
        QtConcurrent::blockingMap(cells, [&image](const Rect& cell) {
            Image<T> view = image->View(cell);
            DummyAbortTester abort;
            ColorAdjuster<T>(view).Apply(0.3, 0.2, 0.25, -0.1, abort, nullptr);
        });
    };
    return Time(image->GetRect().Area() / 1e6, repeat, run);
}

struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            for (int threads : {1, 0}) {
                Register({"color-adjuster/8bit", photo, threads, Adjust<unsigned char>});
                Register({"color-adjuster/16bit", photo, threads, Adjust<unsigned short>});
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
