// Ending the saver as a returning user does: a key, sustained mouse movement, a double click on the
// margin; what configuration mode holds back; and an end that a read-only store cannot stop.
#include "tests/e2e/BarScreens.h"
#include "tests/e2e/Harness.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

using bar::State;

const SolidPicture kPicture{"only.bmp", 301, 201, {200, 120, 40}};

class DismissalTest : public BarTest {
protected:
    // Starts glowra on kPicture and waits for the picture with the bars down.
    Process& StartShow(const std::vector<StoreValue>& store)
    {
        Box().WriteStore(store);
        Process& glowra = StartGlowra();
        if (!WaitForFullScreenWindow(glowra.Pid())) {
            ADD_FAILURE() << "no slide window; output:\n" << glowra.Output();
            return glowra;
        }
        Image screen;
        EXPECT_TRUE(WaitForScreen(
            [](const Image& s) { return bar::ShowsPictureAt(s, kPicture) && bar::StateOf(s) == State::Hidden; }, 10s,
            screen))
            << "the picture did not show";
        return glowra;
    }

    std::string Folder() { return Box().MakePictureFolder("pictures", {kPicture}); }
};

std::vector<StoreValue> AllSix(const std::string& folder)
{
    return {{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}};
}

struct KeyCase {
    const char* label;
    const char* keys;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.label;
}

// The store's values without regard to their order in the file: values already there are updated
// in place, new ones are added at the end.
std::vector<StoreValue> Sorted(std::vector<StoreValue> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

class KeyDismissalTest : public DismissalTest, public testing::WithParamInterface<KeyCase> {};

// Tab moves the focus and never ends the saver; any other key does, a lone modifier included, and
// the close writes all six settings.
TEST_P(KeyDismissalTest, KeyEndsTheSaverWithCodeZeroAndTheSixSettingsStored)
{
    const std::string folder = Folder();
    // Three values only: the close must write the other three as well.
    Process& glowra = StartShow({{"Path", folder}, {"Delay", "7500"}, {"Frames", "0"}});
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(Key("Tab"));
    // Input is handled in order: once the click shows the bar, the Tab has been handled.
    ASSERT_TRUE(Click(1));
    ASSERT_EQ(bar::WaitForState(X(), State::Shown), State::Shown);
    EXPECT_TRUE(glowra.Running()) << "Tab ended the saver";
    // The other button: never a double click with the left one.
    ASSERT_TRUE(Click(3));
    ASSERT_EQ(bar::WaitForState(X(), State::Hidden), State::Hidden);
    SaveScreenshot(X().Grab(), "before-key");

    ASSERT_TRUE(Key(GetParam().keys));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "the saver runs on after " << GetParam().keys;
    EXPECT_EQ(*code, 0);
    const std::vector<StoreValue> expected{{"Path", folder}, {"Delay", "7500"}, {"Randomize", "1"}, {"Frames", "0"},
        {"AutoPlay", "1"}, {"FillScreen", "0"}};
    EXPECT_EQ(Sorted(Box().ReadStoreValues()), Sorted(expected)) << Box().ReadStoreText();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDismissalTest,
    testing::Values(KeyCase{"letter", "a"}, KeyCase{"escape", "Escape"}, KeyCase{"lone_shift", "shift"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.label); });

struct MoveCase {
    const char* label;
    // The fourteen moves are made over the open bar, which is then hidden by a click on it.
    bool overTheBar;
};

void PrintTo(const MoveCase& c, std::ostream* out)
{
    *out << c.label;
}

class MoveDismissalTest : public DismissalTest, public testing::WithParamInterface<MoveCase> {};

// Every mouse move counts, with the bar up or down, and the count goes on across a hide: the
// fifteenth ends the saver when it comes with the bar down.
TEST_P(MoveDismissalTest, FourteenMovesDoNothingAndTheFifteenthEnds)
{
    const std::string folder = Folder();
    Process& glowra = StartShow(AllSix(folder));
    ASSERT_FALSE(HasFailure());
    const bool overTheBar = GetParam().overTheBar;
    int move = 1;
    if (overTheBar) {
        // The first move, onto the picture, lets the click come where glowra last saw the pointer.
        ASSERT_TRUE(MoveMouse(500, 400));
        ++move;
        ASSERT_TRUE(Click());
        ASSERT_EQ(bar::WaitForState(X(), State::Shown), State::Shown);
    }

    // Distinct places one after the other.
    for (; move <= 14; ++move) {
        const int x = overTheBar ? bar::kBackgroundX + 3 * move : 40 + 5 * move;
        const int y = overTheBar ? bar::kBarY : 100 + 3 * move;
        ASSERT_TRUE(MoveMouse(x, y)) << "move " << move;
    }
    ASSERT_TRUE(overTheBar ? TabBarrier() : ToggleBarrier())
        << "the moves were not handled; the saver " << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(1s)) << "fewer than fifteen moves ended the saver";
    if (overTheBar) {
        ASSERT_TRUE(Click());
        ASSERT_EQ(bar::WaitForState(X(), State::Hidden), State::Hidden)
            << "a click on the bar's background did not hide it";
        EXPECT_FALSE(glowra.WaitForExit(500ms)) << "hiding the bar ended the saver";
    }
    const Image before = X().Grab();
    SaveScreenshot(before, "after-14");
    EXPECT_TRUE(bar::ShowsPictureAt(before, kPicture));

    ASSERT_TRUE(MoveMouse(overTheBar ? 300 : 200, 600));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "the fifteenth move did not end the saver";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Box().ReadStoreValues(), AllSix(folder)) << Box().ReadStoreText();
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveDismissalTest,
    testing::Values(MoveCase{"bar_hidden", false}, MoveCase{"counted_on_across_the_bar", true}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.label); });

