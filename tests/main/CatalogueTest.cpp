// The folder's listing, its shuffled play list and the cursor.
#include <algorithm>
#include <fstream>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QImage>

#include "platform/Folders.h"
#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

using testing_support::TakeShownErrors;

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(MainFormTest, ListingHoldsVisiblePictureFilesSortedWithoutRegardToCase)
{
    const auto folder = Pictures({{"cat.JPG", 10, 10}, {"Beach.bmp", 20, 10}, {"apple.jpg", 30, 10},
        {".hidden.bmp", 40, 10}, {"notes.txt", 50, 10}, {"photo.jpeg", 60, 10}});
    std::filesystem::create_directory(folder / "sub.bmp");
    testing_support::WritePicture(sandbox.Root() / "outside.bmp", 8, 8, 0);
    std::filesystem::create_symlink(sandbox.Root() / "outside.bmp", folder / "link.bmp");
    Create({PathSetting(folder), R"("Randomize"="0")"});
    const std::vector<std::string> listing = MainForm->File1->Items().Items();
    EXPECT_EQ(listing, (std::vector<std::string>{"apple.jpg", "Beach.bmp", "cat.JPG", "link.bmp", "photo.jpeg"}));

    // The play list names the same files, as full paths.
    std::vector<std::string> expected;
    for (const std::string& name : listing) expected.push_back((folder / name).string());
    EXPECT_EQ(Sorted(MainForm->List1->Items().Items()), Sorted(expected));
}

// A tree of pictures: files at the top, in sub-folders at two depths, in a hidden folder and
// beside them a PNG, which the mask leaves out.
std::vector<std::tuple<std::string, int, int>> PictureTree()
{
    return {{"b.bmp", 10, 10}, {"A.jpg", 20, 10}, {"c.png", 30, 10}, {"trips/z.bmp", 40, 10},
        {"trips/2019/y.bmp", 50, 10}, {"Alps/x.jpg", 60, 10}, {".cache/w.bmp", 70, 10}};
}

TEST_F(MainFormTest, WithoutSubFoldersTheListingIsTheFoldersOwn)
{
    const auto folder = Pictures(PictureTree());
    Create({PathSetting(folder), R"("Randomize"="0")"});
    EXPECT_EQ(MainForm->File1->Items().Items(), (std::vector<std::string>{"A.jpg", "b.bmp"}));
    EXPECT_EQ(Sorted(MainForm->List1->Items().Items()),
        (std::vector<std::string>{(folder / "A.jpg").string(), (folder / "b.bmp").string()}));
}

// With the more formats taken, their files are listed beside the five in the same order, and
// shown, decoded by the picture player.
TEST_F(MainFormTest, AllFormatsAreListedBesideTheFiveAndShown)
{
    const auto folder = Pictures(PictureTree());
    QImage png(30, 12, QImage::Format_RGB32);
    png.fill(0xFF2080C0u);
    ASSERT_TRUE(png.save(QString::fromStdString((folder / "c.png").string()), "PNG"));
    ShowOptions.AllFormats = true;
    vcl::picture::TakeMoreFormats(true);
    Create({PathSetting(folder), R"("Randomize"="0")"});
    EXPECT_EQ(MainForm->File1->Items().Items(), (std::vector<std::string>{"A.jpg", "b.bmp", "c.png"}));
    Tick();
    Tick();
    EXPECT_EQ(MainForm->StatusBar->PanelText(2), (folder / "c.png").string());
    EXPECT_EQ(ShownSize(), std::make_pair(30, 12));
}

// Relative names in the listing, in tree order; each slide shows its file and names its full
// path in the status bar, in order and shuffled alike.
TEST_F(MainFormTest, SubFoldersListTheTreeAndTheShowGoesThroughAllOfIt)
{
    const auto folder = Pictures(PictureTree());
    const std::vector<std::string> tree = {"A.jpg", "b.bmp", "Alps/x.jpg", "trips/z.bmp", "trips/2019/y.bmp"};
    const std::map<std::string, int> widths = {
        {"A.jpg", 20}, {"b.bmp", 10}, {"Alps/x.jpg", 60}, {"trips/z.bmp", 40}, {"trips/2019/y.bmp", 50}};
    for (const bool randomize : {false, true}) {
        SCOPED_TRACE(randomize ? "shuffled" : "in order");
        ShowOptions.SubFolders = true;
        Create({PathSetting(folder), randomize ? R"("Randomize"="1")" : R"("Randomize"="0")"});
        EXPECT_EQ(MainForm->File1->Items().Items(), tree);
        std::vector<std::string> shown;
        for (size_t i = 0; i < tree.size(); ++i) {
            if (i > 0) Tick();
            const std::string status = MainForm->StatusBar->PanelText(2);
            const std::string relative = status.substr(std::min(status.size(), folder.string().size() + 1));
            ASSERT_EQ(status, (folder / relative).string());
            ASSERT_EQ(widths.count(relative), 1u) << status;
            EXPECT_EQ(ShownSize().first, widths.at(relative)) << status;
            shown.push_back(relative);
        }
        if (!randomize) {
            EXPECT_EQ(shown, tree);
        }
        EXPECT_EQ(Sorted(shown), Sorted(tree));
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
    }
}

TEST_F(MainFormTest, ShuffleDrawsFromTheListingAndThenReadsItAnew)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}});
    Create({PathSetting(folder)});
    testing_support::WritePicture(folder / "c.bmp", 30, 10, 0);
    EXPECT_EQ(MainForm->File1->Items().Count(), 2); // the listing does not follow the folder by itself
    MainForm->ShuffleList();
    EXPECT_EQ(MainForm->List1->Items().Count(), 2);
    EXPECT_EQ(MainForm->File1->Items().Count(), 3);
    MainForm->ShuffleList();
    EXPECT_EQ(MainForm->List1->Items().Count(), 3);
}

