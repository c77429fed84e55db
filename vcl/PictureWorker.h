#pragma once
// Pictures loaded on worker threads. The interface thread asks for a picture and goes on; the
// worker turns the file into pixels within the decode time limit and gives up at once when the
// picture is no longer wanted. Every handler, timer and report stays on the interface thread: the
// workers only turn bytes into pixels.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QSize>

#include "vcl/picture/Graphic.h"

namespace vcl {

class TPictureJob {
public:
    // Names the file later, on the worker: nothing, and the job ends cancelled.
    using TChoice = std::function<std::optional<std::string>()>;

    TPictureJob(std::string path, picture::TPlacement placement, std::chrono::milliseconds limit, double dpi);
    TPictureJob(TChoice choose, picture::TPlacement placement, std::chrono::milliseconds limit, double dpi);

    // The file, once named: from the start, or once Named() for a job that chooses its own.
    const std::string& Path() const { return path_; }
    bool Named() const { return named_.load(std::memory_order_acquire); }
    std::chrono::milliseconds Limit() const { return limit_; }
    const picture::TPlacement& Placement() const { return placement_; }
    bool Done() const { return done_.load(std::memory_order_acquire); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The picture is no longer wanted: the worker stops at its next row. (On the interface
    // thread, CancelPicture also ends a wait for it.)
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

    // Once done: the file the worker read, or none when it could not be opened.
    const std::optional<picture::TFileIdentity>& Identity() const { return identity_; }
    // Once done: the picture, or the failure thrown again; a job gives its picture once.
    std::unique_ptr<TGraphic> Take();

    // On a worker thread.
    void Run();
    // Done at once with failure, for a job that no worker will take.
    void Fail(std::exception_ptr failure);

private:
    TChoice choose_;
    std::string path_;
    std::atomic<bool> named_{false};
    picture::TPlacement placement_;
    std::chrono::milliseconds limit_;
    double dpi_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::optional<picture::TFileIdentity> identity_;
    std::unique_ptr<TGraphic> graphic_;
    std::exception_ptr failure_;
};

// Starts loading path (its format's decoder, within the time limit; for the placement it will be
// drawn in) and returns at once.
std::shared_ptr<TPictureJob> LoadPictureInBackground(const std::string& path, const picture::TPlacement& placement = {},
    std::chrono::milliseconds limit = picture::kDecodeTimeLimit);

// Starts loading, before anything asks for it, the picture whose file choose names on the worker
// (where it may take its time: a folder's listing, say), for placement. The first
// LoadPictureInBackground of that file, placement and limit takes the job as it stands, done or
// not; the first of anything else, or one that comes before choose has named the file, cancels it.
std::shared_ptr<TPictureJob> LoadPictureAhead(TPictureJob::TChoice choose, const picture::TPlacement& placement,
    std::chrono::milliseconds limit = picture::kDecodeTimeLimit);

// Runs done on the interface thread once the job is done (the picture ready or failed), inside the
// layer's guard; never for a job cancelled before, nor twice. One callback a job.
void WhenPictureDone(const std::shared_ptr<TPictureJob>& job, std::function<void()> done);

// Waits for the job with the interface running (a nested event loop: input, timers and reports go
// on meanwhile). False when the job was cancelled, or the application ended, before it was done.
bool AwaitPicture(const std::shared_ptr<TPictureJob>& job);

// Cancels the job and ends any wait for it.
void CancelPicture(const std::shared_ptr<TPictureJob>& job);

// Loads path on a worker, waiting as AwaitPicture does, and returns the picture or throws its
// failure; an abandoned wait returns null.
std::unique_ptr<TGraphic> LoadPictureResponsively(const std::string& path, const picture::TPlacement& placement = {});

// Cancels every job and ends every wait: the program is ending.
void CancelAllPictures();

// Cancels every job and gives the workers a moment to stop; those still busy are left to the end
// of the process, which does not wait for a picture nobody will see.
void StopPictureWorkers();

} // namespace vcl
