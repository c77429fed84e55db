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
#include <set>
#include <utility>

namespace platform {
namespace {

// Unsigned, so that bytes from 0x80 up sort after ASCII even where plain char is signed.
unsigned char Fold(char c)
{
    return static_cast<unsigned char>(AsciiLower(c));
}

// A pattern of a mask made ready for many names: the usual "*.ext" kept as its folded suffix,
// so that a name costs a compare of its last bytes.
struct TPattern {
    std::string_view text;
    std::string foldedSuffix; // set when text is "*" and a suffix without wildcards
    bool Matches(std::string_view name) const
    {
        if (foldedSuffix.empty()) return MatchesPattern(text, name);
        if (name.size() < foldedSuffix.size()) return false;
        const char* tail = name.data() + name.size() - foldedSuffix.size();
        for (size_t i = 0; i < foldedSuffix.size(); ++i)
            if (Fold(tail[i]) != static_cast<unsigned char>(foldedSuffix[i])) return false;
        return true;
    }
};

std::vector<TPattern> SplitMask(std::string_view mask)
{
    std::vector<TPattern> patterns;
    for (;;) {
        const auto semicolon = mask.find(';');
        TPattern pattern{mask.substr(0, semicolon), {}};
        const std::string_view text = pattern.text;
        if (text.size() > 1 && text[0] == '*' && text.find_first_of("*?", 1) == std::string_view::npos)
            for (const char c : text.substr(1)) pattern.foldedSuffix += static_cast<char>(Fold(c));
        patterns.push_back(std::move(pattern));
        if (semicolon == std::string_view::npos) return patterns;
        mask.remove_prefix(semicolon + 1);
    }
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};
using FolderHandle = std::unique_ptr<DIR, CloseDir>;

// The folder a listing starts from. When it cannot be opened, unreadable says whether it may still
// be entered, which lists the entries that can be read of it: none. Otherwise error holds errno.
FolderHandle OpenTopFolder(const std::string& folder, bool& unreadable, int& error)
{
    FolderHandle dir(opendir(folder.c_str()));
    if (dir) return dir;
    const int failure = errno;
    unreadable = failure == EACCES && faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0;
    if (!unreadable) error = failure;
    return nullptr;
}

// The visible plain files of dir that the patterns match, in the order read (a name as many times
// as patterns match it), and, when folders is given, its visible sub-folders (links to folders
// included). d_type answers for almost every entry; only links and entries of unknown type are
// looked up.
bool ReadEntries(DIR* dir, const std::vector<TPattern>& patterns, std::vector<std::string>& files,
    std::vector<std::string>* folders, int& error)
{
    const int fd = dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno == 0) return true;
            error = errno;
            return false;
        }
        const std::string_view name = entry->d_name;
        if (name.front() == '.') continue;
        if (entry->d_type == DT_DIR) {
            if (folders) folders->emplace_back(name);
            continue;
        }
        const auto matches = std::count_if(
            patterns.begin(), patterns.end(), [name](const TPattern& pattern) { return pattern.Matches(name); });
        if (entry->d_type == DT_REG) {
            files.insert(files.end(), static_cast<size_t>(matches), std::string(name));
            continue;
        }
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        if (matches == 0 && !folders) continue;
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, 0) != 0) continue;
        if (S_ISREG(st.st_mode)) files.insert(files.end(), static_cast<size_t>(matches), std::string(name));
        else if (S_ISDIR(st.st_mode) && folders) folders->emplace_back(name);
    }
}

// Sorting by folded copies keeps each comparison a plain byte compare: the same order as
// NameOrderLess, several times faster over a large folder.
void SortByName(std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(Fold(c));
        keyed.emplace_back(std::move(folded), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& entry : keyed) names.push_back(std::move(entry.second));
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
    bool unreadable = false;
    const FolderHandle dir = OpenTopFolder(folder, unreadable, error);
    if (!dir && unreadable) names.clear();
    if (!dir) return unreadable;
    std::vector<std::string> listed;
    if (!ReadEntries(dir.get(), SplitMask(mask), listed, nullptr, error)) return false;
    SortByName(listed);
    names = std::move(listed);
    return true;
}

