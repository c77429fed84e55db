/*
 * Runs RegistryKey and SettingsStorePath against real files and compares the resulting bytes, file
 * names, modes and link types with what is expected. Most tests put a store in a temporary folder,
 * open one key with OpenOrCreate, call Set or Query, and then look at the file itself or read it
 * back through a second open. The expected behaviour has three parts: a save replaces the whole
 * file by a rename, lines that do not read stay in place while a copy of the file goes to a
 * ".corrupt" name, and a store that cannot be replaced does not open. Later tests bring in links,
 * FIFOs, sockets, a killed process and another user, so they depend on POSIX calls and on Linux
 * inotify.
 */
#include "platform/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>

namespace platform {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteFile;
using Bytes = std::vector<unsigned char>;

// A subkey such as HKEY_LOCAL_MACHINE\Glowra\Sub is a section of its own, and its values do not
// belong to this key.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\Glowra";
// The exact bytes of a store that holds the key and no values. The blank line at the end closes
// the section, and new values are written before it, not after it.
constexpr const char* kEmptyStore = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\n";

// Gives bare names in sorted order, including those that start with a dot, so comparing the whole
// set also reveals temporary files and extra copies that a save left behind.
std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Reads through a newly opened key, so the result comes from the file and not from a key object
// the test already holds. The open adds the key when the store lacks it, so compare the file's
// bytes before calling this if the key may be absent.
std::optional<RegistryValue> QueryFresh(const std::string& store, const std::string& name)
{
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one. A
    // failed open is recorded here and the caller then sees nullopt, the same as for an absent
    // value.
    EXPECT_TRUE(key.has_value());
    return key ? key->Query(name) : std::nullopt;
}

// An unset, an empty and a relative XDG_CONFIG_HOME all fall back to .config under HOME. The last
// row also changes HOME, so a path remembered from an earlier row would fail.
TEST(SettingsStorePath, FollowsTheEnvironmentAtEachCall)
{
    const struct {
        const char* config;
        const char* home;
        std::string expected;
    } rows[] = {
        {"/etc/xdg-user", "/home/ann", "/etc/xdg-user/glowra/registry.reg"},
        {nullptr, "/home/ann", "/home/ann/.config/glowra/registry.reg"},
        {"", "/home/ann", "/home/ann/.config/glowra/registry.reg"},
        {"relative/config", "/home/bob", "/home/bob/.config/glowra/registry.reg"},
    };
    for (const auto& row : rows) {
        ScopedEnv config("XDG_CONFIG_HOME", row.config);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(SettingsStorePath(), row.expected) << (row.config ? row.config : "(unset)");
    }
}

// The two folders above the store do not exist yet, so the open has to create config, then glowra,
// then the file.
TEST(RegistryKey, FirstOpenCreatesFolderFileAndKey)
{
    TempFolder temp;
    const std::string store = temp / "config/glowra/registry.reg";
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(ReadFile(store), kEmptyStore);
    EXPECT_EQ(key->Query("Path"), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    // The mask keeps the permission bits together with setuid, setgid and sticky. A new store can
    // be read and written by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(key->Set("Path", StringValue("/home/ann/Pictures")));
    // The value lands between the section line and the blank line that ends the section.
    EXPECT_EQ(ReadFile(store), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\"Path\"=\"/home/ann/Pictures\"\n\n");
    // Opening an existing key writes nothing.
    const auto before = ReadFile(store);
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey));
    EXPECT_EQ(ReadFile(store), before);
}

// Registry text normally carries its terminating zero as part of the data, so Text("ab") is the
// three bytes 61 62 00. Passing false leaves the zero out, which the quoted form cannot express.
Bytes Text(const std::string& s, bool terminated = true)
{
    Bytes bytes(s.begin(), s.end());
    if (terminated) bytes.push_back(0);
    return bytes;
}

