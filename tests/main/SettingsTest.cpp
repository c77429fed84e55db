// The six settings: read while the window is created, applied in order, written at close.
#include <fstream>
#include <map>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

using testing_support::TakeShownErrors;

namespace {

// The value lines of a store text, by name, each as written after its "=".
std::map<std::string, std::string> ValueLines(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Skips the format header, the bracketed key and blank lines, so a comparison of the
        // result concerns only the values.
        if (line.empty() || line[0] != '"') continue;
        const size_t equals = line.find("\"=");
        // For "Delay"="7500" the quote before the equals sign is at 6, so the name is the 5
        // characters from 1 and the value starts at 8, its quotes included. If a name occurs
        // twice, the later line wins. The test with an unreadable Frames line relies on this: the
        // line that is kept and the newly saved one are both in the store.
        values[line.substr(1, equals - 1)] = line.substr(equals + 2);
    }
    return values;
}

// The six values as ValueLines returns them, quotes included. Being a map, it checks names and
// values but not the order of the lines; SixValues is for that.
std::map<std::string, std::string> SixSaved(const std::string& path, const std::string& delay, const char* randomize,
    const char* frames, const char* autoPlay, const char* fillScreen)
{
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    return {{"Path", quoted(path)}, {"Delay", quoted(delay)}, {"Randomize", quoted(randomize)},
        {"Frames", quoted(frames)}, {"AutoPlay", quoted(autoPlay)}, {"FillScreen", quoted(fillScreen)}};
}

// The same six values as exact store text, in the order in which a first save writes them.
std::string SixValues(const std::string& path, const std::string& delay, const char* randomize, const char* frames,
    const char* autoPlay, const char* fillScreen)
{
    return "\"Path\"=\"" + path + "\"\n\"Delay\"=\"" + delay + "\"\n\"Randomize\"=\"" + randomize + "\"\n\"Frames\"=\""
           + frames + "\"\n\"AutoPlay\"=\"" + autoPlay + "\"\n\"FillScreen\"=\"" + fillScreen + "\"\n";
}

TEST_F(MainFormTest, CreationRunsTheClickHandlersOfTheBoxesThatChangeInOrder)
{
    // The boxes start unchecked, and only one whose state changes runs its handler. With nothing
    // stored, three boxes go on by default and click; a stored "0" leaves its box as it is, so no
    // click is expected from it.
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> clicks;
    } cases[] = {
        {{}, {"RandomCheckBox", "Frames", "AutoPlay"}},
        {{R"("FillScreen"="1")"}, {"RandomCheckBox", "Frames", "AutoPlay", "FillScreen"}},
        {{R"("Randomize"="0")"}, {"Frames", "AutoPlay"}},
        {{R"("Randomize"="0")", R"("Frames"="0")", R"("AutoPlay"="0")"}, {}},
    };
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    for (const Case& c : cases) {
        std::vector<std::string> settings = c.settings;
        settings.push_back(PathSetting(folder));
        sandbox.WriteStore(settings);
        // Built directly, because the handlers must be wrapped between the constructor and
        // AfterConstruction, which applies the settings. Wrapped any later, the clicks of the
        // creation would be missed.
        std::unique_ptr<TMainForm> form(new TMainForm(vcl::Application));
        std::vector<std::string> clicks;
        for (vcl::TCheckBox* box : {form->RandomCheckBox, form->Frames, form->AutoPlay, form->FillScreen})
            box->OnClick = [&clicks, box, handler = box->OnClick](vcl::TObject* sender) {
                // The name is noted before the form's own handler runs, so the list keeps the
                // order in which the clicks began. The handler was copied into the lambda before
                // OnClick was replaced, so the box still does its normal work.
                clicks.push_back(box->Name());
                handler(sender);
            };
        form->AfterConstruction();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_TRUE(TakeShownErrors().empty());
    }
}

struct StoredCase {
    std::string line; // one stored value
    unsigned interval; // Timer1's interval after creation
    std::vector<bool> boxes; // Randomize, Frames, AutoPlay, FillScreen
    std::string savedDelay; // what the close writes back
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredCase. A failing case is then named by its stored line instead of a dump of the struct's
// bytes.
void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.line;
}

class StoredSettings : public MainFormTest, public testing::WithParamInterface<StoredCase> {};

