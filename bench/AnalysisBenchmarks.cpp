// Analysis passes of the setup tasks: the smoothed colour structure tensor, and the edge
// detector on the normalised colour gradient of the photo. With several threads the photo is
// cut into cells analysed independently (for the detector each cell gets its own thresholds,
// so the edges differ from a whole-picture run; only the throughput is of interest here).
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "imageops/EdgeDetector.h"
#include "imageops/Gradients.h"

namespace pigmora::bench {
namespace {

// Discards progress reports, so that reporting adds next to nothing to the measured time.
class NoProgress : public ProgressUpdateSink {
public:
    void Update(double) override {}
};

// Gives a worker its cell of a plane as a single-channel image, the type the analysis functions
// take.
template <typename T>
SingleChannelImage<T> CellView(const SingleChannelImage<T>& image, const Rect& cell) {
    return SingleChannelImage<T>(image.View(cell).buffer);
}

// Asks for at least one cell, so a thread count of 0 still gives work to do. Empty cells are left
// out, and the result may therefore hold fewer cells than asked for.
std::vector<Rect> Cells(const Rect& r, int threads) {
    std::vector<Rect> cells;
    for (const Rect& c : r.SplitIntoCells(unsigned(std::max(threads, 1)))) {
        if (!c.IsEmpty())
            cells.push_back(c);
    }
    return cells;
}

// Times the tensor for pixel type T. Loading the photo and allocating the three result planes
// happen before Time is called, and the planes are reused by each repeat. The work size is given
// in megapixels: 6000 x 4000 pixels count as 24.
template <typename T>
CaseResult StructureTensor(const std::string& photo, int threads, int repeat, float sigma) {
    auto source = Load<T>(photo);
    const Rect r = source->GetRect();
    SingleChannelImage<float> strength(r), directionX(r), directionY(r);
    const std::vector<Rect> cells = Cells(r, threads);
    return Time(r.Area() / 1e6, repeat, [&] {
        // Returns when the last cell is done, so the slowest cell is included in the time. The
        // thread count affects just the number of cells; the threads come from Qt's global pool.
        QtConcurrent::blockingMap(cells, [&](const Rect& cell) {
            // Each cell has its own abort tester and progress sink, so the workers share no state
            // through them.
            DummyAbortTester abort;
            NoProgress progress;
            SingleChannelImage<float> s = CellView(strength, cell), x = CellView(directionX, cell),
                                      y = CellView(directionY, cell);
            // The source is passed whole while the results are limited to the cell.
            ComputeStructureTensor(*source, s, x, y, sigma, abort, progress);
        });
    });
}

template <typename T>
CaseResult Edges(const std::string& photo, int threads, int repeat, float fraction) {
    auto source = Load<T>(photo);
    const Rect r = source->GetRect();
    SingleChannelImage<float> strength(r), directionX(r), directionY(r);
    SingleChannelImage<unsigned char> edges(r);
    {
        DummyAbortTester abort;
        NoProgress progress;
        // The gradient is computed once, outside the timed part, so the figures cover the detector
        // alone.
        ComputeColorGradient(*source, strength, directionX, directionY, true, abort, progress);
    }
    const std::vector<Rect> cells = Cells(r, threads);
    return Time(r.Area() / 1e6, repeat, [&] {
        QtConcurrent::blockingMap(cells, [&](const Rect& cell) {
            DummyAbortTester abort;
            NoProgress progress;
            SingleChannelImage<unsigned char> e = CellView(edges, cell);
            EdgeDetector detector;
            detector.Detect(e, CellView(strength, cell), CellView(directionX, cell),
                            CellView(directionY, cell), fraction, true, abort, progress);
        });
    });
}

// Registers the cases from the constructor of a static object, so they are in place before main
// runs. Two photos, two thread settings and two depths, each with two sigmas and one detector
// case, make 24 cases, with names such as structure-tensor/sigma2/8bit.
struct Registrar {
    Registrar() {
        const std::string large = std::string(PIGMORA_TESTDATA_DIR) + "/large/";
        const std::string photos[] = {large + "seeding_by_Clements_Engelhardt.jpg",
                                      large + "sunset_by_Aitzol_Berasategi.jpg"};
        for (const std::string& photo : photos) {
            for (int threads : {1, 0}) {
                for (int bytes : {1, 2}) {
                    const std::string depth = bytes == 1 ? "8bit" : "16bit";
                    for (float sigma : {2.0f, 8.0f}) {
                        Register(
                            {"structure-tensor/sigma" + std::to_string(int(sigma)) + "/" + depth,
                             photo, threads, [sigma, bytes](const std::string& p, int t, int n) {
                                 return bytes == 1
                                            ? StructureTensor<unsigned char>(p, t, n, sigma)
                                            : StructureTensor<unsigned short>(p, t, n, sigma);
                             }});
                    }
                    Register({"edge-detector/q0.9/" + depth, photo, threads,
                              [bytes](const std::string& p, int t, int n) {
                                  return bytes == 1 ? Edges<unsigned char>(p, t, n, 0.9f)
                                                    : Edges<unsigned short>(p, t, n, 0.9f);
                              }});
                }
            }
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
