// How a daemon names the window the saver draws in: an option, else the environment variable.
#include <gtest/gtest.h>

#include "platform/ScreenSaverDaemon.h"

namespace platform {

// Found by gtest next to the type.
void PrintTo(const DaemonRequest& d, std::ostream* out)
{
    if (d.Window) *out << "window " << *d.Window;
    if (d.UnreadableId) *out << "unreadable id '" << *d.UnreadableId << "'";
    if (!d.Window && !d.UnreadableId) *out << "no window";
}

} // namespace platform

namespace {

struct DaemonCase {
    std::vector<std::string> arguments; // after the program name
    std::string variable; // XSCREENSAVER_WINDOW, empty when unset
    platform::DaemonRequest expected;
};

void PrintTo(const DaemonCase& c, std::ostream* out)
{
    *out << "XSCREENSAVER_WINDOW='" << c.variable << "' glowra";
    for (const std::string& a : c.arguments) *out << ' ' << a;
}

constexpr std::nullopt_t kNone = std::nullopt;

platform::DaemonRequest Window(uint32_t id)
{
    return {id, kNone};
}

platform::DaemonRequest Unreadable(const std::string& id)
{
    return {kNone, id};
}

class DaemonRequest : public testing::TestWithParam<DaemonCase> {};

TEST_P(DaemonRequest, IsNamedByTheOptionElseByTheVariable)
{
    std::vector<std::string> arguments = {"glowra"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(platform::ReadDaemonRequest(arguments, GetParam().variable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DaemonRequest,
    testing::Values(
        // what the daemons pass
        DaemonCase{{"--root"}, "0x1e00007", Window(0x1e00007u)}, DaemonCase{{"-root"}, "31457287", Window(31457287u)},
        DaemonCase{{"--window-id", "0x2A"}, "", Window(42u)}, DaemonCase{{"-window-id", "42"}, "", Window(42u)},
        DaemonCase{{"/s", "-window-id", "0XfF"}, "", Window(255u)}, DaemonCase{{}, "0xFFFFFFFF", Window(0xFFFFFFFFu)},
        // the option wins over the variable, also when its id is missing or does not read
        DaemonCase{{"--window-id", "7"}, "9", Window(7u)},
        DaemonCase{{"--window-id", "seven"}, "9", Unreadable("seven")},
        DaemonCase{{"--window-id"}, "9", Unreadable("")},
        // an option whose id does not read asks for a window that is not there
        DaemonCase{{"--window-id", "zz"}, "", Unreadable("zz")}, DaemonCase{{"-window-id", "0"}, "", Unreadable("0")},
        DaemonCase{{"--window-id", "-5"}, "", Unreadable("-5")},
        DaemonCase{{"--window-id", "0x"}, "", Unreadable("0x")},
        DaemonCase{{"--window-id", "12345678901234567890"}, "", Unreadable("12345678901234567890")},
        DaemonCase{{"/s", "--window-id"}, "", Unreadable("")},
        // nothing names a window
        DaemonCase{{}, "", {}}, DaemonCase{{"--root"}, "", {}}, DaemonCase{{"--window-id=42"}, "", {}},
        DaemonCase{{"/s", "42"}, "", {}},
        // variables that do not read: zero, a sign, spaces, other bases, trailing text, more than 32 bits
        DaemonCase{{}, "0", {}}, DaemonCase{{}, "0x0", {}}, DaemonCase{{}, "+42", {}}, DaemonCase{{}, "-42", {}},
        DaemonCase{{}, " 42", {}}, DaemonCase{{}, "42 ", {}}, DaemonCase{{}, "0x", {}}, DaemonCase{{}, "0x-1", {}},
        DaemonCase{{}, "$2A", {}}, DaemonCase{{}, "42abc", {}}, DaemonCase{{}, "4294967296", {}},
        DaemonCase{{}, "0x100000000", {}}));

} // namespace
