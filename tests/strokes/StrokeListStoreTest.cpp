#include "strokes/StrokeListStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace pigmora {
namespace {

// Storage given back is handed to the next list it fits, pages and all, and only to one.
TEST(StrokeListStore, HandsGivenStorageToTheNextListItFits) {
    std::vector<StrokeRecord> list;
    list.reserve(123457);
    list.resize(5000);
    const StrokeRecord* storage = list.data();
    GiveBackStrokeList(list);
    EXPECT_EQ(list.capacity(), 0u);

    // Twice the size asked is the most a list is given; so this one gets fresh storage.
    const std::vector<StrokeRecord> small = TakeStrokeList(60000);
    EXPECT_NE(small.data(), storage);
    EXPECT_GE(small.capacity(), 60000u);

    std::vector<StrokeRecord> again = TakeStrokeList(100000);
    EXPECT_EQ(again.data(), storage);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.capacity(), 123457u);
    const std::vector<StrokeRecord> other = TakeStrokeList(100000);
    EXPECT_NE(other.data(), storage);
    EXPECT_GE(other.capacity(), 100000u);

    // An empty list gives nothing back, and takes nothing either.
    std::vector<StrokeRecord> none;
    GiveBackStrokeList(none);
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_EQ(TakeStrokeList(0).capacity(), 0u);
}

}  // namespace
}  // namespace pigmora
