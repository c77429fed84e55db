// The control bar and the status bar as a user meets them: clicks that show and hide them, the
// countdown, the delay editor, the logo, the folder button and the configuration start.
#include "tests/e2e/BarScreens.h"
#include "tests/e2e/Harness.h"

#include <algorithm>
#include <iostream>

namespace e2e {
namespace {

using ControlBarTest = GlowraTest;
using bar::State;

// Large enough to click on, small enough to leave a wide black margin.
const SolidPicture kRed{"a-red.bmp", 301, 201, {220, 30, 30}};
const SolidPicture kGreen{"b-green.bmp", 120, 80, {30, 200, 30}};
const SolidPicture kBlue{"c-blue.bmp", 333, 155, {40, 40, 230}};
const SolidPicture kYellow{"d-yellow.bmp", 150, 150, {230, 230, 40}};

std::vector<StoreValue> Settings(const std::string& folder, const std::string& delay)
{
    return {{"Path", folder}, {"Delay", delay}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}};
}

double Seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

// What is left until moment, nothing when it has passed.
Millis Until(Clock::time_point moment)
{
    return std::max(Millis(0), std::chrono::duration_cast<Millis>(moment - Clock::now()));
}

// The index of the picture shown at its centred place, -1 when none of them is.
int PictureOn(const Image& screen, const std::vector<SolidPicture>& pictures)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (bar::ShowsPictureAt(screen, pictures[i])) return static_cast<int>(i);
    }
    return -1;
}

// A viewable window of pid besides the slide window: a modal box or dialog over the show.
std::optional<WindowInfo> WaitForOtherWindow(XServer& x, pid_t pid, XWindow main, Millis timeout)
{
    std::optional<WindowInfo> found;
    PollUntil(
        [&] {
            for (const WindowInfo& window : x.MappedWindowsOf(pid)) {
                if (window.id != main) found = window;
            }
            return found.has_value();
        },
        timeout, 30ms);
    return found;
}

struct ClickCase {
    const char* label;
    int button;
    // Two places apart, so that the second click can never make a double click of the first.
    int x1, y1, x2, y2;
};

TEST_F(ControlBarTest, EachButtonShowsBothBarsOverMarginAndPictureAndTheNextClickHidesThem)
{
    const std::string folder = Box().MakePictureFolder("one", {kRed});
    Box().WriteStore(Settings(folder, "60000"));
    Process& glowra = StartGlowra();
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::ShowsPictureAt(s, kRed); }, 10s, screen));
    ASSERT_EQ(bar::StateOf(screen), State::Hidden);

    // Two moves a case; twelve in all stay below the fifteen that would end the saver.
    const std::vector<ClickCase> cases = {
        {"left-margin", 1, 100, 200, 140, 220},
        {"left-picture", 1, 450, 330, 500, 360},
        {"right-margin", 3, 900, 600, 860, 640},
        {"right-picture", 3, 560, 420, 600, 400},
        {"middle-margin", 2, 200, 650, 240, 690},
        {"middle-picture", 2, 420, 300, 470, 440},
    };
    const std::optional<bool> pointerCheck = X().PointerIsBlank();
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(MoveMouse(c.x1, c.y1));
        ASSERT_TRUE(Click(c.button));
        ASSERT_EQ(bar::WaitForState(X(), State::Shown), State::Shown) << "after the first click";
        screen = X().Grab();
        if (&c == &cases.front()) SaveScreenshot(screen, "shown");
        EXPECT_TRUE(bar::ShowsPictureAt(screen, kRed)) << "the picture went away under the bars";
        if (pointerCheck) {
            EXPECT_TRUE(PollUntil([&] { return X().PointerIsBlank() == false; }, 2s)) << "no pointer with the bar up";
        }

        ASSERT_TRUE(MoveMouse(c.x2, c.y2));
        ASSERT_TRUE(Click(c.button));
        ASSERT_EQ(bar::WaitForState(X(), State::Hidden), State::Hidden) << "after the second click";
        screen = X().Grab();
        EXPECT_TRUE(bar::ShowsPictureAt(screen, kRed));
        if (pointerCheck) {
            EXPECT_TRUE(PollUntil([&] { return X().PointerIsBlank() == true; }, 2s)) << "a pointer with the bar down";
        }
    }
    SaveScreenshot(screen, "hidden-again");
    EXPECT_TRUE(glowra.Running());
}

