#include <gtest/gtest.h>

#include "launch/CommandLine.h"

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
    std::optional<uint32_t> window;
};

void PrintTo(const DaemonCase& c, std::ostream* out)
{
    *out << "XSCREENSAVER_WINDOW='" << c.variable << "' glowra";
    for (const std::string& a : c.arguments) *out << ' ' << a;
}

class DaemonWindow : public testing::TestWithParam<DaemonCase> {};

TEST_P(DaemonWindow, IsNamedByTheOptionElseByTheVariable)
{
    std::vector<std::string> arguments = {"glowra"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(DaemonWindowOf(arguments, GetParam().variable), GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonWindow,
    testing::Values(
        // what the daemons pass
        DaemonCase{{"--root"}, "0x1e00007", 0x1e00007u}, DaemonCase{{"-root"}, "31457287", 31457287u},
        DaemonCase{{"--window-id", "0x2A"}, "", 42u}, DaemonCase{{"-window-id", "42"}, "", 42u},
        DaemonCase{{"/s", "-window-id", "0XfF"}, "", 255u}, DaemonCase{{}, "0xFFFFFFFF", 0xFFFFFFFFu},
        // the option wins over the variable, even when its id does not read
        DaemonCase{{"--window-id", "7"}, "9", 7u}, DaemonCase{{"--window-id", "seven"}, "9", std::nullopt},
        DaemonCase{{"--window-id"}, "9", std::nullopt},
        // nothing names a window
        DaemonCase{{}, "", std::nullopt}, DaemonCase{{"--root"}, "", std::nullopt},
        DaemonCase{{"--window-id=42"}, "", std::nullopt}, DaemonCase{{"/s", "42"}, "", std::nullopt},
        // ids that do not read: zero, a sign, spaces, other bases, trailing text, more than 32 bits
        DaemonCase{{}, "0", std::nullopt}, DaemonCase{{}, "0x0", std::nullopt}, DaemonCase{{}, "+42", std::nullopt},
        DaemonCase{{}, "-42", std::nullopt}, DaemonCase{{}, " 42", std::nullopt}, DaemonCase{{}, "42 ", std::nullopt},
        DaemonCase{{}, "0x", std::nullopt}, DaemonCase{{}, "0x-1", std::nullopt}, DaemonCase{{}, "$2A", std::nullopt},
        DaemonCase{{}, "42abc", std::nullopt}, DaemonCase{{}, "4294967296", std::nullopt},
        DaemonCase{{}, "0x100000000", std::nullopt}));

// The daemon options leave the mode table as it is: each of them falls to saver mode.
TEST(DaemonWindowOptions, RunSaverMode)
{
    for (const char* option : {"--window-id", "-window-id", "--root", "-root"})
        EXPECT_EQ(ModeOf(ReadCommandLine({"glowra", option, "42"}).Switch), TStartMode::Saver) << option;
}

} // namespace
