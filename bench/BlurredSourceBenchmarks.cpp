// The cropped blur of the stroke media over the 12 MP photo cut as oil paint's tile tasks cut
// it (five columns, bands of about 190 rows), each cell blurred from the whole photo at the
// sigma oil paint uses there and at a wide one, with the two-double loops and the AVX2 ones.
// One thread gives the cost per core.
#include <QtConcurrent/QtConcurrentMap>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "styles/common/BlurredSource.h"

namespace pigmora::bench {
namespace {

template <typename T>
CaseResult Blur(const std::string& photo, int threads, int repeat, float sigma, BlurKernel kernel) {
    auto image = Load<T>(photo);
    const Rect whole = image->GetRect();
    std::vector<Rect> cells;
    const int columns = 5, bands = (whole.Height() + 189) / 190;
    for (int j = 0; j < bands; ++j)
        for (int i = 0; i < columns; ++i)
            cells.push_back(Rect(whole.x0 + whole.Width() * i / columns,
                                 whole.y0 + whole.Height() * j / bands,
                                 whole.x0 + whole.Width() * (i + 1) / columns,
                                 whole.y0 + whole.Height() * (j + 1) / bands));
    QThreadPool pool;
    if (threads > 0)
        pool.setMaxThreadCount(threads);
    return Time(whole.Area() / 1e6, repeat, [&] {
        QtConcurrent::blockingMap(&pool, cells, [&](const Rect& cell) {
            DummyAbortTester abort;
            BlurredSourceRegion(*image, cell, sigma, abort, nullptr, kernel);
        });
    });
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (BlurKernel kernel : {BlurKernel::Sse2, BlurKernel::Avx2})
            for (int threads : {1, 0})
                for (float sigma : {1.6f, 6.0f})
                    for (int bytes : {1, 2}) {
                        const std::string name = std::string("blurred-source/") +
                                                 (kernel == BlurKernel::Avx2 ? "avx2" : "sse2") +
                                                 "/sigma" + (sigma < 2 ? "1.6" : "6") + "/" +
                                                 (bytes == 1 ? "8bit" : "16bit");
                        Register({name, photo, threads, [=](const std::string& p, int t, int r) {
                                      return bytes == 1
                                                 ? Blur<unsigned char>(p, t, r, sigma, kernel)
                                                 : Blur<unsigned short>(p, t, r, sigma, kernel);
                                  }});
                    }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
