// Glowra on a Wayland desktop as a user meets it, on a headless sway of two outputs: natively, as
// glowra chooses it by itself in a Wayland session, and on the compositor's X server (XWayland).
#include "tests/e2e/WaylandSession.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace e2e {
namespace {

constexpr Rgb kBackground{255, 255, 255};
const SolidPicture kPicture{"sea.bmp", 200, 150, {30, 140, 200}};
constexpr int kSplashWidth = 529;
constexpr int kSplashHeight = 253;
constexpr int kFirstWidth = 800;
constexpr int kFirstHeight = 600;
constexpr int kSecondWidth = 640;
constexpr int kSecondHeight = 480;
// The bar's folder button, at the top left of the slide show's window.
constexpr int kFileButtonX = 26;
constexpr int kFileButtonY = 15;

struct Platform {
    const char* label;
    EnvironmentChanges environment;
    const char* shell;
};

void PrintTo(const Platform& platform, std::ostream* out)
{
    *out << platform.label;
}

const Platform kNative{"native", {{"QT_QPA_PLATFORM", std::nullopt}}, "xdg_shell"};
const Platform kXWayland{"xwayland", {{"QT_QPA_PLATFORM", "xcb"}}, "xwayland"};

std::string Describe(const std::vector<View>& views)
{
    std::ostringstream text;
    for (const View& view : views) text << "\n  " << view;
    return views.empty() ? "no view" : text.str();
}

std::vector<StoreValue> Settings(const std::string& folder)
{
    return {{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}};
}

class WaylandShowTest : public WaylandTest {
protected:
    WaylandSessionOptions Options() const override
    {
        return {{{kFirstWidth, kFirstHeight}, {kSecondWidth, kSecondHeight}}, kBackground, true};
    }

    void SetUp() override
    {
        WaylandTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = Box().MakePictureFolder("Pictures", {kPicture});
        Box().WriteStore(Settings(folder_));
    }

    // The slide show's window full screen on the first output; natively also the cover's on the
    // second (on XWayland the covers are windows the compositor does not manage, and lists nowhere).
    bool WaitForTheWindows(Process& glowra, bool native)
    {
        const std::vector<View> views = WaitForViews(glowra.Pid(), [&](const std::vector<View>& all) {
            bool first = false;
            bool second = !native;
            for (const View& v : all) {
                if (!v.fullscreen || !v.visible) continue;
                first = first || v.output == "HEADLESS-1";
                second = second || v.output == "HEADLESS-2";
            }
            return first && second;
        });
        const bool found =
            std::count_if(views.begin(), views.end(), [](const View& v) { return v.fullscreen; }) >= (native ? 2 : 1);
        if (!found)
            ADD_FAILURE() << "no full-screen windows where they belong:" << Describe(views) << "\n" << glowra.Output();
        return found;
    }

    // The picture centred in its frames on the first output (with the bars open, at least its middle)
    // and black on the second, every other pixel black: no pointer drawn, no desktop left.
    void ExpectTheShowOnBothOutputs(const std::string& what, bool barsOpen = false)
    {
        // Over the margin of the show, where a drawn pointer would show.
        ASSERT_TRUE(Session().MovePointerTo(60, 60));
        const auto shows = [&](const Image& s) {
            if (!barsOpen) return bool(ShowsCentred(s, kPicture, Framing::Double));
            return s.Pixel(kFirstWidth / 2, kFirstHeight / 2) == kPicture.colour;
        };
        Image first;
        EXPECT_TRUE(WaitForScreen("HEADLESS-1", shows, 15s, first))
            << ShowsCentred(first, kPicture, Framing::Double).message() << "\n"
            << SaveScreenshot(first, what + "-first");
        SaveScreenshot(first, what + "-first");
        Image second;
        EXPECT_TRUE(WaitForScreen(
            "HEADLESS-2",
            [](const Image& s) {
                return s.IsSolid({0, 0, kSecondWidth, kSecondHeight}, kBlack);
            },
            5s, second))
            << SaveScreenshot(second, what + "-second");
        SaveScreenshot(second, what + "-second");
    }

