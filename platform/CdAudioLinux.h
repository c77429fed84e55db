#pragma once
// The machine's CD drives, over the kernel's CD-ROM calls.
#include "platform/CdAudio.h"

namespace platform {

class LinuxCdSystem : public CdSystem {
public:
    // Drives D to G are those that GLOWRA_CD_DRIVES names when it is set, else the first four CD
    // drives of the machine (/dev/sr0 upward). Read at each call.
    std::vector<std::string> Drives() override;
    bool ReadToc(const std::string& device, CdToc& toc, int& error) override;
    // Non-blocking, so that a drive without a disc opens; a device that does not answer the
    // capability query is no CD drive and does not open.
    std::unique_ptr<CdDevice> Open(const std::string& device, bool shared, int& error) override;
};

// The drives that a GLOWRA_CD_DRIVES text names: its ":"-separated entries in order, at most four;
// an empty entry leaves its letter without a drive.
std::vector<std::string> ParseCdDriveList(const std::string& text);

} // namespace platform
