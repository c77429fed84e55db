// The settings store's text: REGEDIT4 lines read into entries and written back, and a value set
// among them. Nothing here touches a file.
#include "platform/RegeditText.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <cstdio>

namespace platform::regedit {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr size_t kHexLineWidth = 76; // wrap long hex data as the classic editor does, near 80 columns
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF"; // some editors put it before the header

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

// Lines that hex data does not continue onto: blank ones, and those that begin something of their
// own. Stopping there lets a broken value lose only itself, and keeps a value or a key that a save
// writes after a continued line from being read into it.
bool EndsContinuation(std::string_view line)
{
    line = Trim(line);
    return line.empty() || line.front() == '"' || line.front() == '@' || line.front() == '[' || line.front() == ';';
}

// The data after "hex" (continuation breaks removed): ":" and the bytes, or "(type):" and the bytes.
bool ParseHexData(std::string_view rest, RegistryValue& value)
{
    value.type = kRegBinary;
    if (rest.starts_with('(')) {
        const auto close = rest.find(')');
        if (close == std::string_view::npos || !ParseHex(rest.substr(1, close - 1), 8, value.type)) return false;
        rest.remove_prefix(close + 1);
    }
    if (!rest.starts_with(':')) return false;
    return ParseHexBytes(rest.substr(1), value.data);
}

// A quoted text or dword data, which take one line.
bool ParseLineData(std::string_view data, RegistryValue& value)
{
    if (!data.empty() && data.front() == '"') {
        std::string text;
        size_t end = 0;
        if (!ParseQuoted(data, end, text) || end != data.size()) return false;
        value = StringValue(text);
        return true;
    }
    uint32_t number;
    if (!StartsWithNoCase(data, "dword:") || !ParseHex(data.substr(6), 8, number)) return false;
    value.type = kRegDword;
    for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<unsigned char>(number >> shift));
    return true;
}

// Reads the value whose first line is lines[i] into entry: its text, name and value. Hex data may
// go on over further lines, each but the last ending with a backslash; i is left on the value's
// last line, also when the value does not read, so that its continuation lines go with it.
bool ParseValue(const std::vector<std::string_view>& lines, size_t& i, Entry& entry)
{
    const std::string_view line = Trim(lines[i]);
    entry.text = lines[i];
    size_t pos = 0;
    if (line.front() == '@') pos = 1;
    else if (!ParseQuoted(line, pos, entry.name)) return false;
    const auto equals = line.find_first_not_of(" \t", pos);
    if (equals == std::string_view::npos || line[equals] != '=') return false;
    const std::string_view data = Trim(line.substr(equals + 1));
    if (!StartsWithNoCase(data, "hex")) return ParseLineData(data, entry.value);

    std::string joined(data.substr(3));
    while (joined.ends_with('\\')) {
        joined.pop_back();
        if (i + 1 == lines.size() || EndsContinuation(lines[i + 1])) break;
        entry.text += '\n';
        entry.text += lines[++i];
        joined += Trim(lines[i]);
    }
    return ParseHexData(joined, entry.value);
}

Entry OtherLine(std::string text)
{
    Entry entry;
    entry.text = std::move(text);
    return entry;
}

Entry Unreadable(std::string text)
{
    Entry entry;
    entry.kind = Entry::Kind::Unreadable;
    entry.text = std::move(text);
    return entry;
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

std::vector<std::string_view> SplitLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        while (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
    }
    return lines;
}

// The logical line that starts at lines[i], i left on its last line. A value is read only inside
// a section; after a section line that does not read, the values belong to no key we know.
Entry ReadLine(const std::vector<std::string_view>& lines, size_t& i, bool& inSection)
{
    const std::string_view line = Trim(lines[i]);
    if (line.empty() || line.front() == ';') return OtherLine(std::string(lines[i]));
    if (line.front() == '[') {
        inSection = line.ends_with(']') && line.size() >= 3;
        if (!inSection) return Unreadable(std::string(lines[i]));
        Entry section = OtherLine(std::string(lines[i]));
        section.kind = Entry::Kind::Section;
        section.name = line.substr(1, line.size() - 2);
        return section;
    }
    if (line.front() != '"' && line.front() != '@') return Unreadable(std::string(lines[i]));
    Entry entry;
    if (!ParseValue(lines, i, entry) || !inSection) return Unreadable(std::move(entry.text));
    entry.kind = Entry::Kind::Value;
    return entry;
}

// A section line, read or not: the values after one that does not read belong to no key.
bool OpensSection(const Entry& entry)
{
    return entry.kind == Entry::Kind::Section
           || (entry.kind == Entry::Kind::Unreadable && Trim(entry.text).starts_with('['));
}

// An entry whose last line ends with a backslash, which the line after it may continue.
bool Continued(const Entry& entry)
{
    const std::string_view text = entry.text;
    return Trim(text.substr(text.rfind('\n') + 1)).ends_with('\\');
}

bool IsKey(const Entry& entry, std::string_view key)
{
    return entry.kind == Entry::Kind::Section && EqualIgnoringAsciiCase(entry.name, key);
}

// An older copy of a value goes. After a continued line a blank line takes its place, lest the
// line after the copy be read into the continued one.
void RemoveCopy(std::vector<Entry>& entries, size_t at)
{
    if (at > 0 && Continued(entries[at - 1])) entries[at] = OtherLine({});
    else entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

Store Parse(std::string_view content)
{
    if (content.empty()) return {EmptyStore()};
    const std::vector<std::string_view> lines = SplitLines(content);
    std::string_view header = lines[0];
    if (header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
    if (Trim(header) != kHeader) return {EmptyStore(), true};

    Store store;
    store.entries.push_back(OtherLine(std::string(lines[0])));
    bool inSection = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        Entry entry = ReadLine(lines, i, inSection);
        store.corrupt = store.corrupt || entry.kind == Entry::Kind::Unreadable;
        store.entries.push_back(std::move(entry));
    }
    return store;
}

std::vector<Entry> EmptyStore()
{
    return {OtherLine(std::string(kHeader)), OtherLine({})};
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

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool HasKey(const Store& store, std::string_view key)
{
    return std::any_of(
        store.entries.begin(), store.entries.end(), [key](const Entry& entry) { return IsKey(entry, key); });
}

std::vector<size_t> FindValue(const Store& store, std::string_view key, std::string_view name)
{
    std::vector<size_t> found;
    bool inKey = false;
    for (size_t i = 0; i < store.entries.size(); ++i) {
        const Entry& entry = store.entries[i];
        if (OpensSection(entry)) inKey = IsKey(entry, key);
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
        for (auto it = found.rbegin() + 1; it != found.rend(); ++it) RemoveCopy(store.entries, *it);
        return;
    }
    if (!HasKey(store, key)) AddKey(store, key);
    // A new value goes after the last value of the key's last section, or right under its header.
    size_t at = 0;
    bool inKey = false;
    for (size_t i = 0; i < store.entries.size(); ++i) {
        const Entry& e = store.entries[i];
        if (OpensSection(e)) inKey = IsKey(e, key);
        if (inKey && e.kind != Entry::Kind::Other) at = i + 1;
    }
    store.entries.insert(store.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

} // namespace platform::regedit
