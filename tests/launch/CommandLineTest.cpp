#include <gtest/gtest.h>

#include "launch/CommandLine.h"

namespace {

struct Case {
    std::vector<std::string> arguments; // after the program name
    TStartMode mode;
    std::string handle;
};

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
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const TCommandLine line = ReadCommandLine(arguments);
    EXPECT_EQ(ModeOf(line.Switch), GetParam().mode) << "tail '" << line.Tail << "'";
    EXPECT_EQ(line.HandleArgument, GetParam().handle);
}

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
    EXPECT_EQ(ReadCommandLine({"glowra", "s"}).Switch, "s");
    EXPECT_EQ(ReadCommandLine({"glowra"}).Switch, "");
    EXPECT_EQ(ReadCommandLine({"glowra", "/a", "mixed-Case_z"}).HandleArgument, "MIXED-CASE_Z");
}

// The daemon options leave the mode table as it is: each of them falls to saver mode.
TEST(DaemonWindowOptions, RunSaverMode)
{
    for (const char* option : {"--window-id", "-window-id", "--root", "-root"})
        EXPECT_EQ(ModeOf(ReadCommandLine({"glowra", option, "42"}).Switch), TStartMode::Saver) << option;
}

} // namespace
