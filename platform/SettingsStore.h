#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Value types, numbered as in REGEDIT4 files.
constexpr uint32_t kRegNone = 0, kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4;

struct RegistryValue {
    uint32_t type = kRegNone;
    std::vector<unsigned char> data; // a string's data holds its bytes and the terminating zero

    bool operator==(const RegistryValue&) const = default;
};

// A kRegSz (or kRegExpandSz) value holding text and its terminating zero.
RegistryValue StringValue(const std::string& text, uint32_t type = kRegSz);

// $XDG_CONFIG_HOME/glowra/registry.reg (XDG_CONFIG_HOME when absolute, else $HOME/.config), read
// from the environment at each call; empty when there is no home folder.
std::string SettingsStorePath();

// One key of the settings store: a text file in the REGEDIT4 format, [KEY\PATH] sections holding
// "Name"="text", "Name"=dword:0000012c and "Name"=hex(N):.. lines. Sections, values and comments
// that Glowra does not touch are kept as they are. Nothing is cached: every call reads the file.
//
// The file is read line by line: a line that cannot be read (an inline comment after a value, an
// unknown escape, a deletion line "Name"=-, a value outside any section) gives no value and hides
// no copy before it, the others read as usual, and saves write it back as it was. A file without the REGEDIT4 header counts as a
// store without keys, and its lines are not written back; an empty file is a store without keys.
// A file with a line that cannot be read, or without the header, is kept under a fresh
// <file>.corrupt name just before a save first replaces it, so its original is never lost; later
// saves keep no further copy until a new line that cannot be read appears. A UTF-8 byte-order mark
// before the header is allowed. A store that is a symbolic link is read and replaced where the
// link points, the link kept; anything but a regular file there (a FIFO, a folder, a device) is a
// store that cannot be opened.
class RegistryKey {
public:
    // Opens keyPath (as written between the brackets, e.g. "HKEY_LOCAL_MACHINE\\Glowra") with full
    // access, creating the folder, the file and the key when missing. std::nullopt when the store
    // cannot be created or replaced: a read-only file, or a folder where it cannot be replaced.
    static std::optional<RegistryKey> OpenOrCreate(const std::string& storePath, const std::string& keyPath);

    // std::nullopt when the value (or the key) is absent or the file cannot be read. The empty name
    // is the key's default value, written "@".
    [[nodiscard]] std::optional<RegistryValue> Query(const std::string& valueName) const;

    // Replaces the whole file atomically (temporary file, fsync, rename), keeping its permission bits.
    // False on any failure, leaving the file as it was. Saves into one folder take turns, and each
    // first removes the temporary files that a killed save left there.
    bool Set(const std::string& valueName, const RegistryValue& value);
    // The values in this order, in one replace of the file: all of them or, on failure, none.
    bool Set(const std::vector<std::pair<std::string, RegistryValue>>& values);

private:
    RegistryKey(std::string storePath, std::string keyPath);

    std::string storePath_;
    std::string keyPath_;
};

} // namespace platform
