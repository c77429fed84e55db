#pragma once
// The metafile player's sandbox: the libraries it runs on a file from anywhere have a long history
// of memory-safety faults, so a file that takes one over finds a process that can do nothing but
// draw into the pixels it was handed and say so.
#include "vcl/picture/Decoders.h"
#include "vcl/picture/metafile/Protocol.h"

#include <cstdint>

namespace vcl::picture::metafile {

// What drawing may take beyond its input: cairo's and librsvg's surfaces for groups and filters at
// the played size, libwmf's device at four times it, the libraries themselves and their threads.
inline constexpr std::uint64_t kWorkingMemory = std::uint64_t{1} << 30;
// The player's address space: the file, the pixels and the drawing.
inline constexpr std::uint64_t kPlayerAddressSpace = kMaxPictureFileBytes + kPixelsBytes + kWorkingMemory;

struct TSandboxLimits {
    std::uint64_t addressSpace = kPlayerAddressSpace;
    // A backstop to the caller's own limit on the playing's time, which it enforces.
    unsigned processorSeconds = 10;
};

// The picture player's: the file, the pixels handed back, and the largest picture three times
// over (as its library decodes it, as it is copied out, as it is turned), with room for the
// libraries and their threads; and the time the slide show allows the largest picture, with
// room to spare.
inline constexpr TSandboxLimits kPicturePlayerLimits{
    kMaxPictureFileBytes + kShownPixelsBytes + 3 * kMaxPixels * 4 + (std::uint64_t{512} << 20), 15};

// Shuts the calling process in, for good:
// - only the protocol's descriptors stay open;
// - no core file; memory and processor time bounded;
// - the file system read-only, and only where fonts, their configuration and libraries live
//   (Landlock, where the kernel has it);
// - a system call filter that allows what drawing needs and kills the process for anything else:
//   no network, no new program or process, no file opened for writing; of sockets, only its
//   request's, and that only to receive.
// Fontconfig's configuration and font list are read first, while it may still refresh its
// caches. False when the filter cannot be installed: the caller then must not go on.
bool EnterSandbox(const TSandboxLimits& limits = {});

} // namespace vcl::picture::metafile
