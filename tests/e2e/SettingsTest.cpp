// The six settings between runs: what a first run shows and saves, and what the next start reads.
#include "tests/e2e/Harness.h"
#include "tools/CraftedPictures.h"

#include <csignal>
#include <cstring>
#include <filesystem>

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

// The ends an idle manager, a terminal and the session's end send: each closes the saver's own window
// as a close does, the settings saved, with 0; also while an error box waits in a loop of its own,
// during the window's creation (an empty folder) or at a tick (a broken picture).
TEST_F(SettingsTest, EndSignalsSaveTheSettingsAndEndWithZero)
{
    const std::string pictures = Box().MakePictureFolder("Pictures", {kPictures[0]});
    const std::string empty = Box().MakePictureFolder("empty", {});
    const std::string broken = Box().MakePictureFolder("broken", {});
    crafted::WriteBytes(broken + "/broken.bmp", "not a bitmap");
    struct Case {
        int signal;
        std::string folder;
    };
    for (const Case& c : {Case{SIGTERM, pictures}, Case{SIGINT, pictures}, Case{SIGHUP, pictures}, Case{SIGTERM, empty},
             Case{SIGTERM, broken}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " over " + c.folder);
        const std::vector<StoreValue> store{{"Path", c.folder}, {"Delay", "7500"}, {"Randomize", "0"}, {"Frames", "0"},
            {"AutoPlay", "0"}, {"FillScreen", "1"}};
        Box().WriteStore(store);
        Process& glowra = StartGlowra({"/s"});
        if (c.folder == pictures) {
            ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
            Image screen;
            ASSERT_TRUE(
                WaitForScreen([](const Image& s) { return bool(ShowsFilled(s, kPictures[0].colour)); }, 15s, screen))
                << ShowsFilled(screen, kPictures[0].colour).message();
        } else {
            const auto box = WaitForWindow(glowra.Pid(), [](const WindowInfo& w) {
                return w.title == "glowra" && w.place.width < XServer::kWidth / 2
                       && w.place.height < XServer::kHeight / 2;
            });
            ASSERT_TRUE(box) << "no error box\n" << glowra.Output();
        }
        // Only a save brings the store back.
        std::filesystem::remove(Box().StorePath());
        ASSERT_EQ(kill(glowra.Pid(), c.signal), 0);
        const std::optional<int> code = glowra.WaitForExit(5s);
        ASSERT_TRUE(code) << "still running after the signal\n" << glowra.Output();
        EXPECT_EQ(*code, 0) << glowra.Output();
        EXPECT_EQ(Box().ReadStoreValues(), store) << Box().ReadStoreText();
    }
}

} // namespace
} // namespace e2e
