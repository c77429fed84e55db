// The splash window: its description, the random pick at creation, and its six seconds on screen
// before the slide-show window comes up.
#include <chrono>
#include <fstream>
#include <functional>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "splash/Splash.h"
#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

using testing_support::TakeShownErrors;

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

class SplashTest : public MainFormTest {
protected:
    void TearDown() override
    {
        delete SplashScreen;
        SplashScreen = nullptr;
        MainFormTest::TearDown();
    }

    // The slide-show window over folder, then the splash, as the entry makes them.
    void CreateBoth(const std::filesystem::path& folder, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> settings = more;
        settings.push_back(PathSetting(folder));
        settings.push_back(R"("AutoPlay"="0")");
        Create(settings);
        vcl::Application->CreateForm(SplashScreen);
        MainForm->Splash = SplashScreen;
    }

    // Runs each check at its time after now, while the splash exists (the modal display's loop
    // runs them).
    static void WhileShown(const std::vector<std::pair<Millis, std::function<void()>>>& checks)
    {
        for (const auto& [at, check] : checks) QTimer::singleShot(at, SplashScreen->Widget(), check);
    }

    static std::pair<int, int> SplashPictureSize()
    {
        return {SplashScreen->Image->Picture().Width(), SplashScreen->Image->Picture().Height()};
    }
};

struct ControlPlace {
    const char* name;
    const char* parent;
    QRect bounds;
};

