#include "main/Random.h"

#include <vector>

uint64_t RandomState = 0;

namespace {

constexpr uint64_t kMultiplier = (uint64_t{346} << 32) + 20021;

// One step of the generator on state; the number drawn.
int32_t Step(uint64_t& state)
{
    state = state * kMultiplier + 1;
    return static_cast<int32_t>((state >> 32) & 0x7FFFFFFF);
}

} // namespace

void SeedRandom(uint32_t seed)
{
    RandomState = seed;
}

int32_t NextRandom()
{
    return Step(RandomState);
}

size_t FirstDrawn(uint32_t seed, size_t n)
{
    // The first draw takes the k-th of n free positions, which is position k itself.
    uint64_t state = seed;
    return static_cast<size_t>(Step(state)) % n;
}

namespace {

// Positions 0 .. n-1 of which some are taken; finds the k-th free one in O(log n).
class FreePositions {
public:
    explicit FreePositions(size_t n) : tree_(n + 1, 0)
    {
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & -i);
            // Passing each finished sum to its parent builds the tree in linear time.
            if (parent <= n) tree_[parent] += tree_[i];
        }
        while (top_ * 2 <= n) top_ *= 2;
    }

    // Takes and returns the k-th free position (0-based).
    size_t Take(size_t k)
    {
        size_t pos = 0;
        for (size_t step = top_; step > 0; step /= 2) {
            // With n = 4, position 1 taken and k = 1, step 4 is refused (3 free), step 2 accepted
            // (1 free), step 1 refused: position 2.
            if (pos + step < tree_.size() && tree_[pos + step] <= k) {
                pos += step;
                k -= tree_[pos];
            }
        }
        for (size_t i = pos + 1; i < tree_.size(); i += i & -i) --tree_[i];
        return pos;
    }

private:
    std::vector<size_t> tree_;
    size_t top_ = 1;
};

} // namespace

std::vector<size_t> DrawOrder(size_t n)
{
    std::vector<size_t> order;
    order.reserve(n);
    FreePositions free(n);
    for (size_t remaining = n; remaining > 0; --remaining)
        order.push_back(free.Take(static_cast<size_t>(NextRandom()) % remaining));
    return order;
}
