#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

bool EnsurePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0) {
        // A strict umask may have taken the owner's own bits away.
        if (chmod(path.c_str(), 0700) != 0) return false;
    } else if (errno != EEXIST) {
        return false;
    }
    // Another user may have planted the name first in the shared /tmp: trust only our own folder.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The session's runtime folder, when nobody but this user can put a name into it: another user
// could otherwise hold "our" lock, or plant something in its place.
bool IsOwnRuntimeFolder(const char* path)
{
    struct stat st {};
    return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
           && (st.st_mode & 022) == 0;
}

std::string InstanceLockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsOwnRuntimeFolder(runtime)) return runtime;
    // Always /tmp, not $TMPDIR: two sessions of one user must meet at the same lock.
    std::string folder = "/tmp/glowra-" + std::to_string(geteuid());
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

LockResult TakeInstanceLock(const std::string& name)
{
    const std::string folder = InstanceLockFolder();
    if (folder.empty()) return LockResult::Failed;
    const std::string path = folder + "/" + name + ".lock";
    // Without O_NONBLOCK a FIFO in the lock's place would hold the start until someone writes to it.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return LockResult::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LockResult::Failed;
    }
    int rc;
    do rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::Acquired; // fd stays open on purpose: closing it would release the lock
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? LockResult::AlreadyLocked : LockResult::Failed;
}

} // namespace platform
