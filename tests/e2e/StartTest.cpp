// Starting glowra: the single running saver, the message a bad window handle argument gives, a
// command tail that Qt would take for its own, starts without a display or without a daemon's
// window, glowra as the only client of a server that resets, and the end of the X server under a
// running glowra.
#include "tests/e2e/Harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace e2e {
namespace {

using StartTest = GlowraTest;

// Whether process ends within five seconds; windowsSeen counts the windows it mapped meanwhile.
bool EndsWithin5s(const XServer& x, Process& process, size_t& windowsSeen)
{
    return PollUntil(
        [&] {
            windowsSeen += x.MappedWindowsOf(process.Pid()).size();
            return !process.Running();
        },
        5s);
}

TEST_F(StartTest, SecondSaverEndsAtOnceWithoutAWindow)
{
    const SolidPicture picture{"only.bmp", 150, 100, {90, 200, 90}};
    const std::string folder = Box().MakePictureFolder("one", {picture});
    Box().WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"AutoPlay", "0"}});
    Process& first = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(first.Pid())) << first.Output();
    Image before;
    ASSERT_TRUE(
        WaitForScreen([&](const Image& s) { return bool(ShowsCentred(s, picture, Framing::Double)); }, 10s, before))
        << ShowsCentred(before, picture, Framing::Double).message();

    Process& second = StartGlowra();
    size_t windowsSeen = 0;
    const bool ended = EndsWithin5s(X(), second, windowsSeen);
    ASSERT_TRUE(ended) << "the second glowra still runs";
    EXPECT_EQ(second.WaitForExit(0ms), 0);
    EXPECT_EQ(windowsSeen, 0u);
    EXPECT_TRUE(first.Running());
    const Image after = X().Grab();
    SaveScreenshot(after, "after-second");
    EXPECT_TRUE(ShowsCentred(after, picture, Framing::Double));
}

struct BadHandle {
    const char* label;
    std::vector<std::string> arguments;
};

void PrintTo(const BadHandle& bad, std::ostream* out)
{
    *out << bad.label;
}

class BadHandleTest : public GlowraTest, public testing::WithParamInterface<BadHandle> {};

