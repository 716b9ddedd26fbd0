// The growable array of the large tables: its values survive every growth and move.
#include "store/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

using namespace quarn;

TEST(LargeArray, KeepsItsValuesThroughGrowthMovesAndReuse) {
    struct TValue {
        int64_t Id;
        uint32_t Slot;
    };
    TLargeArray<TValue> array;
    EXPECT_TRUE(array.empty());
    // Several growths: the first block holds 64 Ki of these values.
    constexpr uint32_t count = 1'000'000;
    for (uint32_t i = 0; i < count; ++i)
        array.push_back({int64_t(i) * 3 - 7, i});
    ASSERT_EQ(array.size(), count);
    for (uint32_t i = 0; i < count; i += 997)
        ASSERT_EQ(array[i].Id, int64_t(i) * 3 - 7);
    EXPECT_EQ(array.end() - array.begin(), ptrdiff_t(count));

    TLargeArray<TValue> moved(std::move(array));
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(moved[count - 1].Slot, count - 1);
    array = std::move(moved);
    EXPECT_EQ(array[12345].Slot, 12345u);

    array.clear();
    array.push_back({5, 6});
    EXPECT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0].Id, 5);
    array.Release();
    EXPECT_TRUE(array.empty());
    array.push_back({8, 9});
    EXPECT_EQ(array[0].Slot, 9u);
}

// A thinning list grows by blocks of zero points, also in memory that held points before.
TEST(LargeArray, ResizeAndAssignGiveTheirValuesWhereverTheMemoryWasUsed) {
    TLargeArray<int64_t> array;
    array.assign(3, 7);
    EXPECT_EQ(array.size(), 3u);
    EXPECT_EQ(array[2], 7);
    for (int64_t i = 0; i < 300'000; ++i) // past the first block
        array.push_back(i + 1);
    array.assign(2, -1);
    EXPECT_EQ(array.size(), 2u);
    array.resize(200'000);
    EXPECT_EQ(array[0], -1);
    EXPECT_EQ(array[1], -1);
    for (size_t i = 2; i < array.size(); ++i)
        ASSERT_EQ(array[i], 0) << i;
}
