// Starting glowra: the single running saver, and the message a bad window handle argument gives.
#include "tests/e2e/Harness.h"

#include <algorithm>

namespace e2e {
namespace {

using StartTest = GlowraTest;

TEST_F(StartTest, SecondSaverEndsAtOnceWithoutAWindow)
{
    const SolidPicture picture{"only.bmp", 150, 100, {90, 200, 90}};
    const std::string folder = Box().MakePictureFolder("one", {picture});
    Box().WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"AutoPlay", "0"}});
    Process& first = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(first.Pid())) << first.Output();
    Image before;
    ASSERT_TRUE(WaitForScreen([&](const Image& s) { return bool(ShowsCentred(s, picture, Framing::Double)); }, 10s, before))
        << ShowsCentred(before, picture, Framing::Double).message();

    Process& second = StartGlowra();
    size_t windowsSeen = 0;
    const bool ended = WaitUntil(
        [&] {
            windowsSeen += X().MappedWindowsOf(second.Pid()).size();
            return !second.Running();
        },
        5s);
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
    const auto box = WaitForWindow(glowra.Pid(), [](const WindowInfo&) { return true; }, 20s);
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

} // namespace
}  // namespace e2e