TEST(RegistryKey, EveryTypeRoundTrips)
{
    // Dword data is little endian: the bytes 2c 01 00 00 are 0x12c and are written as
    // dword:0000012c. Data of a dword type that is not four bytes long falls back to hex(4), and
    // the empty name is written as @. Types without a form of their own use hex with the type
    // number in hex digits, so type 11 becomes hex(b).
    const struct {
        const char* name;
        RegistryValue value;
        std::string line; // as written in the file
    } rows[] = {
        {"Delay", {kRegSz, Text("5000")}, R"("Delay"="5000")"},
        {"Empty", {kRegSz, Text("")}, R"("Empty"="")"},
        {"Quoted", {kRegSz, Text(R"(C:\Pics\"best"\)")}, R"("Quoted"="C:\\Pics\\\"best\"\\")"},
        {R"(Na"me\)", {kRegSz, Text("x")}, R"("Na\"me\\"="x")"},
        {"", {kRegSz, Text("default")}, R"(@="default")"},
        {"Utf8", {kRegSz, Text("/home/ann/Bilder/\xc3\xa9t\xc3\xa9")},
            "\"Utf8\"=\"/home/ann/Bilder/\xc3\xa9t\xc3\xa9\""},
        // Texts that the quoted form cannot hold keep their bytes in hex.
        {"TwoLines", {kRegSz, Text("a\nb")}, R"("TwoLines"=hex(1):61,0a,62,00)"},
        {"NoZero", {kRegSz, Text("ab", false)}, R"("NoZero"=hex(1):61,62)"},
        {"NoData", {kRegSz, {}}, R"("NoData"=hex(1):)"},
        {"Inner", {kRegSz, {'a', 0, 'b', 0}}, R"("Inner"=hex(1):61,00,62,00)"},
        {"Expand", {kRegExpandSz, Text("%HOME%")}, R"("Expand"=hex(2):25,48,4f,4d,45,25,00)"},
        {"Number", {kRegDword, {0x2c, 0x01, 0, 0}}, R"("Number"=dword:0000012c)"},
        {"Top", {kRegDword, {0xff, 0xff, 0xff, 0xff}}, R"("Top"=dword:ffffffff)"},
        {"Short", {kRegDword, {1, 2, 3}}, R"("Short"=hex(4):01,02,03)"},
        {"Binary", {kRegBinary, {0, 0x7f, 0x80, 0xff}}, R"("Binary"=hex:00,7f,80,ff)"},
        {"NoBytes", {kRegBinary, {}}, R"("NoBytes"=hex:)"},
        {"None", {kRegNone, {1}}, R"("None"=hex(0):01)"},
        {"Multi", {7, {'a', 0, 0}}, R"("Multi"=hex(7):61,00,00)"},
        {"Qword", {11, {1, 2, 3, 4, 5, 6, 7, 8}}, R"("Qword"=hex(b):01,02,03,04,05,06,07,08)"},
    };
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    // All rows go into the same store, so each Set also has to carry along the values written
    // before it, whatever their form.
    for (const auto& row : rows) {
        auto key = RegistryKey::OpenOrCreate(store, kKey);
        ASSERT_TRUE(key.has_value());
        ASSERT_TRUE(key->Set(row.name, row.value)) << row.name;
        // The line breaks on both sides make this a match of the whole line. Without them a longer
        // line that merely contains the expected text would pass.
        EXPECT_NE(ReadFile(store).find("\n" + row.line + "\n"), std::string::npos) << row.line << "\n"
                                                                                   << ReadFile(store);
    }
    // Every value is still there after all the others were written, read by a fresh open.
    for (const auto& row : rows) EXPECT_EQ(QueryFresh(store, row.name), row.value) << row.line;
}

// Wrapping matters for reading as much as for looks: the data is spread over continued lines and
// has to come back as one value.
TEST(RegistryKey, LongHexDataIsWrappedAndReadBack)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    RegistryValue value{kRegBinary, {}};
    // The cast wraps after 255, so byte 256 is 0 again and the 300 bytes cover every byte value at
    // least once.
    for (int i = 0; i < 300; ++i) value.data.push_back(static_cast<unsigned char>(i));
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Blob", value));

    const std::string content = ReadFile(store);
    // Walks the file line by line. The length end - start leaves out the line break, and text
    // after the last line break would not be looked at.
    size_t lines = 0;
    for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        EXPECT_LE(end - start, 80u) << content.substr(start, end - start);
    // 300 bytes need 600 digits and 299 commas, 899 characters in all. At no more than 80 to a
    // line that takes at least 12 lines, so a count of 10 or less means data is missing.
    EXPECT_GT(lines, 10u);
    // A continued line ends in a comma and a backslash, and the next one is indented by two
    // spaces.
    EXPECT_NE(content.find(",\\\n  "), std::string::npos);
    EXPECT_EQ(QueryFresh(store, "Blob"), value);
}

// The reader accepts more than Set writes: CRLF line ends, comments, any case in key names and
// type words, spaces around names, equals signs and commas, and continuation lines indented by
// spaces or a tab.
TEST(RegistryKey, ReadsHandWrittenForms)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    // DWORD:12C has three digits instead of eight and still reads as 0x12c, the bytes 2c 01 00 00.
    // The section line differs from kKey in case, so opening the key must find it and not add a
    // second one.
    WriteFile(store, "REGEDIT4\r\n"
                     "\r\n"
                     "; written by hand\r\n"
                     "[hkey_local_machine\\GLOWRA]\r\n"
                     "  \"Spaced\" = \"a b\"  \r\n"
                     "\"Short\"=DWORD:12C\r\n"
                     "\"Upper\"=HEX(2):41,42 , 00\r\n"
                     "\"Wrapped\"=hex:01,02,\\\r\n"
                     "  03,04,\\\r\n"
                     "\t05\r\n"
                     "\"delay\"=\"1000\"\r\n"
                     "\"Delay\"=\"2000\"\r\n");
    const struct {
        const char* name;
        RegistryValue value;
    } rows[] = {
        {"Spaced", StringValue("a b")}, {"Short", {kRegDword, {0x2c, 0x01, 0, 0}}},
        {"upper", {kRegExpandSz, Text("AB")}}, {"Wrapped", {kRegBinary, {1, 2, 3, 4, 5}}},
        {"DELAY", StringValue("2000")}, // names ignore case; the later line wins
    };
    for (const auto& row : rows) EXPECT_EQ(QueryFresh(store, row.name), row.value) << row.name;
    // The five opens above found the key, so the comment and the hand-made layout must still be
    // there.
    EXPECT_NE(ReadFile(store).find("; written by hand"), std::string::npos)
        << "a valid file is not rewritten by an open";
}

