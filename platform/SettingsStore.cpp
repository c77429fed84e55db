#include "platform/SettingsStore.h"

#include "platform/Ascii.h"
#include "platform/Environment.h"
#include "platform/RegeditText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace platform {
namespace {

// The text of the file is regedit's; this file reads, replaces, locks and keeps it.
using regedit::AddKey;
using regedit::EmptyStore;
using regedit::Entry;
using regedit::FindValue;
using regedit::HasKey;
using regedit::HasLineBreak;
using regedit::Parse;
using regedit::Serialize;
using regedit::SetValue;
using regedit::Store;

constexpr int kCorruptNamesTried = 1000;
constexpr std::string_view kTempInfix = ".saving-"; // .<store>.saving-XXXXXX while a save writes
constexpr int kMaxLinkHops = 40; // as the kernel allows
constexpr int kLockWaitMs = 2000;
constexpr int kLockPollMs = 10;

enum class ReadResult { Read, Missing, Failed };

// The whole text of a regular file. Anything else fails: a FIFO would hold the read for good, a
// device would never end it.
ReadResult ReadText(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ReadResult::Failed;
    }
    char buffer[8192];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            close(fd);
            return ReadResult::Failed;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return ReadResult::Read;
}

// Reads the store; a missing file is an empty store. False when the file cannot be read.
bool Load(const std::string& path, Store& store)
{
    std::string content;
    const ReadResult result = ReadText(path, content);
    if (result == ReadResult::Failed) return false;
    store = result == ReadResult::Missing ? Store{EmptyStore()} : Parse(content);
    return true;
}

// Full access: the file, when there, can be read and written, and the folder lets it be replaced.
bool HasFullAccess(const std::string& path)
{
    if (faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    return faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// A link to the store (a dotfiles folder, say) is followed, also when what it names is not there
// yet, so that the replace lands where it points and keeps the link. A loop of links is left as a
// link, which then can be neither read nor replaced.
std::string StoreFile(const std::string& path)
{
    std::string file = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t length = readlink(file.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) == target.size()) return file;
        target.resize(static_cast<size_t>(length));
        file = target.front() == '/' ? target : FolderOf(file) + "/" + target;
    }
    return file;
}

// Saves into one folder take turns, so that a temporary file there is either being written by the
// holder of this lock or was left by a save that was killed. The lock is advisory and best effort:
// where the folder cannot be locked in time (a file system without locks, a stopped process), the
// save goes on without it and leaves other temporary files alone.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int waited = 0; waited <= kLockWaitMs; waited += kLockPollMs) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            const timespec pause{0, kLockPollMs * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

std::string TempPrefix(const std::string& path)
{
    return "." + path.substr(path.rfind('/') + 1) + std::string(kTempInfix);
}

// Removes the temporary files of saves that were killed before their rename.
void RemoveLeftoverTemps(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = TempPrefix(path);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        const std::string leftover = folder + "/" + std::string(name);
        struct stat st {};
        if (lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(leftover.c_str());
    }
    closedir(dir);
}

// <file>.corrupt, then <file>.corrupt.1 and on.
std::string CorruptName(const std::string& path, int n)
{
    return path + ".corrupt" + (n > 0 ? "." + std::to_string(n) : std::string());
}

// Whether a copy kept aside already holds every line of the store that does not read. The lines
// stay in the store, written back by each save: without this, every save after the first would
// keep one more copy, until the names ran out and saves failed.
bool AlreadyKept(const std::string& path, const Store& store)
{
    std::vector<std::string_view> unreadable;
    for (const auto& entry : store.entries)
        if (entry.kind == Entry::Kind::Unreadable) unreadable.push_back(entry.text);
    if (unreadable.empty()) return false; // a file without the header: the store keeps none of it
    for (int n = 0; n < kCorruptNamesTried; ++n) {
        std::string content;
        if (ReadText(CorruptName(path, n), content) != ReadResult::Read) continue;
        const Store kept = Parse(content);
        const auto keptHolds = [&kept](std::string_view text) {
            return std::any_of(kept.entries.begin(), kept.entries.end(),
                [text](const Entry& entry) { return entry.kind == Entry::Kind::Unreadable && entry.text == text; });
        };
        if (std::all_of(unreadable.begin(), unreadable.end(), keptHolds)) return true;
    }
    return false;
}