// The pointer resting over the margin when the next saver starts, after one ended by a key: every
// move that reaches the window counts, the first one too, however quickly they come.
TEST_F(DismissalTest, TheFifteenthMoveEndsANewSaverStartedUnderTheRestingPointer)
{
    const std::string folder = Folder();
    Process& first = StartShow(AllSix(folder));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(MoveMouse(40, 100));
    ASSERT_TRUE(Key("a"));
    ASSERT_TRUE(first.WaitForExit(10s)) << "the key did not end the first saver";

    Process& glowra = StartShow(AllSix(folder));
    ASSERT_FALSE(HasFailure());
    // One burst, as a quick hand makes them: the moves reach the window faster than it handles
    // them, and none may be merged into another.
    std::vector<std::string> burst;
    for (int move = 1; move <= 14; ++move)
        burst.insert(burst.end(), {"mousemove", std::to_string(40 + 5 * move), std::to_string(100 + 3 * move)});
    ASSERT_EQ(Xdotool(burst), 0);
    ASSERT_TRUE(ToggleBarrier()) << "the moves were not handled; the saver "
                                 << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(1s)) << "fewer than fifteen moves ended the saver";
    ASSERT_TRUE(MoveMouse(200, 600));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "the fifteenth move did not end the saver";
    EXPECT_EQ(*code, 0);
}

// With the bar open, a double click on the status bar or on the bar's background does not end the
// saver: its first click hides the bar, and the second press, which then reaches the bare window,
// is a click of its own that opens the bar again.
TEST_F(DismissalTest, ADoubleClickOnTheOpenBarsDoesNotEndTheSaver)
{
    const std::string folder = Folder();
    Process& glowra = StartShow(AllSix(folder));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(MoveMouse(500, 400));
    ASSERT_TRUE(Click());
    ASSERT_EQ(bar::WaitForState(X(), State::Shown), State::Shown);
    const struct {
        const char* label;
        int x, y;
    } places[] = {{"status bar", 300, XServer::kHeight - 8}, {"bar background", bar::kBackgroundX, bar::kBarY}};
    for (const auto& place : places) {
        ASSERT_TRUE(MoveMouse(place.x, place.y));
        ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0);
        ASSERT_TRUE(TabBarrier()) << "the bars are not up after a double click on the " << place.label << "; the saver "
                                  << (glowra.Running() ? "runs on" : "ended");
        EXPECT_FALSE(glowra.WaitForExit(1s)) << "a double click on the " << place.label << " ended the saver";
        EXPECT_EQ(bar::WaitForState(X(), State::Shown), State::Shown) << place.label;
        SaveScreenshot(X().Grab(), std::string("after-") + (place.x == 300 ? "status" : "bar"));
    }
}

// A double click on the picture is a click and nothing more; on the margin its first click shows
// the bar and the double click ends the saver.
TEST_F(DismissalTest, DoubleClickEndsTheSaverOnTheMarginOnly)
{
    const std::string folder = Folder();
    Process& glowra = StartShow(AllSix(folder));
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(MoveMouse(520, 390));
    ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0);
    ASSERT_EQ(bar::WaitForState(X(), State::Shown), State::Shown)
        << "the double click's first click did not show the bar";
    ASSERT_TRUE(TabBarrier()) << "the bar is not up after the double click; the saver "
                              << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(1s)) << "a double click on the picture ended the saver";
    EXPECT_EQ(bar::StateOf(X().Grab()), State::Shown) << "the double click's second click toggled the bar";
    ASSERT_TRUE(Click(3));
    ASSERT_EQ(bar::WaitForState(X(), State::Hidden), State::Hidden);

    // The two clicks come 200 ms apart: time to see the bar between them, and well within the
    // 400 ms that make a double click.
    ASSERT_TRUE(MoveMouse(100, 120));
    auto clicks = Process::Start(FindProgram("xdotool"), {"click", "--repeat", "2", "--delay", "200", "1"},
        Box().Environment(X().DisplayName()), Box().Root() + "/double-click.log");
    bool barSeen = false;
    PollUntil(
        [&] {
            barSeen = bar::StateOf(bar::GrabStrips(X())) == State::Shown;
            return barSeen || !glowra.Running();
        },
        5s, 2ms);
    if (barSeen) SaveScreenshot(X().Grab(), "first-click");
    ASSERT_EQ(clicks->WaitForExit(5s), 0);
    EXPECT_TRUE(barSeen) << "the bar never showed between the two clicks";
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "a double click on the margin did not end the saver";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Box().ReadStoreValues(), AllSix(folder)) << Box().ReadStoreText();
}

