// One picture per tick, in listing or shuffled order, laid out centred in its frame or over the window.
#include <fstream>

#include "platform/Folders.h"
#include "tests/main/MainFormFixture.h"
#include "tests/support/NoisePicture.h"
#include "tools/CraftedPictures.h"

#include <chrono>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>

using testing_support::TakeShownErrors;

namespace {

// The screen size is asked for at each call instead of being kept, so expectations follow the
// screen the test runs on.
int Sw()
{
    return vcl::Screen.Width();
}

int Sh()
{
    return vcl::Screen.Height();
}

TEST_F(MainFormTest, ShowsTheListingInOrderAndWrapsAtItsEnd)
{
    const auto folder = Pictures({{"b.bmp", 20, 10}, {"A.bmp", 10, 10}, {"c.bmp", 30, 10}});
    Create({PathSetting(folder), R"("Randomize"="0")"});
    EXPECT_TRUE(TakeShownErrors().empty());
    // The first slide was shown during creation, and it made the window stay on top.
    EXPECT_EQ(MainForm->FormStyle(), vcl::TFormStyle::fsStayOnTop);
    const std::pair<int, int> expected[] = {{10, 10}, {20, 10}, {30, 10}, {10, 10}, {20, 10}};
    for (const auto& size : expected) {
        EXPECT_EQ(ShownSize(), size);
        Tick();
    }
    EXPECT_EQ(MainForm->StatusBar->PanelText(2), (folder / "c.bmp").string());
}

TEST_F(MainFormTest, ShowsTheShuffledListInItsOrder)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}, {"c.bmp", 30, 10}, {"d.bmp", 40, 10}});
    Create({PathSetting(folder)});
    const std::vector<std::string> order = MainForm->List1->Items().Items();
    for (size_t i = 0; i < 2 * order.size(); ++i) {
        const std::string& path = order[i % order.size()];
        EXPECT_EQ(MainForm->StatusBar->PanelText(2), path);
        const int width = 10 * (path.back() == 'p' ? path[path.size() - 5] - 'a' + 1 : 0);
        EXPECT_EQ(ShownSize().first, width);
        Tick();
    }
}

TEST_F(MainFormTest, InRandomModeTheCursorWrapsAtTheListingsCount)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}});
    Create({PathSetting(folder)});
    // The listing grows without a shuffle: the cursor goes past the end of the play list.
    testing_support::WritePicture(folder / "c.bmp", 30, 10, 0);
    MainForm->File1->Update();
    Tick();
    EXPECT_EQ(SlideIndex, 2);
    try {
        Tick();
        ADD_FAILURE() << "the play list was read past its end";
    } catch (const vcl::EListError& error) {
        EXPECT_EQ(error.Message(), "List index out of bounds (2)");
    }
}

TEST_F(MainFormTest, AnEmptyFolderReportsIndexZeroAtEveryTick)
{
    const auto folder = sandbox.Folder("empty");
    Create({PathSetting(folder), R"("Randomize"="0")"});
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"List index out of bounds (0)"});
    MainForm->Timer1->SetInterval(20);
    MainForm->Timer1->SetEnabled(true);
    std::vector<std::string> reports;
    ASSERT_TRUE(testing_support::PumpUntil([&] {
        for (const std::string& r : TakeShownErrors()) reports.push_back(r);
        return reports.size() >= 3;
    }));
    MainForm->Timer1->SetEnabled(false);
    for (const std::string& r : reports) EXPECT_EQ(r, "List index out of bounds (0)");
    EXPECT_EQ(SlideIndex, 0);
}

TEST_F(MainFormTest, ABrokenPictureIsReportedAndTheShowMovesOn)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"c.bmp", 30, 10}});
    // Sorted between the two good files, so c can only appear after the failing tick has passed.
    std::ofstream(folder / "b.bmp") << "not a bitmap at all";
    Create({PathSetting(folder), R"("Randomize"="0")"});
    MainForm->Timer1->SetInterval(30);
    MainForm->Timer1->SetEnabled(true);
    ASSERT_TRUE(testing_support::PumpUntil([] { return ShownSize().first == 30; }));
    // Stopped as soon as c is up. Another round would reach b again and add a second report.
    MainForm->Timer1->SetEnabled(false);
    EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Bitmap image is not valid."});
}