TEST(RegistryKey, SetChangesOnlyItsOwnLine)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    // The other key also has a Delay, and its Blob runs over two lines. A search by value name
    // alone, or one that loses track of continued lines, would change this part.
    const std::string head = "REGEDIT4\n"
                             "\n"
                             "; comments stay\n"
                             "[HKEY_CURRENT_USER\\Other]\n"
                             "\"Delay\"=\"untouched\"\n"
                             "\"Blob\"=hex:01,\\\n"
                             "    02\n"
                             "\n"
                             "[HKEY_LOCAL_MACHINE\\Glowra]\n";
    // The name of this section begins with the whole name of the key, so matching by prefix would
    // take its values for the key's own.
    const std::string tail = "\n"
                             "[HKEY_LOCAL_MACHINE\\Glowra\\Sub]\n"
                             "@=\"sub\"\n";
    WriteFile(store, head + "\"Path\"=\"/old\"\n\"Delay\"=\"5000\"\n" + tail);

    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->Set("Delay", StringValue("7500")));
    // A name the key does not have yet goes after the key's last value and before the blank line,
    // not at the end of the file.
    ASSERT_TRUE(key->Set("Frames", StringValue("1")));
    EXPECT_EQ(ReadFile(store), head + "\"Path\"=\"/old\"\n\"Delay\"=\"7500\"\n\"Frames\"=\"1\"\n" + tail);
}

// Delay and DELAY are the same name. Set must leave one line, spelled as the caller gave it,
// because a second one further down would win at the next read.
TEST(RegistryKey, DuplicateNameIsSetOnce)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    WriteFile(store, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\"Delay\"=\"1\"\n\"Path\"=\"/p\"\n\"DELAY\"=\"2\"\n");
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Delay", StringValue("3")));
    EXPECT_EQ(ReadFile(store), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\"Path\"=\"/p\"\n\"Delay\"=\"3\"\n");
}

TEST(RegistryKey, NewKeyIsAddedAfterOtherSections)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    const std::string other = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n\"A\"=\"1\""; // no final line break
    WriteFile(store, other);
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey));
    // The missing line break is supplied first and a blank line follows. Otherwise the new section
    // line would be glued to the value of A and neither would read.
    EXPECT_EQ(ReadFile(store), other + "\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\n");
    EXPECT_EQ(QueryFresh(store, "A"), std::nullopt) << "a value of another key";
}

// The six settings as a user might have them, each different from its default.
const std::pair<std::string, std::string> kSix[] = {{"Path", "/home/ann/Pictures"}, {"Delay", "3000"},
    {"Randomize", "0"}, {"Frames", "0"}, {"AutoPlay", "0"}, {"FillScreen", "1"}};

// A store holding the six under the key, the line of the one named replaced by line (nothing
// replaced when no value has that name).
std::string SixWith(const std::string& name, const std::string& line)
{
    // A caller that wants the plain six passes two empty strings, since none of the names is
    // empty.
    std::string content = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    for (const auto& [value, text] : kSix)
        content += (value == name ? line : "\"" + value + "\"=\"" + text + "\"") + "\n";
    return content;
}

