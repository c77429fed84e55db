#pragma once

#include <string>

namespace platform {

enum class LockResult { Acquired, AlreadyLocked, Failed };

// Takes the single-instance lock <name>.lock: an exclusive flock held by a descriptor that stays
// open until the process ends. AlreadyLocked only when another holder has it (a second call in the
// same process counts as another holder); Failed for any other trouble, which the caller may ignore,
// a lock file that is not a regular file (a FIFO, say) included.
LockResult TakeInstanceLock(const std::string& name);

// The folder of the lock files: $XDG_RUNTIME_DIR when it is an absolute path to a directory of the
// effective user that group and others cannot write, else the private folder /tmp/glowra-<euid>.
// Empty when the private folder is not safe to use.
std::string InstanceLockFolder();

// Creates path with mode 0700 when missing. True when it then is a real directory (not a link)
// owned by the effective user, with no access for group or others.
bool EnsurePrivateFolder(const std::string& path);

} // namespace platform