// In configuration mode the bar holds the focus, so keys do nothing until its countdown hides it.
TEST_F(DismissalTest, ConfigurationModeKeysEndTheSaverOnlyOnceTheCountdownHidTheBar)
{
    const std::string folder = Folder();
    Box().WriteStore(AllSix(folder));
    Process& glowra = StartGlowra({"/c"});
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::StateOf(s) == State::Shown; }, 10s, screen));
    const auto opened = Clock::now();

    ASSERT_TRUE(Key("a"));
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Key("Return"));
    ASSERT_TRUE(TabBarrier()) << "the keys were not handled; the saver " << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(1s)) << "a key ended the saver while the bar had the focus";
    SaveScreenshot(X().Grab(), "keys-on-bar");

    // The countdown started just before the window showed, so the bar may go a little before 31 s.
    ASSERT_EQ(bar::WaitForState(X(), State::Hidden, 40s), State::Hidden);
    const double after = std::chrono::duration<double>(Clock::now() - opened).count();
    screen = X().Grab();
    EXPECT_GE(after, 29.0);
    EXPECT_LE(after, 33.0);
    SaveScreenshot(screen, "bar-gone");
    ASSERT_TRUE(glowra.Running());

    ASSERT_TRUE(Key("a"));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "a key did not end the saver after the bar went";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Box().ReadStoreValues(), AllSix(folder)) << Box().ReadStoreText();
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A store the user may only read: every setting takes its default, the close cannot save, says so
// in a box, and the saver still ends once the box is confirmed.
TEST_F(DismissalTest, ReadOnlyStoreShowsTheSaveErrorAndStillEnds)
{
    const std::string pictures = Box().MakePictureFolder("Pictures", {kPicture});
    Box().WriteStore(AllSix(pictures));
    ASSERT_EQ(chmod(Box().StorePath().c_str(), 0444), 0);
    const std::string storeBefore = Box().ReadStoreText();

    // File modes do not hold for root: run glowra as nobody over a home that nobody owns.
    std::vector<std::string> launcher;
    if (geteuid() == 0) {
        const std::string setpriv = FindProgram("setpriv");
        if (setpriv.empty()) GTEST_SKIP() << "running as root without setpriv (Debian package util-linux)";
        constexpr uid_t kNobody = 65534;
        ASSERT_NO_FATAL_FAILURE(Box().GiveTo(kNobody, kNobody));
        if (RunToEnd(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "test", "-x", GLOWRA_E2E_BINARY},
                Box().Environment(X().DisplayName()), Box().Root() + "/access.log")
            != 0) {
            GTEST_SKIP() << "nobody may not run " << GLOWRA_E2E_BINARY;
        }
        launcher = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    Process& glowra = launcher.empty() ? StartGlowra() : StartGlowraThrough(launcher);
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    if (!launcher.empty()) {
        const std::string status = ReadText("/proc/" + std::to_string(glowra.Pid()) + "/status");
        EXPECT_NE(status.find("\nUid:\t65534\t"), std::string::npos) << "glowra does not run as nobody:\n" << status;
    }
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::ShowsPictureAt(s, kPicture); }, 10s, screen));

    ASSERT_TRUE(Key("a"));
    std::optional<WindowInfo> box;
    PollUntil(
        [&] {
            for (const WindowInfo& w : X().MappedWindowsOf(glowra.Pid())) {
                if (w.id != window->id) box = w;
            }
            return box || !glowra.Running();
        },
        10s, 30ms);
    ASSERT_TRUE(box) << "no error box; the saver " << (glowra.Running() ? "runs on" : "ended") << "\n"
                     << glowra.Output();
    EXPECT_EQ(box->title, "glowra");
    EXPECT_LT(box->place.width, XServer::kWidth / 2);
    const Rect inside{box->place.left + 1, box->place.top + 1, box->place.width - 2, box->place.height - 2};
    WaitForScreen([&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen);
    SaveScreenshot(screen, "error-box");
    EXPECT_TRUE(BoxAnswersThePointer(*box))
        << "the box does not answer; the saver " << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(500ms)) << "the saver ended without waiting for the box";

    ASSERT_TRUE(PollUntil([&] { return X().FocusWindow() == box->id; }, 5s)) << "the box has no keyboard focus";
    ASSERT_TRUE(Key("Return"));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "the saver runs on after the box";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Box().ReadStoreText(), storeBefore);
}

} // namespace
} // namespace e2e
