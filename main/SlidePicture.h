#pragma once
// The picture of the next slide: the file of one entry, decoded on a worker for the placement it
// will be drawn in, and read again when the file was replaced while it was read. It is prepared
// during the delay; the tick that wants it asks and returns, and carries on when it is ready.
#include <functional>
#include <memory>
#include <string>

#include "vcl/picture/DecodeOptions.h"

namespace vcl {
class TGraphic;
class TPictureJob;
} // namespace vcl

class TSlidePicture {
public:
    // The placement the show draws its slides in now.
    using TPlacementNow = std::function<vcl::picture::TPlacement()>;
    // The rest of a tick, handed the finished job: its picture, or its failure, to take.
    using TCarryOn = std::function<void(vcl::TPictureJob&)>;

    explicit TSlidePicture(TPlacementNow placement);
    ~TSlidePicture();
    TSlidePicture(const TSlidePicture&) = delete;
    TSlidePicture& operator=(const TSlidePicture&) = delete;

    // Starts loading path for the tick to come, forgetting any other picture and any tick waiting.
    void Prepare(const std::string& path);
    // A tick wants the picture of path. A picture ready already carries on at once, inside this
    // call, and what it throws leaves this call; otherwise carryOn runs from the event loop when
    // the picture is ready or has failed, and a failure is reported there.
    void Want(const std::string& path, TCarryOn carryOn);
    // Runs then after the waiting tick has carried on without a failure, or at once when no tick
    // waits; never when the tick fails or is dropped.
    void ThenOnceShown(std::function<void()> then);
    // The layout changed: the picture under way, prepared or wanted, is loaded again for it.
    void PlacementChanged();
    // Forgets the picture, and abandons a tick waiting for it.
    void Drop();

    // A tick waits for its picture (or is still reporting its failure): a new tick adds nothing.
    bool Waiting() const;
    // The prepared picture is decoded, or has failed, and no tick waits for it yet.
    bool Ready() const;
    // A picture is prepared or wanted.
    bool Busy() const { return job_ != nullptr; }

private:
    void Load(const std::string& path);
    void WatchForTheTick();
    // Whether the finished picture serves the tick; when it does not, it is loaded again.
    bool ServesOrLoadsAgain();
    void CarryOn();

    TPlacementNow placement_;
    std::shared_ptr<vcl::TPictureJob> job_;
    TCarryOn carryOn_; // set while a tick waits
    int rereads_ = 0;
    bool carryingOn_ = false;
};

// The picture on show loaded again for a new layout, whose pixels it does not hold: the old layout
// stays on the screen until the new pixels are there.
class TRelayout {
public:
    // Shows the new pixels and lays them out.
    using TShow = std::function<void(std::unique_ptr<vcl::TGraphic>)>;

    TRelayout() = default;
    ~TRelayout();
    TRelayout(const TRelayout&) = delete;
    TRelayout& operator=(const TRelayout&) = delete;

    // Loads path for placement, in place of any loading under way, and has show run from the event
    // loop when it is ready. A file that went or broke since it was shown shows nothing: the old
    // layout stays, and the next slide brings the new one.
    void Load(const std::string& path, const vcl::picture::TPlacement& placement, TShow show);
    // Forgets the loading under way: another picture was shown, or none needs loading again.
    void Drop();

private:
    std::shared_ptr<vcl::TPictureJob> job_;
};