// Left alone, the bar counts down from 30 once a second and goes 31 seconds after it opened; the
// time panel follows the clock while the date panel stays.
TEST_F(ControlBarTest, CountdownHidesTheBarThirtyOneSecondsAfterItOpened)
{
    const std::string folder = Box().MakePictureFolder("one", {kGreen});
    Box().WriteStore(Settings(folder, "60000"));
    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::ShowsPictureAt(s, kGreen); }, 10s, screen));

    ASSERT_TRUE(Click());
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::StateOf(s) == State::Shown; }, 3s, screen));
    const auto opened = Clock::now();
    const Image first = screen;
    SaveScreenshot(first, "opened");

    const Rect datePanel{0, bar::kStatusStrip.top, 200, bar::kStatusStrip.height};
    const Rect timePanel{200, bar::kStatusStrip.top, 100, bar::kStatusStrip.height};
    Image later;
    ASSERT_TRUE(WaitForScreen(
        [&](const Image& s) {
            return !bar::SamePixels(bar::Cut(s, bar::kCountdown), bar::Cut(first, bar::kCountdown))
                   && !bar::SamePixels(bar::Cut(s, timePanel), bar::Cut(first, timePanel));
        },
        3s, later))
        << "the countdown or the time did not change within 3 s";
    EXPECT_EQ(bar::StateOf(later), State::Shown);
    EXPECT_TRUE(bar::SamePixels(bar::Cut(later, datePanel), bar::Cut(first, datePanel))) << "the date panel changed";

    ASSERT_EQ(bar::WaitForState(X(), State::Hidden, 40s), State::Hidden);
    const double after = Seconds(Clock::now() - opened);
    screen = X().Grab();
    SaveScreenshot(screen, "hidden");
    EXPECT_GE(after, 30.0);
    EXPECT_LE(after, 33.0);
    EXPECT_TRUE(bar::ShowsPictureAt(screen, kGreen));
    if (X().PointerIsBlank().has_value()) {
        EXPECT_TRUE(PollUntil([&] { return X().PointerIsBlank() == true; }, 2s)) << "a pointer with the bar down";
    }
    EXPECT_TRUE(glowra.Running());
}

TEST_F(ControlBarTest, MovesOverTheBarKeepItOpenPastItsCountdown)
{
    const std::string folder = Box().MakePictureFolder("one", {kGreen});
    Box().WriteStore(Settings(folder, "60000"));
    Process& glowra = StartGlowra({"/c"});
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::StateOf(s) == State::Shown; }, 10s, screen));
    const auto opened = Clock::now();

    // Each fifteenth move puts the countdown back to 30; keep moving for a third of it.
    int moves = 0;
    while (Clock::now() - opened < 10s) {
        ASSERT_TRUE(MoveMouse(bar::kBackgroundX + moves % 40, bar::kBarY + moves % 2));
        ++moves;
    }
    const auto lastMove = Clock::now();
    std::cout << "[ moves    ] " << moves << " over the bar\n";

    // Unrestarted, the bar would have gone 31 s after it opened.
    ASSERT_FALSE(
        PollUntil([&] { return bar::StateOf(bar::GrabStrips(X())) == State::Hidden; }, Until(opened + 34s), 50ms))
        << "the bar went although the mouse moved over it";
    screen = X().Grab();
    SaveScreenshot(screen, "after-34s");
    EXPECT_EQ(bar::StateOf(screen), State::Shown);
    // Restarted, not stopped: it still goes once the moves end.
    ASSERT_EQ(bar::WaitForState(X(), State::Hidden, Until(lastMove + 33s)), State::Hidden)
        << "the bar stayed more than 33 s after the last move";
    EXPECT_TRUE(glowra.Running());
}

