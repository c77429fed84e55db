/*
 * Resolves folders, matches names against wildcards and lists plain files in a fixed order.
 * ListFolder splits the mask, tests each visible entry against the patterns before looking at its
 * file type, and sorts what is left. Fold serves the matching, the ordering and the sort keys
 * alike, so they agree on case. On failure the functions return false with an errno value and
 * leave the caller's result untouched.
 */
#include "platform/Folders.h"

#include "platform/Ascii.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Unsigned, so that bytes from 0x80 up sort after ASCII even where plain char is signed.
unsigned char Fold(char c)
{
    return static_cast<unsigned char>(AsciiLower(c));
}

// The views point into the caller's mask, which must outlive them. Empty parts are kept: "*.a;"
// gives "*.a" and an empty pattern, which matches only an empty name.
std::vector<std::string_view> SplitMask(std::string_view mask)
{
    std::vector<std::string_view> patterns;
    for (;;) {
        const auto semicolon = mask.find(';');
        patterns.push_back(mask.substr(0, semicolon));
        if (semicolon == std::string_view::npos) return patterns;
        mask.remove_prefix(semicolon + 1);
    }
}

// d_type answers for almost every entry; stat only links and file systems that leave it unknown.
bool IsPlainFile(int folderFd, const dirent& entry)
{
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return fstatat(folderFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

bool ResolveFolder(const std::string& path, std::string& out, int& error)
{
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    // With a null buffer realpath allocates the result with malloc, hence the release through
    // free.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (stat(real.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    // For a directory X_OK means permission to enter it. AT_EACCESS asks for the effective user,
    // whose rights count when the folder is really entered.
    if (faccessat(AT_FDCWD, real.get(), X_OK, AT_EACCESS) != 0) {
        error = errno;
        return false;
    }
    out = real.get();
    return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    // The usual "*.ext": a suffix compared without regard to case.
    if (pattern.size() > 1 && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string_view::npos) {
        // For "*.txt" the suffix is ".txt", compared with the last four bytes of the name. A lone
        // "*" is left to the scan below.
        const std::string_view suffix = pattern.substr(1);
        if (name.size() < suffix.size()) return false;
        const std::string_view tail = name.substr(name.size() - suffix.size());
        for (size_t i = 0; i < suffix.size(); ++i)
            if (Fold(suffix[i]) != Fold(tail[i])) return false;
        return true;
    }
    // Greedy scan that backtracks only to the latest '*': linear for the usual "*.ext" patterns.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Lets the latest star take one more byte and tries the rest again. With "a*bc" on
            // "abbc" the star first takes nothing, "c" fails against the second "b", n goes back
            // to 2 and "bc" then matches.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Any pattern left over still needs a byte of the name, so "a?" fails on "a".
    return p == pattern.size();
}

bool NameOrderLess(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char fa = Fold(a[i]), fb = Fold(b[i]);
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Only names equal apart from case get here: "A.txt" comes before "a.txt".
    return a < b;
}

bool ListFolder(const std::string& folder, const std::string& mask, std::vector<std::string>& names, int& error)
{
    struct CloseDir {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    const std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    if (!dir) {
        const int failure = errno;
        // A folder that may be entered but not read lists the entries it can read: none.
        if (failure == EACCES && faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) {
            names.clear();
            return true;
        }
        error = failure;
        return false;
    }
    const auto patterns = SplitMask(mask);
    // The descriptor belongs to the directory stream and is closed with it, so it must not be
    // closed separately.
    const int fd = dirfd(dir.get());
    std::vector<std::string> listed;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart; a
        // value left by an earlier call would look like a failure.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                error = errno;
                return false;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.front() == '.') continue;
        // Counted rather than merely tested, because a name is listed once for each pattern it
        // matches: "*.a;x*" lists "x.a" twice.
        const auto matches = std::count_if(patterns.begin(), patterns.end(),
            [name](std::string_view pattern) { return MatchesPattern(pattern, name); });
        if (matches > 0 && IsPlainFile(fd, *entry))
            listed.insert(listed.end(), static_cast<size_t>(matches), std::string(name));
    }
    // Sorting by folded copies keeps each comparison a plain byte compare: the same order as
    // NameOrderLess, several times faster over a large folder.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(listed.size());
    for (std::string& name : listed) {
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(Fold(c));
        keyed.emplace_back(std::move(folded), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    listed.clear();
    for (auto& entry : keyed) listed.push_back(std::move(entry.second));
    // The caller's list is replaced only here, after the whole folder was read, so a failure
    // midway leaves it alone.
    names = std::move(listed);
    return true;
}

} // namespace platform
