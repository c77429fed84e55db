/*
 * Drives real CD hardware through the Linux kernel's cdrom ioctls. The system object finds the
 * drives, from an environment variable or by scanning /dev, and opens one as a device object that
 * owns the file descriptor and closes it when destroyed. Addresses are frame counts outside and
 * minute, second, frame fields in the kernel's records, converted at this border. A failing call
 * puts errno in error and returns false or a null pointer.
 */
#include "platform/CdAudioLinux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

constexpr size_t kDriveLetters = 4; // D, E, F and G

bool Call(int fd, unsigned long request, long argument, int& error)
{
    // Success may be any value from zero up, so only a negative result counts as failure. errno is
    // copied at once, before another call can overwrite it.
    if (ioctl(fd, request, argument) >= 0) return true;
    error = errno;
    return false;
}

template <class Record>
bool Call(int fd, unsigned long request, Record* record, int& error)
{
    if (ioctl(fd, request, record) >= 0) return true;
    error = errno;
    return false;
}

int AddressOf(const cdrom_msf0& msf)
{
    return FromMsf(msf.minute, msf.second, msf.frame);
}

CdPlayStatus StatusOf(unsigned char audioStatus)
{
    switch (audioStatus) {
    case CDROM_AUDIO_PLAY: return CdPlayStatus::Playing;
    case CDROM_AUDIO_PAUSED: return CdPlayStatus::Paused;
    case CDROM_AUDIO_COMPLETED: return CdPlayStatus::Completed;
    case CDROM_AUDIO_ERROR: return CdPlayStatus::Error;
    // Covers the kernel's answers for no status and for audio status not supported, as well as any
    // unknown value.
    default: return CdPlayStatus::None;
    }
}

class LinuxCdDevice : public CdDevice {
public:
    explicit LinuxCdDevice(int fd) : fd_(fd) {}
    // The object is the descriptor's only owner, which is why copying is deleted: a second close
    // could hit an unrelated file that reused the number.
    ~LinuxCdDevice() override { close(fd_); }
    LinuxCdDevice(const LinuxCdDevice&) = delete;
    LinuxCdDevice& operator=(const LinuxCdDevice&) = delete;

    bool Capabilities(CdCapabilities& caps, int& error) override
    {
        // The capability mask is the return value of the ioctl itself, which Call would reduce to
        // true or false.
        const int mask = ioctl(fd_, CDROM_GET_CAPABILITY, 0);
        if (mask < 0) {
            error = errno;
            return false;
        }
        caps.playAudio = (mask & CDC_PLAY_AUDIO) != 0;
        caps.eject = (mask & CDC_OPEN_TRAY) != 0;
        return true;
    }

    bool ReadToc(CdToc& toc, int& error) override
    {
        // The table-of-contents call on an empty drive says only "I/O error"; the drive status
        // tells why. Drivers without it answer CDS_NO_INFO or fail, and the table decides.
        switch (ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT)) {
        case CDS_NO_DISC:
        case CDS_TRAY_OPEN: error = ENOMEDIUM; return false;
        case CDS_DRIVE_NOT_READY: error = EAGAIN; return false;
        default: break;
        }
        cdrom_tochdr header{};
        if (!Call(fd_, CDROMREADTOCHDR, &header, error)) return false;
        // Track numbers start at 1 and the last may not lie before the first; anything else is
        // reported as an I/O error instead of being walked by the loop.
        if (header.cdth_trk0 < 1 || header.cdth_trk1 < header.cdth_trk0) {
            error = EIO;
            return false;
        }
        CdToc read;
        // Runs one step past the last track to fetch the lead-out. With tracks 1 to 12 it makes 13
        // passes, and the last asks for CDROM_LEADOUT instead of a track number.
        for (int track = header.cdth_trk0; track <= header.cdth_trk1 + 1; ++track) {
            cdrom_tocentry entry{};
            const bool leadOut = track > header.cdth_trk1;
            entry.cdte_track = static_cast<__u8>(leadOut ? CDROM_LEADOUT : track);
            // The address is a union of block number and minute, second, frame; this request makes
            // the msf member read below the valid one.
            entry.cdte_format = CDROM_MSF;
            if (!Call(fd_, CDROMREADTOCENTRY, &entry, error)) return false;
            if (leadOut) read.leadOut = AddressOf(entry.cdte_addr.msf);
            else
                read.tracks.push_back(
                    {track, (entry.cdte_ctrl & CDROM_DATA_TRACK) == 0, AddressOf(entry.cdte_addr.msf)});
        }
        // Filled only after every entry was read, so a failure halfway leaves the caller's table
        // unchanged.
        toc = std::move(read);
        return true;
    }

    bool ReadSubChannel(CdSubChannel& sub, int& error) override
    {
        cdrom_subchnl record{};
        // Asks for minute, second, frame form, which AddressOf expects.
        record.cdsc_format = CDROM_MSF;
        if (!Call(fd_, CDROMSUBCHNL, &record, error)) return false;
        sub.status = StatusOf(record.cdsc_audiostatus);
        // The absolute address counts from the start of the disc, like the track starts in the
        // table; the record's other address is relative to the current track.
        sub.position = AddressOf(record.cdsc_absaddr.msf);
        return true;
    }

    bool Play(int from, int to, int& error) override
    {
        // The kernel takes both ends as separate byte fields: address 13650 becomes 3:02:00, since
        // 3 * 4500 + 2 * 75 is 13650.
        const CdMsf start = ToMsf(from), end = ToMsf(to);
        cdrom_msf range{};
        range.cdmsf_min0 = static_cast<__u8>(start.minute);
        range.cdmsf_sec0 = static_cast<__u8>(start.second);
        range.cdmsf_frame0 = static_cast<__u8>(start.frame);
        range.cdmsf_min1 = static_cast<__u8>(end.minute);
        range.cdmsf_sec1 = static_cast<__u8>(end.second);
        range.cdmsf_frame1 = static_cast<__u8>(end.frame);
        return Call(fd_, CDROMPLAYMSF, &range, error);
    }

    bool Pause(int& error) override { return Call(fd_, CDROMPAUSE, 0L, error); }
    bool Resume(int& error) override { return Call(fd_, CDROMRESUME, 0L, error); }
    bool Stop(int& error) override { return Call(fd_, CDROMSTOP, 0L, error); }
    bool Eject(int& error) override { return Call(fd_, CDROMEJECT, 0L, error); }