// Replaces the first occurrence. Text that is not found fails the test, so a misspelled pattern
// cannot quietly leave a row with undamaged content.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// One damaged line must cost one value, both when reading and when saving. Each row damages the
// store in one way and names the value that is then absent.
TEST(RegistryKey, LineThatCannotBeReadLosesOnlyItsOwnValue)
{
    // The six without Delay. The row that puts Delay before the first section starts from this, so
    // that no readable Delay remains under the key.
    const std::string five = Replaced(SixWith("", ""), "\"Delay\"=\"3000\"\n", "");
    // Some rows damage a line outside the six, such as Other, X or Blob, and then all six must
    // still read. Where Delay is hex:01 followed by a comma and a backslash, the next line is
    // Randomize. It holds no hex bytes, so it must be read as a value of its own and not be
    // swallowed as a continuation.
    const struct {
        const char* what;
        std::string content;
        const char* lost; // the value that reads as absent
    } rows[] = {
        {"inline comment", SixWith("Delay", R"("Delay"="3000" ; three seconds)"), "Delay"},
        {"unknown escape in another value", SixWith("Delay", "\"Delay\"=\"3000\"\n\"Other\"=\"a\\qb\""), "Other"},
        {"deletion line", SixWith("Delay", R"("Delay"=-)"), "Delay"},
        {"value before any section", Replaced(five, "REGEDIT4\n", "REGEDIT4\n\"Delay\"=\"3000\"\n"), "Delay"},
        {"section without its bracket",
            Replaced(SixWith("", ""), "REGEDIT4\n", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other\n\"X\"=\"1\"\n"), "X"},
        // Its values belong to no key we know, not to the key before it.
        {"section without its bracket after the key", SixWith("", "") + "[HKEY_CURRENT_USER\\Other\n\"Delay\"=\"1\"\n",
            "X"},
        {"unterminated text", SixWith("Delay", R"("Delay"="3000)"), "Delay"},
        {"lone backslash", SixWith("Path", R"("Path"="C:\Pics")"), "Path"},
        {"text after the value", SixWith("Delay", R"("Delay"="3000" trailing)"), "Delay"},
        {"name without quotes", SixWith("Delay", "Delay=3000"), "Delay"},
        {"dword too long", SixWith("Delay", R"("Delay"=dword:123456789)"), "Delay"},
        {"dword without digits", SixWith("Delay", R"("Delay"=dword:)"), "Delay"},
        {"hex byte of three digits", SixWith("Delay", R"("Delay"=hex:1ff)"), "Delay"},
        {"hex type not hex", SixWith("Delay", R"("Delay"=hex(zz):00)"), "Delay"},
        {"hex byte missing", SixWith("Delay", R"("Delay"=hex:01,,02)"), "Delay"},
        {"hex continued onto the next value", SixWith("Delay", R"("Delay"=hex:01,\)"), "Delay"},
        {"hex continued past the end", SixWith("", "") + "\"Blob\"=hex:01,02,\\\n", "Blob"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder temp;
        const std::string store = temp / "registry.reg";
        WriteFile(store, row.content);
        auto key = RegistryKey::OpenOrCreate(store, kKey);
        // Unlike a missing header, a line that does not read does not make the store count as
        // empty, so the key is found with its other values.
        ASSERT_TRUE(key.has_value());
        for (const auto& [name, text] : kSix) {
            if (name == row.lost) continue;
            EXPECT_EQ(key->Query(name), StringValue(text)) << name;
        }
        EXPECT_EQ(key->Query(row.lost), std::nullopt);

        // The first save keeps the file aside and writes the line that did not read back as it was.
        ASSERT_TRUE(key->Set("Randomize", StringValue("1")));
        EXPECT_EQ(ReadFile(store + ".corrupt"), row.content);
        // The expected text is the old content with the one line changed, so the damaged line has
        // to come through the save byte for byte.
        EXPECT_EQ(ReadFile(store), Replaced(row.content, "\"Randomize\"=\"0\"", "\"Randomize\"=\"1\""));
        // The line is still in the store, and already in the copy: the next save keeps no other.
        ASSERT_TRUE(key->Set("Frames", StringValue("1")));
        // An exact set of names: a registry.reg.corrupt.1 would mean that the second save copied
        // the same damage again.
        EXPECT_EQ(FolderNames(temp.Path()), (std::set<std::string>{"registry.reg", "registry.reg.corrupt"}));
        EXPECT_EQ(QueryFresh(store, "Frames"), StringValue("1"));
        EXPECT_EQ(QueryFresh(store, "Randomize"), StringValue("1"));
    }
}

// Under its own section line, broken, the six belong to no key: the open adds the key after them.
TEST(RegistryKey, KeysOwnSectionLineThatCannotBeReadLeavesNoValue)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    // Takes the closing bracket off the key's section line and leaves the six values below it
    // untouched.
    const std::string content = Replaced(SixWith("", ""), "Glowra]", "Glowra");
    WriteFile(store, content);
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    // Adding the key is itself a write, so the copy is made by the open, before any Set.
    EXPECT_EQ(ReadFile(store + ".corrupt"), content);
    EXPECT_EQ(ReadFile(store), content + "\n[HKEY_LOCAL_MACHINE\\Glowra]\n\n");
    for (const auto& [name, text] : kSix) EXPECT_EQ(key->Query(name), std::nullopt) << name;
}

// A copy is due when the store holds damage that no earlier copy has. Without that rule a line the
// user never repairs would produce another copy at every save.
TEST(RegistryKey, EachNewLineThatCannotBeReadIsKeptAsideOnce)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    const std::string first = SixWith("Delay", R"("Delay"="3000" ; three seconds)");
    WriteFile(store, first);
    // The key is opened anew for each save, so the second and third pass must recognise that the
    // damaged line has already been kept aside.
    for (int save = 0; save < 3; ++save)
        ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Frames", StringValue("1")));
    EXPECT_EQ(FolderNames(temp.Path()), (std::set<std::string>{"registry.reg", "registry.reg.corrupt"}));

    // The user adds another line that does not read: the store as it then is gets a copy of its own.
    const std::string second = ReadFile(store) + "\"Path\"=\"/home/ann/Bilder\" ; moved\n";
    // SixWith ends without a blank line, so the appended line still belongs to the key. It is a
    // second Path, this time with trailing text that makes it unreadable.
    WriteFile(store, second);
    for (int save = 0; save < 3; ++save)
        ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Frames", StringValue("0")));
    // The first copy still has its first content, so a later copy must take a new name and not
    // overwrite it.
    EXPECT_EQ(ReadFile(store + ".corrupt"), first);
    EXPECT_EQ(ReadFile(store + ".corrupt.1"), second);
    EXPECT_EQ(FolderNames(temp.Path()),
        (std::set<std::string>{"registry.reg", "registry.reg.corrupt", "registry.reg.corrupt.1"}));
    // The later line would win if it could be read. As it cannot, the earlier Path still counts.
    EXPECT_EQ(QueryFresh(store, "Path"), StringValue("/home/ann/Pictures"));
}

// The header must be the very first line, so even a blank line before it disqualifies the file, as
// does the header of another format version. Such a file is moved aside whole, and values that
// look readable in it are not taken over.
TEST(RegistryKey, FileWithoutTheHeaderIsKeptAsideAndReplaced)
{
    const char* contents[] = {
        "garbage",
        "\n",
        "\n\nREGEDIT4\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\"Delay\"=\"3000\"\n",
        "[HKEY_LOCAL_MACHINE\\Glowra]\n\"Delay\"=\"3000\"\n",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        TempFolder temp;
        const std::string store = temp / "registry.reg";
        WriteFile(store, content);
        auto key = RegistryKey::OpenOrCreate(store, kKey);
        ASSERT_TRUE(key.has_value());
        // Both the copy and the new empty store are there right after the open, before any Set.
        EXPECT_EQ(ReadFile(store + ".corrupt"), content);
        EXPECT_EQ(ReadFile(store), kEmptyStore);
        EXPECT_EQ(key->Query("Delay"), std::nullopt);
    }
}

