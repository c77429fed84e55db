// The folder's listing, its shuffled play list and the cursor.
#include <algorithm>
#include <fstream>
#include <map>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include "platform/Folders.h"
#include "tests/main/MainFormFixture.h"
#include "tests/main/WalkGate.h"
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
        // In order the first slide may come before the walk of the tree has ended.
        ASSERT_TRUE(testing_support::PumpUntil([] { return !MainForm->File1->Listing(); }));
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

std::vector<std::string> TreeListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    int error = 0;
    EXPECT_TRUE(platform::ListFolderTree(folder, "*.jpg;*.bmp;*.wmf;*.jpeg;*.ico;*.emf", names, error));
    return names;
}

// In order, the entries a walk has listed are final: the show starts on the folder's own first
// picture while the folders below are still being walked, a tick past what is listed waits for the
// walk, and the whole show keeps the tree's order.
TEST_F(MainFormTest, InOrderTheShowStartsBeforeTheWalkOfTheTreeEnds)
{
    const auto folder =
        Pictures({{"a.bmp", 10, 10}, {"s1/b.bmp", 20, 10}, {"s2/c.bmp", 30, 10}, {"s2/t/d.bmp", 40, 10}});
    ShowOptions.SubFolders = true;
    sandbox.WriteStore({PathSetting(folder), R"("Randomize"="0")"});
    TWalkGate gate;
    vcl::Application->CreateForm(MainForm);
    AwaitSlide();
    EXPECT_EQ(ShownSize().first, 10);
    EXPECT_TRUE(gate.Holding());
    EXPECT_EQ(MainForm->File1->Items().Items(), std::vector<std::string>{"a.bmp"});

    MainForm->Timer1Timer(MainForm);
    EXPECT_TRUE(MainForm->SlideWaiting());
    gate.Release();
    std::vector<int> shown;
    for (int slide = 0; slide < 4; ++slide) {
        if (slide > 0) MainForm->Timer1Timer(MainForm);
        AwaitSlide();
        shown.push_back(ShownSize().first);
    }
    EXPECT_EQ(shown, (std::vector<int>{20, 30, 40, 10}));
    EXPECT_FALSE(MainForm->File1->Listing());
    EXPECT_EQ(MainForm->File1->Items().Items(), TreeListing(folder));
    EXPECT_TRUE(TakeShownErrors().empty());
}

// Shuffled, the show waits for the whole tree; meanwhile the window takes its input from the event
// loop as ever, and a key ends the saver. The walk, abandoned, ends without touching the window.
TEST_F(MainFormTest, AKeyEndsTheSaverWhileTheWalkOfTheTreeIsHeld)
{
    const auto folder = Pictures({{"s1/b.bmp", 20, 10}, {"s2/c.bmp", 30, 10}});
    ShowOptions.SubFolders = true;
    sandbox.WriteStore({PathSetting(folder), R"("Randomize"="1")", R"("Delay"="60000")"});
    TWalkGate gate;
    vcl::Application->CreateForm(MainForm);
    MainForm->SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm->Widget()));
    EXPECT_TRUE(MainForm->SlideWaiting());
    QCoreApplication::postEvent(MainForm->Widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    EXPECT_TRUE(testing_support::PumpUntil([&] { return MainForm->Width() == 0; }));
    EXPECT_TRUE(gate.Holding());
    EXPECT_NE(sandbox.ReadStore().find("\"Randomize\"=\"1\""), std::string::npos);
    delete MainForm;
    MainForm = nullptr;
    gate.Release();
    EXPECT_TRUE(testing_support::PumpUntil([&] { return gate.Passed() > 0; }));
    testing_support::Pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(TakeShownErrors().empty());
}

// A tree without pictures fails its first tick as an empty folder does, once, when its walk has
// ended (the walk's end comes from the event loop): before that, an entry may still come.
TEST_F(MainFormTest, ATreeWithoutPicturesReportsIndexZeroWhenItsWalkEnds)
{
    const auto folder = Pictures({{"s1/notes.txt", 5, 5}, {"s2/deep/c.png", 5, 5}});
    ShowOptions.SubFolders = true;
    sandbox.WriteStore({PathSetting(folder), R"("Randomize"="0")"});
    vcl::Application->CreateForm(MainForm);
    EXPECT_TRUE(MainForm->SlideWaiting());
    EXPECT_TRUE(TakeShownErrors().empty());
    AwaitSlide();
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"List index out of bounds (0)"});
}

// Directories opened directly in folder, by name, as inotify reports them.
class TFolderOpens {
public:
    explicit TFolderOpens(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watch_(inotify_add_watch(fd_, folder.c_str(), IN_OPEN))
    {}
    ~TFolderOpens() { close(fd_); }
    TFolderOpens(const TFolderOpens&) = delete;
    TFolderOpens& operator=(const TFolderOpens&) = delete;

    bool Watching() const { return fd_ >= 0 && watch_ >= 0; }
    int Count(const std::string& name)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ISDIR) && event->len > 0) ++opens_[event->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens_[name];
    }

private:
    int fd_;
    int watch_;
    std::map<std::string, int> opens_;
};

// The shuffle draws from the walk's listing and keeps it: the tree is walked once, however often
// the show is shuffled, and the play list is the whole tree.
TEST_F(MainFormTest, TheTreeIsWalkedOnceAndShuffledWhole)
{
    const auto folder =
        Pictures({{"a.bmp", 10, 10}, {"s1/b.bmp", 20, 10}, {"s1/u/c.bmp", 30, 10}, {"s2/d.bmp", 40, 10}});
    TFolderOpens opens(folder);
    ASSERT_TRUE(opens.Watching());
    ShowOptions.SubFolders = true;
    Create({PathSetting(folder), R"("Randomize"="1")"});
    ASSERT_TRUE(testing_support::PumpUntil([&] { return MainForm->List1->Items().Count() == 4; }));
    const std::vector<std::string> drawn = MainForm->List1->Items().Items();
    for (const bool randomize : {false, true}) MainForm->RandomCheckBox->SetChecked(randomize);
    EXPECT_EQ(opens.Count("s1"), 1);

    const std::vector<std::string> tree = TreeListing(folder);
    std::vector<std::string> paths;
    for (const std::string& name : tree) paths.push_back((folder / name).string());
    EXPECT_EQ(Sorted(drawn), Sorted(paths));
    EXPECT_EQ(Sorted(MainForm->List1->Items().Items()), Sorted(paths));
    EXPECT_EQ(MainForm->File1->Items().Items(), tree);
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