    // A window of glowra's over the show on the first output: drawn there (its middle is a window's
    // light face, not the show's black or picture), and gone once it has the key.
    void ExpectOverTheShowAndAnswering(const View& window, const std::function<bool(const View&)>& is,
        const std::string& keysym, const std::string& what)
    {
        const Rect& content = window.content;
        const int middleX = std::clamp(content.left + content.width / 2, 0, kFirstWidth - 1);
        const int middleY = std::clamp(content.top + content.height / 2, 0, kFirstHeight - 1);
        Image screen;
        const bool shown = WaitForScreen(
            "HEADLESS-1",
            [&](const Image& s) {
                const Rgb face = s.Pixel(middleX, middleY);
                return face.r > 200 && face.g > 200 && face.b > 200;
            },
            5s, screen);
        SaveScreenshot(screen, what);
        EXPECT_TRUE(shown) << window;

        ASSERT_TRUE(Session().Key(keysym));
        EXPECT_TRUE(PollUntil(
            [&] {
                const std::vector<View> views = Session().Views();
                return std::none_of(views.begin(), views.end(), is);
            },
            5s))
            << what << " did not answer " << keysym << ":" << Describe(Session().Views());
    }

    // Ends the saver by ending, and expects it gone with 0 and the settings saved by the close.
    void ExpectEndAndSave(Process& glowra, const std::function<bool()>& ending)
    {
        std::filesystem::remove(Box().StorePath());
        ASSERT_TRUE(ending());
        const std::optional<int> code = glowra.WaitForExit(10s);
        ASSERT_TRUE(code) << "glowra runs on\n" << glowra.Output();
        EXPECT_EQ(*code, 0) << glowra.Output();
        EXPECT_EQ(Box().ReadStoreValues(), Settings(folder_)) << Box().ReadStoreText();
    }

    std::string folder_;
};

class WaylandPlatformTest : public WaylandShowTest, public testing::WithParamInterface<Platform> {};

// The splash centred on the first output, borderless, never tiled; then the show on the first output
// and black on the second, full screen both; a key ends it and the settings are saved.
TEST_P(WaylandPlatformTest, TheSaverCoversEveryOutputAfterItsSplash)
{
    Process& glowra = StartGlowra({"/s"}, GetParam().environment);
    const std::optional<View> splash = WaitForView(glowra.Pid(), [](const View& v) {
        return v.visible && v.content.width == kSplashWidth && v.content.height == kSplashHeight;
    });
    ASSERT_TRUE(splash) << Describe(Session().Views()) << "\n" << glowra.Output();
    EXPECT_EQ(splash->shell, GetParam().shell);
    EXPECT_TRUE(splash->floating) << *splash;
    EXPECT_TRUE(splash->border == "none" || splash->border == "csd") << *splash;
    EXPECT_EQ(splash->output, "HEADLESS-1");
    EXPECT_EQ(splash->content.left, (kFirstWidth - kSplashWidth) / 2) << *splash;
    EXPECT_EQ(splash->content.top, (kFirstHeight - kSplashHeight) / 2) << *splash;

    // Natively the splash stands on a black backdrop of its own; on XWayland over the desktop, as on X11.
    ASSERT_TRUE(Session().MovePointerTo(kFirstWidth + kSecondWidth / 2, kSecondHeight / 2));
    const Rgb around = std::string(GetParam().label) == "native" ? kBlack : kBackground;
    const Rect place = splash->content;
    Image screen;
    EXPECT_TRUE(WaitForScreen(
        "HEADLESS-1",
        [&](const Image& s) {
            return !s.IsSolid(place, s.Pixel(place.left, place.top))
                   && s.IsSolid({0, 0, kFirstWidth, place.top}, around)
                   && s.IsSolid({0, place.top + place.height, kFirstWidth, kFirstHeight}, around);
        },
        5s, screen))
        << SaveScreenshot(screen, "splash");
    SaveScreenshot(screen, "splash");

    const bool native = std::string(GetParam().label) == "native";
    ASSERT_TRUE(WaitForTheWindows(glowra, native));
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowOnBothOutputs("show"));
    for (const View& view : Session().Views()) {
        if (view.pid == glowra.Pid()) {
            EXPECT_EQ(view.shell, GetParam().shell) << view;
        }
    }
    ExpectEndAndSave(glowra, [&] { return Session().Key("a"); });
}