// A file of zero length differs from one holding a single line break: there is nothing in it to
// lose, so it is filled in without making a copy.
TEST(RegistryKey, EmptyFileIsAStoreWithoutKeys)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    WriteFile(store, "");
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(ReadFile(store), kEmptyStore);
    EXPECT_EQ(FolderNames(temp.Path()), std::set<std::string>{"registry.reg"}) << "nothing to keep aside";
}

// A save must leave every line that read readable, and put its value where it reads.
TEST(RegistryKey, SetBesideLinesThatCannotBeReadKeepsEveryValue)
{
    const std::string head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    const struct {
        const char* what;
        std::string content;
    } rows[] = {
        // The older Delay goes; the line after it must not become a continuation of Blob.
        {"copy removed after a continued line", head + "\"Blob\"=hex:01\\\n\"Delay\"=\"1\"\njunk\n\"Delay\"=\"2\"\n"},
        // A new value goes into the key, not after the section that does not read.
        {"key followed by a section without its bracket",
            head + "\"Blob\"=hex:01\n[HKEY_CURRENT_USER\\Other\n\"X\"=\"1\"\n"},
        {"key ending in a continued line", head + "\"Blob\"=hex:01\\\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder temp;
        const std::string store = temp / "registry.reg";
        WriteFile(store, row.content);
        ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Delay", StringValue("3")));
        EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("3")) << ReadFile(store);
        // Blob is the single byte 01 in each row, even where its line ends in a backslash.
        // Whatever the save puts below that line must not be read as more of its data.
        EXPECT_EQ(QueryFresh(store, "Blob"), (RegistryValue{kRegBinary, {1}})) << ReadFile(store);
        EXPECT_EQ(QueryFresh(store, "X"), std::nullopt);
    }
}

// Each round overwrites the store with other content that has no header. The copies are numbered
// upwards from the plain name, and earlier ones stay as they were.
TEST(RegistryKey, LaterCorruptFilesTakeFreshNames)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    const char* contents[] = {"first", "second", "third"};
    for (const char* content : contents) {
        WriteFile(store, content);
        ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey));
    }
    EXPECT_EQ(ReadFile(store + ".corrupt"), "first");
    EXPECT_EQ(ReadFile(store + ".corrupt.1"), "second");
    EXPECT_EQ(ReadFile(store + ".corrupt.2"), "third");
}

// The open key saw a valid store, so its Query and Set must check the file again. Query finds
// nothing, while Set puts the broken content aside before it writes.
TEST(RegistryKey, FileCorruptedAfterOpenIsKeptWhenSetReplacesIt)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    WriteFile(store, "broken by someone else");
    EXPECT_EQ(key->Query("Path"), std::nullopt);
    ASSERT_TRUE(key->Set("Path", StringValue("/p")));
    EXPECT_EQ(ReadFile(store + ".corrupt"), "broken by someone else");
    EXPECT_EQ(QueryFresh(store, "Path"), StringValue("/p"));
}

TEST(RegistryKey, NothingIsCachedBetweenCalls)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    auto mine = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(mine.has_value());
    ASSERT_TRUE(mine->Set("Path", StringValue("/mine")));

    // Another writer changes the file behind our back.
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Delay", StringValue("9000")));
    // Adds a section behind the key, as another program sharing the file might do.
    WriteFile(store, ReadFile(store) + "[HKEY_CURRENT_USER\\Other]\n\"X\"=\"1\"\n");

    EXPECT_EQ(mine->Query("Delay"), StringValue("9000"));
    EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("9000"));
    // Set has to start from the file as it is now. Writing out what it saw at its own last save
    // would drop both Delay and the other section.
    ASSERT_TRUE(mine->Set("Frames", StringValue("0")));
    const std::string content = ReadFile(store);
    EXPECT_NE(content.find("\"Delay\"=\"9000\""), std::string::npos) << content;
    EXPECT_NE(content.find("[HKEY_CURRENT_USER\\Other]\n\"X\"=\"1\""), std::string::npos) << content;
}

TEST(RegistryKey, SetReplacesTheFileAtomically)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey));
    // A mode other than the 0600 of a new store shows whether a save carries the old file's mode
    // over to its replacement.
    ASSERT_EQ(chmod(store.c_str(), 0640), 0);
    const std::string before = ReadFile(store);
    // A reader that has the old file open keeps seeing the old file whole.
    const int oldFile = open(store.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldFile, 0);
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(key->Set("Delay", StringValue(std::to_string(i))));

    struct stat old {
    }, now{};
    ASSERT_EQ(fstat(oldFile, &old), 0);
    std::string oldContent(static_cast<size_t>(old.st_size), '\0');
    EXPECT_EQ(pread(oldFile, oldContent.data(), oldContent.size(), 0), old.st_size);
    close(oldFile);
    // The descriptor still refers to the old file. A rename over its name leaves it with no links,
    // while writing in place would leave the count at 1.
    EXPECT_EQ(old.st_nlink, 0u) << "written in place, not replaced";
    EXPECT_EQ(oldContent, before);
    ASSERT_EQ(stat(store.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    // The loop wrote 0 to 4, so the last save is the one that counts.
    EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("4"));
    EXPECT_EQ(FolderNames(temp.Path()), std::set<std::string>{"registry.reg"}) << "a temporary file was left";
}

