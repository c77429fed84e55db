// Choosing the show's folder through the picture dialog.
#include <fstream>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "platform/Folders.h"
#include "tests/main/MainFormFixture.h"
#include "tests/main/WalkGate.h"

using testing_support::TakeShownErrors;

namespace {

class FolderTest : public MainFormTest {
protected:
    // Answers the picture dialog once it is up: checks it, then picks file (or cancels when empty).
    void AnswerDialog(const std::filesystem::path& file, const std::function<void(QFileDialog&)>& check = {})
    {
        answered = false;
        auto answer = std::make_shared<std::function<void()>>();
        *answer = [this, file, check, answer] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            if (!dialog) {
                QTimer::singleShot(10, *answer);
                return;
            }
            // No more retries: the answer lets go of itself (this call runs on the timer's copy).
            *answer = nullptr;
            EXPECT_FALSE(MainForm->Timer1->Enabled());
            EXPECT_FALSE(MainForm->Timer2->Enabled());
            EXPECT_EQ(MainForm->Label2->Caption(), "30");
            if (check) check(*dialog);
            answered = true;
            if (file.empty()) {
                dialog->reject();
                return;
            }
            // As a user types it into the name box: selecting a file of another folder in the list
            // would wait for the folder to be read in the background.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept();
        };
        QTimer::singleShot(10, *answer);
    }

    // The user presses the File button on the bar.
    void PressFile()
    {
        QTest::mouseClick(MainForm->btnFile->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(MainForm->Timer1->Enabled());
        EXPECT_TRUE(MainForm->Timer2->Enabled());
    }

    void Start(const std::vector<std::string>& settings)
    {
        home = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}, {"c.bmp", 30, 10}}, "home");
        other = Pictures({{"p.bmp", 100, 80}, {"q.bmp", 110, 80}, {"r.bmp", 120, 80}}, "other");
        std::vector<std::string> all = settings;
        all.push_back(PathSetting(home));
        Create(all);
        MainForm->SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm->Widget()));
        MainForm->Click();
        MainForm->Label2->SetCaption("17");
    }

    bool answered = false;
    std::filesystem::path home, other;
};

TEST_F(FolderTest, TheDialogOpensInTheFolderInUseWithItsTitleAndFilters)
{
    Start({});
    AnswerDialog({}, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Glowra Screen Saver {Select a folder with your favorite pictures...}");
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), home.string());
        EXPECT_EQ(dialog.nameFilters().size(), 7);
        EXPECT_EQ(dialog.nameFilters().first(), "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)");
        EXPECT_EQ(dialog.selectedNameFilter(), "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        // The last confirmed filter comes back next time.
        dialog.selectNameFilter("Bitmaps (*.bmp)");
    });
    PressFile();
    AnswerDialog(other / "q.bmp", [](QFileDialog& dialog) { dialog.selectNameFilter("Bitmaps (*.bmp)"); });
    PressFile();
    AnswerDialog({}, [](QFileDialog& dialog) { EXPECT_EQ(dialog.selectedNameFilter(), "Bitmaps (*.bmp)"); });
    PressFile();
}

TEST_F(FolderTest, ACancelEmptiesTheFilePanelAndReshuffles)
{
    Start({});
    MainForm->List1->Items().Clear();
    const int index = SlideIndex;
    AnswerDialog({});
    PressFile();
    EXPECT_EQ(MainForm->StatusBar->PanelText(2), "");
    EXPECT_EQ(MainForm->PicturePath, home.string());
    EXPECT_EQ(MainForm->List1->Items().Count(), 3);
    EXPECT_EQ(SlideIndex, index);
    EXPECT_EQ(MainForm->Label2->Caption(), "30");
}

TEST_F(FolderTest, AChosenPictureShowsAtOnceAndTheShowGoesOnInItsFolder)
{
    Start({R"("Randomize"="0")"});
    AnswerDialog(other / "q.bmp");
    PressFile();
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_EQ(MainForm->PicturePath, other.string());
    EXPECT_EQ(MainForm->File1->Directory(), other.string());
    EXPECT_EQ(ShownSize(), std::make_pair(110, 80));
    EXPECT_EQ(MainForm->Image1->Top(), vcl::Screen.Height() / 2 - 40);
    EXPECT_TRUE(MainForm->Bevel1->Visible());
    EXPECT_EQ(MainForm->StatusBar->PanelText(2), (other / "q.bmp").string());
    // In listing order the next slide is the one after the chosen picture.
    EXPECT_EQ(SlideIndex, 2);
    Tick();
    EXPECT_EQ(ShownSize(), std::make_pair(120, 80));
    Tick();
    EXPECT_EQ(ShownSize(), std::make_pair(100, 80));
}

