#include "styles/common/CellBands.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"

namespace pigmora {

namespace {

class BandProgress {
public:
    BandProgress(ProgressUpdateSink* parent, int bands)
        : parent_(parent), owner_(std::this_thread::get_id()), fractions_(std::size_t(bands)) {}

    void Set(int band, double fraction) {
        fractions_[std::size_t(band)].store(fraction);
        if (std::this_thread::get_id() == owner_)
            Forward();
    }

    void Forward() {
        if (!parent_)
            return;
        double sum = 0.0;
        for (const auto& f : fractions_)
            sum += f.load();
        parent_->Update(sum / double(fractions_.size()));
    }

private:
    ProgressUpdateSink* parent_;
    std::thread::id owner_;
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
    const int bands = std::clamp(rows / kMinimumBandRows, 1, kBandsPerCell);
    BandProgress shares(progress, bands);
    ParallelFor(bands, [&](int i) {
        Image<T> band =
            cell.View(Rect(r.x0, r.y0 + rows * i / bands, r.x1, r.y0 + rows * (i + 1) / bands));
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
