#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// folder + "/" + name, always: at the root this gives "//name", which Linux accepts.
std::string JoinPath(const std::string& folder, const std::string& name);

// Resolves a folder (relative paths against the current directory) to the form in which the system
// reports a current directory: absolute, canonical, no trailing separator except the root "/".
// Fails with errno when it does not exist, is not a directory or cannot be entered.
bool ResolveFolder(const std::string& path, std::string& out, int& error);

// True when name matches the wildcard pattern ('*' any run of bytes, '?' one byte), ASCII letters
// compared without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The sorted-list order: ASCII case folded, ties broken by byte order; independent of the locale.
bool NameOrderLess(std::string_view a, std::string_view b);

// Lists the bare names of the plain files of folder (links to plain files included; hidden names,
// starting with ".", and everything else left out) that match the ";"-separated patterns of mask,
// used exactly as written. A name matched by two patterns is listed twice. Sorted by NameOrderLess.
// A folder that can be entered but not read lists nothing. On failure names is left as it was and
// error holds errno.
bool ListFolder(const std::string& folder, const std::string& mask, std::vector<std::string>& names, int& error);

// How far ListFolderTree goes: deeper folders, and files and folders beyond these counts, are left
// out, so that a tree with millions of entries or a link loop the tracking misses still ends.
inline constexpr int kTreeMaxDepth = 32; // folders below the top one, the top one being depth 0
inline constexpr size_t kTreeMaxFiles = 1'000'000;
inline constexpr size_t kTreeMaxFolders = 200'000;

// As ListFolder, over folder and every folder below it: each file listed by its path relative to
// folder ("trips/2019/a.jpg"). A folder's own files come first, sorted as ListFolder sorts them,
// then each of its sub-folders' listings in turn, the sub-folders in the same name order. Hidden
// folders are skipped; links to folders are followed, but a folder (device and inode) is visited
// once however links reach it. A folder below the top one that cannot be opened or read is
// skipped without a word, and so is one that cannot be entered; the top one fails or lists nothing exactly as ListFolder does.
bool ListFolderTree(const std::string& folder, const std::string& mask, std::vector<std::string>& names, int& error);

// ListFolderTree in two steps, so that the folders below can be walked on another thread while
// the first entries are used: Open reads the folder's own entries, WalkBelow the folders below it.
// Every file handed over is final, in ListFolderTree's order, and the next come after it.
class TFolderTreeWalk {
public:
    // Each folder's files in turn (none for a folder without any); false stops the walk.
    using TListed = std::function<bool(std::vector<std::string>&& files)>;

    TFolderTreeWalk();
    ~TFolderTreeWalk();
    TFolderTreeWalk(TFolderTreeWalk&&) noexcept;
    TFolderTreeWalk& operator=(TFolderTreeWalk&&) noexcept;

    // Reads folder's own files into ownFiles, failing (ownFiles left as it was, errno in error)
    // or listing nothing as ListFolder does; a folder that lists nothing has nothing below either.
    bool Open(const std::string& folder, const std::string& mask, std::vector<std::string>& ownFiles, int& error);
    // Walks the folders below the opened one, on any one thread at a time; listed is asked
    // between folders whether to go on.
    void WalkBelow(const TListed& listed);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace platform
