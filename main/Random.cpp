#include "main/Random.h"

uint64_t RandomState = 0;

namespace {
constexpr uint64_t kMultiplier = (uint64_t{346} << 32) + 20021;
}

void SeedRandom(uint32_t seed)
{
    RandomState = seed;
}

int32_t NextRandom()
{
    RandomState = RandomState * kMultiplier + 1;
    return static_cast<int32_t>((RandomState >> 32) & 0x7FFFFFFF);
}