// The message box shows "'ABC' is not a valid integer value." or "'' is not ..."; its text is
// checked by eye in the screenshot, its title and its OK by the test.
TEST_P(BadHandleTest, ShowsConversionErrorUntilOkThenExitsZero)
{
    Process& glowra = StartGlowra(GetParam().arguments);
    const auto box = WaitForWindow(
        glowra.Pid(), [](const WindowInfo&) { return true; }, 20s);
    ASSERT_TRUE(box) << "no window appeared; output:\n" << glowra.Output();
    EXPECT_EQ(box->title, "glowra");
    EXPECT_LT(box->place.width, XServer::kWidth);
    EXPECT_LT(box->place.height, XServer::kHeight);
    EXPECT_EQ(X().MappedWindowsOf(glowra.Pid()).size(), 1u) << "a window besides the message box";
    // Let the box paint before it is captured.
    Image screen;
    const Rect place = box->place;
    const Rect inside{place.left + 1, place.top + 1, place.width - 2, place.height - 2};
    WaitForScreen([&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen);
    SaveScreenshot(screen, GetParam().label);
    EXPECT_TRUE(BoxAnswersThePointer(*box))
        << "the box does not answer; glowra " << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(300ms)) << "the box went away without OK";

    ASSERT_TRUE(Key("Return"));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "Return did not close the message box";
    EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Start, BadHandleTest,
    testing::Values(BadHandle{"password-abc", {"/a", "abc"}}, BadHandle{"preview-no-handle", {"/p"}}),
    [](const testing::TestParamInfo<BadHandle>& info) {
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct Arguments {
    const char* label;
    std::vector<std::string> arguments;
};

void PrintTo(const Arguments& row, std::ostream* out)
{
    *out << row.label;
}

std::string NameOf(const testing::TestParamInfo<Arguments>& info)
{
    std::string name = info.param.label;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The tail is Glowra's whole: an option of Qt's in it is part of the switch, never Qt's. "-reverse
// /c" is the switch "-r", saver mode, which shows the splash; Qt would have taken "-reverse" and
// left "/c", configuration. "-platform offscreen" would have hidden everything from the display.
class QtOptionTest : public GlowraTest, public testing::WithParamInterface<Arguments> {};

TEST_P(QtOptionTest, IsPartOfTheTailAndRunsTheSaver)
{
    const SolidPicture picture{"only.bmp", 150, 100, {200, 90, 90}};
    Box().WriteStore({{"Path", Box().MakePictureFolder("one", {picture})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra(GetParam().arguments);
    const auto splash = WaitForWindow(
        glowra.Pid(),
        [](const WindowInfo& w) { return w.place.width < XServer::kWidth && w.place.height < XServer::kHeight; }, 20s);
    ASSERT_TRUE(splash) << "no splash: not saver mode\n" << glowra.Output();
    SaveScreenshot(X().Grab(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Start, QtOptionTest,
    testing::Values(
        Arguments{"reverse-then-c", {"-reverse", "/c"}}, Arguments{"platform-offscreen", {"-platform", "offscreen"}}),
    NameOf);

// A daemon's window that cannot be read is a window that is not there: nothing may start in its
// place, least of all the full-screen saver with its splash and its lock.
class UnreadableWindowIdTest : public GlowraTest, public testing::WithParamInterface<Arguments> {};

TEST_P(UnreadableWindowIdTest, SaysSoAndEndsWithoutAWindow)
{
    Process& glowra = StartGlowra(GetParam().arguments);
    size_t windowsSeen = 0;
    const bool ended = EndsWithin5s(X(), glowra, windowsSeen);
    SaveScreenshot(X().Grab(), GetParam().label);
    ASSERT_TRUE(ended) << "glowra still runs\n" << glowra.Output();
    EXPECT_EQ(glowra.WaitForExit(0ms), 0);
    EXPECT_EQ(windowsSeen, 0u);
    EXPECT_EQ(Occurrences(glowra.Output(), "the saver does not start"), 1u) << glowra.Output();
    EXPECT_FALSE(std::filesystem::exists(Box().RuntimeDir() + "/Glowra.lock")) << "the saver's lock was taken";
}

INSTANTIATE_TEST_SUITE_P(Start, UnreadableWindowIdTest,
    testing::Values(Arguments{"letters", {"--window-id", "zz"}}, Arguments{"zero", {"-window-id", "0"}},
        Arguments{"negative", {"--window-id", "-5"}}, Arguments{"bare-0x", {"--window-id", "0x"}},
        Arguments{"twenty-digits", {"--window-id", "12345678901234567890"}},
        Arguments{"missing", {"/s", "--window-id"}}),
    NameOf);

// Where the user's process limit leaves no thread to start, glowra says so and ends at once, in
// place of waiting for a thread that never started. The limit counts every process of the user,
// and root has none: glowra runs as a user of its own, as whom nothing else here runs.
TEST_F(StartTest, WithoutAThreadToStartSaysSoAndEnds)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can run glowra as a user of its own";
    const std::string setpriv = FindProgram("setpriv");
    const std::string prlimit = FindProgram("prlimit");
    if (setpriv.empty() || prlimit.empty())
        GTEST_SKIP() << "setpriv and prlimit (Debian package util-linux) are needed";
    constexpr uid_t kUser = 64123;
    const std::vector<std::string> asUser{setpriv, "--reuid=64123", "--regid=64123", "--clear-groups"};
    std::vector<std::string> check(asUser.begin() + 1, asUser.end());
    check.insert(check.end(), {"test", "-x", GLOWRA_E2E_BINARY});
    if (RunToEnd(setpriv, check, {}, LogPath("setpriv")) != 0) GTEST_SKIP() << "user 64123 may not run glowra";
    ASSERT_NO_FATAL_FAILURE(Box().GiveTo(kUser, kUser));
    std::vector<std::string> launcher{prlimit, "--nproc=1"};
    launcher.insert(launcher.end(), asUser.begin(), asUser.end());

    Process& glowra = StartGlowraThrough(launcher);
    size_t windowsSeen = 0;
    const bool ended = EndsWithin5s(X(), glowra, windowsSeen);
    ASSERT_TRUE(ended) << "glowra still runs\n" << glowra.Output();
    EXPECT_EQ(glowra.WaitForExit(0ms), 0);
    EXPECT_EQ(windowsSeen, 0u);
    EXPECT_EQ(Occurrences(glowra.Output(), "cannot start a thread"), 1u) << glowra.Output();
}

// The X server going away ends glowra, with exit code 0 as every other end.
class ServerGoneTest : public GlowraTest, public testing::WithParamInterface<Arguments> {};

TEST_P(ServerGoneTest, EndsGlowraWithExitCodeZero)
{
    const SolidPicture picture{"only.bmp", 150, 100, {90, 90, 200}};
    Box().WriteStore({{"Path", Box().MakePictureFolder("one", {picture})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra(GetParam().arguments);
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    X().Stop();
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "glowra outlived its X server\n" << glowra.Output();
    EXPECT_EQ(*code, 0) << glowra.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Start, ServerGoneTest, testing::Values(Arguments{"saver", {"/s"}}, Arguments{"configuration", {"/c"}}), NameOf);

// One glowra as the first and only client of a server of its own.
struct FirstClientRun {
    std::unique_ptr<ChildHome> home;
    std::unique_ptr<XServer> server;
    std::unique_ptr<Process> glowra;
};

// Empty when the run's saver came up full-screen, showed the picture and ended with 0 on a key; else
// what went wrong.
std::string ComesUpAndEndsOnAKey(FirstClientRun& run, const SolidPicture& picture)
{
    Process& glowra = *run.glowra;
    // The lock is taken once Qt's connection is up: from then on the test's own connection cannot
    // hide a reset nor cause one.
    const std::string lock = run.home->RuntimeDir() + "/Glowra.lock";
    PollUntil([&] { return std::filesystem::exists(lock) || !glowra.Running(); }, 20s);
    if (!glowra.Running()) return "ended with " + std::to_string(*glowra.WaitForExit(0ms)) + ":\n" + glowra.Output();
    if (!std::filesystem::exists(lock)) return "took no lock within 20 s:\n" + glowra.Output();
    if (!run.server->Connect()) return "the server does not answer the test";
    const bool shown = PollUntil(
        [&] {
            const std::vector<WindowInfo> windows = run.server->MappedWindowsOf(glowra.Pid());
            return std::any_of(windows.begin(), windows.end(), [](const WindowInfo& w) {
                return w.place.left == 0 && w.place.top == 0 && w.place.width == XServer::kWidth
                       && w.place.height == XServer::kHeight;
            }) && ShowsCentred(run.server->Grab(), picture, Framing::Double);
        },
        20s, 50ms);
    if (!shown) return "no full-screen window showing the picture:\n" + glowra.Output();
    const auto key = RunToEnd(FindProgram("xdotool"), {"key", "Escape"},
        run.home->Environment(run.server->DisplayName()), run.home->Root() + "/xdotool.log");
    if (key != 0) return "xdotool failed";
    const std::optional<int> code = glowra.WaitForExit(10s);
    if (!code) return "runs on after the key";
    if (*code != 0) return "ended with " + std::to_string(*code) + " after the key:\n" + glowra.Output();
    return {};
}

struct LastClientCase {
    const char* label;
    std::vector<std::string> serverArguments;
    int rounds;
    int atOnce;
};

void PrintTo(const LastClientCase& row, std::ostream* out)
{
    *out << row.label;
}

// As xinit starts a kiosk: glowra alone on a server that resets (or ends) when its last client
// leaves. Had glowra's look at the display left the server before Qt arrived, Qt would find the
// server resetting (or gone) and be turned away. A reset is over in milliseconds, so those runs
// start several at a time and their servers run at the lowest priority, as on a machine busy
// starting up, where a server is slow to see a client leave.
class FirstClientTest : public testing::TestWithParam<LastClientCase> {};

TEST_P(FirstClientTest, ComesUpEveryTimeAndEndsOnAKey)
{
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    if (FindProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const LastClientCase& row = GetParam();
    const SolidPicture picture{"only.bmp", 150, 100, {90, 160, 220}};
    int failed = 0;
    for (int round = 0; round < row.rounds; ++round) {
        std::vector<FirstClientRun> runs(static_cast<size_t>(row.atOnce));
        for (FirstClientRun& run : runs) {
            run.home = std::make_unique<ChildHome>();
            run.home->WriteStore({{"Path", run.home->MakePictureFolder("one", {picture})}, {"Delay", "60000"},
                {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"}, {"FillScreen", "0"}});
            std::string whyNot;
            run.server = XServer::StartWithoutClient(row.serverArguments, run.home->Root() + "/xvfb.log", whyNot);
            ASSERT_TRUE(run.server) << whyNot;
            run.server->Deprioritize();
        }
        for (FirstClientRun& run : runs) {
            run.glowra = Process::Start(GLOWRA_E2E_BINARY, {}, run.home->Environment(run.server->DisplayName()),
                run.home->Root() + "/glowra.log");
        }
        for (FirstClientRun& run : runs) {
            const std::string failure = ComesUpAndEndsOnAKey(run, picture);
            if (failure.empty()) continue;
            ++failed;
            ADD_FAILURE() << "on " << run.server->DisplayName() << ", glowra " << failure;
        }
    }
    EXPECT_EQ(failed, 0) << failed << " of " << row.rounds * row.atOnce << " runs failed";
}

INSTANTIATE_TEST_SUITE_P(Start, FirstClientTest,
    testing::Values(LastClientCase{"resets", {}, 3, 8}, LastClientCase{"ends", {"-terminate"}, 2, 1}),
    [](const testing::TestParamInfo<LastClientCase>& info) { return std::string(info.param.label); });

struct NoDisplay {
    const char* label;
    std::vector<std::string> arguments;
    EnvironmentChanges environment; // over the home's, whose DISPLAY is removed
    std::string says = "X display";
};

void PrintTo(const NoDisplay& row, std::ostream* out)
{
    *out << row.label;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

// Without a display there is nothing to show, in any mode: glowra says why, once, and ends with 0.
// The modes that work with X11 window ids say that they need X11, in a Wayland session too.
TEST_P(NoDisplayTest, SaysWhyOnceAndExitsZero)
{
    ChildHome home;
    EnvironmentChanges environment = home.Environment("");
    environment["DISPLAY"] = std::nullopt;
    for (const auto& [name, value] : GetParam().environment) environment[name] = value;
    const std::string log = home.Root() + "/glowra.log";
    const std::optional<int> code = RunToEnd(GLOWRA_E2E_BINARY, GetParam().arguments, environment, log, 20s);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(code) << "glowra did not end\n" << output;
    EXPECT_EQ(*code, 0) << output;
    EXPECT_EQ(Occurrences(output, GetParam().says), 1u) << output;
}

// No server listens there: display numbers are tried from 0 upwards by Xvfb -displayfd.
const std::string kSilentDisplay = ":4093";
// A Wayland session whose compositor has gone: the home's runtime folder holds no socket.
const EnvironmentChanges kGoneWayland{
    {"QT_QPA_PLATFORM", std::nullopt}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "gone"}};

INSTANTIATE_TEST_SUITE_P(Start, NoDisplayTest,
    testing::Values(NoDisplay{"saver", {"/s"}, {}}, NoDisplay{"no-arguments", {}, {}},
        NoDisplay{"configuration", {"/c"}, {}}, NoDisplay{"preview", {"/p", "66"}, {}},
        NoDisplay{"password", {"/a", "66"}, {}}, NoDisplay{"password-bad-handle", {"/a", "abc"}, {}},
        NoDisplay{"daemon-window", {"--window-id", "66"}, {}},
        NoDisplay{"qt-chooses-the-platform", {"/s"}, {{"QT_QPA_PLATFORM", std::nullopt}}},
        NoDisplay{"silent-display", {"/s"}, {{"DISPLAY", kSilentDisplay}}},
        NoDisplay{"silent-display-configuration", {"/c"}, {{"DISPLAY", kSilentDisplay}}},
        NoDisplay{"wayland-session-preview", {"/p", "66"}, kGoneWayland,
            "glowra: the preview needs an X11 display: no X display: DISPLAY is not set\n"},
        NoDisplay{"wayland-session-password", {"/a", "66"}, kGoneWayland,
            "glowra: the password change needs an X11 display: no X display: DISPLAY is not set\n"},
        NoDisplay{"wayland-session-daemon-window", {"--window-id", "66"}, kGoneWayland,
            "glowra: a daemon's window needs an X11 display: no X display: DISPLAY is not set\n"},
        NoDisplay{"wayland-session-without-its-compositor", {"/s"}, kGoneWayland,
            "glowra: no X display: DISPLAY is not set\n"},
        NoDisplay{"wayland-named-without-its-compositor", {"/s"},
            {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "gone"}},
            "glowra: cannot connect to the Wayland display \"gone\"\n"}),
    [](const testing::TestParamInfo<NoDisplay>& info) {
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace e2e