TEST_F(MainFormTest, OneEntryShufflesToItself)
{
    const auto folder = Pictures({{"only.bmp", 10, 10}});
    Create({PathSetting(folder)});
    EXPECT_EQ(MainForm->List1->Items().Items(), std::vector<std::string>{(folder / "only.bmp").string()});
}

TEST_F(MainFormTest, SwitchingRandomizeEitherWayReshufflesAndRestartsTheShow)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}, {"c.bmp", 30, 10}});
    for (const bool start : {true, false}) {
        Create({PathSetting(folder), start ? R"("Randomize"="1")" : R"("Randomize"="0")"});
        Tick();
        ASSERT_EQ(SlideIndex, 2);
        MainForm->List1->Items().Clear();
        MainForm->RandomCheckBox->SetChecked(!start);
        EXPECT_EQ(SlideIndex, 0);
        EXPECT_EQ(MainForm->List1->Items().Count(), 3);
        delete MainForm;
        MainForm = nullptr;
    }
}

TEST_F(MainFormTest, AFolderGoneAtTheEndOfAShuffleLeavesTheListingEmpty)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}});
    Create({PathSetting(folder)});
    std::filesystem::remove_all(folder);
    EXPECT_THROW(MainForm->ShuffleList(), vcl::EInOutError);
    EXPECT_EQ(MainForm->List1->Items().Count(), 2);
    EXPECT_EQ(MainForm->File1->Items().Count(), 0);
}

TEST_F(MainFormTest, PointingTheListAtAMissingFolderKeepsItWhereItWas)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}});
    Create({PathSetting(folder)});
    try {
        MainForm->File1->SetDirectory((sandbox.Root() / "missing").string());
        ADD_FAILURE() << "a missing folder was entered";
    } catch (const vcl::EInOutError& error) {
        EXPECT_NE(error.Message().find("missing"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(MainForm->File1->Directory(), folder.string());
    EXPECT_EQ(MainForm->File1->Items().Count(), 1);
}

// Entered (search permission) but not read: a folder whose listing is empty, not an error. The
// saved folder stays the show's folder and is saved again at close.
void CheckFolderThatCannotBeRead(const std::filesystem::path& store, const std::string& folder)
{
    vcl::Application->CreateForm(MainForm);
    EXPECT_EQ(MainForm->PicturePath, folder);
    EXPECT_EQ(MainForm->File1->Directory(), folder);
    EXPECT_EQ(MainForm->File1->Items().Count(), 0);
    EXPECT_EQ(MainForm->List1->Items().Count(), 0);
    // The one report is that of an empty folder's first slide.
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"List index out of bounds (0)"});
    MainForm->Close();
    EXPECT_TRUE(TakeShownErrors().empty());
    std::ifstream in(store);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Path\"=\"" + folder + "\""), std::string::npos) << text;
}

TEST_F(MainFormTest, AFolderThatCanBeEnteredButNotReadListsNothing)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}});
    sandbox.WriteStore({PathSetting(folder)});
    chmod(folder.c_str(), 0100);
    if (geteuid() != 0) {
        CheckFolderThatCannotBeRead(sandbox.StorePath(), folder.string());
        return;
    }
    RunAsNobody(sandbox.Root(), "CatalogueAsNobody.DISABLED_FolderThatCannotBeRead",
        {{"GLOWRA_UNREAD_SANDBOX", sandbox.Root().string()}, {"GLOWRA_UNREAD_FOLDER", folder.string()}});
}

// Runs only in the child of the test above (disabled, so that it is not run on its own).
TEST(CatalogueAsNobody, DISABLED_FolderThatCannotBeRead)
{
    const char* root = getenv("GLOWRA_UNREAD_SANDBOX");
    if (!root) GTEST_SKIP() << "runs as a child of AFolderThatCanBeEnteredButNotReadListsNothing";
    ASSERT_NE(geteuid(), 0u);
    TakeShownErrors();
    CheckFolderThatCannotBeRead(std::string(root) + "/config/glowra/registry.reg", getenv("GLOWRA_UNREAD_FOLDER"));
    delete MainForm;
    MainForm = nullptr;
}

// A folder that can be entered but whose listing fails (here: no descriptor left to read it with)
// is not taken: the list keeps its folder together with that folder's names.
TEST_F(MainFormTest, TheListsFolderAndItsListingChangeTogether)
{
    const auto first = Pictures({{"a.bmp", 10, 10}});
    const auto second = Pictures({{"b.bmp", 10, 10}, {"c.bmp", 10, 10}}, "second");
    Create({PathSetting(first)});
    // No picture of the show may be read meanwhile.
    ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->NextSlideReady(); }));
    rlimit limits{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    rlimit none = limits;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    bool raised = false;
    try {
        MainForm->File1->SetDirectory(second.string());
    } catch (const vcl::EInOutError&) {
        raised = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
    EXPECT_TRUE(raised);
    EXPECT_EQ(MainForm->File1->Directory(), first.string());
    EXPECT_EQ(MainForm->File1->Items().Items(), std::vector<std::string>{"a.bmp"});
    MainForm->File1->SetDirectory(second.string());
    EXPECT_EQ(MainForm->File1->Directory(), second.string());
    EXPECT_EQ(MainForm->File1->Items().Items(), (std::vector<std::string>{"b.bmp", "c.bmp"}));
}

} // namespace
