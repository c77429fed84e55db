// The splash window as a user sees it: six seconds of the title artwork and a picture of the
// folder, centred and on top, before the slide show; none in configuration mode.
#include "tests/e2e/Harness.h"

#include <set>

namespace e2e {
namespace {

using SplashTest = GlowraTest;

// The splash on the 1024 x 768 screen: 529 x 253, centred. Its picture control lies at 362, 26
// inside it (panels at 8, 8 and 346, 10 and 6, 6, then 2, 2), 141 x 131.
constexpr Rect kSplash{(XServer::kWidth - 529) / 2, (XServer::kHeight - 253) / 2, 529, 253};
constexpr Rect kPicture{kSplash.left + 362, kSplash.top + 26, 141, 131};
// The name lettering, the first title picture: 242 x 70 at 16, 14.
constexpr Rect kName{kSplash.left + 16, kSplash.top + 14, 242, 70};

bool IsSplash(const WindowInfo& window)
{
    return window.place.width == kSplash.width && window.place.height == kSplash.height;
}

bool IsMessageBox(const WindowInfo& window)
{
    return !IsSplash(window) && window.place.width < XServer::kWidth && window.place.height < XServer::kHeight;
}

// The panels' face colour, read off the outer panel beside the lettering.
Rgb Face(const Image& screen)
{
    return screen.Pixel(kSplash.left + 2, kSplash.top + 120);
}

int TealPixels(const Image& screen, const Rect& area)
{
    int teal = 0;
    for (int y = area.top; y < area.top + area.height; ++y)
        for (int x = area.left; x < area.left + area.width; ++x) {
            const Rgb c = screen.Pixel(x, y);
            if (c.g > c.r + 50 && c.b > c.r + 50) ++teal;
        }
    return teal;
}

// The two-pixel margin of the inner panel around the picture control, in the face colour.
testing::AssertionResult FrameMarginIsFace(const Image& screen)
{
    const Rgb face = Face(screen);
    const Rect margins[] = {
        {kPicture.left - 1, kPicture.top - 1, kPicture.width + 2, 1},
        {kPicture.left - 1, kPicture.top + kPicture.height, kPicture.width + 2, 1},
        {kPicture.left - 1, kPicture.top, 1, kPicture.height},
        {kPicture.left + kPicture.width, kPicture.top, 1, kPicture.height},
    };
    for (const Rect& m : margins)
        if (!screen.IsSolid(m, face))
            return testing::AssertionFailure()
                   << "margin at " << m.left << "," << m.top << " is not " << ToString(face);
    return testing::AssertionSuccess();
}

// What the splash shows once painted: the lettering in its place and the picture frame drawn.
bool SplashPainted(const Image& screen)
{
    return TealPixels(screen, kName) > 1000 && FrameMarginIsFace(screen);
}

TEST_F(SplashTest, NewUserSeesTheSplashForSixSecondsThenTheSlideShow)
{
    // No settings and no Pictures folder: the sample pictures installed with the program.
    Process& glowra = StartGlowra();
    const auto splash = WaitForWindow(glowra.Pid(), IsSplash, 20s);
    ASSERT_TRUE(splash) << "no splash; output:\n" << glowra.Output();
    const auto appeared = Clock::now();
    EXPECT_EQ(splash->place.left, kSplash.left);
    EXPECT_EQ(splash->place.top, kSplash.top);

    Image screen;
    ASSERT_TRUE(WaitForScreen(SplashPainted, 3s, screen)) << "the splash did not paint";
    SaveScreenshot(screen, "splash");
    EXPECT_FALSE(screen.IsSolid(kPicture, Face(screen))) << "the frame is empty";
    EXPECT_TRUE(screen.IsSolid({kSplash.left + 200, kSplash.top + 150, 20, 10}, {255, 255, 255})) << "the white card";
    EXPECT_EQ(screen.Pixel(0, 0), (Rgb{255, 255, 255})) << "the root window is covered";

    // Clicks and keys go to the splash, which has no use for them.
    ASSERT_TRUE(MoveMouse(kSplash.left + 200, kSplash.top + 120));
    ASSERT_TRUE(Click(1));
    ASSERT_TRUE(Click(3));
    ASSERT_TRUE(MoveMouse(kPicture.left + 20, kPicture.top + 20));
    ASSERT_TRUE(Click(1));
    for (const char* key : {"Escape", "Return", "space", "a"}) ASSERT_TRUE(Key(key));
    ASSERT_TRUE(MoveMouse(30, 30));
    ASSERT_TRUE(MoveMouse(900, 700));
    ASSERT_LT(Clock::now() - appeared, 5s) << "the input took too long to prove anything";
    const auto windows = X().MappedWindowsOf(glowra.Pid());
    ASSERT_EQ(windows.size(), 1u) << "a window besides the splash";
    EXPECT_TRUE(IsSplash(windows.front()));
    EXPECT_TRUE(SplashPainted(X().Grab()));

    const auto show = WaitForFullScreenWindow(glowra.Pid(), 15s);
    ASSERT_TRUE(show) << "no slide show after the splash";
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - appeared);
    EXPECT_GE(took, 5800ms);
    EXPECT_LE(took, 8000ms);
    EXPECT_TRUE(PollUntil([&] { return X().MappedWindowsOf(glowra.Pid()).size() == 1; }, 2s)) << "the splash stays";
    ASSERT_TRUE(WaitForScreen([](const Image& s) { return s.Pixel(0, 0) == kBlack; }, 5s, screen));
    SaveScreenshot(screen, "slide-show");
    EXPECT_TRUE(glowra.Running()) << "the keys pressed on the splash ended the saver";
}

// A picture much wider than tall fills the frame, squeezed, not letterboxed; a folder of one
// picture always gives that one.
TEST_F(SplashTest, TheFoldersOnlyPictureIsSqueezedIntoTheWholeFrame)
{
    const SolidPicture wide{"wide.bmp", 420, 36, {200, 60, 30}};
    Box().WriteStore({{"Path", Box().MakePictureFolder("wide", {wide})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForWindow(glowra.Pid(), IsSplash, 20s)) << glowra.Output();
    Image screen;
    const bool filled =
        WaitForScreen([&](const Image& s) { return SplashPainted(s) && s.IsSolid(kPicture, wide.colour); }, 3s, screen);
    SaveScreenshot(screen, "wide");
    EXPECT_TRUE(filled) << "the frame is not the picture's colour throughout";
    EXPECT_TRUE(FrameMarginIsFace(screen));
}

// The empty folder's error comes twice at start, from the first slide and from the splash's pick,
// each as "List index out of bounds (0)" (checked by eye in the screenshots; the window tests
// check the text). Saver mode then shows the splash with an empty frame; configuration mode
// shows no splash.
struct EmptyStart {
    const char* label;
    std::vector<std::string> arguments;
    bool splash;
};

void PrintTo(const EmptyStart& start, std::ostream* out)
{
    *out << start.label;
}

class EmptyFolderTest : public GlowraTest, public testing::WithParamInterface<EmptyStart> {};

TEST_P(EmptyFolderTest, ReportsTheEmptyListingThenShowsAnEmptyFrameInSaverModeOnly)
{
    Box().WriteStore({{"Path", Box().MakePictureFolder("empty", {})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra(GetParam().arguments);
    std::set<XWindow> boxes;
    bool splashSeen = false;
    for (int report = 1; report <= 2; ++report) {
        SCOPED_TRACE(report);
        const auto box = WaitForWindow(
            glowra.Pid(), [&](const WindowInfo& w) { return IsMessageBox(w) && !boxes.count(w.id); }, 20s);
        ASSERT_TRUE(box) << "no error box; output:\n" << glowra.Output();
        boxes.insert(box->id);
        EXPECT_EQ(box->title, "glowra");
        const Rect inside{box->place.left + 1, box->place.top + 1, box->place.width - 2, box->place.height - 2};
        Image screen;
        WaitForScreen([&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen);
        SaveScreenshot(screen, "report-" + std::to_string(report));
        for (const WindowInfo& w : X().MappedWindowsOf(glowra.Pid())) splashSeen = splashSeen || IsSplash(w);
        ASSERT_TRUE(Key("Return"));
    }
    EXPECT_FALSE(splashSeen) << "the splash showed before the reports were answered";

    if (GetParam().splash) {
        ASSERT_TRUE(WaitForWindow(glowra.Pid(), IsSplash, 10s)) << "no splash after the reports";
        Image screen;
        const bool empty = WaitForScreen(
            [&](const Image& s) { return TealPixels(s, kName) > 1000 && s.IsSolid(kPicture, Face(s)); }, 3s, screen);
        SaveScreenshot(screen, "empty-frame");
        EXPECT_TRUE(empty) << "the frame is not empty";
        ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid(), 12s)) << "no slide show after the splash";
    } else {
        const auto window = WaitForWindow(
            glowra.Pid(), [&](const WindowInfo& w) { return IsSplash(w) || w.place.width == XServer::kWidth; }, 10s);
        ASSERT_TRUE(window);
        EXPECT_FALSE(IsSplash(*window)) << "the splash showed in configuration mode";
    }
    EXPECT_EQ(boxes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Splash, EmptyFolderTest,
    testing::Values(EmptyStart{"saver", {}, true}, EmptyStart{"configuration", {"/c"}, false}),
    [](const testing::TestParamInfo<EmptyStart>& info) { return std::string(info.param.label); });

TEST_F(SplashTest, ConfigurationModeShowsNoSplash)
{
    const SolidPicture picture{"one.bmp", 120, 90, {40, 160, 90}};
    Box().WriteStore({{"Path", Box().MakePictureFolder("one", {picture})}, {"AutoPlay", "0"}});
    Process& glowra = StartGlowra({"/c"});
    const auto start = Clock::now();
    bool splashSeen = false;
    const auto window = WaitForWindow(
        glowra.Pid(),
        [&](const WindowInfo& w) {
            splashSeen = splashSeen || IsSplash(w);
            return w.place.width == XServer::kWidth && w.place.height == XServer::kHeight;
        },
        20s);
    ASSERT_TRUE(window) << glowra.Output();
    // Watched beyond the time a splash would have stood.
    PollUntil(
        [&] {
            for (const WindowInfo& w : X().MappedWindowsOf(glowra.Pid())) splashSeen = splashSeen || IsSplash(w);
            return Clock::now() - start > 7s;
        },
        10s, 50ms);
    EXPECT_FALSE(splashSeen);
    Image screen;
    WaitForScreen([](const Image& s) { return s.Pixel(0, 0) != (Rgb{255, 255, 255}); }, 5s, screen);
    SaveScreenshot(screen, "configuration");
}

} // namespace
} // namespace e2e
