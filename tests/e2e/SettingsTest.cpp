// The six settings between runs: what a first run shows and saves, and what the next start reads.
#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

using SettingsTest = GlowraTest;

const std::vector<SolidPicture> kPictures = {
    {"beach.bmp", 160, 120, {240, 160, 20}},
    {"Alps.bmp", 90, 200, {20, 120, 240}},
};

// Closes glowra's window as a window manager would, and expects a clean end.
void CloseAndExpectExit(XServer& x, Process& glowra, XWindow window)
{
    x.SendDeleteWindow(window);
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "glowra did not end after WM_DELETE_WINDOW";
    EXPECT_EQ(*code, 0);
}

TEST_F(SettingsTest, FirstRunShowsPicturesFolderSavesDefaultsAndTheNextStartReadsThemBack)
{
    const std::string pictures = Box().MakePictureFolder("Pictures", kPictures);
    Process& first = StartGlowra();
    const auto window = WaitForFullScreenWindow(first.Pid());
    ASSERT_TRUE(window) << first.Output();
    Image screen;
    // Randomize is on by default, so either picture may come first.
    ASSERT_TRUE(
        WaitForScreen([](const Image& s) { return ShownPicture(s, kPictures, Framing::Double) >= 0; }, 10s, screen))
        << ShowsCentred(screen, kPictures[0], Framing::Double).message();
    SaveScreenshot(screen, "first-run");
    EXPECT_TRUE(Box().ReadStoreValues().empty()) << "values are written only at close:\n" << Box().ReadStoreText();

    ASSERT_NO_FATAL_FAILURE(CloseAndExpectExit(X(), first, window->id));
    const std::string text = Box().ReadStoreText();
    EXPECT_TRUE(text.starts_with("REGEDIT4\n")) << text;
    EXPECT_NE(text.find("\n[HKEY_LOCAL_MACHINE\\Glowra]\n"), std::string::npos) << text;
    const std::vector<StoreValue> defaults{{"Path", pictures}, {"Delay", "5000"}, {"Randomize", "1"}, {"Frames", "1"},
        {"AutoPlay", "1"}, {"FillScreen", "0"}};
    ASSERT_EQ(Box().ReadStoreValues(), defaults) << text;

    // Frames and Randomize off: the first picture by sorted name, with no frame.
    std::vector<StoreValue> changed = defaults;
    changed[2].second = "0";
    changed[3].second = "0";
    Box().WriteStore(changed);
    Process& second = StartGlowra();
    const auto secondWindow = WaitForFullScreenWindow(second.Pid());
    ASSERT_TRUE(secondWindow) << second.Output();
    ASSERT_TRUE(
        WaitForScreen([](const Image& s) { return ShownPicture(s, kPictures, Framing::None) == 1; }, 10s, screen))
        << ShowsCentred(screen, kPictures[1], Framing::None).message();
    SaveScreenshot(screen, "frames-off");
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectExit(X(), second, secondWindow->id));
    EXPECT_EQ(Box().ReadStoreValues(), changed) << Box().ReadStoreText();
}

// A saved folder that has gone is replaced by the Pictures folder, which the close then saves.
TEST_F(SettingsTest, MissingSavedFolderFallsBackToPicturesAndSavesIt)
{
    const std::string pictures = Box().MakePictureFolder("Pictures", {kPictures[0]});
    Box().WriteStore({{"Path", Box().Home() + "/gone"}, {"Delay", "7500"}, {"Randomize", "0"}, {"Frames", "1"},
        {"AutoPlay", "0"}, {"FillScreen", "0"}});
    Process& glowra = StartGlowra();
    const auto window = WaitForFullScreenWindow(glowra.Pid());
    ASSERT_TRUE(window) << glowra.Output();
    Image screen;
    ASSERT_TRUE(
        WaitForScreen([](const Image& s) { return bool(ShowsCentred(s, kPictures[0], Framing::Double)); }, 10s, screen))
        << ShowsCentred(screen, kPictures[0], Framing::Double).message();
    SaveScreenshot(screen, "fallback");
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectExit(X(), glowra, window->id));
    const std::vector<StoreValue> expected{{"Path", pictures}, {"Delay", "7500"}, {"Randomize", "0"}, {"Frames", "1"},
        {"AutoPlay", "0"}, {"FillScreen", "0"}};
    EXPECT_EQ(Box().ReadStoreValues(), expected) << Box().ReadStoreText();
}

} // namespace
} // namespace e2e
