#include <gtest/gtest.h>

#include "launch/CommandLine.h"

// Found by gtest next to the type, in the global namespace.
void PrintTo(const TDaemonWindow& d, std::ostream* out)
{
    if (d.Window) *out << "window " << *d.Window;
    if (d.UnreadableId) *out << "unreadable id '" << *d.UnreadableId << "'";
    if (!d.Window && !d.UnreadableId) *out << "no window";
}

namespace {

struct Case {
    std::vector<std::string> arguments;  // after the program name
    TStartMode mode;
    std::string handle;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << "glowra";
    for (const std::string& a : c.arguments) *out << ' ' << a;
}

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, TheFirstTwoCharactersDecideAndArgumentTwoIsTheHandle)
{
    std::vector<std::string> arguments = {"glowra"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const TCommandLine line = ReadCommandLine(arguments);
    EXPECT_EQ(ModeOf(line.Switch), GetParam().mode) << "tail '" << line.Tail << "'";
    EXPECT_EQ(line.HandleArgument, GetParam().handle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(Case{{"/c:1234"}, TStartMode::Configuration, ""}, Case{{"-C"}, TStartMode::Configuration, ""},
                    Case{{"/s"}, TStartMode::Saver, ""}, Case{{"/S"}, TStartMode::Saver, ""},
                    Case{{"s"}, TStartMode::Saver, ""}, Case{{"x"}, TStartMode::Saver, ""},
                    Case{{}, TStartMode::Saver, ""}, Case{{"\"/c\""}, TStartMode::Saver, ""},
                    Case{{"/pq", "66"}, TStartMode::Preview, "66"}, Case{{"-P", "0x1a2b"}, TStartMode::Preview, "0X1A2B"},
                    Case{{"/p"}, TStartMode::Preview, ""}, Case{{"/a", "abc"}, TStartMode::Password, "ABC"},
                    Case{{"-A", "12", "extra"}, TStartMode::Password, "12"},
                    // a switch is only its first two characters, compared exactly
                    Case{{"/"}, TStartMode::Saver, ""}, Case{{"/ c"}, TStartMode::Saver, ""},
                    Case{{"/", "c"}, TStartMode::Saver, "C"}, Case{{"/x", "/c"}, TStartMode::Saver, "/C"}));

TEST(CommandLineTail, JoinsTheArgumentsBySingleSpaces)
{
    EXPECT_EQ(ReadCommandLine({"glowra", "/p", "66"}).Tail, "/p 66");
    EXPECT_EQ(ReadCommandLine({"glowra", "/p", "66"}).Switch, "/p");
    EXPECT_EQ(ReadCommandLine({"glowra", "s"}).Switch, "s");
    EXPECT_EQ(ReadCommandLine({"glowra"}).Switch, "");
    EXPECT_EQ(ReadCommandLine({"glowra", "/a", "mixed-Case_z"}).HandleArgument, "MIXED-CASE_Z");
}

struct DaemonCase {
    std::vector<std::string> arguments;  // after the program name
    std::string variable;                // XSCREENSAVER_WINDOW, empty when unset
    TDaemonWindow expected;
};

void PrintTo(const DaemonCase& c, std::ostream* out)
{
    *out << "XSCREENSAVER_WINDOW='" << c.variable << "' glowra";
    for (const std::string& a : c.arguments) *out << ' ' << a;
}

constexpr std::nullopt_t kNone = std::nullopt;

TDaemonWindow Window(uint32_t id)
{
    return {id, kNone};
}

TDaemonWindow Unreadable(const std::string& id)
{
    return {kNone, id};
}

class DaemonWindow : public testing::TestWithParam<DaemonCase> {};

TEST_P(DaemonWindow, IsNamedByTheOptionElseByTheVariable)
{
    std::vector<std::string> arguments = {"glowra"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(DaemonWindowOf(arguments, GetParam().variable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonWindow,
    testing::Values(
        // what the daemons pass
        DaemonCase{{"--root"}, "0x1e00007", Window(0x1e00007u)}, DaemonCase{{"-root"}, "31457287", Window(31457287u)},
        DaemonCase{{"--window-id", "0x2A"}, "", Window(42u)}, DaemonCase{{"-window-id", "42"}, "", Window(42u)},
        DaemonCase{{"/s", "-window-id", "0XfF"}, "", Window(255u)}, DaemonCase{{}, "0xFFFFFFFF", Window(0xFFFFFFFFu)},
        // the option wins over the variable, also when its id is missing or does not read
        DaemonCase{{"--window-id", "7"}, "9", Window(7u)}, DaemonCase{{"--window-id", "seven"}, "9", Unreadable("seven")},
        DaemonCase{{"--window-id"}, "9", Unreadable("")},
        // an option whose id does not read asks for a window that is not there
        DaemonCase{{"--window-id", "zz"}, "", Unreadable("zz")}, DaemonCase{{"-window-id", "0"}, "", Unreadable("0")},
        DaemonCase{{"--window-id", "-5"}, "", Unreadable("-5")}, DaemonCase{{"--window-id", "0x"}, "", Unreadable("0x")},
        DaemonCase{{"--window-id", "12345678901234567890"}, "", Unreadable("12345678901234567890")},
        DaemonCase{{"/s", "--window-id"}, "", Unreadable("")},
        // nothing names a window
        DaemonCase{{}, "", {}}, DaemonCase{{"--root"}, "", {}},
        DaemonCase{{"--window-id=42"}, "", {}}, DaemonCase{{"/s", "42"}, "", {}},
        // variables that do not read: zero, a sign, spaces, other bases, trailing text, more than 32 bits
        DaemonCase{{}, "0", {}}, DaemonCase{{}, "0x0", {}}, DaemonCase{{}, "+42", {}},
        DaemonCase{{}, "-42", {}}, DaemonCase{{}, " 42", {}}, DaemonCase{{}, "42 ", {}},
        DaemonCase{{}, "0x", {}}, DaemonCase{{}, "0x-1", {}}, DaemonCase{{}, "$2A", {}},
        DaemonCase{{}, "42abc", {}}, DaemonCase{{}, "4294967296", {}},
        DaemonCase{{}, "0x100000000", {}}));

// The daemon options leave the mode table as it is: each of them falls to saver mode.
TEST(DaemonWindowOptions, RunSaverMode)
{
    for (const char* option : {"--window-id", "-window-id", "--root", "-root"})
        EXPECT_EQ(ModeOf(ReadCommandLine({"glowra", option, "42"}).Switch), TStartMode::Saver) << option;
}

} // namespace