// Inside a daemon's window nobody can answer a box: the report goes to standard error and along the
// foot of the window, and the show goes on to the next picture.
TEST_F(MainFormTest, InsideAnotherProgramsWindowABrokenPictureIsReportedWithoutABox)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"c.bmp", 30, 10}});
    std::ofstream(folder / "b.bmp") << "not a bitmap at all";
    // Set before the window is created, so that it is hosted from the start.
    vcl::TScreen::SetHostWindowSize(400, 300);
    // Puts the setting back on every way out, a failed ASSERT included; it belongs to the screen
    // and would otherwise carry over into later tests.
    struct Leave {
        ~Leave() { vcl::TScreen::SetHostWindowSize(-1, -1); }
    } leave;
    Create({PathSetting(folder), R"("Randomize"="0")"});
    MainForm->SetVisible(true);
    testing::internal::CaptureStderr();
    MainForm->Timer1->SetInterval(30);
    MainForm->Timer1->SetEnabled(true);
    // Kept in a variable instead of asserted, because returning here would leave standard error
    // captured.
    const bool movedOn = testing_support::PumpUntil([] { return ShownSize().first == 30; });
    MainForm->Timer1->SetEnabled(false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_NE(said.find("glowra: Bitmap image is not valid.\n"), std::string::npos) << said;
    const auto* notice = MainForm->Widget()->findChild<QLabel*>("vclNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), "Bitmap image is not valid.");
    // QRect's bottom is the last row inside it, so in a window 300 high the notice ends at row
    // 299.
    EXPECT_EQ(notice->geometry().bottom(), MainForm->Widget()->height() - 1);
    EXPECT_EQ(notice->width(), MainForm->Widget()->width());
}

// Whether the failure is found while the tick waits (the file broke after it was prepared, and is
// read again) or before it: the previous picture stays with its layout and status.
TEST_F(MainFormTest, AFailedLoadKeepsThePreviousPictureAndItsStatus)
{
    for (const bool foundEarly : {false, true}) {
        SCOPED_TRACE(foundEarly ? "found while prepared" : "found while the tick waits");
        const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}}, foundEarly ? "early" : "late");
        if (foundEarly) std::ofstream(folder / "b.bmp") << "broken";
        Create({PathSetting(folder), R"("Randomize"="0")"});
        ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->NextSlideReady(); }));
        if (foundEarly) {
            EXPECT_THROW(Tick(), vcl::EInvalidGraphic);
        } else {
            std::ofstream(folder / "b.bmp") << "broken";
            const QRect placed = MainForm->Image1->BoundsRect();
            Tick();
            EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{"Bitmap image is not valid."});
            EXPECT_EQ(MainForm->Image1->BoundsRect(), placed);
        }
        EXPECT_EQ(ShownSize(), std::make_pair(10, 10));
        EXPECT_EQ(MainForm->StatusBar->PanelText(2), (folder / "a.bmp").string());
        EXPECT_EQ(SlideIndex, 0); // moved on past the broken one, and wrapped
        TearDown();
    }
}

