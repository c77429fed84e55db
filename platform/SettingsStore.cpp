#include "platform/SettingsStore.h"

#include "platform/Ascii.h"
#include "platform/Environment.h"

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

constexpr std::string_view kHeader = "REGEDIT4";
constexpr size_t kHexLineWidth = 76; // wrap long hex data as the classic editor does, near 80 columns
constexpr int kCorruptNamesTried = 1000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF"; // some editors put it before the header
constexpr std::string_view kTempInfix = ".saving-"; // .<store>.saving-XXXXXX while a save writes
constexpr int kMaxLinkHops = 40; // as the kernel allows
constexpr int kLockWaitMs = 2000;
constexpr int kLockPollMs = 10;

// One logical line of the file. Untouched entries are written back with their text as read.
struct Entry {
    enum class Kind { Other, Section, Value };
    Kind kind = Kind::Other;
    std::string text; // continuation lines included, without the final line break
    std::string name; // of the section or the value
    RegistryValue value;
};

struct Store {
    std::vector<Entry> entries;
    bool corrupt = false; // the file on disk could not be parsed; it must be moved aside before writing
};

// Key and value names are case-insensitive, as in the classic registry.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One to maxDigits hex digits and nothing else.
bool ParseHex(std::string_view s, size_t maxDigits, uint32_t& out)
{
    if (s.empty() || s.size() > maxDigits) return false;
    out = 0;
    for (char c : s) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        out = out << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// A comma-separated byte list, continuation breaks already removed.
bool ParseHexBytes(std::string_view s, std::vector<unsigned char>& out)
{
    s = Trim(s);
    if (s.empty()) return true;
    for (;;) {
        const auto comma = s.find(',');
        uint32_t byte;
        if (!ParseHex(Trim(s.substr(0, comma)), 2, byte)) return false;
        out.push_back(static_cast<unsigned char>(byte));
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

// A double-quoted text starting at s[pos]; only \\ and \" are escapes in this format.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"') return false;
    for (++pos; pos < s.size();) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            if (pos == s.size() || (s[pos] != '\\' && s[pos] != '"')) return false;
            c = s[pos++];
        }
        out += c;
    }
    return false;
}

// Parses the value whose first line is lines[i]; hex data may go on over further lines, each but
// the last ending with a backslash, and i is left on the value's last line.
bool ParseValue(const std::vector<std::string_view>& lines, size_t& i, Entry& entry)
{
    const std::string_view line = Trim(lines[i]);
    size_t pos = 0;
    if (line.front() == '@') pos = 1;
    else if (!ParseQuoted(line, pos, entry.name)) return false;
    const auto equals = line.find_first_not_of(" \t", pos);
    if (equals == std::string_view::npos || line[equals] != '=') return false;
    const std::string_view data = Trim(line.substr(equals + 1));
    entry.kind = Entry::Kind::Value;
    entry.text = lines[i];
    RegistryValue& value = entry.value;

    if (!data.empty() && data.front() == '"') {
        std::string text;
        size_t end = 0;
        if (!ParseQuoted(data, end, text) || end != data.size()) return false;
        value = StringValue(text);
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        uint32_t number;
        if (!ParseHex(data.substr(6), 8, number)) return false;
        value.type = kRegDword;
        for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<unsigned char>(number >> shift));
        return true;
    }
    if (!StartsWithNoCase(data, "hex")) return false;
    std::string joined(data);
    while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        if (++i == lines.size()) return false;
        entry.text += '\n';
        entry.text += lines[i];
        joined += Trim(lines[i]);
    }
    std::string_view rest = std::string_view(joined).substr(3);
    value.type = kRegBinary;
    if (rest.starts_with('(')) {
        const auto close = rest.find(')');
        if (close == std::string_view::npos || !ParseHex(rest.substr(1, close - 1), 8, value.type)) return false;
        rest.remove_prefix(close + 1);
    }
    if (!rest.starts_with(':')) return false;
    return ParseHexBytes(rest.substr(1), value.data);
}

