#include "vcl/picture/Budget.h"

#include <algorithm>

#include <pthread.h>

namespace vcl::picture {
namespace {

std::int64_t Read(clockid_t clock)
{
    timespec t{};
    // A clock that cannot be read (a process that has gone) reads as the end of time: spent.
    if (::clock_gettime(clock, &t) != 0) return INT64_MAX;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t After(std::int64_t now, std::chrono::nanoseconds limit)
{
    return now >= INT64_MAX - limit.count() ? INT64_MAX : now + limit.count();
}

} // namespace

TBudget TBudget::Within(
    std::chrono::nanoseconds limit, const std::atomic<bool>* cancelled, std::chrono::nanoseconds perPixel)
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    // The thread's own clock by its id, so that the budget reads the decoding thread's time
    // whichever thread asks.
    if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0) clock = CLOCK_THREAD_CPUTIME_ID;
    TBudget budget(clock, After(Read(clock), limit), cancelled);
    budget.perPixel_ = perPixel;
    return budget;
}

TBudget TBudget::OnClock(clockid_t clock, std::chrono::nanoseconds limit) const
{
    return TBudget(clock, After(Read(clock), limit), cancelled_);
}

TBudget TBudget::ForPixels(std::uint64_t pixels) const
{
    if (!limited_ || perPixel_.count() == 0) return *this;
    TBudget longer = *this;
    const std::uint64_t most = static_cast<std::uint64_t>(INT64_MAX / perPixel_.count());
    longer.deadline_ = After(deadline_, perPixel_ * static_cast<std::int64_t>(std::min(pixels, most)));
    longer.perPixel_ = std::chrono::nanoseconds::zero(); // granted once
    return longer;
}

std::chrono::nanoseconds TBudget::Left() const
{
    if (!limited_) return std::chrono::nanoseconds::max();
    if (Cancelled()) return std::chrono::nanoseconds::zero();
    return std::chrono::nanoseconds(std::max<std::int64_t>(0, deadline_ - Now()));
}

std::int64_t TBudget::Now() const
{
    return Read(clock_);
}

} // namespace vcl::picture