TEST_F(ControlBarTest, UpArrowStepsTheDelayAndTheNextPictureComesAFullNewIntervalLater)
{
    const std::vector<SolidPicture> pictures = {kRed, kGreen};
    const std::string folder = Box().MakePictureFolder("two", pictures);
    Box().WriteStore(Settings(folder, "2000"));
    Process& glowra = StartGlowra({"/c"});
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    const auto classify = [&](const Image& s) { return PictureOn(s, pictures); };

    const auto before = WatchStates(classify, 3, 10s);
    ASSERT_EQ(before.size(), 3u);
    for (size_t i = 2; i < before.size(); ++i) {
        const double gap = Seconds(before[i].since - before[i - 1].since);
        EXPECT_GE(gap, 1.5) << "change " << i;
        EXPECT_LE(gap, 2.9) << "change " << i;
    }

    // Each step shows in the box before the next click, so that neither is lost.
    ASSERT_TRUE(MoveMouse(bar::kUpArrowX, bar::kUpArrowY));
    for (int step = 0; step < 2; ++step) {
        const Image box = bar::Cut(X().Grab(), bar::kDelayText);
        ASSERT_TRUE(Click());
        Image screen;
        ASSERT_TRUE(WaitForScreen(
            [&](const Image& s) { return !bar::SamePixels(bar::Cut(s, bar::kDelayText), box); }, 3s, screen))
            << "the delay box did not change after step " << step + 1;
    }
    const auto stepped = Clock::now();

    const auto after = WatchStates(classify, 3, 15s);
    ASSERT_EQ(after.size(), 3u);
    SaveScreenshot(after.back().screen, "after-steps");
    const double first = Seconds(after[1].since - stepped);
    EXPECT_GE(first, 3.5) << "the first change after the steps";
    EXPECT_LE(first, 4.9) << "the first change after the steps";
    const double gap = Seconds(after[2].since - after[1].since);
    EXPECT_GE(gap, 3.5);
    EXPECT_LE(gap, 4.9);

    X().SendDeleteWindow(window->id);
    ASSERT_EQ(glowra.WaitForExit(10s), 0);
    EXPECT_EQ(Box().ReadStoreValues(), Settings(folder, "4000")) << Box().ReadStoreText();
}

// The credit box is modal over the running show: the countdown goes on behind it.
TEST_F(ControlBarTest, LogoShowsTheCreditBoxUntilOk)
{
    const std::string folder = Box().MakePictureFolder("one", {kRed});
    Box().WriteStore(Settings(folder, "60000"));
    Process& glowra = StartGlowra({"/c"});
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::StateOf(s) == State::Shown; }, 10s, screen));

    ASSERT_TRUE(MoveMouse(bar::kLogoX, bar::kBarY));
    ASSERT_TRUE(Click());
    const auto box = WaitForOtherWindow(X(), glowra.Pid(), window->id, 5s);
    ASSERT_TRUE(box) << "no box after a click on the logo";
    EXPECT_EQ(box->title, "glowra");
    EXPECT_LT(box->place.width, XServer::kWidth / 2);
    EXPECT_LT(box->place.height, XServer::kHeight / 2);
    const Rect inside{box->place.left + 1, box->place.top + 1, box->place.width - 2, box->place.height - 2};
    ASSERT_TRUE(WaitForScreen(
        [&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen));
    SaveScreenshot(screen, "credit");
    const Image countdown = bar::Cut(screen, bar::kCountdown);
    EXPECT_TRUE(WaitForScreen(
        [&](const Image& s) { return !bar::SamePixels(bar::Cut(s, bar::kCountdown), countdown); }, 3s, screen))
        << "the countdown stood still behind the box";

    ASSERT_TRUE(PollUntil([&] { return X().FocusWindow() == box->id; }, 5s)) << "the box has no keyboard focus";
    ASSERT_TRUE(Key("Return"));
    EXPECT_TRUE(PollUntil(
        [&] {
            const auto windows = X().MappedWindowsOf(glowra.Pid());
            return windows.size() == 1 && windows.front().id == window->id;
        },
        5s))
        << "the box stayed after Return";
    // A hint may cover part of the strips for a moment, hence a wait rather than one look.
    EXPECT_EQ(bar::WaitForState(X(), State::Shown, 5s), State::Shown);
    // Input is handled in order: once a click on the bar's background has hidden the bars, Return
    // has been handled, and the bars were still up. (Tab shows nothing on the bar after the box.)
    ASSERT_TRUE(MoveMouse(bar::kBackgroundX, bar::kBarY));
    ASSERT_TRUE(Click());
    ASSERT_EQ(bar::WaitForState(X(), State::Hidden), State::Hidden)
        << "Return was not handled; the saver " << (glowra.Running() ? "runs on" : "ended");
    EXPECT_FALSE(glowra.WaitForExit(500ms)) << "Return on the box ended the saver";
}

TEST_F(ControlBarTest, FileButtonShowsAPictureOfAnotherFolderAtOnceAndTheShowGoesOnThere)
{
    const std::string first = Box().MakePictureFolder("first", {kRed, kGreen});
    const std::string other = Box().MakePictureFolder("other", {kBlue, kYellow});
    Box().WriteStore(Settings(first, "3000"));
    Process& glowra = StartGlowra({"/c"});
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    Image screen;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return PictureOn(s, {kRed, kGreen}) >= 0; }, 10s, screen));

    ASSERT_TRUE(MoveMouse(bar::kFileButtonX, bar::kBarY));
    ASSERT_TRUE(Click());
    const auto dialog = WaitForOtherWindow(X(), glowra.Pid(), window->id, 10s);
    ASSERT_TRUE(dialog) << "no dialog after a click on File";
    EXPECT_EQ(dialog->title, "Glowra Screen Saver {Select a folder with your favorite pictures...}");
    ASSERT_TRUE(PollUntil([&] { return X().FocusWindow() == dialog->id; }, 5s)) << "the dialog has no keyboard focus";
    const Rect inside{dialog->place.left + 1, dialog->place.top + 1, dialog->place.width - 2, dialog->place.height - 2};
    WaitForScreen([&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen);
    SaveScreenshot(screen, "dialog");

    ASSERT_EQ(Xdotool({"type", "--delay", "5", other + "/" + kBlue.name}), 0);
    ASSERT_TRUE(Key("Return"));
    const auto chosen = Clock::now();
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::ShowsPictureAt(s, kBlue); }, 2s, screen))
        << "the chosen picture is not shown at once";
    SaveScreenshot(screen, "chosen");
    EXPECT_EQ(bar::WaitForState(X(), State::Shown, 5s), State::Shown);
    EXPECT_EQ(X().MappedWindowsOf(glowra.Pid()).size(), 1u) << "the dialog is still up";

    // From now on only the new folder's pictures, the first a full interval after the choice.
    const std::vector<SolidPicture> all = {kRed, kGreen, kBlue, kYellow};
    const auto seen = WatchStates([&](const Image& s) { return PictureOn(s, all); }, 4, 15s);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].state, 2);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].state == 2 || seen[i].state == 3) << "change " << i << " shows state " << seen[i].state;
    }
    EXPECT_GE(Seconds(seen[1].since - chosen), 2.5) << "the show did not restart its interval";
    SaveScreenshot(seen[1].screen, "next");

    X().SendDeleteWindow(window->id);
    ASSERT_EQ(glowra.WaitForExit(10s), 0);
    EXPECT_EQ(Box().ReadStoreValues(), Settings(other, "3000")) << Box().ReadStoreText();
}

// glowra /c opens on the bars without the splash; the delay box pads one digit with four spaces
// and two with two, which shows as the text's first ink moving left when 9 becomes 10.
TEST_F(ControlBarTest, ConfigurationStartOpensOnTheBarsWithThePaddedDelay)
{
    const std::string folder = Box().MakePictureFolder("one", {kRed});
    Box().WriteStore(Settings(folder, "9000"));
    Process& glowra = StartGlowra({"/c"});
    std::vector<WindowInfo> others;
    std::optional<WindowInfo> window;
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const WindowInfo& w : X().MappedWindowsOf(glowra.Pid())) {
                if (w.place.width == XServer::kWidth && w.place.height == XServer::kHeight) window = w;
                else others.push_back(w);
            }
            return window.has_value();
        },
        20s, 10ms))
        << glowra.Output();
    EXPECT_TRUE(others.empty()) << "a window before the slide window: " << others.front().title;

    // The first grab that shows the picture shows the bars with it.
    Image first;
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return bar::ShowsPictureAt(s, kRed); }, 10s, first));
    SaveScreenshot(first, "first");
    EXPECT_EQ(bar::StateOf(first), State::Shown);
    EXPECT_NE(X().PointerIsBlank(), true) << "no pointer over the window with the bar up";

    const int nine = bar::FirstInkColumn(first, bar::kDelayText);
    ASSERT_TRUE(MoveMouse(bar::kUpArrowX, bar::kUpArrowY));
    ASSERT_TRUE(Click());
    Image stepped;
    ASSERT_TRUE(WaitForScreen(
        [&](const Image& s) {
            return !bar::SamePixels(bar::Cut(s, bar::kDelayText), bar::Cut(first, bar::kDelayText));
        },
        3s, stepped));
    SaveScreenshot(stepped, "ten");
    const int ten = bar::FirstInkColumn(stepped, bar::kDelayText);
    std::cout << "[ delay    ] first ink of 9 at " << nine << ", of 10 at " << ten << "\n";
    // A space is some 4 pixels wide here: two spaces less move the text well to the left, and
    // the two that stay keep it off the box's edge.
    EXPECT_GE(nine - ten, 5);
    EXPECT_GE(ten, 5);
    EXPECT_EQ(glowra.WaitForExit(0ms), std::nullopt);
}

} // namespace
} // namespace e2e
