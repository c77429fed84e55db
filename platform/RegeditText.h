#pragma once
// The settings store's text, apart from its file: REGEDIT4 lines read into entries and written
// back as they were read, and a value set among them. The text is read line by line: a line that
// cannot be read is kept as it is and gives no value, and the others read all the same.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsStore.h"

namespace platform::regedit {

// One logical line of the file. Untouched entries are written back with their text as read.
struct Entry {
    // Other: the header, a blank line or a comment. Unreadable: a line that does not read (a value
    // outside any readable section among them); it has no name and no value.
    enum class Kind { Other, Section, Value, Unreadable };
    Kind kind = Kind::Other;
    std::string text; // continuation lines included, without the final line break
    std::string name; // of the section or the value
    RegistryValue value;
};

struct Store {
    std::vector<Entry> entries;
    // Part of the file on disk could not be read: the file is kept aside before a save replaces it.
    bool corrupt = false;
};

// Every text reads. A line ends at its line feed, any carriage returns before it going with the
// break. An empty file is the store without keys. A file without the REGEDIT4 header is too, and
// is corrupt: none of its lines is kept, since written under a header they would be read as values
// they never were (the copy kept aside holds them).
Store Parse(std::string_view content);
// The text of the entries, each line ended by a line break.
std::string Serialize(const std::vector<Entry>& entries);
// The text of a store without keys: the header and an empty line.
std::vector<Entry> EmptyStore();

// Key and value names are compared without regard to ASCII case, as in the classic registry.
bool HasKey(const Store& store, std::string_view key);
void AddKey(Store& store, const std::string& key);
// Indices of the value in every section of the key, in file order; the last one is in force.
std::vector<size_t> FindValue(const Store& store, std::string_view key, std::string_view name);
// The value in force becomes value (its other copies go); a new value goes after the key's last
// value, the key added when missing.
void SetValue(Store& store, const std::string& key, const std::string& name, const RegistryValue& value);

// Names with a line break cannot be written as one line.
bool HasLineBreak(std::string_view s);

} // namespace platform::regedit