TEST_F(MainFormTest, CentresThePictureInsideTwoFrames)
{
    // Odd sizes make the rounding visible: 201 / 2 is 100 and 301 / 2 is 150. On a screen 1080
    // high the top is 540 - 150 = 390.
    const auto folder = Pictures({{"a.bmp", 201, 301}});
    Create({PathSetting(folder)});
    const int top = Sh() / 2 - 301 / 2;
    const int left = Sw() / 2 - 201 / 2;
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(left, top, 201, 301));
    EXPECT_TRUE(MainForm->Bevel1->Visible());
    EXPECT_TRUE(MainForm->Bevel2->Visible());
    // The inner frame lies 2 pixels outside the picture on each side, 201 + 4 = 205 wide; the
    // outer one lies 3 outside, 201 + 6 = 207.
    EXPECT_EQ(MainForm->Bevel1->BoundsRect(), QRect(left - 2, top - 2, 205, 305));
    EXPECT_EQ(MainForm->Bevel2->BoundsRect(), QRect(left - 3, top - 3, 207, 307));
    EXPECT_EQ(MainForm->Bevel1->Constraints().MaxHeight, Sh());
    EXPECT_EQ(MainForm->Bevel2->Constraints().MaxWidth, Sw());
}

// The limit applies to the picture's top and left. With a screen 600 high, a height of 588 gives
// 300 - 294 = 6 and frames, while 590 gives 300 - 295 = 5 and none.
TEST_F(MainFormTest, FramesNeedSixPixelsAboveAndLeft)
{
    struct Case {
        int width, height;
        bool framed;
    } cases[] = {
        {100, Sh() - 12, true}, // top 6
        {100, Sh() - 10, false}, // top 5
        {Sw() - 12, 100, true}, {Sw() - 10, 100, false},
        {Sw() + 400, Sh() + 300, false}, // larger than the screen: cut off on all sides
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        const auto folder = Pictures({{"p.bmp", c.width, c.height}}, name);
        Create({PathSetting(folder)});
        SCOPED_TRACE(name);
        // For the oversized picture both expectations are negative: 400 pixels too wide puts the
        // left edge at -200.
        EXPECT_EQ(MainForm->Image1->Top(), Sh() / 2 - c.height / 2);
        EXPECT_EQ(MainForm->Image1->Left(), Sw() / 2 - c.width / 2);
        EXPECT_EQ(MainForm->Bevel1->Visible(), c.framed);
        EXPECT_EQ(MainForm->Bevel2->Visible(), c.framed);
        // The settings are read at creation, so each size needs a new window over its own folder.
        delete MainForm;
        MainForm = nullptr;
    }
}

TEST_F(MainFormTest, FramesOffHidesThemAndOnBringsThemBack)
{
    const auto folder = Pictures({{"a.bmp", 100, 80}});
    Create({PathSetting(folder)});
    MainForm->Frames->SetChecked(false);
    EXPECT_FALSE(MainForm->Bevel1->Visible());
    EXPECT_FALSE(MainForm->Bevel2->Visible());
    MainForm->Frames->SetChecked(true);
    EXPECT_TRUE(MainForm->Bevel1->Visible());
    EXPECT_TRUE(MainForm->Bevel2->Visible());
    Tick();
    MainForm->Frames->SetChecked(false);
    Tick();
    EXPECT_FALSE(MainForm->Bevel1->Visible());
}

TEST_F(MainFormTest, FillScreenStretchesOverTheWindowAndHidesTheFrames)
{
    const auto folder = Pictures({{"a.bmp", 100, 80}, {"b.bmp", 60, 40}});
    Create({PathSetting(folder), R"("FillScreen"="1")", R"("Randomize"="0")"});
    EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alClient);
    EXPECT_FALSE(MainForm->Bevel1->Visible());
    EXPECT_FALSE(MainForm->Bevel2->Visible());
    MainForm->SetVisible(true);
    ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->Width() == Sw(); }));
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(0, 0, Sw(), Sh()));
    Tick();
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(0, 0, Sw(), Sh()));

    // Switched off, the picture keeps the window's size, centred, until the next slide.
    MainForm->FillScreen->SetChecked(false);
    EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alNone);
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(Sw() / 2 - Sw() / 2, Sh() / 2 - Sh() / 2, Sw(), Sh()));
    Tick();
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(Sw() / 2 - 50, Sh() / 2 - 40, 100, 80));
    EXPECT_TRUE(MainForm->Bevel1->Visible());
}

