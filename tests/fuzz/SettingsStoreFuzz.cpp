// libFuzzer target for the settings store's text: the parser and the writer, on text (no file per
// input).
//
// Every text reads, line by line. A file with the REGEDIT4 header is kept whole: written back, it
// is the text as read (carriage returns before a line break dropped, a final line break added),
// and it reads back as the same entries. A line that cannot be read gives no value, and a file
// with one is marked to be kept aside. A file without the header is the store without keys. With
// one value set, the file reads back that value, every other value in force stays as it was, and
// the lines that cannot be read stay, unchanged and unreadable. A store that misreads what it
// wrote loses the user's settings.
#include "platform/RegeditText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using platform::regedit::Entry;
using platform::regedit::Store;
using Kind = Entry::Kind;

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Lower-cased as the store compares key and value names: ASCII letters only.
std::string Folded(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The text as the store writes back a file it kept whole: every line ended by one line feed.
std::string Normalized(std::string_view content)
{
    std::string text;
    while (!content.empty()) {
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        while (line.ends_with('\r')) line.remove_suffix(1);
        text.append(line).push_back('\n');
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
    }
    return text;
}

bool HasHeader(std::string_view content)
{
    std::string_view first = content.substr(0, content.find('\n'));
    while (first.ends_with('\r')) first.remove_suffix(1);
    if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
    return Trimmed(first) == "REGEDIT4";
}

bool Same(const Entry& a, const Entry& b)
{
    return a.kind == b.kind && a.text == b.text && a.name == b.name && a.value == b.value;
}

bool SameStore(const Store& a, const Store& b)
{
    return a.corrupt == b.corrupt && a.entries.size() == b.entries.size()
           && std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), Same);
}

bool HasUnreadable(const Store& store)
{
    return std::any_of(
        store.entries.begin(), store.entries.end(), [](const Entry& e) { return e.kind == Kind::Unreadable; });
}

std::vector<std::string> UnreadableTexts(const Store& store)
{
    std::vector<std::string> texts;
    for (const Entry& e : store.entries)
        if (e.kind == Kind::Unreadable) texts.push_back(e.text);
    return texts;
}

// A line that cannot be read has no name and no value; a value comes after a section line that
// reads, with no section line that does not between them.
void RequireWellFormed(const Store& store)
{
    bool inSection = false;
    for (const Entry& e : store.entries) {
        if (e.kind == Kind::Section) inSection = true;
        if (e.kind == Kind::Unreadable) {
            Require(e.name.empty() && e.value == platform::RegistryValue{});
            if (Trimmed(e.text).starts_with('[')) inSection = false;
        }
        if (e.kind == Kind::Value) Require(inSection);
    }
}

// The value in force for every key and name: the last one in file order.
std::map<std::pair<std::string, std::string>, platform::RegistryValue> InForce(const std::vector<Entry>& entries)
{
    std::map<std::pair<std::string, std::string>, platform::RegistryValue> values;
    std::string key;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Section) key = Folded(e.name);
        else if (e.kind == Kind::Value) values[{key, Folded(e.name)}] = e.value;
    }
    return values;
}

Store Reread(const std::vector<Entry>& entries)
{
    return platform::regedit::Parse(platform::regedit::Serialize(entries));
}

// One value set, as RegistryKey::Set does: read back, it is in force, every other value in force
// stays, and so does every line that cannot be read.
void RequireSetKeepsTheRest(
    const Store& read, const std::string& key, const std::string& name, const platform::RegistryValue& value)
{
    // RegistryKey refuses these names before it reads the file.
    if (platform::regedit::HasLineBreak(key) || platform::regedit::HasLineBreak(name)) return;
    auto expected = InForce(read.entries);
    expected[{Folded(key), Folded(name)}] = value;
    Store store = read;
    platform::regedit::SetValue(store, key, name, value);
    const Store reread = Reread(store.entries);
    Require(InForce(reread.entries) == expected);
    Require(UnreadableTexts(reread) == UnreadableTexts(read));
    Require(reread.corrupt == read.corrupt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const Store read = platform::regedit::Parse(content);
    const std::string written = platform::regedit::Serialize(read.entries);
    RequireWellFormed(read);
    if (content.empty() || !HasHeader(content)) {
        // The store without keys; corrupt unless there was nothing at all.
        Require(written == platform::regedit::Serialize(platform::regedit::EmptyStore()));
        Require(!HasUnreadable(read) && read.corrupt == !content.empty());
        return 0;
    }
    Require(written == Normalized(content));
    Require(read.corrupt == HasUnreadable(read));
    Require(SameStore(Reread(read.entries), read));

    // The file's last value (any name, type and data the text can hold) into its first key, which
    // may already hold it, or the application's own key and default value when the file has none;
    // and the same value into a key the file most likely lacks, which is added.
    std::string key = "HKEY_LOCAL_MACHINE\\Glowra";
    std::string name;
    platform::RegistryValue value = platform::StringValue("");
    for (const Entry& e : read.entries)
        if (e.kind == Kind::Section) {
            key = e.name;
            break;
        }
    for (const Entry& e : read.entries)
        if (e.kind == Kind::Value) {
            name = e.name;
            value = e.value;
        }
    RequireSetKeepsTheRest(read, key, name, value);
    RequireSetKeepsTheRest(read, key + "\\Fuzz", name, value);
    return 0;
}
