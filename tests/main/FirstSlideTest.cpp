// The first slide chosen ahead of the window, as a daemon's window starts the show.
#include <ctime>

#include "main/FirstSlide.h"
#include "tests/main/MainFormFixture.h"

namespace {

// The file the window's first tick shows, with the store's settings as given; the choice made
// ahead with the clock's second of the window's shuffle (the two are made again when a second
// ended between them).
struct TFirsts {
    std::optional<std::string> ahead;
    std::string shown;
};

class FirstSlideTest : public MainFormTest {
protected:
    TFirsts Firsts(const std::vector<std::string>& settings)
    {
        sandbox.WriteStore(settings);
        for (;;) {
            const std::time_t before = std::time(nullptr);
            const std::optional<std::string> ahead =
                FirstSlideFile(StoredPath(), StoredFlag("Randomize"), static_cast<uint32_t>(before), ShowOptions);
            Create();
            const std::string shown = MainForm->StatusBar->PanelText(2);
            if (std::time(nullptr) == before) return {ahead, shown};
            delete MainForm;
            MainForm = nullptr;
            SlideIndex = 0;
        }
    }
};

TEST_F(FirstSlideTest, TheFileChosenAheadIsTheOneTheFirstTickShows)
{
    const auto folder = Pictures({{"e.bmp", 50, 10}, {"B.bmp", 20, 10}, {"notes.txt", 5, 5}, {"d.jpg", 40, 10},
        {"a.bmp", 10, 10}, {"c.jpg", 30, 10}, {"f.bmp", 60, 10}, {"g.bmp", 70, 10}, {"h.bmp", 80, 10}});
    // Pictures only below the folder: without the sub-folders it has no first slide at all.
    const auto tree = Pictures({{"2019/b.bmp", 20, 10}, {"2019/a.bmp", 10, 10}, {"2020/c.bmp", 30, 10}}, "tree");
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        bool subFolders = false;
    } cases[] = {
        {"in order", {PathSetting(folder), R"("Randomize"="0")"}},
        {"shuffled", {PathSetting(folder), R"("Randomize"="1")"}},
        {"shuffled by default", {PathSetting(folder)}},
        {"in order, filled", {PathSetting(folder), R"("Randomize"="0")", R"("FillScreen"="1")"}},
        {"in order, from sub-folders", {PathSetting(tree), R"("Randomize"="0")"}, true},
        {"shuffled, from sub-folders", {PathSetting(tree), R"("Randomize"="1")"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowOptions.SubFolders = c.subFolders;
        const TFirsts firsts = Firsts(c.settings);
        ASSERT_TRUE(firsts.ahead.has_value());
        EXPECT_EQ(*firsts.ahead, firsts.shown);
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
    }
}

// Without a stored folder, or with one that has gone, the show is of the user's picture folder.
TEST_F(FirstSlideTest, WithoutItsStoredFolderTheChoiceFallsBackAsTheWindowDoes)
{
    const auto pictures = Pictures({{"b.bmp", 20, 10}, {"a.bmp", 10, 10}}, "Pictures");
    struct Case {
        const char* name;
        std::vector<std::string> settings;
    } cases[] = {
        {"no folder stored", {R"("Randomize"="0")"}},
        {"the folder gone", {PathSetting(pictures.parent_path() / "gone"), R"("Randomize"="0")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFirsts firsts = Firsts(c.settings);
        EXPECT_EQ(firsts.shown, (pictures / "a.bmp").string());
        EXPECT_EQ(firsts.ahead, firsts.shown);
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
    }
}

TEST_F(FirstSlideTest, AnEmptyFolderHasNoFirstSlide)
{
    const auto folder = Pictures({{"notes.txt", 5, 5}});
    EXPECT_FALSE(FirstSlideFile(folder.string(), false, 1).has_value());
    EXPECT_FALSE(FirstSlideFile(folder.string(), true, 1).has_value());
}

} // namespace