// Fill Screen switched either way leaves the frame as it was: on, until the next slide; off, where
// the picture (still the window's size) leaves no room for it. Only the next slide frames anew.
TEST_F(MainFormTest, SwitchingFillScreenLeavesTheFrameUntilTheNextSlide)
{
    const auto folder = Pictures({{"a.bmp", 100, 80}, {"b.bmp", 60, 40}});
    Create({PathSetting(folder), R"("FillScreen"="0")", R"("Randomize"="0")", R"("Frames"="1")"});
    MainForm->SetVisible(true);
    ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->Width() == Sw(); }));
    ASSERT_TRUE(MainForm->Bevel1->Visible());
    const QRect frame = MainForm->Bevel2->BoundsRect();
    MainForm->FillScreen->SetChecked(true);
    EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alClient);
    EXPECT_TRUE(MainForm->Bevel1->Visible());
    EXPECT_TRUE(MainForm->Bevel2->Visible());
    MainForm->FillScreen->SetChecked(false);
    EXPECT_EQ(MainForm->Image1->BoundsRect(), QRect(0, 0, Sw(), Sh()));
    EXPECT_TRUE(MainForm->Bevel1->Visible());
    EXPECT_EQ(MainForm->Bevel2->BoundsRect(), frame);
    Tick();
    EXPECT_EQ(MainForm->Bevel2->BoundsRect(), QRect(Sw() / 2 - 30 - 3, Sh() / 2 - 20 - 3, 66, 46));
    EXPECT_TRUE(MainForm->Bevel2->Visible());
}

TEST_F(MainFormTest, ShowingTheWindowStartsTheSlideTimer)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}});
    Create({PathSetting(folder), R"("Randomize"="0")", R"("Delay"="100")"});
    // AutoPlay is on by default, yet nothing runs while the window is hidden.
    EXPECT_FALSE(MainForm->Timer1->Enabled());
    MainForm->SetVisible(true);
    EXPECT_TRUE(MainForm->Timer1->Enabled());
    ASSERT_TRUE(testing_support::PumpUntil([] { return ShownSize().first == 20; }));
    EXPECT_TRUE(TakeShownErrors().empty());
}

// The next slide is decoded during the delay; a tick still shows what the file holds at the tick.
TEST_F(MainFormTest, APreparedPictureOfAFileReplacedSinceIsNotShown)
{
    const struct {
        const char* how;
        bool inPlace; // overwritten, or a new file renamed over it
    } cases[] = {{"renamed over", false}, {"overwritten", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 10}}, c.how);
        Create({PathSetting(folder), R"("Randomize"="0")"});
        ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->NextSlideReady(); }));
        if (c.inPlace) {
            testing_support::WritePicture(folder / "b.bmp", 40, 10, 0x993366);
        } else {
            testing_support::WritePicture(folder / "new.tmp", 40, 10, 0x993366);
            std::filesystem::rename(folder / "new.tmp", folder / "b.bmp");
        }
        Tick();
        EXPECT_EQ(ShownSize(), std::make_pair(40, 10));
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
    }
}

// A broken file found while it is prepared is reported at its own tick, not before.
TEST_F(MainFormTest, AFailureFoundEarlyIsReportedAtItsTick)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"c.bmp", 30, 10}});
    std::ofstream(folder / "b.bmp") << "broken";
    Create({PathSetting(folder), R"("Randomize"="0")"});
    ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->NextSlideReady(); }));
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_THROW(MainForm->Timer1Timer(MainForm), vcl::EInvalidGraphic);
    EXPECT_EQ(ShownSize(), std::make_pair(10, 10));
    Tick();
    EXPECT_EQ(ShownSize(), std::make_pair(30, 10));
}