bool ListFolderTree(const std::string& folder, const std::string& mask, std::vector<std::string>& names, int& error)
{
    TFolderTreeWalk walk;
    std::vector<std::string> listed;
    if (!walk.Open(folder, mask, listed, error)) return false;
    walk.WalkBelow([&listed](std::vector<std::string>&& files) {
        listed.insert(listed.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        return true;
    });
    names = std::move(listed);
    return true;
}

// Depth first, a folder's files before its sub-folders; at most kTreeMaxDepth + 1 folders are
// open at once.
struct TFolderTreeWalk::TState {
    std::vector<TPattern> patterns;
    std::set<std::pair<dev_t, ino_t>> visited;
    FolderHandle top;
    std::vector<std::string> topSubFolders;
    size_t files = 0;
    size_t folders = 1;
    bool stopped = false;

    // The files of a folder's entries, sorted and cut at the tree's limit, by their relative path.
    std::vector<std::string> Take(std::vector<std::string>& names, const std::string& prefix)
    {
        SortByName(names);
        if (names.size() > kTreeMaxFiles - files) names.resize(kTreeMaxFiles - files);
        files += names.size();
        if (!prefix.empty())
            for (std::string& name : names) name.insert(0, prefix);
        return std::move(names);
    }

    void VisitBelow(DIR* dir, const std::vector<std::string>& subFolders, const std::string& prefix, int depth,
        const TListed& listed)
    {
        for (const std::string& sub : subFolders) {
            if (stopped || files >= kTreeMaxFiles || folders >= kTreeMaxFolders) return;
            // A folder read but not entered would list files that cannot be opened.
            if (faccessat(dirfd(dir), sub.c_str(), X_OK, AT_EACCESS) != 0) continue;
            const int fd = openat(dirfd(dir), sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (fstat(fd, &st) != 0 || !visited.emplace(st.st_dev, st.st_ino).second) {
                close(fd);
                continue;
            }
            const FolderHandle child(fdopendir(fd));
            if (!child) {
                close(fd);
                continue;
            }
            ++folders;
            Visit(child.get(), prefix + sub + "/", depth + 1, listed);
        }
    }

    void Visit(DIR* dir, const std::string& prefix, int depth, const TListed& listed)
    {
        std::vector<std::string> names;
        std::vector<std::string> subFolders;
        int ignored = 0;
        // A folder whose entries fail half-way lists nothing, as one that cannot be opened.
        if (!ReadEntries(dir, patterns, names, depth < kTreeMaxDepth ? &subFolders : nullptr, ignored)) return;
        std::vector<std::string> taken = Take(names, prefix);
        if (!taken.empty() && !listed(std::move(taken))) {
            stopped = true;
            return;
        }
        SortByName(subFolders);
        VisitBelow(dir, subFolders, prefix, depth, listed);
    }
};

TFolderTreeWalk::TFolderTreeWalk() = default;
TFolderTreeWalk::~TFolderTreeWalk() = default;
TFolderTreeWalk::TFolderTreeWalk(TFolderTreeWalk&&) noexcept = default;
TFolderTreeWalk& TFolderTreeWalk::operator=(TFolderTreeWalk&&) noexcept = default;

bool TFolderTreeWalk::Open(
    const std::string& folder, const std::string& mask, std::vector<std::string>& ownFiles, int& error)
{
    state_.reset();
    bool unreadable = false;
    FolderHandle dir = OpenTopFolder(folder, unreadable, error);
    if (!dir && unreadable) ownFiles.clear();
    if (!dir) return unreadable;
    auto state = std::make_unique<TState>();
    state->patterns = SplitMask(mask);
    struct stat st {};
    if (fstat(dirfd(dir.get()), &st) == 0) state->visited.emplace(st.st_dev, st.st_ino);
    std::vector<std::string> names;
    if (!ReadEntries(dir.get(), state->patterns, names, &state->topSubFolders, error)) return false;
    ownFiles = state->Take(names, "");
    SortByName(state->topSubFolders);
    state->top = std::move(dir);
    state_ = std::move(state);
    return true;
}

void TFolderTreeWalk::WalkBelow(const TListed& listed)
{
    if (!state_) return;
    state_->VisitBelow(state_->top.get(), state_->topSubFolders, "", 0, listed);
    state_.reset();
}

} // namespace platform
