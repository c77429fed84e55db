// On a scaled screen the bars and windows grow with the scale, as desktop programs do, while the
// slide keeps the screen's own pixels: a picture at its own size covers its own number of them,
// centred on the real screen, in one-pixel frames, and Fill Screen fills every pixel.
#include "tests/e2e/BarScreens.h"
#include "tests/e2e/Harness.h"

#include <fstream>

namespace e2e {
namespace {

// Twice, asked of the toolkit directly or, as desktops do, through the X resource for the
// screen's dots per inch.
struct ScaleCase {
    const char* label;
    bool byResource;
};

void PrintTo(const ScaleCase& c, std::ostream* out)
{
    *out << c.label;
}

class ScaledScreenTest : public GlowraTest, public testing::WithParamInterface<ScaleCase> {
protected:
    static constexpr int kFactor = 2;
    // Odd sizes: a picture of 201 pixels cannot be placed in whole scaled units.
    const SolidPicture kPicture{"odd.bmp", 201, 151, {200, 40, 40}};

    Process& StartScaled(bool fillScreen)
    {
        const std::string folder = Box().MakePictureFolder("pictures", {kPicture});
        Box().WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
            {"FillScreen", fillScreen ? "1" : "0"}});
        EnvironmentChanges scale{{"QT_SCALE_FACTOR", std::to_string(kFactor)}};
        if (GetParam().byResource) {
            const std::string resources = Box().Home() + "/Xresources";
            std::ofstream(resources) << "Xft.dpi: " << 96 * kFactor << "\n";
            const auto merged = RunToEnd(
                FindProgram("xrdb"), {"-merge", resources}, Box().Environment(X().DisplayName()), LogPath("xrdb"));
            if (merged != 0) ADD_FAILURE() << "xrdb could not set the resource";
            scale.clear();
        }
        Process& glowra = StartGlowra({}, scale);
        if (!WaitForFullScreenWindow(glowra.Pid())) ADD_FAILURE() << "no slide window; output:\n" << glowra.Output();
        return glowra;
    }
};

TEST_P(ScaledScreenTest, APictureAtItsOwnSizeCoversItsOwnPixelsInOnePixelFrames)
{
    StartScaled(false);
    ASSERT_FALSE(HasFailure());
    Image screen;
    const bool shown = WaitForScreen(
        [&](const Image& s) { return static_cast<bool>(ShowsCentred(s, kPicture, Framing::Double)); }, 15s, screen);
    SaveScreenshot(screen, "centred");
    EXPECT_TRUE(shown) << ShowsCentred(screen, kPicture, Framing::Double).message();
}

TEST_P(ScaledScreenTest, FillScreenFillsEveryPixel)
{
    StartScaled(true);
    ASSERT_FALSE(HasFailure());
    Image screen;
    const bool filled =
        WaitForScreen([&](const Image& s) { return static_cast<bool>(ShowsFilled(s, kPicture.colour)); }, 15s, screen);
    SaveScreenshot(screen, "filled");
    EXPECT_TRUE(filled) << ShowsFilled(screen, kPicture.colour).message();
}

// The bar and the status bar are as many times as high as the scale says; under them the slide
// is as it was, its frames one pixel wide.
TEST_P(ScaledScreenTest, TheBarsGrowWithTheScale)
{
    StartScaled(false);
    ASSERT_FALSE(HasFailure());
    Image screen;
    ASSERT_TRUE(WaitForScreen(
        [&](const Image& s) { return static_cast<bool>(ShowsCentred(s, kPicture, Framing::Double)); }, 15s, screen));
    ASSERT_TRUE(MoveMouse(XServer::kWidth / 2 - 20, XServer::kHeight / 2 - 10));
    ASSERT_TRUE(Click());

    const int bar = bar::kBarStrip.height * kFactor;
    const int status = bar::kStatusStrip.height * kFactor;
    // The rows just inside each bar's edge: a bar drawn smaller leaves them black.
    const Rect barStrip{0, bar - 4, XServer::kWidth, 3};
    const Rect statusStrip{0, XServer::kHeight - status + 1, XServer::kWidth, 3};
    const Rect belowBar{0, bar + 2, XServer::kWidth, 1};
    const Rect aboveStatus{0, XServer::kHeight - status - 3, XServer::kWidth, 1};
    const bool open = WaitForScreen(
        [&](const Image& s) {
            return bar::Covered(s, barStrip) && bar::Covered(s, statusStrip) && s.IsSolid(belowBar, kBlack)
                   && s.IsSolid(aboveStatus, kBlack);
        },
        10s, screen);
    SaveScreenshot(screen, "bars");
    EXPECT_TRUE(open) << "the bars are not " << kFactor << " times their height";
    // The picture's own rows, clear of the bars, are untouched by the scale.
    const Rect place = CentredPlace(XServer::kWidth, XServer::kHeight, kPicture.width, kPicture.height);
    EXPECT_TRUE(screen.IsSolid(place, kPicture.colour));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledScreenTest,
    testing::Values(ScaleCase{"scale_factor", false}, ScaleCase{"xft_dpi", true}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