// A tick waiting for a picture that takes seconds to decode keeps the interface running: a key
// meanwhile ends the saver, and the wait with it, at once.
TEST_F(MainFormTest, AKeyDuringALongDecodeEndsTheSaverAtOnce)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}});
    // Only the part on the screen is decoded of a centred photo, but every scan of a progressive
    // one is a pass over the whole picture.
    crafted::WriteBytes(folder / "b.jpg", crafted::ManyScanProgressiveJpeg(8192, 8192, 999));
    Create({PathSetting(folder), R"("Randomize"="0")"});
    MainForm->SetVisible(true);
    MainForm->Timer1->SetEnabled(false);
    bool closed = false;
    MainForm->OnClose = [&](vcl::TObject*, vcl::TCloseAction&) { closed = true; };
    QTimer::singleShot(100, [] { QTest::keyClick(MainForm->Widget(), Qt::Key_A); });
    const auto start = std::chrono::steady_clock::now();
    Tick();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    // The picture alone takes seconds; the key comes after a tenth of one.
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(ShownSize(), std::make_pair(10, 10));
    EXPECT_TRUE(TakeShownErrors().empty());
}

// A tick that has to wait for its picture returns at once, and the rest of it runs when the picture
// is ready. Meanwhile a tick adds nothing, Fill Screen switched has the picture loaded for the new
// layout, and Randomize switched abandons the tick: nothing is shown and the cursor stays.
TEST_F(MainFormTest, WhileATickWaitsForItsPicture)
{
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "Randomize switched" : "Fill Screen switched");
        const auto folder = Pictures({{"a.bmp", 10, 10}}, abandon ? "abandon" : "fill");
        const auto large = folder / "b-large.bmp";
        const QImage noise = testing_support::NoisePicture(2 * Sw() + 11, 2 * Sh() + 7);
        ASSERT_TRUE(noise.save(QString::fromStdString(large.string()), "BMP"));
        Create({PathSetting(folder), R"("Randomize"="0")", R"("FillScreen"="0")"});
        ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->NextSlideReady(); }));
        // Replaced since it was prepared: the tick has to read it again.
        ASSERT_TRUE(noise.save(QString::fromStdString(large.string() + ".new"), "BMP"));
        std::filesystem::rename(large.string() + ".new", large);
        MainForm->Timer1Timer(MainForm);
        ASSERT_TRUE(MainForm->SlideWaiting());
        MainForm->Timer1Timer(MainForm);
        EXPECT_EQ(SlideIndex, 1);
        EXPECT_EQ(ShownSize(), std::make_pair(10, 10));
        if (abandon) {
            MainForm->RandomCheckBox->SetChecked(true);
            EXPECT_FALSE(MainForm->SlideWaiting());
            testing_support::Pump(std::chrono::milliseconds(200));
            EXPECT_EQ(ShownSize(), std::make_pair(10, 10));
            EXPECT_EQ(SlideIndex, 0);
        } else {
            MainForm->FillScreen->SetChecked(true);
            AwaitSlide();
            EXPECT_EQ(ShownSize(), std::make_pair(noise.width(), noise.height()));
            // Held whole, as a stretched picture is: it was loaded for the new layout.
            EXPECT_EQ(MainForm->Image1->Picture().Graphic()->HeldPart(), QRect(0, 0, noise.width(), noise.height()));
            EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alClient);
            EXPECT_EQ(MainForm->StatusBar->PanelText(2), large.string());
            EXPECT_EQ(SlideIndex, 0);
        }
        EXPECT_TRUE(TakeShownErrors().empty());
        TearDown();
    }
}