TEST(RegistryKey, FailedSetLeavesTheFileAsItWas)
{
    TempFolder temp;
    const std::string store = temp / "glowra/registry.reg";
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->Set("Path", StringValue("/p")));
    const std::string before = ReadFile(store);
    // A line break in a name has no written form, so Set refuses it. In a value's data it is
    // allowed, because the data can go into hex.
    EXPECT_FALSE(key->Set("Two\nLines", StringValue("x")));
    EXPECT_EQ(ReadFile(store), before);
    EXPECT_EQ(FolderNames(temp / "glowra"), std::set<std::string>{"registry.reg"});

    // Set does not create the folder again. That is done by OpenOrCreate, so a key whose folder
    // has gone fails to save and finds no values.
    std::filesystem::remove_all(temp / "glowra");
    EXPECT_FALSE(key->Set("Path", StringValue("/p")));
    EXPECT_EQ(key->Query("Path"), std::nullopt);
}

// Renaming over the store's own path would turn the link into a plain file and leave the file it
// names out of date. The save must follow the links to the end and replace the file there,
// creating it when the last link dangles.
TEST(RegistryKey, LinkedStoreIsReplacedWhereItPointsAndStaysALink)
{
    // A relative target counts from the folder of its link: ../dotfiles/registry.reg in glowra
    // leads to dotfiles, and registry.reg in dotfiles/link.reg stays in dotfiles.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it names (relative to the folder)
        bool targetExists;
    } rows[] = {
        {"link to a store", {{"glowra/registry.reg", "../dotfiles/registry.reg"}}, true},
        {"dangling link", {{"glowra/registry.reg", "../dotfiles/registry.reg"}}, false},
        {"link to a dangling link",
            {{"glowra/registry.reg", "../dotfiles/link.reg"}, {"dotfiles/link.reg", "registry.reg"}}, false},
        {"absolute dangling link", {{"glowra/registry.reg", "@/dotfiles/registry.reg"}}, false},
    };
    for (const auto& row : rows) {
        TempFolder temp;
        mkdir((temp / "dotfiles").c_str(), 0755);
        mkdir((temp / "glowra").c_str(), 0755);
        for (const auto& [link, target] : row.links) {
            // The table is built before the temporary folder exists, so an absolute target starts
            // with @ as a placeholder: @/dotfiles/registry.reg becomes the folder's path followed
            // by /dotfiles/registry.reg.
            const std::string named = target.front() == '@' ? temp.Path() + target.substr(1) : target;
            ASSERT_EQ(symlink(named.c_str(), (temp / link).c_str()), 0) << row.name;
        }
        if (row.targetExists) WriteFile(temp / "dotfiles/registry.reg", kEmptyStore);
        auto key = RegistryKey::OpenOrCreate(temp / "glowra/registry.reg", kKey);
        ASSERT_TRUE(key) << row.name;
        ASSERT_TRUE(key->Set("Path", StringValue("/p"))) << row.name;
        for (const auto& [link, target] : row.links) {
            struct stat st {};
            // lstat looks at the link itself; stat would follow it and report the file behind it.
            ASSERT_EQ(lstat((temp / link).c_str(), &st), 0) << row.name;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << row.name << ": " << link << " is no longer a link";
        }
        EXPECT_NE(ReadFile(temp / "dotfiles/registry.reg").find("\"Path\"=\"/p\""), std::string::npos) << row.name;
        // A temporary file or copy left beside the link, and not beside the real file, would show
        // up here.
        EXPECT_EQ(FolderNames(temp / "glowra"), std::set<std::string>{"registry.reg"}) << row.name;
    }
}

// The two links name each other, so there is no final file to read or create. The open must give
// up without replacing either of them.
TEST(RegistryKey, LoopOfLinksDoesNotOpenAndStaysAsItWas)
{
    TempFolder temp;
    ASSERT_EQ(symlink("b.reg", (temp / "registry.reg").c_str()), 0);
    ASSERT_EQ(symlink("registry.reg", (temp / "b.reg").c_str()), 0);
    EXPECT_FALSE(RegistryKey::OpenOrCreate(temp / "registry.reg", kKey));
    EXPECT_EQ(FolderNames(temp.Path()), (std::set<std::string>{"b.reg", "registry.reg"}));
}

// Runs what in a thread; when it has not returned after a few seconds, opening the FIFO for writing
// lets a read blocked on it go on, so that the test can end and report.
template <class Result>
Result WithoutBlockingOn(const std::string& fifo, const std::function<Result()>& what)
{
    // The launch policy forces a thread of its own. Without it the call could be deferred until
    // get, and wait_for would then never report it as ready.
    auto running = std::async(std::launch::async, what);
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the FIFO " << fifo;
        // With O_NONBLOCK this open does not wait for a reader: if there is none it fails, and
        // close merely returns an error for -1. If a reader is waiting, it is released and sees
        // the end of the file once the descriptor is closed.
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // Waits for the thread to finish, which is why a blocked reader has to be released first.
    return running.get();
}

// Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has to be
// settled without waiting on it. The special file must also survive, neither moved aside as
// corrupt nor replaced by a store.
TEST(RegistryKey, NotARegularFileIsAStoreThatCannotBeOpened)
{
    const struct {
        const char* name;
        bool linked; // the store is a link to it
        bool socket; // else a FIFO
    } rows[] = {
        {"FIFO", false, false},
        {"link to a FIFO", true, false},
        {"socket", false, true},
    };
    for (const auto& row : rows) {
        TempFolder temp;
        const std::string store = temp / "registry.reg";
        const std::string special = row.linked ? temp / "special" : store;
        int listening = -1;
        if (row.socket) {
            listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path is a small fixed array. A size strictly below it leaves room for the
            // terminating zero, which comes from the zeroed address because copy writes none.
            ASSERT_LT(special.size(), sizeof address.sun_path);
            special.copy(address.sun_path, special.size());
            // Binding is what creates the socket file; nothing needs to listen on it.
            ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << row.name;
        } else {
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0) << row.name;
        }
        if (row.linked) {
            ASSERT_EQ(symlink("special", store.c_str()), 0);
        }
        // Taken after the set-up, so the later comparison shows what the open added or removed.
        const auto namesBefore = FolderNames(temp.Path());

        EXPECT_FALSE(WithoutBlockingOn<bool>(special, [&] {
            return RegistryKey::OpenOrCreate(store, kKey).has_value();
        })) << row.name;
        EXPECT_EQ(FolderNames(temp.Path()), namesBefore) << row.name;
        struct stat st {};
        ASSERT_EQ(lstat(special.c_str(), &st), 0) << row.name;
        EXPECT_TRUE(row.socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode)) << row.name << " was replaced";
        if (listening >= 0) close(listening);
    }
}

// The check on the kind of file must be repeated at each call, since the path can name something
// else by then. Set must not rename a store over the FIFO either.
TEST(RegistryKey, StoreBecomingAFifoAfterTheOpenIsNeitherReadNorReplaced)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key);
    ASSERT_EQ(unlink(store.c_str()), 0);
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    EXPECT_EQ(WithoutBlockingOn<std::optional<RegistryValue>>(store, [&] { return key->Query("Path"); }), std::nullopt);
    EXPECT_FALSE(WithoutBlockingOn<bool>(store, [&] { return key->Set("Path", StringValue("/p")); }));
    struct stat st {};
    ASSERT_EQ(lstat(store.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(FolderNames(temp.Path()), std::set<std::string>{"registry.reg"});
}

// Set with a list applies all values to one copy of the content and replaces the file once, so a
// reader sees either all of the old values or all of the new ones.
TEST(RegistryKey, ManyValuesAreSetInOneReplaceOrNotAtAll)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    auto key = RegistryKey::OpenOrCreate(store, kKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Set({{"Path", StringValue("/old")}, {"Delay", StringValue("1000")}}));
    const std::string before = ReadFile(store);

    // One bad name among them: none is written, not even those before it.
    EXPECT_FALSE(
        key->Set({{"Path", StringValue("/new")}, {"Two\nLines", StringValue("x")}, {"Delay", StringValue("2000")}}));
    EXPECT_EQ(ReadFile(store), before);

    // Non-blocking, so that the read loop below ends with an error once the queued events are used
    // up.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // IN_MOVED_TO reports a file renamed into the folder, which is the last step of a save. The
    // watch starts after the earlier saves, so they are not counted.
    ASSERT_GE(inotify_add_watch(watch, temp.Path().c_str(), IN_MOVED_TO), 0);
    ASSERT_TRUE(
        key->Set({{"Path", StringValue("/new")}, {"Delay", StringValue("2000")}, {"Frames", StringValue("0")}}));
    int replaces = 0;
    alignas(inotify_event) char events[4096];
    // One read can return several events, and each is followed by a name of len bytes. The inner
    // loop therefore steps by the size of the struct plus len.
    for (ssize_t length; (length = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < length;
             at += static_cast<ssize_t>(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(events + at)->len)
            ++replaces;
    close(watch);
    // Setting the three values one after another would give 3.
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(QueryFresh(store, "Path"), StringValue("/new"));
    EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("2000"));
    EXPECT_EQ(QueryFresh(store, "Frames"), StringValue("0"));
}

TEST(RegistryKey, TemporaryFileOfAKilledSaveIsRemovedByTheNextSave)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey));
    // Has the store's name after a dot, much as a temporary file might. The clean-up must not go
    // by such a loose match and delete it.
    WriteFile(temp / ".registry.reg.backup", "the user's own");
    WriteFile(temp / "registry.reg.corrupt", "kept aside");
    const std::string before = ReadFile(store);

    // A save of a large value, killed as soon as its temporary file appears.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, temp.Path().c_str(), IN_CREATE), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        auto key = RegistryKey::OpenOrCreate(store, kKey);
        // 8 << 20 is 8,388,608 bytes, about 25 million characters in hex. Writing that much gives
        // the parent time to kill the child between the creation of the temporary file and the
        // rename.
        key->Set("Blob", RegistryValue{kRegBinary, Bytes(8 << 20, 0x5a)});
        // Leaves at once, without running the destructors or the rest of the test run in the
        // child. A normal return would let the child's copy of temp clean up the folder the parent
        // is still using.
        _exit(0);
    }
    // Room for one event with the longest file name, 255 bytes and a zero. The read fails if the
    // buffer is too small for the next event.
    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    const ssize_t got = read(watch, event, sizeof event);
    kill(saver, SIGKILL);
    int status = 0;
    // After this the child is gone, so the folder cannot change while it is examined.
    waitpid(saver, &status, 0);
    close(watch);
    ASSERT_GT(got, 0);
    // A child that reached _exit ended normally and proves nothing about an interrupted save, so
    // the test stops here instead of passing by luck.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it could be killed";
    ASSERT_EQ(ReadFile(store), before) << "the killed save reached the store";
    const auto withLeftover = FolderNames(temp.Path());
    // The four are the store, the user's backup, the .corrupt file and the temporary file of the
    // killed save.
    ASSERT_EQ(withLeftover.size(), 4u) << "no temporary file was left";

    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Path", StringValue("/p")));
    EXPECT_EQ(FolderNames(temp.Path()),
        (std::set<std::string>{".registry.reg.backup", "registry.reg", "registry.reg.corrupt"}));
    EXPECT_EQ(QueryFresh(store, "Path"), StringValue("/p"));
}