// Each case stores the folder and one line only, so the settings not named there must come out at
// their defaults. The close then has to write all six, including those that were never stored.
TEST_P(StoredSettings, AreReadWithTheirDefaultsAndSavedBack)
{
    const StoredCase& c = GetParam();
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    Create({PathSetting(folder), c.line});
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_EQ(MainForm->Timer1->Interval(), c.interval);
    const std::vector<bool> boxes = {MainForm->RandomCheckBox->Checked(), MainForm->Frames->Checked(),
        MainForm->AutoPlay->Checked(), MainForm->FillScreen->Checked()};
    EXPECT_EQ(boxes, c.boxes);
    MainForm->Close();
    // Indexed by a bool, so a box is saved as "0" or "1" whatever was stored: "Frames"="2" reads
    // as checked and comes back as "1".
    const char* flag[] = {"0", "1"};
    EXPECT_EQ(ValueLines(sandbox.ReadStore()), SixSaved(folder.string(), c.savedDelay, flag[c.boxes[0]],
                                                   flag[c.boxes[1]], flag[c.boxes[2]], flag[c.boxes[3]]));
}

const std::vector<bool> kDefaults = {true, true, true, false};

// Leading blanks are accepted in a delay, but other text after or between the digits gives the
// default of 5000. Both $BB8 and 0xBB8 are hexadecimal for 3000. The interval is unsigned, so
// -1000 becomes 4294967296 - 1000 = 4294966296.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSettings,
    testing::Values(StoredCase{R"("Delay"="7500")", 7500, kDefaults, "7500"},
        StoredCase{R"("Delay"="   3000")", 3000, kDefaults, "3000"},
        StoredCase{R"("Delay"="3000 ")", 5000, kDefaults, "5000"},
        StoredCase{R"("Delay"="30 00")", 5000, kDefaults, "5000"},
        StoredCase{R"("Delay"="3000ms")", 5000, kDefaults, "5000"},
        StoredCase{R"("Delay"="")", 5000, kDefaults, "5000"}, StoredCase{R"("Delay"="$BB8")", 3000, kDefaults, "3000"},
        StoredCase{R"("Delay"="0xBB8")", 3000, kDefaults, "3000"}, StoredCase{R"("Delay"="0")", 0, kDefaults, "0"},
        StoredCase{R"("Delay"="-1000")", 4294966296u, kDefaults, "4294966296"},
        // saved back as unsigned digits, which then no longer read
        StoredCase{R"("Delay"="4294966296")", 5000, kDefaults, "5000"},
        StoredCase{R"("Randomize"="0")", 5000, {false, true, true, false}, "5000"},
        StoredCase{R"("Frames"="2")", 5000, kDefaults, "5000"}, StoredCase{R"("Frames"="-1")", 5000, kDefaults, "5000"},
        StoredCase{R"("AutoPlay"="0")", 5000, {true, true, false, false}, "5000"},
        StoredCase{R"("FillScreen"="1")", 5000, {true, true, true, true}, "5000"},
        StoredCase{R"("FillScreen"="yes")", 5000, kDefaults, "5000"},
        StoredCase{R"("FillScreen"=hex(2):31,00)", 5000, {true, true, true, true}, "5000"}));

