/*
 * Opens a picture's path as a descriptor, records which file that is, and reads its content into
 * memory in pieces. The size limit and the reads rest on that descriptor and on the status taken
 * at opening, so a path renamed or replaced afterwards does not change what is read. IdentityOf
 * looks the path up anew, and its result can be compared with a recorded identity.
 */
#include "vcl/picture/PictureFile.h"

#include "vcl/Exceptions.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl::picture {
namespace {

// Reads go in pieces of this size, so that a slow or huge file is given up on in time.
constexpr std::size_t kReadPiece = std::size_t{4} << 20;

std::int64_t Nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TFileIdentity IdentityOfStatus(const struct stat& info)
{
    return TFileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

} // namespace

std::optional<TFileIdentity> IdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOfStatus(info);
}

TPictureFile::TPictureFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // The status comes from the open descriptor, not from the path, so the file checked is the
    // file read.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw EFOpenError("Cannot open file " + path);
    }
    identity_ = IdentityOfStatus(info);
}

TPictureFile::~TPictureFile()
{
    ::close(fd_);
}

std::vector<std::uint8_t> TPictureFile::ReadAll(
    std::uint64_t limit, const char* invalidMessage, const TBudget& budget) const
{
    if (static_cast<std::uint64_t>(Size()) > limit) throw EInvalidGraphic(invalidMessage);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Size()));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        if (budget.Spent()) throw EInvalidGraphic(invalidMessage);
        // A 10 MiB file takes at least three reads, of 4, 4 and 2 MiB, with the budget looked at
        // before each.
        const std::size_t piece = std::min(kReadPiece, bytes.size() - filled);
        const ssize_t n = ::read(fd_, bytes.data() + filled, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError("Cannot open file " + path_);
        if (n == 0) break; // the file shrank while being read
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace vcl::picture