// A folder chosen while the tree is still being walked: the old walk is abandoned, nothing of it
// lands in the listing, and the show goes on after the chosen picture in the new tree, whose end
// is only known once its own walk has ended.
TEST_F(FolderTest, AFolderChosenWhileATreeIsWalkedTakesTheNewTree)
{
    ShowOptions.SubFolders = true;
    TWalkGate gate;
    Start({R"("Randomize"="0")"});
    std::filesystem::create_directories(home / "h1");
    testing_support::WritePicture(home / "h1/d.bmp", 40, 10, 0);
    const auto tree = Pictures({{"p.bmp", 100, 80}, {"q.bmp", 110, 80}, {"o1/r.bmp", 120, 80}}, "tree");
    // The walk of home runs from here, held.
    MainForm->File1->Update();
    ASSERT_TRUE(MainForm->File1->Listing());
    AnswerDialog(tree / "q.bmp");
    PressFile();
    EXPECT_EQ(ShownSize(), std::make_pair(110, 80));
    EXPECT_EQ(MainForm->File1->Items().Items(), (std::vector<std::string>{"p.bmp", "q.bmp"}));
    EXPECT_EQ(SlideIndex, 2);
    MainForm->Timer1Timer(MainForm);
    EXPECT_TRUE(MainForm->SlideWaiting());
    gate.Release();
    AwaitSlide();
    EXPECT_EQ(ShownSize(), std::make_pair(120, 80));
    ASSERT_TRUE(testing_support::PumpUntil([] { return !MainForm->File1->Listing(); }));
    std::vector<std::string> listing;
    int error = 0;
    ASSERT_TRUE(platform::ListFolderTree(tree, MainForm->File1->Mask(), listing, error));
    EXPECT_EQ(MainForm->File1->Items().Items(), listing);
    Tick();
    EXPECT_EQ(ShownSize(), std::make_pair(100, 80));
    EXPECT_TRUE(TakeShownErrors().empty());
}

TEST_F(FolderTest, TheLastPictureOfTheListingWrapsToTheFirst)
{
    Start({R"("Randomize"="0")"});
    AnswerDialog(other / "r.bmp");
    PressFile();
    EXPECT_EQ(SlideIndex, 0);
}

TEST_F(FolderTest, WithRandomizeTheShowRestartsTheNewShuffle)
{
    Start({});
    Tick();
    ASSERT_NE(SlideIndex, 0);
    AnswerDialog(other / "p.bmp");
    PressFile();
    EXPECT_EQ(SlideIndex, 0);
    for (const std::string& path : MainForm->List1->Items().Items())
        EXPECT_EQ(path.rfind(other.string(), 0), 0u) << path;
}

TEST_F(FolderTest, APictureThatCannotBeLoadedIsReportedAndTheShowGoesOn)
{
    Start({R"("Randomize"="0")"});
    std::ofstream(other / "broken.bmp") << "not a picture";
    Tick();
    Tick(); // the cursor now stands past the end of the new listing
    AnswerDialog(other / "broken.bmp");
    PressFile();
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Bitmap image is not valid."});
    // The catalogue follows the folder in use, consistently; the show and the countdown go on.
    EXPECT_EQ(MainForm->PicturePath, other.string());
    EXPECT_EQ(MainForm->File1->Items().Count(), 4);
    EXPECT_EQ(MainForm->List1->Items().Count(), 4);
    EXPECT_LT(SlideIndex, 4);
    EXPECT_EQ(ShownSize(), std::make_pair(30, 10));
    // A round of the new listing reads no entry out of bounds; the broken file fails as itself.
    for (int tick = 0; tick < 4; ++tick) {
        try {
            Tick();
        } catch (const vcl::EInvalidGraphic&) {}
    }
}

} // namespace