private:
    int fd_;
};

// The machine's CD drives by the kernel's names, sr0 upward, in number order.
std::vector<std::string> SystemDrives()
{
    std::vector<std::pair<long, std::string>> found;
    if (DIR* dev = opendir("/dev")) {
        while (const dirent* entry = readdir(dev)) {
            const std::string_view name = entry->d_name;
            // At least one digit must follow the prefix and nothing else may, so sr0 and sr12 pass
            // while sr and sr0x do not.
            if (name.size() < 3 || name.substr(0, 2) != "sr"
                || !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const std::string path = "/dev/" + std::string(name);
            struct stat st {};
            // Only block devices count; an entry that cannot be examined is passed over.
            if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
                found.emplace_back(std::strtol(name.data() + 2, nullptr, 10), path);
        }
        closedir(dev);
    }
    // Pairs sort by number first, which puts sr2 before sr10; sorting by path would reverse them
    // and change the drive letters.
    std::sort(found.begin(), found.end());
    std::vector<std::string> drives;
    for (size_t i = 0; i < found.size() && i < kDriveLetters; ++i) drives.push_back(found[i].second);
    return drives;
}

} // namespace

std::vector<std::string> ParseCdDriveList(const std::string& text)
{
    std::vector<std::string> drives;
    // Without this the loop would add one empty entry for an empty text instead of returning no
    // drives.
    if (text.empty()) return drives;
    size_t start = 0;
    // Entries beyond the fourth are ignored. The text ":/dev/sr1" gives an empty entry for D and
    // /dev/sr1 for E, so a leading or doubled colon skips a letter.
    while (drives.size() < kDriveLetters) {
        const size_t colon = text.find(':', start);
        drives.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return drives;
}

std::vector<std::string> LinuxCdSystem::Drives()
{
    // When the variable is set, it replaces the scan completely; set to an empty text, it means no
    // drives. It is read again at each call.
    if (const char* named = std::getenv("GLOWRA_CD_DRIVES")) return ParseCdDriveList(named);
    return SystemDrives();
}

bool LinuxCdSystem::ReadToc(const std::string& device, CdToc& toc, int& error)
{
    // The device is closed again on return. When opening fails, the table is not asked for and
    // error keeps the reason from Open.
    const auto opened = Open(device, true, error);
    return opened && opened->ReadToc(toc, error);
}

std::unique_ptr<CdDevice> LinuxCdSystem::Open(const std::string& device, bool shared, int& error)
{
    if (device.empty()) {
        error = ENODEV;
        return nullptr;
    }
    // O_NONBLOCK lets a drive open with no disc in it, O_CLOEXEC keeps the descriptor out of
    // programs started later, and O_EXCL on a block device fails with EBUSY while another holder,
    // such as a mount, has it exclusively.
    const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (shared ? 0 : O_EXCL));
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // A path that opens but is not a CD drive is turned away here, because it does not answer this
    // request.
    if (ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
        // Saved before close, which may change errno.
        error = errno;
        close(fd);
        return nullptr;
    }
    return std::make_unique<LinuxCdDevice>(fd);
}

} // namespace platform