// A hand-edited store whose Frames line does not read: Frames takes its default, the five others
// stand, and nothing is reported. The close saves the six and keeps the user's line.
TEST_F(MainFormTest, AStoreLineThatCannotBeReadLosesOnlyItsOwnSetting)
{
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    const std::string commented = R"("Frames"="0" ; no frames)";
    Create({PathSetting(folder), R"("Delay"="7000")", R"("Randomize"="0")", commented, R"("AutoPlay"="0")",
        R"("FillScreen"="1")"});
    // Taken after the creation and before the close, since the close rewrites the store. The
    // .corrupt copy beside it must hold exactly this text.
    const std::string original = sandbox.ReadStore();
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_EQ(MainForm->PicturePath, folder.string());
    EXPECT_EQ(MainForm->Timer1->Interval(), 7000u);
    EXPECT_FALSE(MainForm->RandomCheckBox->Checked());
    EXPECT_TRUE(MainForm->Frames->Checked());
    EXPECT_FALSE(MainForm->AutoPlay->Checked());
    EXPECT_TRUE(MainForm->FillScreen->Checked());

    MainForm->Close();
    EXPECT_EQ(ValueLines(sandbox.ReadStore()), SixSaved(folder.string(), "7000", "0", "1", "0", "1"));
    EXPECT_NE(sandbox.ReadStore().find("\n" + commented + "\n"), std::string::npos);
    std::ifstream kept(sandbox.StorePath().string() + ".corrupt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), original);
}

// The path is read before the delay, so the folder is already set when the error ends the
// creation. The interval and the boxes keep the state they had before any setting was applied.
TEST_F(MainFormTest, ANumberStoredAsDelayIsReportedAndSkipsTheRestOfTheCreation)
{
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    Create({PathSetting(folder), R"("Delay"=dword:00000bb8)", R"("Frames"="1")"});
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Invalid data type for 'Delay'"});
    EXPECT_EQ(MainForm->Timer1->Interval(), 5000u);
    for (const vcl::TCheckBox* box :
        {MainForm->RandomCheckBox, MainForm->Frames, MainForm->AutoPlay, MainForm->FillScreen})
        EXPECT_FALSE(box->Checked()) << box->Name();
    // No first slide, no centring: the picture control is where the description put it, empty.
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(255, 185, 19, 32));
    EXPECT_EQ(MainForm->Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(MainForm->PicturePath, folder.string());
    // The close saves the state of the controls, not what was stored: the stored Frames of "1" was
    // never applied, so it is overwritten with "0".
    MainForm->Close();
    EXPECT_EQ(ValueLines(sandbox.ReadStore()), SixSaved(folder.string(), "5000", "0", "0", "0", "0"));
}

// Path is the first setting read, so an error there leaves even the folder empty and the file list
// unfilled, unlike an error in Delay.
TEST_F(MainFormTest, ANumberStoredAsPathIsReportedAndSkipsTheFoldersResolutionAndTheRest)
{
    Pictures({{"a.bmp", 40, 30}}, "Pictures");
    Create({R"("Path"=dword:00000001)", R"("Delay"="7000")", R"("Frames"="1")"});
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Invalid data type for 'Path'"});
    // Resolved, the folder would have fallen back to Pictures and listed its picture.
    EXPECT_EQ(MainForm->PicturePath, "");
    EXPECT_EQ(MainForm->File1->Items().Count(), 0);
    EXPECT_EQ(MainForm->Timer1->Interval(), 5000u);
    EXPECT_FALSE(MainForm->Frames->Checked());
    EXPECT_EQ(MainForm->Image1->Picture().Graphic(), nullptr);
}

TEST_F(MainFormTest, FirstRunCreatesTheKeyUsesThePicturesFolderAndSavesAllSix)
{
    const auto pictures = Pictures({{"a.bmp", 40, 30}}, "Pictures");
    Create();
    // Creation writes only the header and the empty key. The six values come with the close.
    EXPECT_EQ(sandbox.ReadStore(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n\n");
    EXPECT_EQ(MainForm->PicturePath, pictures.string());
    EXPECT_EQ(MainForm->Timer1->Interval(), 5000u);
    MainForm->Close();
    EXPECT_EQ(sandbox.ReadStore(),
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n" + SixValues(pictures.string(), "5000", "1", "1", "1", "0") + "\n");

    // The next start reads them back and no longer falls back.
    delete MainForm;
    MainForm = nullptr;
    std::filesystem::remove_all(pictures);
    const auto other = Pictures({{"b.bmp", 40, 30}}, "Pictures");
    Create();
    EXPECT_EQ(MainForm->PicturePath, other.string());
}

TEST_F(MainFormTest, TheStateAtCloseIsWhatIsSaved)
{
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    // The trailing slash is dropped when the folder is resolved, so the path is also saved without
    // it.
    Create({PathSetting(folder.string() + "/")});
    EXPECT_EQ(MainForm->PicturePath, folder.string());
    MainForm->Frames->SetChecked(false);
    MainForm->FillScreen->SetChecked(true);
    MainForm->Timer1->SetInterval(12000);
    MainForm->Close();
    EXPECT_EQ(ValueLines(sandbox.ReadStore()), SixSaved(folder.string(), "12000", "1", "0", "1", "1"));
}

// A save cut short must leave the six old values or the six new ones: the store is replaced once.
TEST_F(MainFormTest, TheSixValuesAreSavedInOneReplaceOfTheStore)
{
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    Create({PathSetting(folder.string())});
    MainForm->Timer1->SetInterval(9000);
    // Without IN_NONBLOCK the reading loop below would hang once the queue is empty; with it, read
    // returns -1 and the loop ends. The watch starts after the creation, so only what the close
    // does is seen.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the store itself: a file renamed over the store is a new inode,
    // which a watch on the old file would not follow. The rename arrives as IN_MOVED_TO in the
    // folder.
    ASSERT_GE(inotify_add_watch(watch, sandbox.StorePath().parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    MainForm->Close();
    int replaces = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t length; (length = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & IN_MOVED_TO) ++replaces;
            // The records vary in length: each is followed by len bytes that hold the file's name
            // and its padding, so a step of the struct's size alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(ValueLines(sandbox.ReadStore()), SixSaved(folder.string(), "9000", "1", "1", "1", "0"));
}

TEST_F(MainFormTest, ASavedFolderThatHasGoneFallsBackToThePicturesFolder)
{
    const auto pictures = Pictures({{"a.bmp", 40, 30}}, "Pictures");
    Create({PathSetting(sandbox.Root() / "gone")});
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_EQ(MainForm->PicturePath, pictures.string());
}

// Gives an empty string for a file that cannot be opened.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A store the user may only read: every setting takes its default and the save fails on Path,
// which is reported; the window closes all the same and the store is left as it was.
void CheckReadOnlyStore(const std::filesystem::path& store, const std::string& folder)
{
    const std::string before = FileText(store);
    // Uses no fixture helper, because the check also runs from the plain TEST below.
    vcl::Application->CreateForm(MainForm);
    EXPECT_EQ(MainForm->Timer1->Interval(), 5000u);
    EXPECT_TRUE(MainForm->RandomCheckBox->Checked());
    EXPECT_FALSE(MainForm->FillScreen->Checked());
    EXPECT_NE(MainForm->PicturePath, folder);
    EXPECT_TRUE(TakeShownErrors().empty());
    MainForm->Close();
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Failed to set data for 'Path'"});
    EXPECT_EQ(MainForm->Width(), 0);
    EXPECT_EQ(FileText(store), before);
}

TEST_F(MainFormTest, AReadOnlyStoreGivesDefaultsAndAReportedSave)
{
    const auto folder = Pictures({{"a.bmp", 40, 30}});
    Pictures({{"b.bmp", 40, 30}}, "Pictures");
    // Every value except the folder is the opposite of its default or differs from it, so any
    // setting that was read after all would show in the check.
    sandbox.WriteStore({PathSetting(folder), R"("Delay"="7000")", R"("Randomize"="0")", R"("Frames"="0")",
        R"("AutoPlay"="0")", R"("FillScreen"="1")"});
    chmod(sandbox.StorePath().c_str(), 0444);
    // The folder must be read-only too: replacing a file by a rename needs write permission on its
    // folder, not on the file.
    chmod(sandbox.StorePath().parent_path().c_str(), 0555);
    if (geteuid() != 0) {
        CheckReadOnlyStore(sandbox.StorePath(), folder.string());
        return;
    }
    // File modes do not bind root: the check runs again as an unprivileged user.
    RunAsNobody(sandbox.Root(), "ReadOnlyStoreAsUser.DISABLED_Check",
        {{"GLOWRA_READONLY_SANDBOX", sandbox.Root().string()}, {"GLOWRA_READONLY_FOLDER", folder.string()}});
}

// Runs only in the unprivileged child started above (disabled, so that it is not run on its own).
TEST(ReadOnlyStoreAsUser, DISABLED_Check)
{
    const char* root = getenv("GLOWRA_READONLY_SANDBOX");
    if (!root) GTEST_SKIP() << "runs as a child of AReadOnlyStoreGivesDefaultsAndAReportedSave";
    // As root the file modes would not apply and the save would succeed, so the check would say
    // nothing about a read-only store.
    ASSERT_NE(geteuid(), 0u);
    // Both variables are set before the form is created, so that the home and configuration
    // folders are looked up inside the sandbox and not in the account's own.
    setenv("HOME", root, 1);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
    CheckReadOnlyStore(std::string(root) + "/config/glowra/registry.reg", getenv("GLOWRA_READONLY_FOLDER"));
    // A plain TEST has no TearDown, so the form is deleted here and the global pointer cleared.
    delete MainForm;
    MainForm = nullptr;
}

} // namespace
