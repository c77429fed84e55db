#pragma once
// Live heap bytes and their peak, counted by wrapping the C library's allocator: linking
// HeapCounter.cpp into a program routes every malloc, new and free of the process (Qt's and
// libjpeg's included) through the counter.
#include <cstddef>

namespace bench {

size_t HeapLiveBytes();
size_t HeapPeakBytes();
// Starts a new peak from the bytes live now.
void ResetHeapPeak();

} // namespace bench
