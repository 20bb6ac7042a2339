#include "styles/common/CellBands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"

namespace pigmora {

namespace {

// The cell's progress: the bands' fractions weighted by their shares of the rows.
class BandProgress {
public:
    BandProgress(ProgressUpdateSink* parent, std::vector<double> weights)
        : parent_(parent),
          owner_(std::this_thread::get_id()),
          weights_(std::move(weights)),
          fractions_(weights_.size()) {}

    void Set(int band, double fraction) {
        fractions_[std::size_t(band)].store(fraction);
        if (std::this_thread::get_id() == owner_)
            Forward();
    }

    void Forward() {
        if (!parent_)
            return;
        double sum = 0.0;
        for (std::size_t i = 0; i < fractions_.size(); ++i)
            sum += weights_[i] * fractions_[i].load();
        parent_->Update(std::min(sum, 1.0));
    }

private:
    ProgressUpdateSink* parent_;
    std::thread::id owner_;
    std::vector<double> weights_;
    std::vector<std::atomic<double>> fractions_;
};

class BandSink : public ProgressUpdateSink {
public:
    BandSink(BandProgress& progress, int band) : progress_(progress), band_(band) {}
    void Update(double fraction) override { progress_.Set(band_, fraction); }

private:
    BandProgress& progress_;
    int band_;
};

}  // namespace

template <typename T>
void RenderCellInBands(Image<T>& cell, ProgressUpdateSink* progress,
                       const std::function<void(Image<T>&, ProgressUpdateSink&)>& renderBand) {
    const Rect r = cell.GetRect();
    const int rows = std::max(r.Height(), 0);
    // Each band takes a sixth of the rows still left, never fewer than kMinimumTailRows: the
    // first bands are long, and the rows still unclaimed when the threads run out of cells
    // come in slivers, so they run out of work together instead of waiting on a few long
    // bands of a slow cell. A cell of fewer than two kMinimumBandRows stays whole.
    std::vector<int> edges{r.y0};
    const int end = r.y0 + rows;
    if (rows < 2 * kMinimumBandRows) {
        edges.push_back(end);
    } else {
        for (int y = r.y0; y < end;) {
            const int left = end - y;
            y += std::min(left, std::max(kMinimumTailRows, (left + kBandShare - 1) / kBandShare));
            edges.push_back(y);
        }
    }
    const int count = int(edges.size()) - 1;
    std::vector<double> weights(std::size_t(count), 1.0 / count);
    if (rows > 0)
        for (int i = 0; i < count; ++i)
            weights[std::size_t(i)] =
                double(edges[std::size_t(i) + 1] - edges[std::size_t(i)]) / double(rows);
    BandProgress shares(progress, std::move(weights));
    ParallelFor(count, [&](int i) {
        Image<T> band =
            cell.View(Rect(r.x0, edges[std::size_t(i)], r.x1, edges[std::size_t(i) + 1]));
        BandSink sink(shares, i);
        renderBand(band, sink);
        sink.Update(1.0);
    });
    shares.Forward();
}

template void RenderCellInBands(
    Image<unsigned char>&, ProgressUpdateSink*,
    const std::function<void(Image<unsigned char>&, ProgressUpdateSink&)>&);
template void RenderCellInBands(
    Image<unsigned short>&, ProgressUpdateSink*,
    const std::function<void(Image<unsigned short>&, ProgressUpdateSink&)>&);

}  // namespace pigmora
