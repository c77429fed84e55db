#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {
namespace {

// Gives the owner back every right on the folders under path, so that removal works after a test
// took them away.
void RestoreAccess(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error))) return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto& entry : fs::directory_iterator(path, error)) RestoreAccess(entry.path());
}

} // namespace

std::string TempFolder::SystemTempFolder()
{
    return fs::temp_directory_path().string();
}

TempFolder::TempFolder(const std::string& prefix, const std::string& under)
{
    std::string pattern = under + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder under " + under + ": " + std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    if (keep_) return;
    RestoreAccess(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace testing_support
