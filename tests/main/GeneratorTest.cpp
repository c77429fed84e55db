/*
 * Pins the random generator to known draws and checks the two shuffle functions against a plain
 * reference that removes each drawn entry from a list. All draws come from one shared state, so
 * each test seeds it first.
 */
#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include "main/Random.h"

namespace {

TEST(Generator, SeededWithOneDrawsTheKnownValues)
{
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 346);
    EXPECT_EQ(NextRandom(), 13854878);
    EXPECT_EQ(NextRandom(), 1621890440);
}

TEST(Generator, DrawsStayBelowTwoToThe31)
{
    SeedRandom(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        const int32_t draw = NextRandom();
        // The upper bound needs no check: a non-negative int32_t is already below 2^31.
        ASSERT_GE(draw, 0);
    }
}

// The order of the straightforward algorithm: draw, take the entry out of the list, repeat.
std::vector<size_t> OrderByRemoval(size_t n)
{
    std::vector<size_t> remaining(n);
    std::iota(remaining.begin(), remaining.end(), 0);
    std::vector<size_t> order;
    while (!remaining.empty()) {
        // With seed 1 and three entries, 346 % 3 takes entry 1, then 13854878 % 2 takes 0, leaving
        // 2: order 1, 0, 2.
        const size_t i = static_cast<size_t>(NextRandom()) % remaining.size();
        order.push_back(remaining[i]);
        remaining.erase(remaining.begin() + static_cast<long>(i));
    }
    return order;
}

TEST(Generator, DrawOrderIsThatOfRemovingEachDrawnEntry)
{
    for (const uint32_t seed : {1u, 1734307200u, 0xDEADBEEFu})
        for (const size_t n :
            {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{1000}, size_t{4099}}) {
            SeedRandom(seed);
            const std::vector<size_t> expected = OrderByRemoval(n);
            // The reference used up draws, so the same seed must be set again before comparing.
            SeedRandom(seed);
            ASSERT_EQ(DrawOrder(n), expected) << "seed " << seed << ", " << n << " entries";
        }
}

TEST(Generator, FirstDrawnIsDrawOrdersFirstAndLeavesTheStateAlone)
{
    // Size 0 is left out because front() needs a non-empty order.
    for (const uint32_t seed : {1u, 1734307200u, 0xDEADBEEFu})
        for (const size_t n : {size_t{1}, size_t{2}, size_t{7}, size_t{1000}, size_t{4099}}) {
            // A state unlike any tested seed, so reseeding inside FirstDrawn would show.
            SeedRandom(12345);
            const size_t first = FirstDrawn(seed, n);
            EXPECT_EQ(RandomState, 12345u) << "seed " << seed << ", " << n << " entries";
            SeedRandom(seed);
            EXPECT_EQ(first, DrawOrder(n).front()) << "seed " << seed << ", " << n << " entries";
        }
}

} // namespace
