#include "styles/common/CellBands.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

#include "image/ImageImpl.h"
#include "support/TestProgress.h"

namespace pigmora {
namespace {

// The bands cover the cell's rows exactly once, each a view of the cell over its own rows, the
// later ones no taller than the earlier (the short ones are left for the end), the last one a
// sliver and none thinner but the last, on one thread or many; the cell's progress ends at 1.
TEST(CellBands, CoverTheCellOnceWithBandsThatShrinkTowardsTheEnd) {
    for (const int height : {10, 63, 64, 255, 433, 1000}) {
        for (const int threads : {1, std::max(QThread::idealThreadCount(), 4)}) {
            SCOPED_TRACE(::testing::Message() << height << " rows, " << threads << " threads");
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
            Image<unsigned char> cell(PixelFormat::RGB(), Rect(5, 7, 29, 7 + height));
            cell.Fill(0);
            std::mutex mutex;
            std::vector<Rect> bands;
            test::RecordingProgress progress;
            RenderCellInBands<unsigned char>(
                cell, &progress, [&](Image<unsigned char>& band, ProgressUpdateSink& sink) {
                    const Rect r = band.GetRect();
                    for (int y = r.y0; y < r.y1; ++y)
                        for (int x = r.x0; x < r.x1; ++x)
                            ++band.PixelPointer(x, y)[0];
                    sink.Update(0.5);
                    std::lock_guard<std::mutex> lock(mutex);
                    bands.push_back(r);
                });
            QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
            for (int y = 7; y < 7 + height; ++y)
                for (int x = 5; x < 29; ++x)
                    ASSERT_EQ(cell.PixelPointer(x, y)[0], 1) << x << "," << y;
            std::sort(bands.begin(), bands.end(),
                      [](const Rect& a, const Rect& b) { return a.y0 < b.y0; });
            ASSERT_FALSE(bands.empty());
            EXPECT_EQ(bands.size() > 1, height >= 2 * kMinimumBandRows);
            for (std::size_t i = 1; i < bands.size(); ++i) {
                EXPECT_EQ(bands[i].y0, bands[i - 1].y1);
                EXPECT_LE(bands[i].Height(), bands[i - 1].Height());
                EXPECT_GT(bands[i].Height(), 0);
            }
            if (bands.size() > 1) {
                EXPECT_LE(bands.back().Height(), kMinimumTailRows);
            }
            for (std::size_t i = 0; i + 1 < bands.size(); ++i)
                EXPECT_GE(bands[i].Height(), kMinimumTailRows);
            ASSERT_FALSE(progress.values.empty());
            EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
        }
    }
}

}  // namespace
}  // namespace pigmora
