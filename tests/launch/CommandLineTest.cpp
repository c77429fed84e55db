/*
 * Checks how the program's arguments become a start mode, a handle, show options and a daemon
 * window. Each table row holds the arguments without the program name. The parameterised tests put
 * "glowra" back in front, pass the list to ReadCommandLine and give the resulting Switch to
 * ModeOf. The option rows also go through ReadDaemonRequest, so both readers are held to the same
 * input.
 */
#include <gtest/gtest.h>

#include "launch/CommandLine.h"
#include "platform/ScreenSaverDaemon.h"

namespace {

struct Case {
    std::vector<std::string> arguments; // after the program name
    TStartMode mode;
    // Expected in upper case, and empty when there is no second argument: "/c:1234" gives "",
    // since nothing after the colon counts as a handle.
    std::string handle;
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Case; without it a failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    // Each argument quoted, so that "/ c" and "/" "c" are told apart.
    *out << "glowra";
    for (const std::string& a : c.arguments) *out << " '" << a << "'";
}

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, TheFirstTwoCharactersDecideAndArgumentTwoIsTheHandle)
{
    std::vector<std::string> arguments = {"glowra"};
    // The program name keeps index 0, which makes the handle arguments[2], the second entry of a
    // row that has one.
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const TCommandLine line = ReadCommandLine(arguments);
    EXPECT_EQ(ModeOf(line.Switch), GetParam().mode) << "tail '" << line.Tail << "'";
    EXPECT_EQ(line.HandleArgument, GetParam().handle);
}

// For {"/pq", "66"} the tail is "/pq 66", its first two characters "/p" select Preview, and the
// handle is "66". {"/ c"} and {"/", "c"} share the tail "/ c" and so the switch "/ ", but only the
// split form has a second argument to yield "C".
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine,
    testing::Values(Case{{"/c:1234"}, TStartMode::Configuration, ""}, Case{{"-C"}, TStartMode::Configuration, ""},
        Case{{"/s"}, TStartMode::Saver, ""}, Case{{"/S"}, TStartMode::Saver, ""}, Case{{"s"}, TStartMode::Saver, ""},
        Case{{"x"}, TStartMode::Saver, ""}, Case{{}, TStartMode::Saver, ""}, Case{{"\"/c\""}, TStartMode::Saver, ""},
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
    // A tail shorter than two characters is the switch as it stands, down to the empty one.
    EXPECT_EQ(ReadCommandLine({"glowra", "s"}).Switch, "s");
    EXPECT_EQ(ReadCommandLine({"glowra"}).Switch, "");
    EXPECT_EQ(ReadCommandLine({"glowra", "/a", "mixed-Case_z"}).HandleArgument, "MIXED-CASE_Z");
}

// The daemon options leave the mode table as it is: each of them falls to saver mode.
TEST(DaemonWindowOptions, RunSaverMode)
{
    // The switches here are "--", "-w", "--" and "-r", none of which selects another mode.
    for (const char* option : {"--window-id", "-window-id", "--root", "-root"})
        EXPECT_EQ(ModeOf(ReadCommandLine({"glowra", option, "42"}).Switch), TStartMode::Saver) << option;
}

struct OptionCase {
    std::vector<std::string> arguments; // after the program name
    TStartMode mode;
    TShowOptions options;
    std::optional<uint32_t> window; // the daemon's, read from the same arguments
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    // The handle is not printed, so an empty one will do.
    PrintTo(Case{c.arguments, c.mode, ""}, out);
}

class ShowOptionsLine : public testing::TestWithParam<OptionCase> {};

// The options are whole arguments anywhere; the switch is still the tail's first two characters.
TEST_P(ShowOptionsLine, AreReadAnywhereAndLeaveTheSwitchAlone)
{
    std::vector<std::string> arguments = {"glowra"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const TCommandLine line = ReadCommandLine(arguments);
    EXPECT_EQ(ModeOf(line.Switch), GetParam().mode) << "tail '" << line.Tail << "'";
    EXPECT_EQ(line.Options, GetParam().options);
    EXPECT_EQ(platform::ReadDaemonRequest(arguments, "").Window, GetParam().window);
}

constexpr TShowOptions kNone{};
constexpr TShowOptions kSub{.SubFolders = true};

// "-all-formats" lacks the second dash, so it sets no option, yet its first two characters "-a"
// select Password. A repeated option counts once, "0x2a" is read as 42, and the "66" after "/p" is
// no daemon window.
INSTANTIATE_TEST_SUITE_P(Cases, ShowOptionsLine,
    testing::Values(OptionCase{{}, TStartMode::Saver, kNone, std::nullopt},
        OptionCase{{"--subfolders"}, TStartMode::Saver, kSub, std::nullopt},
        OptionCase{{"/s", "--subfolders"}, TStartMode::Saver, kSub, std::nullopt},
        OptionCase{{"/c", "--subfolders"}, TStartMode::Configuration, kSub, std::nullopt},
        // written first, an option is the switch "--", as "--window-id 5 /c" is
        OptionCase{{"--subfolders", "/c"}, TStartMode::Saver, kSub, std::nullopt},
        OptionCase{{"-C", "--every-monitor", "--all-formats"}, TStartMode::Configuration,
            {.AllFormats = true, .EveryMonitor = true}, std::nullopt},
        OptionCase{{"--root", "--subfolders", "--window-id", "0x2a", "--every-monitor"}, TStartMode::Saver,
            {.SubFolders = true, .EveryMonitor = true}, 42},
        OptionCase{{"--window-id", "42", "--subfolders", "--subfolders"}, TStartMode::Saver, kSub, 42},
        OptionCase{{"/p", "66", "--subfolders"}, TStartMode::Preview, kSub, std::nullopt},
        // whole arguments, double dash, exactly as written
        OptionCase{{"/c --subfolders"}, TStartMode::Configuration, kNone, std::nullopt},
        OptionCase{{"-subfolders"}, TStartMode::Saver, kNone, std::nullopt},
        OptionCase{{"-all-formats"}, TStartMode::Password, kNone, std::nullopt},
        OptionCase{{"/c", "--SubFolders", "--subfolders=1", "--sub"}, TStartMode::Configuration, kNone, std::nullopt}));

} // namespace
