// libFuzzer target for the settings store's text: the parser and the writer, on text (no file per
// input).
//
// A file that does not parse is a normal outcome (the store counts it as empty and keeps it
// aside). A file that does parse must survive what the store does with it: written back, it reads
// as the same entries; and with one value set, it reads back that value while every other value
// in force stays as it was. A store that misreads what it wrote loses the user's settings.
#include "platform/RegeditText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::regedit::Entry;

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

// The value in force for every key and name: the last one in file order.
std::map<std::pair<std::string, std::string>, platform::RegistryValue> InForce(const std::vector<Entry>& entries)
{
    std::map<std::pair<std::string, std::string>, platform::RegistryValue> values;
    std::string key;
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::Section) key = Folded(e.name);
        else if (e.kind == Entry::Kind::Value) values[{key, Folded(e.name)}] = e.value;
    }
    return values;
}

// Parses what the store would write for these entries; it must parse.
std::vector<Entry> Reread(const std::vector<Entry>& entries)
{
    std::vector<Entry> reread;
    Require(platform::regedit::Parse(platform::regedit::Serialize(entries), reread));
    return reread;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Entry> entries;
    if (!platform::regedit::Parse({reinterpret_cast<const char*>(data), size}, entries)) return 0;

    // Written back untouched: the same entries (only a comment's trailing carriage return may go).
    const std::vector<Entry> reread = Reread(entries);
    Require(reread.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        Require(reread[i].kind == entries[i].kind && reread[i].name == entries[i].name
                && reread[i].value == entries[i].value);

    // One value set, as RegistryKey::Set does: the file's last value (any name, type and data the
    // text can hold) into its first key, which may already hold it, or the application's own key
    // and default value when the file has none.
    std::string key = "HKEY_LOCAL_MACHINE\\Glowra";
    std::string name;
    platform::RegistryValue value = platform::StringValue("");
    for (const Entry& e : entries)
        if (e.kind == Entry::Kind::Section) {
            key = e.name;
            break;
        }
    for (const Entry& e : entries)
        if (e.kind == Entry::Kind::Value) {
            name = e.name;
            value = e.value;
        }
    // RegistryKey refuses these names before it reads the file.
    if (platform::regedit::HasLineBreak(key) || platform::regedit::HasLineBreak(name)) return 0;
    auto expected = InForce(entries);
    expected[{Folded(key), Folded(name)}] = value;
    platform::regedit::Store store{entries};
    platform::regedit::SetValue(store, key, name, value);
    Require(InForce(Reread(store.entries)) == expected);
    return 0;
}
