// The Wayland harness's own checks, on a plain window of one colour: what Views() says of a window
// is where the screenshots show it, and the pointer and keys of the session reach it.
#include "tests/e2e/WaylandSession.h"

#include <sstream>
#include <string>

namespace e2e {
namespace {

constexpr Rgb kWindowColour{0x20, 0x80, 0xc0};
constexpr Rgb kBackground{255, 255, 255};

// Two outputs of different sizes, so that an offset taken from the wrong one shows, and Xwayland.
class TwoOutputsTest : public WaylandTest {
protected:
    WaylandSessionOptions Options() const override { return {{{800, 600}, {640, 480}}, kBackground, true}; }

    Process& StartWindow(const std::string& platform)
    {
        return StartInSession(
            GLOWRA_E2E_TEST_WINDOW, {"2080c0", "Plain window", "glowra-test-window"}, {{"QT_QPA_PLATFORM", platform}});
    }

    bool Exposed(Process& window)
    {
        return PollUntil([&] { return window.Output().find("exposed") != std::string::npos; }, 10s);
    }
};

std::string Describe(const std::vector<View>& views)
{
    std::ostringstream text;
    for (const View& view : views) text << "\n  " << view;
    return views.empty() ? "no view" : text.str();
}

// Whether screen, which shows area of the layout, shows the view's content in its colour, its
// decoration (when it has one) in neither that colour nor the background, and the background just
// outside its container where that is on its output.
testing::AssertionResult ShowsView(const Image& screen, const Rect& area, const Rect& output, const View& view)
{
    const auto at = [&](int x, int y) { return screen.Pixel(x - area.left, y - area.top); };
    const Rect content{
        view.content.left - area.left, view.content.top - area.top, view.content.width, view.content.height};
    if (!screen.IsSolid(content, kWindowColour)) return testing::AssertionFailure() << "content not shown at its place";
    const Rect& rect = view.rect;
    if (view.border != "none" && !view.fullscreen) {
        const Rgb title = at(rect.left + rect.width / 2, rect.top + 1);
        if (title == kWindowColour || title == kBackground)
            return testing::AssertionFailure() << "no title bar at the top of the container: " << ToString(title);
    }
    for (const auto& [x, y] : {std::pair{rect.left - 1, rect.top + rect.height / 2},
             std::pair{rect.left + rect.width, rect.top + rect.height / 2},
             std::pair{rect.left + rect.width / 2, rect.top - 1},
             std::pair{rect.left + rect.width / 2, rect.top + rect.height}}) {
        if (!output.Contains(x, y)) continue;
        if (at(x, y) != kBackground)
            return testing::AssertionFailure()
                   << "not the background at " << x << "," << y << ": " << ToString(at(x, y));
    }
    return testing::AssertionSuccess();
}

class ViewsTest : public TwoOutputsTest, public testing::WithParamInterface<const char*> {};

// A window in the states a slide show's windows take: where Views() puts it, on which output and in
// what state, is where grim shows it, through the layout's and each output's screenshot.
TEST_P(ViewsTest, SayWhereAWindowIs)
{
    Process& window = StartWindow(GetParam());
    ASSERT_TRUE(Exposed(window)) << window.Output();
    const pid_t pid = window.Pid();
    const std::string expectedShell = std::string(GetParam()) == "wayland" ? "xdg_shell" : "xwayland";

    struct Step {
        const char* name;
        const char* command; // a sway command on the window, nullptr for none
        std::function<bool(const View&)> reached;
    };
    const std::vector<Step> steps{
        {"tiled", nullptr,
            [](const View& v) {
                return v.output == "HEADLESS-1" && !v.floating && !v.fullscreen && v.border == "normal"
                       && v.rect.width == 800;
            }},
        {"on-second", "move container to output HEADLESS-2",
            [](const View& v) { return v.output == "HEADLESS-2" && v.rect.left == 800 && v.rect.width == 640; }},
        {"floating", "floating enable",
            [](const View& v) { return v.output == "HEADLESS-2" && v.floating && v.rect.width < 640; }},
        {"fullscreen", "fullscreen enable",
            [](const View& v) {
                return v.output == "HEADLESS-2" && v.fullscreen && v.content.left == 800 && v.content.top == 0
                       && v.content.width == 640 && v.content.height == 480;
            }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.command) {
            ASSERT_TRUE(Session().Command("[pid=" + std::to_string(pid) + "] " + step.command));
        }
        std::optional<View> view = WaitForView(pid, [&](const View& v) { return v.visible && step.reached(v); });
        ASSERT_TRUE(view) << Describe(Session().Views());
        EXPECT_EQ(view->shell, expectedShell);
        EXPECT_EQ(view->title, "Plain window");
        if (expectedShell == "xdg_shell") {
            EXPECT_EQ(view->appId, "glowra-test-window");
        }

        // The pointer would be in the pictures: it waits on the other output.
        const std::vector<SwayOutput> outputs = Session().Outputs();
        ASSERT_EQ(outputs.size(), 2u);
        const Rect& output = outputs[view->output == "HEADLESS-1" ? 0 : 1].rect;
        const Rect& other = outputs[view->output == "HEADLESS-1" ? 1 : 0].rect;
        ASSERT_TRUE(Session().MovePointerTo(other.left + other.width / 2, other.top + other.height / 2));

        Image screen;
        EXPECT_TRUE(WaitForScreen(
            view->output, [&](const Image& shot) { return ShowsView(shot, output, output, *view); }, 5s, screen))
            << *view << "\n"
            << ShowsView(screen, output, output, *view).message() << "\n"
            << SaveScreenshot(screen, step.name);
        const Image layout = Session().Screenshot();
        ASSERT_EQ(layout.Width(), 1440);
        ASSERT_EQ(layout.Height(), 600);
        EXPECT_TRUE(ShowsView(layout, Session().Layout(), output, *view))
            << *view << "\n"
            << SaveScreenshot(layout, std::string(step.name) + "-layout");
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ViewsTest, testing::Values("wayland", "xcb"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(TwoOutputsTest, OutputsAreWhereTheSessionPutThem)
{
    const std::vector<SwayOutput> outputs = Session().Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, "HEADLESS-1");
    EXPECT_EQ(outputs[1].name, "HEADLESS-2");
    const Rect& second = outputs[1].rect;
    EXPECT_TRUE(second.left == 800 && second.top == 0 && second.width == 640 && second.height == 480)
        << second.width << "x" << second.height << "+" << second.left << "+" << second.top;
    EXPECT_TRUE(Session().Command("focus output HEADLESS-2"));
    EXPECT_TRUE(Session().Outputs().at(1).focused);
    // No window yet: with the pointer on the first output, every pixel of the second is the background.
    ASSERT_TRUE(Session().MovePointerTo(400, 300));
    const Image screen = Session().Screenshot("HEADLESS-2");
    ASSERT_EQ(screen.Width(), 640);
    EXPECT_TRUE(screen.IsSolid(Rect{0, 0, 640, 480}, kBackground));
}

// The pointer lands where the test puts it, in layout coordinates, its clicks and double clicks
// reach the window under it, and so do keys to the focused window.
TEST_F(TwoOutputsTest, PointerAndKeysReachAWindow)
{
    Process& window = StartWindow("wayland");
    ASSERT_TRUE(Exposed(window)) << window.Output();
    const std::string criteria = "[pid=" + std::to_string(window.Pid()) + "] ";
    ASSERT_TRUE(Session().Command(criteria + "move container to output HEADLESS-2"));
    ASSERT_TRUE(Session().Command(criteria + "focus"));
    const std::optional<View> view = WaitForView(
        window.Pid(), [](const View& v) { return v.output == "HEADLESS-2" && v.rect.left == 800 && v.focused; });
    ASSERT_TRUE(view) << Describe(Session().Views());
    const Rect& content = view->content;
    // sway reports a new place before the window has drawn itself there; input goes by the latter.
    // The focus brought the pointer to the middle of the output: it waits on the other one.
    ASSERT_TRUE(Session().MovePointerTo(400, 300));
    Image screen;
    ASSERT_TRUE(WaitForScreen(
        "HEADLESS-2",
        [&](const Image& shot) {
            return shot.IsSolid(Rect{content.left - 800, content.top, content.width, content.height}, kWindowColour);
        },
        5s, screen))
        << *view << "\n"
        << SaveScreenshot(screen, "moved");
    const auto reported = [&](const std::string& line) {
        return PollUntil([&] { return window.Output().find(line + "\n") != std::string::npos; }, 5s);
    };

    ASSERT_TRUE(Session().MovePointerTo(content.left + 100, content.top + 50));
    ASSERT_TRUE(Session().DoubleClick());
    EXPECT_TRUE(reported("press 1 100 50")) << window.Output();
    EXPECT_TRUE(reported("double-click 1 100 50")) << window.Output();

    ASSERT_TRUE(Session().MovePointerBy(3, -2, 10));
    ASSERT_TRUE(Session().Click(3));
    EXPECT_TRUE(reported("press 2 130 30")) << window.Output();

    for (const auto& [keysym, line] : {std::pair{"a", "key A"}, std::pair{"Escape", "key Esc"}}) {
        ASSERT_TRUE(Session().Key(keysym));
        EXPECT_TRUE(reported(line)) << keysym << "\n" << window.Output();
    }
}

} // namespace
} // namespace e2e
