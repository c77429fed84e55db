#pragma once
// The metafile player's sandbox: the libraries it runs on a file from anywhere have a long history
// of memory-safety faults, so a file that takes one over finds a process that can do nothing but
// draw into the pixels it was handed and say so.
namespace vcl::picture::metafile {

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
bool EnterSandbox();

} // namespace vcl::picture::metafile
