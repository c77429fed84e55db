#pragma once
// Audio CDs: the drives D to G, the tables of contents of their discs and the device that plays
// them. The player and the file list reach drives only through CdAudio(), so that tests can put
// drives that exist on no machine here in place of the real ones.
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Disc addresses count frames from the start of the disc, as the drive's minute:second:frame
// addresses do: 75 frames a second, the first track usually at 00:02:00.
constexpr int kCdFramesPerSecond = 75;
constexpr int kCdFramesPerMinute = 60 * kCdFramesPerSecond;

struct CdTrack {
    int number = 0; // 1 to 99
    bool audio = true;
    int start = 0; // address of its first frame
};

struct CdToc {
    std::vector<CdTrack> tracks; // in disc order
    int leadOut = 0; // address just after the last track
};

enum class CdPlayStatus {
    None, // nothing to report: stopped, or the drive has forgotten
    Playing,
    Paused,
    Completed, // play reached the end of its range; this is the completion notice
    Error, // play stopped on an error
};

struct CdSubChannel {
    CdPlayStatus status = CdPlayStatus::None;
    int position = 0; // address being played (or where play stopped)
};

struct CdCapabilities {
    bool playAudio = false;
    bool eject = false;
};

// One drive's device, open. Every call answers at once (play returns while the disc plays on);
// a refusal returns false with errno in error. Destroying the object closes the device, which
// does not stop a disc that plays.
class CdDevice {
public:
    virtual ~CdDevice() = default;
    virtual bool Capabilities(CdCapabilities& caps, int& error) = 0;
    virtual bool ReadToc(CdToc& toc, int& error) = 0;
    virtual bool ReadSubChannel(CdSubChannel& sub, int& error) = 0;
    // Plays the addresses from up to, not including, to.
    virtual bool Play(int from, int to, int& error) = 0;
    virtual bool Pause(int& error) = 0;
    virtual bool Resume(int& error) = 0;
    virtual bool Stop(int& error) = 0;
    virtual bool Eject(int& error) = 0;
};

// The machine's CD drives.
class CdSystem {
public:
    virtual ~CdSystem() = default;
    // The devices of drives D, E, F and G in this order; fewer when the machine has fewer, and an
    // empty entry for a letter that has no drive.
    virtual std::vector<std::string> Drives() = 0;
    // The table of contents of the disc in the drive, the device opened for this alone.
    virtual bool ReadToc(const std::string& device, CdToc& toc, int& error) = 0;
    // Opens the drive's device, shared with other programs or, with shared false, for this
    // program alone. A drive without a disc opens; reading its contents then fails.
    virtual std::unique_ptr<CdDevice> Open(const std::string& device, bool shared, int& error) = 0;
};

// The drives in use: the machine's own unless a test has put others in place.
CdSystem& CdAudio();
// Puts system in place of the machine's drives until it is called again; nullptr brings the
// machine's back. The caller keeps ownership.
void SetCdAudioForTesting(CdSystem* system);

// The device of drive letter d, e, f or g (either case) in CdAudio(); empty for other letters and
// for a letter without a drive.
std::string CdDriveDevice(char letter);

// The listing of the disc in the drive, as a folder listing would give it: one "TrackNN.cda" per
// audio track (NN its number in two digits) that matches the ";"-separated patterns of mask.
// A drive without a disc, or no drive at all (empty device), fails with errno in error.
bool ListDrive(const std::string& device, const std::string& mask, std::vector<std::string>& names, int& error);

// Frames to minutes, seconds and frames and back.
struct CdMsf {
    int minute = 0, second = 0, frame = 0;
};
CdMsf ToMsf(int address);
int FromMsf(int minute, int second, int frame);

} // namespace platform
