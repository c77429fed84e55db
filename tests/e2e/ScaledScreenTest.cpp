// On a scaled screen the bars and windows grow with the scale, as desktop programs do, while the
// slide keeps the screen's own pixels: a picture at its own size covers its own number of them,
// centred on the real screen, in one-pixel frames, and Fill Screen fills every pixel.
#include "tests/e2e/BarScreens.h"
#include "tests/e2e/Harness.h"

#include <fstream>

#include <QImage>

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

    // Starts glowra in saver mode on the scaled screen; the splash comes first.
    Process& LaunchScaled(bool fillScreen)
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
        return StartGlowra({}, scale);
    }

    // The same, once the slide-show window is up.
    Process& StartScaled(bool fillScreen)
    {
        Process& glowra = LaunchScaled(fillScreen);
        if (!WaitForFullScreenWindow(glowra.Pid())) ADD_FAILURE() << "no slide window; output:\n" << glowra.Output();
        return glowra;
    }
};

// The splash's title pictures as Qt's own reader sees the files, the copies made for this scale.
Image LoadTitle(const std::string& stem)
{
    const std::string path = std::string(GLOWRA_E2E_ARTWORK_DIR) + "/" + stem + "@2x.jpg";
    const QImage file = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    Image title(file.width(), file.height());
    for (int y = 0; y < file.height(); ++y) {
        for (int x = 0; x < file.width(); ++x) {
            const QRgb pixel = file.pixel(x, y);
            title.SetPixel(x, y,
                Rgb{static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
                    static_cast<uint8_t>(qBlue(pixel))});
        }
    }
    return title;
}

// The titles' places in the splash, in its units, and how much of each no other control covers
// (the second title overlaps the foot of the first, the picture frame the end of the second).
struct TitlePlace {
    const char* stem;
    int left, top, visibleWidth, visibleHeight;
};
constexpr TitlePlace kTitles[] = {
    {"title-glowra", 16, 14, 242, 68},
    {"title-screen-saver", 16, 82, 338, 52},
    {"title-by", 16, 136, 55, 41},
    {"title-quillmarsh", 16, 178, 461, 59},
};

// Where screen differs from the visible part of a title in the splash at splashLeft, splashTop.
testing::AssertionResult ShowsTitle(
    const Image& screen, int splashLeft, int splashTop, int factor, const TitlePlace& place, const Image& title)
{
    if (title.Empty()) return testing::AssertionFailure() << place.stem << ": the file did not load";
    if (title.Width() < place.visibleWidth * factor || title.Height() < place.visibleHeight * factor)
        return testing::AssertionFailure() << place.stem << ": the file is too small";
    for (int y = 0; y < place.visibleHeight * factor; ++y) {
        for (int x = 0; x < place.visibleWidth * factor; ++x) {
            const int sx = splashLeft + place.left * factor + x;
            const int sy = splashTop + place.top * factor + y;
            if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) continue;
            if (screen.Pixel(sx, sy) != title.Pixel(x, y)) {
                return testing::AssertionFailure()
                       << place.stem << " at " << x << "," << y << " shows " << ToString(screen.Pixel(sx, sy))
                       << " instead of " << ToString(title.Pixel(x, y));
            }
        }
    }
    return testing::AssertionSuccess();
}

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

// The splash's lettering is its copy drawn for the scale, pixel for pixel in each title's place,
// not the designed picture enlarged, which is soft.
TEST_P(ScaledScreenTest, TheSplashShowsItsTitlesDrawnForTheScale)
{
    Process& glowra = LaunchScaled(false);
    const auto splash = WaitForWindow(
        glowra.Pid(),
        [](const WindowInfo& w) { return w.place.width == 529 * kFactor && w.place.height == 253 * kFactor; }, 20s);
    ASSERT_TRUE(splash) << "no splash; output:\n" << glowra.Output();
    std::vector<Image> titles;
    for (const TitlePlace& place : kTitles) titles.push_back(LoadTitle(place.stem));
    const auto showsAll = [&](const Image& s) {
        for (size_t i = 0; i < titles.size(); ++i)
            if (!ShowsTitle(s, splash->place.left, splash->place.top, kFactor, kTitles[i], titles[i])) return false;
        return true;
    };
    Image screen;
    const bool shown = WaitForScreen(showsAll, 5s, screen);
    SaveScreenshot(screen, "splash");
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_TRUE(ShowsTitle(screen, splash->place.left, splash->place.top, kFactor, kTitles[i], titles[i]));
    EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledScreenTest,
    testing::Values(ScaleCase{"scale_factor", false}, ScaleCase{"xft_dpi", true}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
