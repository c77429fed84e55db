/*
 * Polls a condition against a steady-clock deadline, looking at the condition before the clock, so
 * even a zero timeout gets one look.
 */
#include "tests/support/Waits.h"

namespace testing_support {

bool RepeatUntil(
    const std::function<bool()>& done, std::chrono::milliseconds timeout, const std::function<void()>& between)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        between();
    }
    return true;
}

} // namespace testing_support