QImage ShownWindow()
{
    return MainForm->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The window as a picture drawn over rect of it shows, on the black background.
QImage Expected(const vcl::TGraphic& picture, QRect rect)
{
    QImage screen(Sw(), Sh(), QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    picture.Draw(painter, rect);
    return screen;
}

// A centred picture larger than the screen is held only for the part on the screen, and shows
// exactly what the whole picture shows there. Switched to fill, the old layout stays until the
// picture has been loaded again whole; switched back, nothing needs loading; the next slide is
// centred and cut again. On and off at once changes nothing.
TEST_F(MainFormTest, FillScreenSwitchedOverAPictureLargerThanTheScreen)
{
    for (const char* format : {"BMP", "JPG"}) {
        SCOPED_TRACE(format);
        const auto folder = sandbox.Folder(std::string("large-") + format);
        const std::string large = (folder / (std::string("a-large.") + format)).string();
        // Over twice the screen: a filled slide of it is decoded at fewer pixels.
        ASSERT_TRUE(
            testing_support::NoisePicture(2 * Sw() + 101, 2 * Sh() + 77).save(QString::fromStdString(large), format));
        testing_support::WritePicture(folder / "b-small.bmp", 30, 20, 0x336699);
        Create({PathSetting(folder), R"("Randomize"="0")", R"("FillScreen"="0")"});
        MainForm->SetVisible(true);
        MainForm->Timer1->SetEnabled(false);
        ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->Width() == Sw(); }));
        const auto whole = vcl::LoadGraphicFromFile(large);
        const QRect centred(
            Sw() / 2 - whole->Width() / 2, Sh() / 2 - whole->Height() / 2, whole->Width(), whole->Height());
        const QRect screen(0, 0, Sw(), Sh());
        const auto heldPart = [] { return MainForm->Image1->Picture().Graphic()->HeldPart(); };
        // The part on the screen, and no more than the few columns a row's alignment adds.
        const auto holdsTheScreensPart = [&] {
            const QRect seen = vcl::picture::CentredPart(QSize(whole->Width(), whole->Height()), QSize(Sw(), Sh()));
            return seen.size() == QSize(Sw(), Sh()) && heldPart().contains(seen) && heldPart().width() <= Sw() + 3
                   && heldPart().height() == Sh();
        };
        // Stretched over the screen: the whole picture at the screen's size, as a filled slide of
        // it shows it.
        vcl::picture::TDecodeOptions fill;
        fill.placement.fit = screen.size();
        const auto filled = vcl::LoadGraphicFromFile(large, fill);
        EXPECT_EQ(filled->HeldPart(), QRect(0, 0, whole->Width(), whole->Height()));

        EXPECT_EQ(ShownSize(), std::make_pair(whole->Width(), whole->Height()));
        EXPECT_EQ(MainForm->Image1->BoundsRect(), centred);
        EXPECT_TRUE(holdsTheScreensPart());
        EXPECT_TRUE(ShownWindow() == Expected(*whole, centred));

        // On and at once off again: the picture stays as it was.
        MainForm->FillScreen->SetChecked(true);
        MainForm->FillScreen->SetChecked(false);
        testing_support::Pump(std::chrono::milliseconds(200));
        EXPECT_EQ(MainForm->Image1->BoundsRect(), centred);
        EXPECT_TRUE(ShownWindow() == Expected(*whole, centred));

        MainForm->FillScreen->SetChecked(true);
        // Until the whole picture is ready, the screen shows the centred part, never a stretched part.
        EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alNone);
        EXPECT_TRUE(ShownWindow() == Expected(*whole, centred));
        ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->Image1->Align() == vcl::TAlign::alClient; }));
        EXPECT_EQ(heldPart(), QRect(0, 0, whole->Width(), whole->Height()));
        EXPECT_EQ(MainForm->Image1->BoundsRect(), screen);
        EXPECT_TRUE(ShownWindow() == Expected(*filled, screen));
        EXPECT_TRUE(TakeShownErrors().empty());

        // Off: the screen-sized picture keeps the window's size, centred, until the next slide.
        MainForm->FillScreen->SetChecked(false);
        EXPECT_EQ(MainForm->Image1->Align(), vcl::TAlign::alNone);
        EXPECT_EQ(MainForm->Image1->BoundsRect(), screen);
        EXPECT_TRUE(ShownWindow() == Expected(*filled, screen));
        Tick();
        Tick();
        EXPECT_EQ(MainForm->Image1->BoundsRect(), centred);
        EXPECT_TRUE(holdsTheScreensPart());
        EXPECT_TRUE(ShownWindow() == Expected(*whole, centred));
        EXPECT_TRUE(TakeShownErrors().empty());
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
    }
}

} // namespace
