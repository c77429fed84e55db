/*
 * Chooses which CD drives the program talks to and turns a disc's table of contents into a
 * folder-style listing. CdAudio() hands out the machine's own drives or the replacement held in
 * one file-wide pointer, and both the drive letter lookup and the listing go through it. The last
 * two functions convert between frame counts and minute, second and frame.
 */
#include "platform/CdAudio.h"

#include "platform/Ascii.h"
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/CdAudioLinux.h"
#include "platform/Folders.h"

namespace platform {
namespace {

CdSystem* replacement = nullptr;

// As in a folder's listing, a name that two patterns match is listed twice.
size_t CountMatches(std::string_view mask, std::string_view name)
{
    size_t matches = 0;
    for (;;) {
        const auto semicolon = mask.find(';');
        matches += MatchesPattern(mask.substr(0, semicolon), name) ? 1 : 0;
        if (semicolon == std::string_view::npos) return matches;
        mask.remove_prefix(semicolon + 1);
    }
}

} // namespace

CdSystem& CdAudio()
{
    static LinuxCdSystem machine;
    if (replacement) return *replacement;
    return machine;
}

void SetCdAudioForTesting(CdSystem* system)
{
    replacement = system;
}

std::string CdDriveDevice(char letter)
{
    const char lower = AsciiLower(letter);
    if (lower < 'd' || lower > 'g') return {};
    const auto drives = CdAudio().Drives();
    // Letter f gives index 2, so with only two drives the answer is the empty name.
    const auto index = static_cast<size_t>(lower - 'd');
    return index < drives.size() ? drives[index] : std::string();
}

bool ListDrive(const std::string& device, const std::string& mask, std::vector<std::string>& names, int& error)
{
    if (device.empty()) {
        error = ENODEV;
        return false;
    }
    CdToc toc;
    if (!CdAudio().ReadToc(device, toc, error)) return false;
    // Track numbers run from 1 to 99, so two digits keep the names in track order.
    std::vector<std::string> listed;
    for (const CdTrack& track : toc.tracks) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.cda", track.number);
        if (track.audio) listed.insert(listed.end(), CountMatches(mask, name), name);
    }
    // Handed over only after the table was read, so a failure leaves the caller's names as they
    // were.
    names = std::move(listed);
    return true;
}

CdMsf ToMsf(int address)
{
    // Address 10000 gives 2:13:25: 10000 / 4500 is 2, 10000 / 75 is 133, which leaves 13 after
    // whole minutes, and 10000 % 75 is 25.
    return {address / kCdFramesPerMinute, address / kCdFramesPerSecond % 60, address % kCdFramesPerSecond};
}

int FromMsf(int minute, int second, int frame)
{
    return minute * kCdFramesPerMinute + second * kCdFramesPerSecond + frame;
}

} // namespace platform
