#pragma once
// The loop under every wait of the tests: PumpUntil (GuiTest.h) handles this process's own Qt
// messages between looks, PollUntil (e2e/Harness.h) sleeps between looks at other processes.
#include <chrono>
#include <functional>

namespace testing_support {

// Runs between() after each look at done() that fails, until done() holds or timeout has passed;
// true when done() held.
bool RepeatUntil(
    const std::function<bool()>& done, std::chrono::milliseconds timeout, const std::function<void()>& between);

} // namespace testing_support
