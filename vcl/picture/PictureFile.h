#pragma once
// A picture file opened for decoding: only regular files, never a blocking open, and never a read
// of more than the picture's format can need.
#include "vcl/picture/Budget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vcl::picture {

// Which file a path named when it was read: the same identity, size and modification (and
// status change) time mean the same content for the slide show's purposes.
struct TFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0; // nanoseconds
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of what path names now; none when nothing can be found there.
std::optional<TFileIdentity> IdentityOf(const std::string& path);

class TPictureFile {
public:
    // Throws EFOpenError("Cannot open file <path>") for anything that is not a readable regular
    // file (O_NONBLOCK keeps a pipe without a writer from blocking).
    explicit TPictureFile(const std::string& path);
    ~TPictureFile();
    TPictureFile(const TPictureFile&) = delete;
    TPictureFile& operator=(const TPictureFile&) = delete;

    int Descriptor() const { return fd_; }
    const TFileIdentity& Identity() const { return identity_; }
    std::int64_t Size() const { return identity_.size; }

    // The whole file. A file larger than limit is refused with invalidMessage before anything
    // is read, and so is one whose reading outlasts the budget; a read error is EFOpenError.
    std::vector<std::uint8_t> ReadAll(std::uint64_t limit, const char* invalidMessage, const TBudget& budget) const;

private:
    std::string path_;
    int fd_ = -1;
    TFileIdentity identity_;
};

} // namespace vcl::picture
