#pragma once
// CD drives for tests, which no machine here has: discs go in and come out at will, a playing disc
// moves on only when the test says so, and every command that reaches a drive is recorded.
#include <memory>
#include <string>
#include <vector>

#include "platform/CdAudio.h"

namespace platform {

// A disc for the fake drives: its tracks in order, numbered from 1, the first starting at 00:02:00
// as on a pressed disc, each audio or data, with its length in frames.
struct FakeCdTrack {
    bool audio = true;
    int length = 3 * kCdFramesPerMinute;
};
using FakeCdDisc = std::vector<FakeCdTrack>;
constexpr int kFakeCdFirstTrack = 2 * kCdFramesPerSecond;

FakeCdDisc AudioCd(int tracks);
FakeCdDisc DataCd();

class FakeCdSystem : public CdSystem {
public:
    // Takes the place of the machine's drives for as long as it lives; drives names the devices of
    // D, E, F and G, all empty at first.
    explicit FakeCdSystem(std::vector<std::string> drives = {"/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr3"});
    ~FakeCdSystem() override;
    FakeCdSystem(const FakeCdSystem&) = delete;
    FakeCdSystem& operator=(const FakeCdSystem&) = delete;

    void Insert(const std::string& device, FakeCdDisc disc);
    // Takes the disc out; a disc that played stops.
    void Remove(const std::string& device);
    void SetCanEject(const std::string& device, bool canEject);
    // Some drives refuse to resume a paused disc.
    void SetCanResume(const std::string& device, bool canResume);

    // The playing disc moves on to address, as if that much time had passed.
    void PlayTo(const std::string& device, int address);
    // The playing disc reaches the end of the range it was told to play, and the drive reports
    // completion.
    void PlayToEnd(const std::string& device);

    bool HasDisc(const std::string& device) const;
    CdPlayStatus Status(const std::string& device) const;
    int Position(const std::string& device) const;
    // Handles that are open on the drive now.
    int OpenCount(const std::string& device) const;
    // The table of contents of a disc as the drive reports it.
    static CdToc TocOf(const FakeCdDisc& disc);

    // The commands received since the last call, in order: "list DEV", "open DEV shared" (or
    // "exclusive"), "close DEV", "play DEV FROM-TO", "pause DEV", "resume DEV", "stop DEV",
    // "eject DEV"; refused ones too. Queries through an open handle (capabilities, table of
    // contents, sub-channel) are not recorded: the player repeats them while it follows a disc.
    std::vector<std::string> TakeLog();

    std::vector<std::string> Drives() override;
    bool ReadToc(const std::string& device, CdToc& toc, int& error) override;
    std::unique_ptr<CdDevice> Open(const std::string& device, bool shared, int& error) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform
