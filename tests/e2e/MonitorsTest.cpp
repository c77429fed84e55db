// The saver on a desktop of two monitors side by side: the slide show on the primary one, black
// and no pointer on the other; with --every-monitor, a slide show on each. The X server is one screen of 1280 x 480 split into two monitors of
// 640 x 480, as a graphics driver reports two monitors side by side.
#include "tests/e2e/Harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if __has_include(<X11/extensions/Xfixes.h>) && defined(GLOWRA_E2E_TESTS_HAVE_XFIXES)
#include <X11/extensions/Xfixes.h>
#define MONITORS_TEST_XFIXES 1
#endif

#include <filesystem>
#include <fstream>
#include <iostream>

namespace e2e {
namespace {

constexpr int kMonitorWidth = 640;
constexpr int kHeight = 480;
const SolidPicture kPicture{"lake.bmp", 151, 99, {20, 90, 210}};
// Framing::None, whose name Xlib's None hides in this file.
constexpr Framing kUnframed = Framing{};

class MonitorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "xrandr", "xdotool"})
            if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
        home_ = std::make_unique<ChildHome>();
        // -noreset: the monitors stay when the last client has gone.
        const std::string size = std::to_string(2 * kMonitorWidth) + "x" + std::to_string(kHeight) + "x24";
        std::string whyNot;
        std::optional<StartedXvfb> started = StartXvfb(size, {"-wr", "-noreset"}, home_->Root() + "/xvfb.log", whyNot);
        ASSERT_TRUE(started) << whyNot;
        server_ = std::move(started->process);
        display_ = started->displayName;
        ASSERT_TRUE(PollUntil([&] { return (connection_ = XOpenDisplay(display_.c_str())) != nullptr; }, 10s));
        // The left monitor holds the screen's output, which makes it the primary one.
        ASSERT_EQ(Xrandr({"--setmonitor", "left", "640/169x480/127+0+0", "screen"}), 0);
        ASSERT_EQ(Xrandr({"--setmonitor", "right", "640/169x480/127+640+0", "none"}), 0);
    }

    void TearDown() override
    {
        if (glowra_) {
            if (HasFailure()) std::cout << "[ output   ] glowra:\n" << glowra_->Output();
            glowra_->Kill();
        }
        if (connection_) XCloseDisplay(connection_);
        if (server_) server_->Kill();
        if (HasFailure() && home_) home_->Keep();
    }

    std::optional<int> Xrandr(const std::vector<std::string>& arguments)
    {
        return RunToEnd(FindProgram("xrandr"), arguments, home_->Environment(display_), home_->Root() + "/xrandr.log");
    }

    Image Grab() const
    {
        const int width = 2 * kMonitorWidth;
        XImage* shot = XGetImage(connection_, DefaultRootWindow(connection_), 0, 0, width, kHeight, AllPlanes, ZPixmap);
        Image image(width, kHeight);
        if (!shot) return image;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetPixel(x, y,
                    Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                        static_cast<uint8_t>(pixel)});
            }
        XDestroyImage(shot);
        return image;
    }

    static Image Part(const Image& screen, const Rect& area)
    {
        Image part(area.width, area.height);
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) part.SetPixel(x, y, screen.Pixel(area.left + x, area.top + y));
        return part;
    }

    static Image Part(const Image& screen, int left) { return Part(screen, Rect{left, 0, kMonitorWidth, kHeight}); }

    // Moves the pointer to x, y (elsewhere than it is: xdotool waits for the move) and reads its image.
    std::optional<bool> PointerIsBlankAt(int x, int y)
    {
        if (RunToEnd(FindProgram("xdotool"), {"mousemove", "--sync", std::to_string(x), std::to_string(y)},
                home_->Environment(display_), home_->Root() + "/xdotool.log")
            != 0)
            return std::nullopt;
#ifdef MONITORS_TEST_XFIXES
        std::optional<bool> blank;
        PollUntil(
            [&] {
                XFixesCursorImage* cursor = XFixesGetCursorImage(connection_);
                if (!cursor) return false;
                blank = true;
                for (int i = 0; i < cursor->width * cursor->height; ++i)
                    if ((cursor->pixels[i] >> 24) & 0xFF) blank = false;
                XFree(cursor);
                return *blank;
            },
            5s);
        return blank;
#else
        return std::nullopt;
#endif
    }

    // Grabs until accept holds for the two monitors' parts or timeout passes; screen keeps the last.
    bool WaitForMonitors(const std::function<bool(const Image&, const Image&)>& accept, Millis timeout, Image& screen)
    {
        return PollUntil(
            [&] {
                screen = Grab();
                return accept(Part(screen, 0), Part(screen, kMonitorWidth));
            },
            timeout, 50ms);
    }

    std::unique_ptr<ChildHome> home_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> glowra_;
    std::string display_;
    Display* connection_ = nullptr;
};

TEST_F(MonitorsTest, SaverShowsThePictureOnThePrimaryAndBlackOnTheOther)
{
    const std::string folder = home_->MakePictureFolder("pictures", {kPicture});
    home_->WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    // Over the bare root the server's pointer shows: the pointer check below can fail.
    const std::optional<bool> blankBefore = PointerIsBlankAt(1000, 300);
    if (blankBefore) {
        ASSERT_FALSE(*blankBefore);
    }

    glowra_ = Process::Start(GLOWRA_E2E_BINARY, {}, home_->Environment(display_), home_->Root() + "/glowra.log");
    Image screen;
    const bool covered = PollUntil(
        [&] {
            screen = Grab();
            return ShowsCentred(Part(screen, 0), kPicture, Framing::Double)
                   && Part(screen, kMonitorWidth).IsSolid(Rect{0, 0, kMonitorWidth, kHeight}, kBlack);
        },
        30s, 50ms);
    const std::string path = std::string(GLOWRA_E2E_SCREENSHOT_DIR) + "/MonitorsTest-both.png";
    std::filesystem::create_directories(GLOWRA_E2E_SCREENSHOT_DIR);
    if (screen.SavePng(path)) std::cout << "[ screen   ] " << path << "\n";
    ASSERT_TRUE(covered) << "primary: " << ShowsCentred(Part(screen, 0), kPicture, Framing::Double) << "; other black: "
                         << Part(screen, kMonitorWidth).IsSolid(Rect{0, 0, kMonitorWidth, kHeight}, kBlack);

    if (blankBefore) {
        EXPECT_EQ(PointerIsBlankAt(900, 200), true) << "a pointer shows over the other monitor";
        EXPECT_EQ(PointerIsBlankAt(100, 100), true) << "a pointer shows over the slide show";
    }
    // Keys still reach the slide show, which ends.
    ASSERT_EQ(RunToEnd(FindProgram("xdotool"), {"key", "space"}, home_->Environment(display_),
                  home_->Root() + "/xdotool.log"),
        0);
    EXPECT_EQ(glowra_->WaitForExit(10s), 0);
}

// The splash stands over the desktop as it was, on every monitor: the other monitor turns black
// with the slide show's window, not before.
TEST_F(MonitorsTest, TheOtherMonitorTurnsBlackWithTheSlideShowNotWithTheSplash)
{
    const std::string folder = home_->MakePictureFolder("pictures", {kPicture});
    home_->WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    const Rgb white{255, 255, 255};
    const Rect whole{0, 0, kMonitorWidth, kHeight};
    ASSERT_TRUE(Part(Grab(), kMonitorWidth).IsSolid(whole, white)) << "the desktop (white, -wr) is not bare";

    glowra_ = Process::Start(GLOWRA_E2E_BINARY, {}, home_->Environment(display_), home_->Root() + "/glowra.log");
    // The splash: something on the primary monitor's bare desktop, the slide show not yet there.
    Image screen;
    const bool splash = PollUntil(
        [&] {
            screen = Grab();
            const Image primary = Part(screen, 0);
            return !primary.IsSolid(whole, white) && primary.IsSolid(Rect{0, 0, kMonitorWidth, 20}, white);
        },
        30s, 20ms);
    ASSERT_TRUE(splash) << glowra_->Output();
    EXPECT_TRUE(Part(screen, kMonitorWidth).IsSolid(whole, white)) << "the other monitor was covered under the splash";
    const bool covered = PollUntil(
        [&] {
            screen = Grab();
            return ShowsCentred(Part(screen, 0), kPicture, Framing::Double)
                   && Part(screen, kMonitorWidth).IsSolid(whole, kBlack);
        },
        30s, 50ms);
    EXPECT_TRUE(covered) << glowra_->Output();
}

// Pictures of distinct colours and sizes, in the catalogue's sorted order; each leaves room for
// the frame on a monitor.
const std::vector<SolidPicture> kEntries{
    {"a-red.bmp", 151, 99, {200, 30, 30}},
    {"b-green.bmp", 201, 141, {30, 180, 40}},
    {"c-blue.bmp", 97, 181, {30, 60, 200}},
};

struct EveryMonitorCase {
    const char* name;
    const char* randomize;
    size_t entries; // of kEntries
};

void PrintTo(const EveryMonitorCase& row, std::ostream* out)
{
    *out << row.name;
}

class EveryMonitorTest : public MonitorsTest, public testing::WithParamInterface<EveryMonitorCase> {};

// Each monitor shows its own picture, the other monitor the entry after the primary's, both
// centred in their frames; at a tick both move on by one entry. Two pictures shuffled have no
// order to predict but this: the other monitor shows the other one.
TEST_P(EveryMonitorTest, EachMonitorShowsTheNextEntryAndBothMoveOnAtATick)
{
    const std::vector<SolidPicture> pictures(kEntries.begin(), kEntries.begin() + GetParam().entries);
    const int count = static_cast<int>(pictures.size());
    const std::string folder = home_->MakePictureFolder("pictures", pictures);
    home_->WriteStore({{"Path", folder}, {"Delay", "1500"}, {"Randomize", GetParam().randomize}, {"Frames", "1"},
        {"AutoPlay", "0"}, {"FillScreen", "0"}});
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");

    int primary = -1;
    int other = -1;
    const auto shown = [&](const Image& left, const Image& right) {
        primary = ShownPicture(left, pictures, Framing::Double);
        other = ShownPicture(right, pictures, Framing::Double);
        return primary >= 0 && other >= 0;
    };
    Image screen;
    const bool both = WaitForMonitors(shown, 30s, screen);
    SaveTestScreenshot(screen, "first");
    ASSERT_TRUE(both) << "primary shows " << primary << ", the other " << other;
    // Both may be caught between two ticks: the next grab that shows both settles it.
    const bool paired = WaitForMonitors(
        [&](const Image& left, const Image& right) { return shown(left, right) && other == (primary + 1) % count; },
        10s, screen);
    ASSERT_TRUE(paired) << "primary shows " << primary << ", the other " << other;

    const int before = primary;
    const bool movedOn = WaitForMonitors(
        [&](const Image& left, const Image& right) {
            return shown(left, right) && primary == (before + 1) % count && other == (before + 2) % count;
        },
        10s, screen);
    SaveTestScreenshot(screen, "after-tick");
    EXPECT_TRUE(movedOn) << "from " << before << ": primary shows " << primary << ", the other " << other;

    // Keys still reach the slide show, which ends with its windows on both monitors.
    ASSERT_EQ(RunToEnd(FindProgram("xdotool"), {"key", "space"}, home_->Environment(display_),
                  home_->Root() + "/xdotool.log"),
        0);
    EXPECT_EQ(glowra_->WaitForExit(10s), 0) << glowra_->Output();
}

INSTANTIATE_TEST_SUITE_P(Monitors, EveryMonitorTest,
    testing::Values(EveryMonitorCase{"sorted", "0", 3}, EveryMonitorCase{"shuffled", "1", 2}),
    [](const testing::TestParamInfo<EveryMonitorCase>& info) { return std::string(info.param.name); });

// With Fill Screen each monitor's picture covers the whole of that monitor.
TEST_F(MonitorsTest, EveryMonitorWithFillScreenFillsEachMonitor)
{
    const std::string folder = home_->MakePictureFolder("pictures", kEntries);
    home_->WriteStore({{"Path", folder}, {"Delay", "1500"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "1"}});
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");

    const auto filledWith = [](const Image& part) {
        for (size_t i = 0; i < kEntries.size(); ++i)
            if (ShowsFilled(part, kEntries[i].colour)) return static_cast<int>(i);
        return -1;
    };
    int primary = -1;
    int other = -1;
    Image screen;
    const bool filled = WaitForMonitors(
        [&](const Image& left, const Image& right) {
            primary = filledWith(left);
            other = filledWith(right);
            return primary >= 0 && other == (primary + 1) % static_cast<int>(kEntries.size());
        },
        30s, screen);
    SaveTestScreenshot(screen, "filled");
    EXPECT_TRUE(filled) << "primary filled with " << primary << ", the other with " << other;
}

// The bar stays on the primary, and its Frames and Fill Screen lay out the other monitor's picture
// too: the picture shown there is laid out anew, without waiting for a tick.
TEST_F(MonitorsTest, EveryMonitorFollowsTheBarsFramesAndFillScreen)
{
    const std::string folder = home_->MakePictureFolder("pictures", kEntries);
    home_->WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    // Configuration opens the bar at once.
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"/c", "--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");
    int other = -1;
    Image screen;
    ASSERT_TRUE(WaitForMonitors(
        [&](const Image&, const Image& right) { return (other = ShownPicture(right, kEntries, Framing::Double)) >= 0; },
        30s, screen))
        << glowra_->Output();
    const SolidPicture& picture = kEntries[other];

    // Inside the boxes on the bar (the primary's top left); never twice the same point, which
    // xdotool would wait to see the pointer move to.
    constexpr int kBarY = 16;
    constexpr int kFramesX = 230;
    constexpr int kFillScreenX = 542;
    struct Step {
        const char* what;
        int x;
        std::function<testing::AssertionResult(const Image&)> shows;
    };
    const std::vector<Step> steps{
        {"frames-off", kFramesX, [&](const Image& right) { return ShowsCentred(right, picture, kUnframed); }},
        {"frames-on", kFramesX + 4, [&](const Image& right) { return ShowsCentred(right, picture, Framing::Double); }},
        {"fill-on", kFillScreenX, [&](const Image& right) { return ShowsFilled(right, picture.colour); }},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(RunToEnd(FindProgram("xdotool"),
                      {"mousemove", "--sync", std::to_string(step.x), std::to_string(kBarY), "click", "1"},
                      home_->Environment(display_), home_->Root() + "/xdotool.log"),
            0);
        const bool shown = WaitForMonitors(
            [&](const Image&, const Image& right) { return static_cast<bool>(step.shows(right)); }, 10s, screen);
        SaveTestScreenshot(screen, step.what);
        EXPECT_TRUE(shown) << step.what;
    }
}

// A picture that fails on the other monitor leaves that monitor's previous picture and no box: the
// failure is the primary's to report, when its own tick comes to the file.
TEST_F(MonitorsTest, EveryMonitorKeepsThePreviousPictureWhereTheNextOneFails)
{
    // The third entry breaks once the show is up: the splash, made with the show, draws its own
    // picture from the folder and would report it too.
    const std::vector<SolidPicture> pictures{
        kEntries[0], kEntries[1], {"c-breaks.bmp", 97, 181, {220, 200, 40}}, {"d-blue.bmp", 97, 181, {30, 60, 200}}};
    const std::string folder = home_->MakePictureFolder("pictures", pictures);
    home_->WriteStore({{"Path", folder}, {"Delay", "3000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");

    std::string seen;
    std::pair<int, int> last{-2, -2};
    const auto reach = [&](std::pair<int, int> wanted, Image& screen) {
        return WaitForMonitors(
            [&](const Image& left, const Image& right) {
                const std::pair<int, int> now{
                    ShownPicture(left, pictures, Framing::Double), ShownPicture(right, pictures, Framing::Double)};
                if (now != last) seen += " (" + std::to_string(now.first) + ", " + std::to_string(now.second) + ")";
                last = now;
                return now == wanted;
            },
            30s, screen);
    };
    Image screen;
    ASSERT_TRUE(reach({0, 1}, screen)) << "seen (primary, other):" << seen;
    // Replaced, not rewritten: the file prepared for the other monitor is read again at its tick.
    {
        std::ofstream broken(folder + "/broken.tmp", std::ios::binary);
        broken << "not a bitmap at all";
    }
    std::filesystem::rename(folder + "/broken.tmp", folder + "/c-breaks.bmp");

    // Green on both: the other monitor's entry broke, and it keeps the picture it had.
    const bool kept = reach({1, 1}, screen);
    SaveTestScreenshot(screen, "kept");
    EXPECT_TRUE(kept) << "seen (primary, other):" << seen;
}

// Monitors that come and go while the show runs: one removed takes its window with it, leaving
// the desktop, while the show runs on; one added, smaller, shows its entry at once, centred on
// itself, without waiting for a tick.
TEST_F(MonitorsTest, EveryMonitorFollowsMonitorsThatComeAndGo)
{
    const std::string folder = home_->MakePictureFolder("pictures", kEntries);
    home_->WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");

    const Rgb white{255, 255, 255};
    // The monitor added: the top left quarter of the right half.
    const Rect small{kMonitorWidth, 0, kMonitorWidth / 2, kHeight / 2};
    struct Step {
        const char* what;
        std::vector<std::string> xrandr;
        std::function<bool(const Image& screen)> shows;
    };
    const std::vector<Step> steps{
        {"removed", {"--delmonitor", "right"},
            [&](const Image& screen) {
                return Part(screen, kMonitorWidth).IsSolid(Rect{0, 0, kMonitorWidth, kHeight}, white);
            }},
        {"added", {"--setmonitor", "small", "320/85x240/64+640+0", "none"},
            [&](const Image& screen) {
                const Image right = Part(screen, kMonitorWidth);
                return ShownPicture(Part(screen, small), kEntries, Framing::Double) == 1
                       && right.IsSolid(Rect{small.width, 0, kMonitorWidth - small.width, kHeight}, white)
                       && right.IsSolid(Rect{0, small.height, small.width, kHeight - small.height}, white);
            }},
    };
    const auto primaryShowsTheFirst = [&](const Image& screen) {
        return ShownPicture(Part(screen, 0), kEntries, Framing::Double) == 0;
    };
    Image screen;
    ASSERT_TRUE(WaitForMonitors(
        [&](const Image& left, const Image& right) {
            return ShownPicture(left, kEntries, Framing::Double) == 0
                   && ShownPicture(right, kEntries, Framing::Double) == 1;
        },
        30s, screen))
        << glowra_->Output();
    for (const Step& step : steps) {
        ASSERT_EQ(Xrandr(step.xrandr), 0) << step.what;
        const bool followed = PollUntil(
            [&] {
                screen = Grab();
                return primaryShowsTheFirst(screen) && step.shows(screen);
            },
            10s, 50ms);
        SaveTestScreenshot(screen, step.what);
        EXPECT_TRUE(followed) << step.what;
        ASSERT_TRUE(glowra_->Running()) << step.what << glowra_->Output();
    }
    ASSERT_EQ(RunToEnd(FindProgram("xdotool"), {"key", "space"}, home_->Environment(display_),
                  home_->Root() + "/xdotool.log"),
        0);
    EXPECT_EQ(glowra_->WaitForExit(10s), 0) << glowra_->Output();
}

// A monitor that changes its size has its picture centred again on its new size. The other
// monitor is the server's output, left, whose mode changes; the primary is the one beside it.
TEST_F(MonitorsTest, EveryMonitorLaysOutAgainOnAMonitorResized)
{
    ASSERT_EQ(Xrandr({"--delmonitor", "right"}), 0);
    ASSERT_EQ(Xrandr({"--delmonitor", "left"}), 0);
    for (const char* mode : {"640x480", "600x400"}) {
        const std::string width(mode, 3);
        const std::string height(mode + 4);
        ASSERT_EQ(Xrandr({"--newmode", mode, "0", width, "0", "0", "0", height, "0", "0", "0"}), 0);
        ASSERT_EQ(Xrandr({"--addmode", "screen", mode}), 0);
    }
    const std::string framebuffer = std::to_string(2 * kMonitorWidth) + "x" + std::to_string(kHeight);
    ASSERT_EQ(Xrandr({"--output", "screen", "--mode", "640x480", "--fb", framebuffer}), 0);
    ASSERT_EQ(Xrandr({"--setmonitor", "*right", "640/169x480/127+640+0", "none"}), 0);
    const std::string folder = home_->MakePictureFolder("pictures", kEntries);
    home_->WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    glowra_ = Process::Start(
        GLOWRA_E2E_BINARY, {"--every-monitor"}, home_->Environment(display_), home_->Root() + "/glowra.log");

    const auto otherShowsEntryOne = [&](const Rect& monitor) {
        return [&, monitor](const Image& screen) {
            return ShownPicture(Part(screen, monitor), kEntries, Framing::Double) == 1
                   && ShownPicture(Part(screen, kMonitorWidth), kEntries, Framing::Double) == 0;
        };
    };
    Image screen;
    const auto waitFor = [&](const std::function<bool(const Image&)>& accept) {
        return PollUntil(
            [&] {
                screen = Grab();
                return accept(screen);
            },
            30s, 50ms);
    };
    ASSERT_TRUE(waitFor(otherShowsEntryOne({0, 0, kMonitorWidth, kHeight}))) << glowra_->Output();
    ASSERT_EQ(Xrandr({"--output", "screen", "--mode", "600x400", "--fb", framebuffer}), 0);
    const Rect resized{0, 0, 600, 400};
    // The window shrinks with its monitor: the desktop shows around it.
    const Rgb white{255, 255, 255};
    const bool centred = waitFor([&](const Image& screen) {
        return otherShowsEntryOne(resized)(screen)
               && screen.IsSolid(Rect{resized.width, 0, kMonitorWidth - resized.width, kHeight}, white)
               && screen.IsSolid(Rect{0, resized.height, resized.width, kHeight - resized.height}, white);
    });
    SaveTestScreenshot(screen, "resized");
    EXPECT_TRUE(centred) << ShowsCentred(Part(screen, resized), kEntries[1], Framing::Double);
}

} // namespace
} // namespace e2e
