// Gaussian blur of the RGB photo at several sigmas. The recursive path should cost the same per
// pixel at every sigma; only its border (6 sigma per line end) grows with it. With several
// threads the photo is cut into cells that are blurred independently, as tile tasks do.
#include <QtConcurrent/QtConcurrentMap>
#include <chrono>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "imageops/GaussianBlur.h"

namespace pigmora::bench {
namespace {

template <typename T>
CaseResult Blur(const std::string& photo, int threads, int repeat, double sigma,
                GaussianBlurKernel kernel) {
    auto image = Load<T>(photo);
    std::vector<Image<T>> cells;
    for (const Rect& r : image->GetRect().SplitIntoCells(unsigned(std::max(threads, 1)))) {
        if (!r.IsEmpty())
            cells.push_back(image->View(r));
    }
    return Time(image->GetRect().Area() / 1e6, repeat, [&] {
        QtConcurrent::blockingMap(cells, [sigma, kernel](Image<T>& cell) {
            DummyAbortTester abort;
            GaussianBlurImage(cell, sigma, abort, true, kernel);
        });
    });
}

struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            for (int threads : {1, 0}) {
                for (int sigma : {2, 5, 20, 80}) {
                    for (int bytes : {1, 2}) {
                        Register({"gaussian-blur/sigma" + std::to_string(sigma) + "/" +
                                      (bytes == 1 ? "8bit" : "16bit"),
                                  photo, threads,
                                  [sigma, bytes](const std::string& p, int t, int r) {
                                      const auto k = GaussianBlurKernel::Avx2;
                                      return bytes == 1 ? Blur<unsigned char>(p, t, r, sigma, k)
                                                        : Blur<unsigned short>(p, t, r, sigma, k);
                                  }});
                    }
                }
                // The two-double loops, beside the widest ones above.
                for (int bytes : {1, 2}) {
                    Register({std::string("gaussian-blur/sse2/sigma5/") +
                                  (bytes == 1 ? "8bit" : "16bit"),
                              photo, threads, [bytes](const std::string& p, int t, int r) {
                                  const auto k = GaussianBlurKernel::Sse2;
                                  return bytes == 1 ? Blur<unsigned char>(p, t, r, 5.0, k)
                                                    : Blur<unsigned short>(p, t, r, 5.0, k);
                              }});
                }
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