// Keeps the file with unreadable lines under a name not yet taken; the original stays in place
// until the rename of the new store replaces it, so no moment is without a store.
bool KeepCorruptFile(const std::string& path)
{
    for (int n = 0; n < kCorruptNamesTried; ++n) {
        const std::string aside = CorruptName(path, n);
        if (link(path.c_str(), aside.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        // File systems without hard links: move it, still never over an existing name.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& content)
{
    const std::string folder = FolderOf(path);
    std::string temp = folder + "/" + TempPrefix(path) + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old {};
    // mkostemp creates the file with mode 0600, which a new store keeps.
    bool ok = WriteAll(fd, content) && (stat(path.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0)
              && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the new file is in place whatever this says.
    if (const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

// Call with the folder's lock taken (when it could be).
bool Save(const std::string& path, const Store& store, const FolderLock& lock)
{
    if (lock.Held()) RemoveLeftoverTemps(path);
    if (store.corrupt && !AlreadyKept(path, store) && !KeepCorruptFile(path)) return false;
    return ReplaceFile(path, Serialize(store.entries));
}

} // namespace

RegistryValue StringValue(const std::string& text, uint32_t type)
{
    RegistryValue value{.type = type, .data = {text.begin(), text.end()}};
    value.data.push_back(0);
    return value;
}

std::string SettingsStorePath()
{
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/glowra/registry.reg";
}

RegistryKey::RegistryKey(std::string storePath, std::string keyPath)
    : storePath_(std::move(storePath)), keyPath_(std::move(keyPath))
{}

std::optional<RegistryKey> RegistryKey::OpenOrCreate(const std::string& storePath, const std::string& keyPath)
{
    if (storePath.empty() || keyPath.empty() || HasLineBreak(keyPath)) return std::nullopt;
    const std::string path = StoreFile(storePath);
    std::error_code error;
    std::filesystem::create_directories(FolderOf(path), error);
    Store store;
    if (error || !HasFullAccess(path) || !Load(path, store)) return std::nullopt;
    if (!HasKey(store, keyPath)) {
        // Read again under the lock: another save may have added the key meanwhile.
        const FolderLock lock(FolderOf(path));
        Store current;
        if (!Load(path, current)) return std::nullopt;
        if (!HasKey(current, keyPath)) {
            AddKey(current, keyPath);
            if (!Save(path, current, lock)) return std::nullopt;
        }
    }
    return RegistryKey(storePath, keyPath);
}

std::optional<RegistryValue> RegistryKey::Query(const std::string& valueName) const
{
    Store store;
    if (!Load(StoreFile(storePath_), store)) return std::nullopt;
    const std::vector<size_t> found = FindValue(store, keyPath_, valueName);
    if (found.empty()) return std::nullopt;
    return store.entries[found.back()].value;
}

bool RegistryKey::Set(const std::string& valueName, const RegistryValue& value)
{
    return Set({{valueName, value}});
}

bool RegistryKey::Set(const std::vector<std::pair<std::string, RegistryValue>>& values)
{
    for (const auto& [name, value] : values)
        if (HasLineBreak(name)) return false;
    const std::string path = StoreFile(storePath_);
    if (!HasFullAccess(path)) return false;
    const FolderLock lock(FolderOf(path));
    Store store;
    if (!Load(path, store)) return false;
    for (const auto& [name, value] : values) SetValue(store, keyPath_, name, value);
    return Save(path, store, lock);
}

} // namespace platform
