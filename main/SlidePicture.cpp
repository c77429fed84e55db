// The next slide's picture, prepared during the delay and handed to the tick that wants it.
#include "main/SlidePicture.h"

#include <utility>

#include "vcl/Guard.h"
#include "vcl/PictureWorker.h"

namespace {

// A file that keeps changing while it is read is shown as it was read the third time.
constexpr int kRereads = 2;

} // namespace

TSlidePicture::TSlidePicture(TPlacementNow placement) : placement_(std::move(placement)) {}

TSlidePicture::~TSlidePicture()
{
    Drop();
}

void TSlidePicture::Prepare(const std::string& path)
{
    Drop();
    Load(path);
}

void TSlidePicture::Want(const std::string& path, TCarryOn carryOn)
{
    carryOn_ = std::move(carryOn);
    rereads_ = 0;
    // The picture prepared during the delay is the tick's when it is of this file, for this layout.
    if (!job_ || job_->Path() != path || job_->Placement() != placement_()) Load(path);
    if (job_->Done() && ServesOrLoadsAgain()) {
        const std::shared_ptr<vcl::TPictureJob> job = std::exchange(job_, nullptr);
        std::exchange(carryOn_, nullptr)(*job);
        return;
    }
    WatchForTheTick();
}

void TSlidePicture::ThenOnceShown(std::function<void()> then)
{
    if (!Waiting()) {
        then();
        return;
    }
    carryOn_ = [carryOn = std::move(carryOn_), then = std::move(then)](vcl::TPictureJob& job) {
        carryOn(job);
        then();
    };
}

void TSlidePicture::PlacementChanged()
{
    if (!job_ || job_->Placement() == placement_()) return;
    Load(job_->Path());
    if (carryOn_) WatchForTheTick();
}

void TSlidePicture::Drop()
{
    vcl::CancelPicture(job_);
    job_.reset();
    carryOn_ = nullptr;
}

bool TSlidePicture::Waiting() const
{
    // A cancelled picture never arrives: nothing waits for it any more.
    return carryingOn_ || (carryOn_ && job_ && !job_->Cancelled());
}

bool TSlidePicture::Ready() const
{
    return !carryOn_ && job_ && job_->Done();
}

void TSlidePicture::Load(const std::string& path)
{
    vcl::CancelPicture(job_);
    // path may be the old job's own: the new job has copied it before the old one is let go.
    job_ = vcl::LoadPictureInBackground(path, placement_());
}

void TSlidePicture::WatchForTheTick()
{
    vcl::WhenPictureDone(job_, [this] {
        if (!ServesOrLoadsAgain()) {
            WatchForTheTick();
            return;
        }
        CarryOn();
    });
}

bool TSlidePicture::ServesOrLoadsAgain()
{
    // The layout changed while it was decoded.
    if (job_->Placement() != placement_()) {
        Load(job_->Path());
        return false;
    }
    // A file replaced since it was read is read again.
    if (job_->Identity() == vcl::picture::IdentityOf(job_->Path()) || rereads_ == kRereads) return true;
    ++rereads_;
    Load(job_->Path());
    return false;
}

void TSlidePicture::CarryOn()
{
    const std::shared_ptr<vcl::TPictureJob> job = std::exchange(job_, nullptr);
    const TCarryOn carryOn = std::exchange(carryOn_, nullptr);
    // New ticks add nothing until the tick's failure, if any, has been reported, as they add
    // nothing while the timer's own report is open.
    carryingOn_ = true;
    vcl::Guard([&] { carryOn(*job); });
    carryingOn_ = false;
}

TRelayout::~TRelayout()
{
    Drop();
}

void TRelayout::Load(const std::string& path, const vcl::picture::TPlacement& placement, TShow show)
{
    Drop();
    job_ = vcl::LoadPictureInBackground(path, placement);
    vcl::WhenPictureDone(job_, [this, show = std::move(show)] {
        const std::shared_ptr<vcl::TPictureJob> job = std::exchange(job_, nullptr);
        std::unique_ptr<vcl::TGraphic> picture;
        try {
            picture = job->Take();
        } catch (...) {
            // The file went or broke since it was shown: the old layout stays.
            return;
        }
        show(std::move(picture));
    });
}

void TRelayout::Drop()
{
    vcl::CancelPicture(job_);
    job_.reset();
}