bool Parse(std::string_view content, std::vector<Entry>& entries)
{
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
    }
    if (lines.empty()) return false;
    std::string_view header = lines[0];
    if (header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
    if (Trim(header) != kHeader) return false;

    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        Entry entry;
        if (line.empty() || line.front() == ';' || i == 0) {
            entry.text = lines[i];
        } else if (line.front() == '[') {
            if (!line.ends_with(']') || line.size() < 3) return false;
            entry.kind = Entry::Kind::Section;
            entry.text = lines[i];
            entry.name = line.substr(1, line.size() - 2);
            inSection = true;
        } else if (line.front() == '"' || line.front() == '@') {
            if (!inSection || !ParseValue(lines, i, entry)) return false;
        } else {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

Entry OtherLine(std::string text)
{
    Entry entry;
    entry.text = std::move(text);
    return entry;
}

std::vector<Entry> EmptyStore()
{
    return {OtherLine(std::string(kHeader)), OtherLine({})};
}

// Reads the store; a missing file is an empty store. False when the file cannot be read, and when
// it is not a regular file: a FIFO would hold the read for good, a device would never end it.
bool Load(const std::string& path, Store& store)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        store.entries = EmptyStore();
        return errno == ENOENT;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string content;
    char buffer[8192];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            close(fd);
            return false;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    if (!Parse(content, store.entries)) {
        store.entries = EmptyStore();
        store.corrupt = true;
    }
    return true;
}

std::string Serialize(const std::vector<Entry>& entries)
{
    std::string content;
    for (const Entry& entry : entries) {
        content += entry.text;
        content += '\n';
    }
    return content;
}

std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

void AppendHexBytes(std::string& line, const std::vector<unsigned char>& data)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t lineStart = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 15];
        if (i + 1 == data.size()) break;
        line += ',';
        if (line.size() - lineStart > kHexLineWidth) {
            line += "\\\n  ";
            lineStart = line.size() - 2;
        }
    }
}

// A text value that the quoted form can hold: one terminating zero and no line break.
bool HasStringForm(const RegistryValue& value)
{
    if (value.type != kRegSz || value.data.empty() || value.data.back() != 0) return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i) {
        const unsigned char c = value.data[i];
        if (c == 0 || c == '\n' || c == '\r') return false;
    }
    return true;
}

std::string Format(const std::string& name, const RegistryValue& value)
{
    std::string line = (name.empty() ? std::string("@") : Quote(name)) + '=';
    if (HasStringForm(value)) {
        line += Quote(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else if (value.type == kRegDword && value.data.size() == 4) {
        char number[16];
        const uint32_t n =
            value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
        std::snprintf(number, sizeof number, "%08x", n);
        line += "dword:";
        line += number;
    } else {
        char prefix[24];
        if (value.type == kRegBinary) std::snprintf(prefix, sizeof prefix, "hex:");
        else std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        line += prefix;
        AppendHexBytes(line, value.data);
    }
    return line;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool IsKey(const Entry& entry, std::string_view key)
{
    return entry.kind == Entry::Kind::Section && EqualIgnoringAsciiCase(entry.name, key);
}

bool HasKey(const Store& store, std::string_view key)
{
    return std::any_of(
        store.entries.begin(), store.entries.end(), [key](const Entry& entry) { return IsKey(entry, key); });
}

// Indices of the value in every section of the key, in file order; the last one is in force.
std::vector<size_t> FindValue(const Store& store, std::string_view key, std::string_view name)
{
    std::vector<size_t> found;
    bool inKey = false;
    for (size_t i = 0; i < store.entries.size(); ++i) {
        const Entry& entry = store.entries[i];
        if (entry.kind == Entry::Kind::Section) inKey = IsKey(entry, key);
        else if (inKey && entry.kind == Entry::Kind::Value && EqualIgnoringAsciiCase(entry.name, name))
            found.push_back(i);
    }
    return found;
}

void AddKey(Store& store, const std::string& key)
{
    if (!store.entries.empty() && !Trim(store.entries.back().text).empty()) store.entries.push_back({});
    Entry section = OtherLine("[" + key + "]");
    section.kind = Entry::Kind::Section;
    section.name = key;
    store.entries.push_back(std::move(section));
    store.entries.push_back({});
}

void SetValue(Store& store, const std::string& key, const std::string& name, const RegistryValue& value)
{
    Entry entry{.kind = Entry::Kind::Value, .text = Format(name, value), .name = name, .value = value};
    const std::vector<size_t> found = FindValue(store, key, name);
    if (!found.empty()) {
        store.entries[found.back()] = std::move(entry);
        for (auto it = found.rbegin() + 1; it != found.rend(); ++it)
            store.entries.erase(store.entries.begin() + static_cast<std::ptrdiff_t>(*it));
        return;
    }
    if (!HasKey(store, key)) AddKey(store, key);
    // A new value goes after the last value of the key's last section, or right under its header.
    size_t at = 0;
    bool inKey = false;
    for (size_t i = 0; i < store.entries.size(); ++i) {
        const Entry& e = store.entries[i];
        if (e.kind == Entry::Kind::Section) inKey = IsKey(e, key);
        if (inKey && e.kind != Entry::Kind::Other) at = i + 1;
    }
    store.entries.insert(store.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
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

// Keeps the unreadable file under a name not yet taken; the original stays in place until the
// rename of the new store replaces it, so no moment is without a store.
bool KeepCorruptFile(const std::string& path)
{
    for (int n = 0; n < kCorruptNamesTried; ++n) {
        std::string aside = path + ".corrupt";
        if (n > 0) aside += '.' + std::to_string(n);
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
    if (store.corrupt && !KeepCorruptFile(path)) return false;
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
