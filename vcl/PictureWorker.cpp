#include "vcl/PictureWorker.h"
#include "vcl/Application.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "vcl/Exceptions.h"
#include "vcl/Forms.h"
#include "vcl/Guard.h"
#include "vcl/picture/MetafileGraphic.h"

namespace vcl {

namespace {

// Two cores are the least a desktop has: the next slide and the splash's picture decode side by side.
constexpr int kWorkers = 2;
// How long the end of the program gives the workers to notice that nothing is wanted any more.
constexpr std::chrono::milliseconds kStopGrace{50};

// What the workers share with the interface thread. Workers hold it too, so a worker that is
// still busy when the program ends touches nothing that has gone.
struct TShared {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::shared_ptr<TPictureJob>> queue;
    std::vector<std::shared_ptr<TPictureJob>> running;
    bool stopping = false;
    int live = 0;
    // Written by a worker for every job done: the interface thread wakes on it.
    int done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~TShared() { ::close(done); }

    void Signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(done, &one, sizeof one);
    }
    void Drain() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(done, &count, sizeof count);
    }
};

void Work(const std::shared_ptr<TShared>& shared)
{
    for (;;) {
        std::shared_ptr<TPictureJob> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->work.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->stopping) break;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->running.push_back(job);
        }
        job->Run();
        {
            const std::lock_guard lock(shared->mutex);
            std::erase(shared->running, job);
        }
        shared->Signal();
    }
    const std::lock_guard lock(shared->mutex);
    --shared->live;
    shared->idle.notify_all();
}

struct TWaiter {
    const TPictureJob* job;
    QEventLoop* loop;
};

struct TCallback {
    std::shared_ptr<TPictureJob> job;
    std::function<void()> done;
};

// The interface thread's side: the queue, the notifier that wakes waits, the waits themselves.
class TWorkers {
public:
    TWorkers() : shared_(std::make_shared<TShared>())
    {
        if (QCoreApplication::instance()) {
            notifier_ = std::make_unique<QSocketNotifier>(shared_->done, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                WakeWaiters();
                RunCallbacks();
            });
        }
    }

    void Start(const std::shared_ptr<TPictureJob>& job)
    {
        {
            const std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) {
                // Nothing is loaded any more: the job ends at once, cancelled.
                job->Cancel();
                job->Run();
                return;
            }
            shared_->queue.push_back(job);
            if (shared_->live < kWorkers
                && shared_->live < static_cast<int>(shared_->queue.size() + shared_->running.size())) {
                StartWorker();
            }
        }
        shared_->work.notify_one();
    }

    // With the mutex held. A worker that cannot start (the user's process limit reached) takes
    // nothing: without any worker, the queued jobs fail now, as other failures are told, rather
    // than wait for nobody.
    void StartWorker()
    {
        try {
            std::thread([shared = shared_] { Work(shared); }).detach();
            ++shared_->live;
        } catch (const std::system_error& error) {
            if (shared_->live > 0) return;
            const auto failure = std::make_exception_ptr(Exception("Cannot start a thread: " + error.code().message()));
            for (const auto& queued : shared_->queue) queued->Fail(failure);
            shared_->queue.clear();
            shared_->Signal();
        }
    }

    bool Await(const std::shared_ptr<TPictureJob>& job)
    {
        while (!job->Done() && !job->Cancelled() && !(Application && Application->Ending())) {
            if (!notifier_) {
                // No event loop to keep running: wait for the worker's word alone.
                pollfd watch{shared_->done, POLLIN, 0};
                if (::poll(&watch, 1, 50) > 0) shared_->Drain();
                continue;
            }
            QEventLoop loop;
            waiters_.push_back({job.get(), &loop});
            loop.exec();
            // The loop's address leaves the list with it: nothing dangles.
            // cppcheck-suppress danglingLifetime
            std::erase_if(waiters_, [&](const TWaiter& w) { return w.loop == &loop; });
        }
        return job->Done() && !job->Cancelled();
    }

    void Watch(const std::shared_ptr<TPictureJob>& job, std::function<void()> done)
    {
        callbacks_.push_back({job, std::move(done)});
        // A job done already is told from the event loop, as any other.
        if (job->Done()) shared_->Signal();
    }

    // Wakes every wait whose job is done or no longer wanted (jobs are cancelled on this thread,
    // which then calls this).
    void WakeWaiters()
    {
        shared_->Drain();
        for (const TWaiter& w : waiters_)
            if (w.job->Done() || w.job->Cancelled()) w.loop->quit();
    }

    // Runs the callbacks of the jobs done, from the event loop only: a callback never runs inside
    // the caller of CancelPicture or LoadPictureInBackground.
    void RunCallbacks()
    {
        std::erase_if(callbacks_, [](const TCallback& c) { return c.job->Cancelled(); });
        std::vector<TCallback> due;
        for (auto it = callbacks_.begin(); it != callbacks_.end();) {
            if (it->job->Done()) {
                due.push_back(std::move(*it));
                it = callbacks_.erase(it);
            } else {
                ++it;
            }
        }
        // A callback may start, watch or cancel other jobs: the list is not walked meanwhile.
        for (TCallback& c : due)
            if (!c.job->Cancelled()) Guard(c.done);
    }

    void CancelAll()
    {
        callbacks_.clear();
        {
            const std::lock_guard lock(shared_->mutex);
            for (const auto& job : shared_->queue) job->Cancel();
            for (const auto& job : shared_->running) job->Cancel();
        }
        for (const TWaiter& w : waiters_) w.loop->quit();
    }

    void Stop()
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        for (const auto& job : shared_->queue) job->Cancel();
        for (const auto& job : shared_->running) job->Cancel();
        shared_->queue.clear();
        shared_->work.notify_all();
        shared_->idle.wait_for(lock, kStopGrace, [&] { return shared_->live == 0; });
        lock.unlock();
        notifier_.reset();
        callbacks_.clear();
        for (const TWaiter& w : waiters_) w.loop->quit();
    }

