#pragma once
// The slide show's pseudo-random generator: one 64-bit state, seeded from the clock by each shuffle
// and drawn by the shuffle and the splash window.
#include <cstddef>
#include <cstdint>

extern uint64_t RandomState;

// The state becomes seed, its upper 32 bits zero.
void SeedRandom(uint32_t seed);
// state := state * (346 * 2^32 + 20021) + 1 (mod 2^64); yields bits 32 to 62: 0 .. 2^31 - 1.
int32_t NextRandom();

#include <vector>

// The order in which drawing (next draw mod remaining) from a list of n entries, removing each
// entry drawn, takes them: positions into the original list. Costs n log n, not n * n.
std::vector<size_t> DrawOrder(size_t n);

// DrawOrder(n)'s first position after SeedRandom(seed), worked out on a state of its own: the
// generator's is left alone, so that another thread may ask. n > 0.
size_t FirstDrawn(uint32_t seed, size_t n);
