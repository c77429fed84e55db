/*
 * Simulates CD drives in memory, with a log of the commands they receive. The system object and
 * the handles it opens share one State, so a command through a handle changes what the test reads
 * back from the system, and a disc inserted by the test is seen by handles already open.
 * Constructing the system installs it behind CdAudio() and destroying it brings the machine's
 * drives back. Time does not pass by itself: a position changes only through Play, Insert, PlayTo
 * or PlayToEnd.
 */
#include "platform/CdAudioFake.h"

#include <cerrno>
#include <map>
#include <optional>

namespace platform {

// Shared by the system and its open handles. The device list keeps the order of the drive letters,
// including empty entries, while the map holds only drives that exist.
struct FakeCdSystem::State {
    struct Drive {
        std::optional<FakeCdDisc> disc;
        bool canEject = true;
        bool canResume = true;
        CdPlayStatus status = CdPlayStatus::None;
        int position = kFakeCdFirstTrack;
        int end = 0; // end of the range being played
        int handles = 0;
    };

    std::vector<std::string> devices;
    std::map<std::string, Drive> drives;
    std::vector<std::string> log;

    // Looks up without creating, unlike operator[] on the map, so an unknown name stays unknown.
    Drive* Find(const std::string& device)
    {
        const auto found = drives.find(device);
        return found == drives.end() ? nullptr : &found->second;
    }
    // The drive with a disc in it, or the error that a command to it gets.
    Drive* Loaded(const std::string& device, int& error)
    {
        // An unknown device gives ENOENT and an empty drive ENOMEDIUM; with a disc present error
        // is left untouched.
        Drive* drive = Find(device);
        if (!drive) error = ENOENT;
        else if (!drive->disc) error = ENOMEDIUM;
        return drive && drive->disc ? drive : nullptr;
    }
};

namespace {

using State = FakeCdSystem::State;

class FakeCdDevice : public CdDevice {
public:
    FakeCdDevice(std::shared_ptr<State> state, std::string device)
        : state_(std::move(state)), device_(std::move(device))
    {
        // Open has already found the device, so operator[] reaches the existing entry here. The
        // count goes down again in the destructor, which is how OpenCount can show a handle that
        // was not closed.
        ++state_->drives[device_].handles;
    }
    ~FakeCdDevice() override
    {
        state_->log.push_back("close " + device_);
        --state_->drives[device_].handles;
    }
    // A copy would lower the handle count twice for a single open.
    FakeCdDevice(const FakeCdDevice&) = delete;
    FakeCdDevice& operator=(const FakeCdDevice&) = delete;

    bool Capabilities(CdCapabilities& caps, int&) override
    {
        caps.playAudio = true;
        caps.eject = state_->drives[device_].canEject;
        return true;
    }

    bool ReadToc(CdToc& toc, int& error) override
    {
        const State::Drive* drive = state_->Loaded(device_, error);
        if (drive) toc = FakeCdSystem::TocOf(*drive->disc);
        return drive != nullptr;
    }

    bool ReadSubChannel(CdSubChannel& sub, int& error) override
    {
        const State::Drive* drive = state_->Loaded(device_, error);
        if (drive) sub = {drive->status, drive->position};
        return drive != nullptr;
    }

    bool Play(int from, int to, int& error) override
    {
        // Recorded before the checks, so that a refused command appears in the log as well.
        Record("play " + device_ + " " + std::to_string(from) + "-" + std::to_string(to));
        State::Drive* drive = state_->Loaded(device_, error);
        if (!drive) return false;
        // The end is exclusive and may equal the lead-out. A disc from AudioCd(1) runs from 150 to
        // 150 + 13500 = 13650, so 150-13650 is accepted, while an end of 13651, a start of 149 or
        // an empty range gets EINVAL.
        if (from < kFakeCdFirstTrack || from >= to || to > FakeCdSystem::TocOf(*drive->disc).leadOut) {
            error = EINVAL;
            return false;
        }
        drive->status = CdPlayStatus::Playing;
        drive->position = from;
        // Kept for PlayToEnd, which moves the position here.
        drive->end = to;
        return true;
    }

    bool Pause(int& error) override { return Switch("pause", CdPlayStatus::Playing, CdPlayStatus::Paused, error); }
    bool Resume(int& error) override
    {
        // Tested before the disc, so a drive set to refuse answers EINVAL even when it is empty.
        // It records the command itself because Switch, which normally does so, is not reached.
        if (!state_->drives[device_].canResume) {
            Record("resume " + device_);
            error = EINVAL;
            return false;
        }
        return Switch("resume", CdPlayStatus::Paused, CdPlayStatus::Playing, error);
    }

    bool Stop(int& error) override
    {
        Record("stop " + device_);
        State::Drive* drive = state_->Loaded(device_, error);
        // Accepted in any state as long as a disc is in; the position stays where play stopped.
        if (drive) drive->status = CdPlayStatus::None;
        return drive != nullptr;
    }

    bool Eject(int& error) override
    {
        Record("eject " + device_);
        State::Drive& drive = state_->drives[device_];
        if (!drive.canEject) {
            error = ENOSYS;
            return false;
        }
        // Ejecting an already empty drive succeeds too. Open handles stay valid, and their next
        // command that needs a disc gets ENOMEDIUM.
        drive.disc.reset();
        drive.status = CdPlayStatus::None;
        return true;
    }

private:
    void Record(std::string command) { state_->log.push_back(std::move(command)); }