private:
    std::shared_ptr<TShared> shared_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<TWaiter> waiters_;
    std::vector<TCallback> callbacks_;
};

// Never destroyed: the end of the process does not wait for a worker's picture.
TWorkers& Workers()
{
    static TWorkers* workers = new TWorkers;
    return *workers;
}

// The picture loaded ahead, until a load takes it or asks for another; on the interface thread.
std::shared_ptr<TPictureJob>& Ahead()
{
    static std::shared_ptr<TPictureJob> ahead;
    return ahead;
}

void DropAhead()
{
    if (const std::shared_ptr<TPictureJob> ahead = std::exchange(Ahead(), nullptr)) CancelPicture(ahead);
}

} // namespace

TPictureJob::TPictureJob(std::string path, picture::TPlacement placement, std::chrono::milliseconds limit, double dpi)
    : path_(std::move(path)), named_(true), placement_(placement), limit_(limit), dpi_(dpi)
{}

TPictureJob::TPictureJob(TChoice choose, picture::TPlacement placement, std::chrono::milliseconds limit, double dpi)
    : choose_(std::move(choose)), placement_(placement), limit_(limit), dpi_(dpi)
{}

void TPictureJob::Run()
{
    try {
        if (Cancelled()) throw Exception("The picture is no longer wanted");
        if (choose_) {
            std::optional<std::string> path = choose_();
            if (!path) Cancel();
            if (Cancelled()) throw Exception("The picture is no longer wanted");
            path_ = std::move(*path);
            named_.store(true, std::memory_order_release);
        }
        const picture::TDecodeOptions options{
            picture::TBudget::Within(limit_, &cancelled_, picture::kDecodeTimePerPixel), placement_, dpi_};
        graphic_ = LoadGraphicFromFile(path_, options, &identity_);
    } catch (...) {
        failure_ = std::current_exception();
        // A file that could not be opened is still told apart from the one that replaces it.
        if (!identity_) identity_ = picture::IdentityOf(path_);
    }
    done_.store(true, std::memory_order_release);
}

void TPictureJob::Fail(std::exception_ptr failure)
{
    failure_ = std::move(failure);
    identity_ = picture::IdentityOf(path_);
    done_.store(true, std::memory_order_release);
}

std::unique_ptr<TGraphic> TPictureJob::Take()
{
    if (failure_) std::rethrow_exception(failure_);
    return std::move(graphic_);
}

std::shared_ptr<TPictureJob> LoadPictureInBackground(
    const std::string& path, const picture::TPlacement& placement, std::chrono::milliseconds limit)
{
    if (std::shared_ptr<TPictureJob> ahead = std::exchange(Ahead(), nullptr)) {
        if (ahead->Named() && !ahead->Cancelled() && ahead->Path() == path && ahead->Placement() == placement
            && ahead->Limit() == limit)
            return ahead;
        CancelPicture(ahead);
    }
    // The screen is asked here, on the interface thread, for the workers' metafiles.
    auto job = std::make_shared<TPictureJob>(path, placement, limit, picture::ScreenResolution());
    Workers().Start(job);
    return job;
}

std::shared_ptr<TPictureJob> LoadPictureAhead(
    TPictureJob::TChoice choose, const picture::TPlacement& placement, std::chrono::milliseconds limit)
{
    DropAhead();
    Ahead() = std::make_shared<TPictureJob>(std::move(choose), placement, limit, picture::ScreenResolution());
    Workers().Start(Ahead());
    return Ahead();
}

bool AwaitPicture(const std::shared_ptr<TPictureJob>& job)
{
    return Workers().Await(job);
}

void WhenPictureDone(const std::shared_ptr<TPictureJob>& job, std::function<void()> done)
{
    Workers().Watch(job, std::move(done));
}

void CancelPicture(const std::shared_ptr<TPictureJob>& job)
{
    if (!job) return;
    job->Cancel();
    Workers().WakeWaiters();
}

std::unique_ptr<TGraphic> LoadPictureResponsively(const std::string& path, const picture::TPlacement& placement)
{
    const std::shared_ptr<TPictureJob> job = LoadPictureInBackground(path, placement);
    if (!AwaitPicture(job)) {
        job->Cancel();
        return nullptr;
    }
    return job->Take();
}

void CancelAllPictures()
{
    DropAhead();
    Workers().CancelAll();
}

void StopPictureWorkers()
{
    DropAhead();
    Workers().Stop();
}

} // namespace vcl