// Some editors put the three bytes EF BB BF in front of UTF-8 text. The header check has to look
// past them, or a store saved that way would be moved aside as one without a header.
TEST(RegistryKey, ByteOrderMarkBeforeTheHeaderIsAccepted)
{
    TempFolder temp;
    const std::string store = temp / "registry.reg";
    const std::string content = "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Glowra]\r\n\"Delay\"=\"7500\"\r\n";
    WriteFile(store, content);
    EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("7500"));
    ASSERT_TRUE(RegistryKey::OpenOrCreate(store, kKey)->Set("Frames", StringValue("0")));
    EXPECT_EQ(QueryFresh(store, "Delay"), StringValue("7500"));
    EXPECT_EQ(FolderNames(temp.Path()), std::set<std::string>{"registry.reg"}) << "taken for a damaged file";
    EXPECT_TRUE(ReadFile(store).starts_with("\xEF\xBB\xBFREGEDIT4")) << "the first line is kept as read";
}

TEST(RegistryKey, UnusableStoreOrKeyNames)
{
    TempFolder temp;
    EXPECT_FALSE(RegistryKey::OpenOrCreate("", kKey));
    EXPECT_FALSE(RegistryKey::OpenOrCreate(temp / "registry.reg", ""));
    // The key name is written on a single section line, so a line break in it is refused, as it is
    // in a value name.
    EXPECT_FALSE(RegistryKey::OpenOrCreate(temp / "registry.reg", "Two\nLines"));
    // A regular file where the store's folder should be, so creating the folder fails.
    WriteFile(temp / "file", "");
    EXPECT_FALSE(RegistryKey::OpenOrCreate(temp / "file/registry.reg", kKey)) << "folder cannot be created";
    mkdir((temp / "folder").c_str(), 0755);
    EXPECT_FALSE(RegistryKey::OpenOrCreate(temp / "folder", kKey)) << "store is a folder";
}

// Run as nobody by the next test, on a store that may be read but not replaced.
TEST(RegistryKeyAsNobody, DISABLED_ReadOnlyStoreDoesNotOpen)
{
    const std::string store = test::ChildArgument();
    // The DISABLED_ prefix keeps this test out of normal runs. If it is started by hand without a
    // store, it fails here instead of opening an empty path.
    ASSERT_FALSE(store.empty());
    EXPECT_FALSE(RegistryKey::OpenOrCreate(store, kKey).has_value());
}

// An open succeeds only if later saves could work too, so the caller learns at once that settings
// cannot be kept.
TEST(RegistryKey, ReadOnlyStoreDoesNotOpen)
{
    // Already contains the key, so the open would have nothing to write. It must still fail in the
    // first two rows, because a save could not go through.
    const std::string valid = std::string(kEmptyStore) + "\"Path\"=\"/p\"\n";
    // In the first row the folder is writable and a rename over the file would succeed, yet the
    // file's own mode must be respected. The corrupt file cannot be put aside in its folder, and
    // the missing one cannot be created.
    const struct {
        const char* name;
        const char* content; // nullptr: no file
        mode_t fileMode;
        mode_t folderMode;
    } rows[] = {
        {"read-only file", valid.c_str(), 0444, 0755},
        {"read-only folder", valid.c_str(), 0644, 0555},
        {"corrupt file in a read-only folder", "garbage", 0644, 0555},
        {"no file in a read-only folder", nullptr, 0, 0555},
    };
    for (const auto& row : rows) {
        TempFolder temp("glowra-test", "/tmp"); // nobody must be able to reach it
        // The child needs search permission on this folder to get to the store as another user.
        chmod(temp.Path().c_str(), 0755);
        const std::string folder = temp / "glowra", store = folder + "/registry.reg";
        mkdir(folder.c_str(), 0755);
        if (row.content) WriteFile(store, row.content);
        // Permission bits do not hold root back, so the child has to run as another user. Owning
        // the folder and the file makes the owner bits in the table the ones that apply to it.
        if (test::RunningAsRoot()) {
            ASSERT_EQ(chown(folder.c_str(), test::kNobody, test::kNobody), 0);
            if (row.content) {
                ASSERT_EQ(chown(store.c_str(), test::kNobody, test::kNobody), 0);
            }
        }
        // The modes come after the content and the ownership, with the folder last: without root,
        // no file could be created in a folder of mode 0555.
        if (row.content) chmod(store.c_str(), row.fileMode);
        chmod(folder.c_str(), row.folderMode);
        const auto namesBefore = FolderNames(folder);

        std::string output;
        EXPECT_TRUE(test::RunChildTest("RegistryKeyAsNobody.DISABLED_ReadOnlyStoreDoesNotOpen", store, output))
            << row.name << "\n"
            << output;
        // A refused open must not leave a temporary file, a .corrupt copy or a new store behind.
        EXPECT_EQ(FolderNames(folder), namesBefore) << row.name;
        if (row.content) {
            EXPECT_EQ(ReadFile(store), row.content) << row.name;
        }
    }
}

} // namespace
} // namespace platform
