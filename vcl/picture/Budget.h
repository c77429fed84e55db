#pragma once
// What one picture may cost in time. A decode asks its budget at every row (libjpeg's progress
// monitor, the bitmap loops, the file read) and gives up with its format's message once the caller
// no longer wants the picture or the time limit has passed: a hostile file of a kilobyte can
// otherwise ask for seconds of work. The time counted is processor time, of the decoding thread
// (or of the process that plays a metafile): a machine busy with other work slows a decode down
// but never makes a valid photo fail.
#include <atomic>
#include <chrono>
#include <cstdint>

#include <time.h>

namespace vcl::picture {

// Every picture may take this much processor time...
inline constexpr std::chrono::milliseconds kDecodeTimeLimit{3000};
// ...and a photo this much more for each of its pixels, once its header has said how many (the
// slide show's budgets; a caller that sets a limit of its own gets that limit alone): a
// progressive photo of 200 megapixels takes about 3 s here, and a machine four times slower
// still shows it, while a file whose cost comes from hundreds of scans is still cut off.
inline constexpr std::chrono::nanoseconds kDecodeTimePerPixel{40};

class TBudget {
public:
    // No limit: the built-in artwork, tests and tools that time nothing.
    TBudget() = default;
    // Spent once the calling thread has used limit of processor time from now, or as soon as
    // *cancelled (which may be null) turns true; perPixel more for each pixel a decoder finds.
    static TBudget Within(std::chrono::nanoseconds limit, const std::atomic<bool>* cancelled = nullptr,
        std::chrono::nanoseconds perPixel = std::chrono::nanoseconds::zero());

    // A budget of limit on another clock of processor time (another process's, say), counted from
    // now, spent as well when this one is cancelled.
    TBudget OnClock(clockid_t clock, std::chrono::nanoseconds limit) const;
    // This budget with the time a picture of this many pixels is allowed on top.
    TBudget ForPixels(std::uint64_t pixels) const;

    bool Cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed); }
    bool Spent() const { return limited_ && (Cancelled() || Now() >= deadline_); }
    // Processor time left; zero once spent, the most there is when there is no limit.
    std::chrono::nanoseconds Left() const;

private:
    TBudget(clockid_t clock, std::int64_t deadline, const std::atomic<bool>* cancelled)
        : clock_(clock), deadline_(deadline), cancelled_(cancelled), limited_(true)
    {}
    std::int64_t Now() const;

    clockid_t clock_ = CLOCK_MONOTONIC;
    std::int64_t deadline_ = 0; // nanoseconds on clock_
    std::chrono::nanoseconds perPixel_{0};
    const std::atomic<bool>* cancelled_ = nullptr;
    bool limited_ = false;
};

} // namespace vcl::picture
