#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

#include "image/ParallelFor.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

TEST(ParallelForTest, RunsEveryIndexExactlyOnce) {
    for (int count : {0, 1, 2, 7, 64, 1000}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(std::size_t(count > 0 ? count : 1));
        ParallelFor(count, [&](int i) { runs[std::size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(runs[std::size_t(i)].load(), 1) << i;
    }
}

// The lowest failing index decides, whatever finished first, and the kinds survive the trip
// back to the calling thread.
TEST(ParallelForTest, RethrowsTheLowestIndexFailureWithItsKind) {
    EXPECT_THROW(ParallelFor(50,
                             [](int i) {
                                 if (i == 40)
                                     throw std::runtime_error("late");
                                 if (i == 3)
                                     throw RenderAbortException();
                             }),
                 RenderAbortException);
    EXPECT_THROW(ParallelFor(8,
                             [](int i) {
                                 if (i == 5)
                                     throw BadAllocation();
                             }),
                 std::bad_alloc);
}

// Every pool thread is a task that itself splits its work: the calls must neither deadlock nor
// lose an item, and the slow task's items are taken over by threads the quick ones released.
TEST(ParallelForTest, NestedInsidePoolTasksFinishesEveryItem) {
    const int outer = QThreadPool::globalInstance()->maxThreadCount();
    std::vector<int> tasks(static_cast<std::size_t>(outer));
    for (int i = 0; i < outer; ++i)
        tasks[std::size_t(i)] = i;
    std::atomic<int> items{0};
    QtConcurrent::blockingMap(tasks, [&](int task) {
        ParallelFor(task == 0 ? 64 : 4, [&](int) { items.fetch_add(1); });
    });
    EXPECT_EQ(items.load(), 64 + 4 * (outer - 1));
}

}  // namespace
}  // namespace pigmora