TEST_F(SplashTest, DescriptionPlacesTheTwelveControls)
{
    CreateBoth(Pictures({{"a.bmp", 10, 10}}));
    ASSERT_NE(SplashScreen, nullptr);
    EXPECT_EQ(SplashScreen->ClientWidth(), 529);
    EXPECT_EQ(SplashScreen->ClientHeight(), 253);
    EXPECT_EQ(SplashScreen->FormStyle(), vcl::TFormStyle::fsStayOnTop);
    EXPECT_TRUE(SplashScreen->Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(SplashScreen->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(SplashScreen->Visible());

    // The title pictures take the sizes of their artwork; the design gives the same sizes.
    const ControlPlace places[] = {
        {"Panel1", "SplashScreen", {0, 0, 529, 253}},
        {"Bevel1", "Panel1", {4, 4, 521, 245}},
        {"Panel2", "Panel1", {8, 8, 513, 237}},
        {"Image1", "Panel2", {8, 6, 242, 70}},
        {"Image2", "Panel2", {8, 74, 340, 52}},
        {"Image3", "Panel2", {8, 128, 55, 41}},
        {"Image4", "Panel2", {8, 170, 461, 59}},
        {"Panel3", "Panel2", {346, 10, 157, 147}},
        {"Bevel2", "Panel3", {2, 2, 153, 143}},
        {"Panel4", "Panel3", {6, 6, 145, 135}},
        {"Image", "Panel4", {2, 2, 141, 131}},
    };
    for (const ControlPlace& place : places) {
        SCOPED_TRACE(place.name);
        const auto* control = dynamic_cast<vcl::TControl*>(SplashScreen->FindComponent(place.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->BoundsRect(), place.bounds);
        ASSERT_NE(control->Parent(), nullptr);
        EXPECT_EQ(control->Parent()->Name(), place.parent);
    }
    for (vcl::TImage* title :
        {SplashScreen->Image1, SplashScreen->Image2, SplashScreen->Image3, SplashScreen->Image4}) {
        EXPECT_TRUE(title->AutoSize());
        EXPECT_EQ(title->Picture().Width(), title->Width());
        EXPECT_EQ(title->Picture().Height(), title->Height());
    }
    EXPECT_TRUE(SplashScreen->Image->Stretch());
    EXPECT_FALSE(SplashScreen->Image->AutoSize());
    EXPECT_EQ(SplashScreen->Timer1->Interval(), 6000u);
    EXPECT_FALSE(SplashScreen->Timer1->Enabled());
}

// The pick is the shared generator's next draw after the shuffles, modulo the listing's count,
// whatever Randomize says; it leaves the slide cursor and the play list alone.
TEST_F(SplashTest, PicksTheListingEntryOfTheNextDraw)
{
    const auto folder = Pictures({{"a.bmp", 11, 5}, {"b.bmp", 12, 5}, {"c.bmp", 13, 5}, {"d.bmp", 14, 5},
        {"e.bmp", 15, 5}, {"f.bmp", 16, 5}, {"g.bmp", 17, 5}});
    for (const char* randomize : {"1", "0"}) {
        SCOPED_TRACE(std::string("Randomize ") + randomize);
        Create({PathSetting(folder), std::string(R"("Randomize"=")") + randomize + "\"", R"("AutoPlay"="0")"});
        const uint64_t before = RandomState;
        const int expected = NextRandom() % 7;
        RandomState = before;
        const int32_t slide = SlideIndex;
        const std::vector<std::string> playList = MainForm->List1->Items().Items();

        vcl::Application->CreateForm(SplashScreen);
        EXPECT_TRUE(TakeShownErrors().empty());
        EXPECT_EQ(SplashPictureSize(), std::make_pair(11 + expected, 5));
        EXPECT_NE(RandomState, before);
        EXPECT_EQ(SlideIndex, slide);
        EXPECT_EQ(MainForm->List1->Items().Items(), playList);
        TearDown();
    }
}

TEST_F(SplashTest, AFolderOfOnePictureAlwaysGivesThatPicture)
{
    const auto folder = Pictures({{"only.bmp", 37, 21}});
    for (int run = 0; run < 5; ++run) {
        CreateBoth(folder);
        EXPECT_EQ(SplashPictureSize(), std::make_pair(37, 21));
        TearDown();
    }
}

struct FailedPick {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files; // name, content
    std::string shown; // as the error display shows it, a full stop added after a letter
};

// The error ends the creation handler and is shown; the splash is created all the same, its frame
// empty. The slide-show window reports its own first slide before.
TEST_F(SplashTest, AFailedPickIsShownAndLeavesTheFrameEmpty)
{
    const FailedPick cases[] = {
        {"empty folder", {}, "List index out of bounds (0)"},
        {"broken bitmap", {{"broken.bmp", "not a bitmap at all"}}, "Bitmap image is not valid."},
    };
    for (const FailedPick& pick : cases) {
        SCOPED_TRACE(pick.label);
        const auto folder = sandbox.Folder(pick.label);
        for (const auto& [name, content] : pick.files) std::ofstream(folder / name) << content;
        Create({PathSetting(folder), R"("AutoPlay"="0")"});
        EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{pick.shown});
        vcl::Application->CreateForm(SplashScreen);
        ASSERT_NE(SplashScreen, nullptr);
        EXPECT_EQ(TakeShownErrors(), std::vector<std::string>{pick.shown});
        EXPECT_EQ(SplashScreen->Image->Picture().Graphic(), nullptr);
        TearDown();
    }
}

// Stretched, not letterboxed: a wide picture covers the whole frame.
TEST_F(SplashTest, AWidePictureIsSqueezedIntoTheWholeFrame)
{
    const auto folder = sandbox.Folder("wide");
    testing_support::WritePicture(folder / "wide.bmp", 400, 30, 0xC03020);
    CreateBoth(folder);
    const QImage drawn = SplashScreen->Image->Widget()->grab().toImage();
    ASSERT_EQ(drawn.size(), QSize(141, 131));
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, 0xC03020u) << "at " << x << "," << y;
}

// Shown modally, centred, on top, until its own timer sets the modal result; the timer counts from
// the first activation, and a later one does not restart it.
TEST_F(SplashTest, ShowsCentredUntilItsTimerEndsTheModalDisplay)
{
    CreateBoth(Pictures({{"a.bmp", 10, 10}}));
    constexpr Millis kInterval{800};
    SplashScreen->Timer1->SetInterval(static_cast<unsigned>(kInterval.count()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    bool shown = false, reactivated = false;
    int leftBefore = -1, leftAfter = -1; // of the timer's count, around the second activation
    WhileShown({
        {Millis(0),
            [&] {
                shown = SplashScreen->Widget()->isVisible();
                EXPECT_TRUE(SplashScreen->Timer1->Enabled());
                EXPECT_EQ(SplashScreen->Widget()->windowModality(), Qt::ApplicationModal);
                EXPECT_EQ(SplashScreen->Widget()->geometry(),
                    QRect(screen.x() + (screen.width() - 529) / 2, screen.y() + (screen.height() - 253) / 2, 529, 253));
            }},
        {Millis(400),
            [&] {
                reactivated = SplashScreen->Widget()->isVisible();
                leftBefore = SplashScreen->Timer1->RemainingTime();
                SplashScreen->WindowActivated();
                leftAfter = SplashScreen->Timer1->RemainingTime();
            }},
    });
    const auto start = Clock::now();
    EXPECT_EQ(SplashScreen->ShowModal(), vcl::mrOk);
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(reactivated);
    EXPECT_GE(took, kInterval - Millis(20));
    ASSERT_GE(leftBefore, 0) << "the timer did not run at the second activation";
    EXPECT_LE(leftAfter, leftBefore) << "the second activation restarted the count";
    EXPECT_FALSE(SplashScreen->Widget()->isVisible());
    EXPECT_EQ(SplashScreen->ModalResult(), vcl::mrOk);
}

TEST_F(SplashTest, ClicksAndKeysOnTheSplashDoNothing)
{
    CreateBoth(Pictures({{"a.bmp", 10, 10}}), {R"("Delay"="60000")"});
    SplashScreen->Timer1->SetInterval(900);
    int stillShown = 0;
    WhileShown({{Millis(300), [&] {
                     QWidget* window = SplashScreen->Widget();
                     for (QWidget* target : {window, SplashScreen->Image->Widget(), SplashScreen->Panel2->Widget()}) {
                         QTest::mouseClick(target, Qt::LeftButton);
                         QTest::mouseDClick(target, Qt::LeftButton);
                         QTest::mouseClick(target, Qt::RightButton);
                     }
                     for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A})
                         QTest::keyClick(window, key);
                     for (int i = 0; i < 20; ++i) QTest::mouseMove(window, QPoint(10 + i, 10 + i));
                     stillShown = window->isVisible() && SplashScreen->ModalResult() == vcl::mrNone ? 1 : 0;
                 }}});
    SplashScreen->ShowModal();
    EXPECT_EQ(stillShown, 1);
    EXPECT_EQ(MouseMoveCount, 0);
    EXPECT_FALSE(MainForm->Panel1->Visible());
    EXPECT_TRUE(TakeShownErrors().empty());
}

// Saver mode: the slide-show window's first showing waits for the splash before the slide timer
// starts and before the window itself is shown. Configuration mode never shows the splash.
TEST_F(SplashTest, FirstShowingOfTheSlideShowWaitsForTheSplashInSaverModeOnly)
{
    const auto folder = Pictures({{"a.bmp", 10, 10}});
    for (const bool config : {false, true}) {
        SCOPED_TRACE(config ? "configuration" : "saver");
        CreateBoth(folder);
        MainForm->ConfigMode = config;
        SplashScreen->Timer1->SetInterval(300);
        int splashShows = 0;
        bool slideTimerWaited = false, windowWaited = false;
        QTimer::singleShot(100, MainForm->Widget(), [&] {
            slideTimerWaited = !MainForm->Timer1->Enabled();
            windowWaited = !MainForm->Widget()->isVisible();
        });
        SplashScreen->OnShow = [&](vcl::TObject*) { ++splashShows; };
        MainForm->SetVisible(true);
        EXPECT_TRUE(MainForm->Timer1->Enabled());
        EXPECT_TRUE(MainForm->Widget()->isVisible());
        EXPECT_FALSE(SplashScreen->Widget()->isVisible());
        if (config) {
            EXPECT_EQ(splashShows, 0);
            EXPECT_TRUE(MainForm->Panel1->Visible());
        } else {
            EXPECT_EQ(splashShows, 1);
            EXPECT_TRUE(slideTimerWaited);
            EXPECT_TRUE(windowWaited);
        }
        testing_support::Pump(Millis(50));
        TearDown();
    }
}

} // namespace