    // Pause and resume, which a drive takes only in the one state each.
    bool Switch(const char* command, CdPlayStatus from, CdPlayStatus to, int& error)
    {
        // The inner parentheses build a std::string first; two plain character pointers could not
        // be added.
        Record(command + (" " + device_));
        State::Drive* drive = state_->Loaded(device_, error);
        if (!drive) return false;
        // Pausing a paused disc or resuming a playing one is therefore refused with EINVAL and
        // changes nothing.
        if (drive->status != from) {
            error = EINVAL;
            return false;
        }
        drive->status = to;
        return true;
    }

    // Shared ownership keeps the log and the drives alive for a handle that outlives its system,
    // since the destructor still writes to both.
    std::shared_ptr<State> state_;
    std::string device_;
};

} // namespace

FakeCdDisc AudioCd(int tracks)
{
    return FakeCdDisc(static_cast<size_t>(tracks), FakeCdTrack{});
}

FakeCdDisc DataCd()
{
    // One data track of 40 * 4500 = 180000 frames, so a listing of this disc has no tracks to
    // show.
    return {FakeCdTrack{false, 40 * kCdFramesPerMinute}};
}

FakeCdSystem::FakeCdSystem(std::vector<std::string> drives) : state_(std::make_shared<State>())
{
    state_->devices = std::move(drives);
    // An empty entry keeps its place in the letter order but gets no drive; the bare map access
    // creates one with default settings.
    for (const std::string& device : state_->devices)
        if (!device.empty()) state_->drives[device];
    SetCdAudioForTesting(this);
}

FakeCdSystem::~FakeCdSystem()
{
    SetCdAudioForTesting(nullptr);
}

void FakeCdSystem::Insert(const std::string& device, FakeCdDisc disc)
{
    // at() throws std::out_of_range for a device that was not named at construction, as in the
    // other test controls below.
    State::Drive& drive = state_->drives.at(device);
    drive.disc = std::move(disc);
    drive.status = CdPlayStatus::None;
    drive.position = kFakeCdFirstTrack;
}

void FakeCdSystem::Remove(const std::string& device)
{
    State::Drive& drive = state_->drives.at(device);
    drive.disc.reset();
    drive.status = CdPlayStatus::None;
}

void FakeCdSystem::SetCanEject(const std::string& device, bool canEject)
{
    state_->drives.at(device).canEject = canEject;
}

void FakeCdSystem::SetCanResume(const std::string& device, bool canResume)
{
    state_->drives.at(device).canResume = canResume;
}

void FakeCdSystem::PlayTo(const std::string& device, int address)
{
    // Moves only the position: neither the status nor the range being played is checked or
    // changed.
    state_->drives.at(device).position = address;
}

void FakeCdSystem::PlayToEnd(const std::string& device)
{
    State::Drive& drive = state_->drives.at(device);
    // The end comes from the last Play that was accepted, so a test starts play before calling
    // this.
    drive.position = drive.end;
    drive.status = CdPlayStatus::Completed;
}

bool FakeCdSystem::HasDisc(const std::string& device) const
{
    return state_->drives.at(device).disc.has_value();
}

CdPlayStatus FakeCdSystem::Status(const std::string& device) const
{
    return state_->drives.at(device).status;
}

int FakeCdSystem::Position(const std::string& device) const
{
    return state_->drives.at(device).position;
}

int FakeCdSystem::OpenCount(const std::string& device) const
{
    return state_->drives.at(device).handles;
}

CdToc FakeCdSystem::TocOf(const FakeCdDisc& disc)
{
    // Each track starts where the previous one ends. AudioCd(2) gives starts of 150 and 13650 and
    // a lead-out of 27150; a disc without tracks has its lead-out at 150.
    CdToc toc;
    int address = kFakeCdFirstTrack;
    for (const FakeCdTrack& track : disc) {
        toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, track.audio, address});
        address += track.length;
    }
    toc.leadOut = address;
    return toc;
}

std::vector<std::string> FakeCdSystem::TakeLog()
{
    std::vector<std::string> taken;
    // The swap leaves the log empty, so the next call returns only what came after this one.
    taken.swap(state_->log);
    return taken;
}

std::vector<std::string> FakeCdSystem::Drives()
{
    return state_->devices;
}

bool FakeCdSystem::ReadToc(const std::string& device, CdToc& toc, int& error)
{
    state_->log.push_back("list " + device);
    const State::Drive* drive = state_->Loaded(device, error);
    if (drive) toc = TocOf(*drive->disc);
    return drive != nullptr;
}

std::unique_ptr<CdDevice> FakeCdSystem::Open(const std::string& device, bool shared, int& error)
{
    state_->log.push_back("open " + device + (shared ? " shared" : " exclusive"));
    // A letter without a drive gives the empty name and ENODEV; a name that is not among the
    // drives gives ENOENT. A drive without a disc still opens.
    if (!state_->Find(device)) {
        error = device.empty() ? ENODEV : ENOENT;
        return nullptr;
    }
    return std::make_unique<FakeCdDevice>(state_, device);
}

} // namespace platform
