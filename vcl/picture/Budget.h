#pragma once
// What one picture may cost in time. A decode asks its budget at every row (libjpeg's progress
// monitor, the bitmap loops, the file read) and gives up with its format's message once the caller
// no longer wants the picture or the time limit has passed: a hostile file of a kilobyte can
// otherwise ask for seconds of work.
#include <atomic>
#include <chrono>

namespace vcl::picture {

// The longest real photo decodes here in well under a second; a picture that needs more than
// this is refused as one that cannot be loaded.
inline constexpr std::chrono::milliseconds kDecodeTimeLimit{3000};

class TBudget {
public:
    using Clock = std::chrono::steady_clock;

    // No limit: the built-in artwork, tests and tools that time nothing.
    TBudget() = default;
    // Spent at the deadline, or as soon as *cancelled turns true (which may be null).
    TBudget(Clock::time_point deadline, const std::atomic<bool>* cancelled)
        : deadline_(deadline), cancelled_(cancelled), limited_(true)
    {}
    static TBudget Within(std::chrono::milliseconds limit, const std::atomic<bool>* cancelled = nullptr)
    {
        return TBudget(Clock::now() + limit, cancelled);
    }

    bool Cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed); }
    bool Spent() const { return limited_ && (Cancelled() || Clock::now() >= deadline_); }
    bool Limited() const { return limited_; }
    Clock::time_point Deadline() const { return deadline_; }

private:
    Clock::time_point deadline_{};
    const std::atomic<bool>* cancelled_ = nullptr;
    bool limited_ = false;
};

} // namespace vcl::picture