// Configuration covers every output too; the folder dialog comes up over the show, visible, and
// answers Escape.
TEST_P(WaylandPlatformTest, ConfigurationsFolderDialogStandsOverTheShowAndAnswersTheKeyboard)
{
    Process& glowra = StartGlowra({"/c"}, GetParam().environment);
    ASSERT_TRUE(WaitForTheWindows(glowra, std::string(GetParam().label) == "native"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowOnBothOutputs("configuration", true));

    const auto isDialog = [](const View& v) { return v.title.find("Select a folder") != std::string::npos; };
    ASSERT_TRUE(Session().MovePointerTo(kFileButtonX, kFileButtonY));
    ASSERT_TRUE(Session().Click());
    const std::optional<View> dialog =
        WaitForView(glowra.Pid(), [&](const View& v) { return isDialog(v) && v.visible; });
    ASSERT_TRUE(dialog) << Describe(Session().Views()) << "\n" << glowra.Output();
    EXPECT_EQ(dialog->output, "HEADLESS-1");
    EXPECT_FALSE(dialog->fullscreen);
    ASSERT_NO_FATAL_FAILURE(ExpectOverTheShowAndAnswering(*dialog, isDialog, "Escape", "folder-dialog"));
    EXPECT_TRUE(glowra.Running()) << glowra.Output();
    ExpectEndAndSave(glowra, [&] { return kill(glowra.Pid(), SIGTERM) == 0; });
}

// A picture that fails at a tick during the show: its report stands over the show, on the show's
// output, and Return answers it; the show goes on.
TEST_P(WaylandPlatformTest, AReportDuringTheShowStandsOverItAndAnswersTheKeyboard)
{
    // Sound at the start, so that the splash's own pick of a picture never fails; broken once the
    // show is up, before the tick that shows it.
    const std::string folder =
        Box().MakePictureFolder("breaks", {{"a.bmp", 200, 150, {30, 140, 200}}, {"b.bmp", 120, 90, {200, 40, 40}}});
    std::vector<StoreValue> store = Settings(folder);
    store[1].second = "3000";
    Box().WriteStore(store);
    Process& glowra = StartGlowra({"/s"}, GetParam().environment);
    ASSERT_TRUE(WaitForTheWindows(glowra, std::string(GetParam().label) == "native"));
    std::ofstream(folder + "/b.tmp") << "not a bitmap";
    std::filesystem::rename(folder + "/b.tmp", folder + "/b.bmp");
    const auto isBox = [](const View& v) { return v.visible && !v.fullscreen && v.title == "glowra"; };
    const std::optional<View> box = WaitForView(glowra.Pid(), isBox, 20s);
    ASSERT_TRUE(box) << Describe(Session().Views()) << "\n" << glowra.Output();
    EXPECT_EQ(box->output, "HEADLESS-1") << *box;
    EXPECT_LT(box->content.width, kFirstWidth / 2) << *box;
    ASSERT_NO_FATAL_FAILURE(ExpectOverTheShowAndAnswering(*box, isBox, "Return", "report"));
    EXPECT_TRUE(glowra.Running()) << glowra.Output();
}

// Pictures of distinct colours and sizes, in the catalogue's sorted order, for the show on every
// output.
const std::vector<SolidPicture> kEntries{
    {"a-red.bmp", 151, 99, {200, 30, 30}},
    {"b-green.bmp", 201, 141, {30, 180, 40}},
    {"c-blue.bmp", 97, 181, {30, 60, 200}},
};

// With --every-monitor the second output shows the entry after the first output's, centred in its
// frames by the same rules at its own size, and at a tick both move on.
TEST_P(WaylandPlatformTest, EveryMonitorShowsTheNextEntryOnTheSecondOutput)
{
    const std::vector<SolidPicture>& pictures = kEntries;
    const int count = static_cast<int>(pictures.size());
    std::vector<StoreValue> settings = Settings(Box().MakePictureFolder("Entries", pictures));
    settings[1].second = "1500";
    Box().WriteStore(settings);
    Process& glowra = StartGlowra({"/s", "--every-monitor"}, GetParam().environment);
    ASSERT_TRUE(WaitForTheWindows(glowra, std::string(GetParam().label) == "native"));
    // Over the margin of the show, where a drawn pointer would show.
    ASSERT_TRUE(Session().MovePointerTo(60, 60));

    int first = -1;
    int second = -1;
    Image firstScreen;
    Image secondScreen;
    const auto shown = [&] {
        firstScreen = Session().Screenshot("HEADLESS-1");
        secondScreen = Session().Screenshot("HEADLESS-2");
        first = ShownPicture(firstScreen, pictures, Framing::Double);
        second = ShownPicture(secondScreen, pictures, Framing::Double);
        return first >= 0 && second == (first + 1) % count;
    };
    // The two screenshots may straddle a tick: the next pair that agrees settles it.
    const bool paired = PollUntil(shown, 30s, 50ms);
    SaveScreenshot(firstScreen, "first-output");
    SaveScreenshot(secondScreen, "second-output");
    ASSERT_TRUE(paired) << "the first output shows " << first << ", the second " << second << "\n" << glowra.Output();

    const int before = first;
    const bool movedOn = PollUntil([&] { return shown() && first == (before + 1) % count; }, 10s, 50ms);
    SaveScreenshot(secondScreen, "second-output-after-tick");
    EXPECT_TRUE(movedOn) << "from " << before << ": the first output shows " << first << ", the second " << second;
}

// An output that changes its size has the entry centred again on its new size; one added while
// the show runs shows the entry its place gives it, at once, without a tick.
TEST_P(WaylandPlatformTest, EveryMonitorFollowsAnOutputResizedAndOneAdded)
{
    const std::vector<SolidPicture>& pictures = kEntries;
    Box().WriteStore(Settings(Box().MakePictureFolder("Entries", pictures)));
    Process& glowra = StartGlowra({"/s", "--every-monitor"}, GetParam().environment);
    ASSERT_TRUE(WaitForTheWindows(glowra, std::string(GetParam().label) == "native"));
    ASSERT_TRUE(Session().MovePointerTo(60, 60));
    const auto waitFor = [&](const std::string& output, int entry, int width, int height, Image& screen) {
        return PollUntil(
            [&] {
                screen = Session().Screenshot(output);
                // A new output is of the size the compositor gives it.
                const bool sized = width == 0 || (screen.Width() == width && screen.Height() == height);
                return sized && ShownPicture(screen, pictures, Framing::Double) == entry;
            },
            20s, 50ms);
    };
    Image screen;
    ASSERT_TRUE(waitFor("HEADLESS-2", 1, kSecondWidth, kSecondHeight, screen)) << glowra.Output();

    ASSERT_TRUE(Session().Command("output HEADLESS-2 resolution 720x400"));
    const bool resized = waitFor("HEADLESS-2", 1, 720, 400, screen);
    SaveScreenshot(screen, "resized");
    EXPECT_TRUE(resized) << ShowsCentred(screen, pictures[1], Framing::Double);

    ASSERT_TRUE(Session().Command("create_output"));
    const bool added = waitFor("HEADLESS-3", 2, 0, 0, screen);
    SaveScreenshot(screen, "added");
    EXPECT_TRUE(added) << "the new output is " << screen.Width() << " x " << screen.Height() << "\n" << glowra.Output();
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandPlatformTest, testing::Values(kNative, kXWayland),
    [](const testing::TestParamInfo<Platform>& info) { return std::string(info.param.label); });

struct Ending {
    const char* label;
    std::function<bool(WaylandSession&, Process&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.label;
}

class WaylandEndingTest : public WaylandShowTest, public testing::WithParamInterface<Ending> {};

// Natively, the saver ends as on X11, as the compositor reports the input, and as idle managers end
// it: each time with 0 and the six settings saved.
TEST_P(WaylandEndingTest, EndsTheNativeSaverAndSavesTheSettings)
{
    Process& glowra = StartGlowra({"/s"}, kNative.environment);
    ASSERT_TRUE(WaitForTheWindows(glowra, true));
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowOnBothOutputs("before"));
    ExpectEndAndSave(glowra, [&] { return GetParam().end(Session(), glowra); });
}

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandEndingTest,
    testing::Values(Ending{"key", [](WaylandSession& s, Process&) { return s.Key("Escape"); }},
        // The pointer came onto the show before (reported as an entry into the window, which is no
        // move): fourteen moves inside it, then the fifteenth.
        Ending{"fifteenth_move",
            [](WaylandSession& s, Process& glowra) {
                if (!s.MovePointerBy(4, 3, 14, 40ms)) return false;
                if (glowra.WaitForExit(1s)) {
                    ADD_FAILURE() << "fourteen moves ended the saver";
                    return false;
                }
                return s.MovePointerBy(4, 3);
            }},
        Ending{"double_click_on_the_margin", [](WaylandSession& s, Process&) { return s.DoubleClick(); }},
        Ending{"sigterm", [](WaylandSession&, Process& glowra) { return kill(glowra.Pid(), SIGTERM) == 0; }},
        Ending{"sighup", [](WaylandSession&, Process& glowra) { return kill(glowra.Pid(), SIGHUP) == 0; }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
