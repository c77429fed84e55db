// The slide show on a second monitor, in process: a screen of 1024 x 768 and one of 800 x 600 to
// its right (Qt's offscreen platform takes them from a file), the show on every monitor.
#include <filesystem>
#include <fstream>
#include <optional>

#include <QGuiApplication>
#include <QScreen>

#include "main/Covers.h"
#include "main/MonitorSlide.h"
#include "tests/main/MainFormFixture.h"
#include "tests/support/NoisePicture.h"

using testing_support::TakeShownErrors;

namespace {

constexpr QSize kOtherScreen(800, 600);

class MonitorSlideTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the program runs on two screens";
        ShowOptions.EveryMonitor = true;
    }

    void TearDown() override
    {
        covers.reset();
        MainFormTest::TearDown();
    }

    // Creates the show and puts it on the other monitor, as the saver's first show does.
    TMonitorForm& CreateOnEveryMonitor(const std::vector<std::string>& settings)
    {
        Create(settings);
        covers.emplace();
        EXPECT_EQ(MainForm->OtherMonitors().size(), 1u);
        return *MainForm->OtherMonitors().front();
    }

    static QSize ShownOn(const TMonitorForm& monitor)
    {
        return QSize(monitor.Image1->Picture().Width(), monitor.Image1->Picture().Height());
    }

    std::optional<TScreenCovers> covers;
};

struct SwitchWhileWaiting {
    const char* name;
    bool fillScreen; // Fill Screen switched on; otherwise Frames switched off
    QSize next; // the picture the other monitor waits for
    bool breaks; // the file is replaced by one that fails
};

void PrintTo(const SwitchWhileWaiting& row, std::ostream* out)
{
    *out << row.name;
}

class MonitorSwitchTest : public MonitorSlideTest, public testing::WithParamInterface<SwitchWhileWaiting> {};

// The box switched while the other monitor waits for its picture lays out at once the one it
// shows, and the picture that comes is decoded and laid out for the box as it is then; one that
// fails leaves the picture before it laid out by the new setting too.
TEST_P(MonitorSwitchTest, SwitchedWhileTheOtherMonitorWaitsForItsPicture)
{
    const SwitchWhileWaiting& row = GetParam();
    const auto folder = Pictures({{"a.bmp", 10, 10}, {"b.bmp", 20, 16}});
    const std::string next = (folder / "c-next.bmp").string();
    const QImage noise = testing_support::NoisePicture(row.next.width(), row.next.height());
    ASSERT_TRUE(noise.save(QString::fromStdString(next), "BMP"));
    TMonitorForm& other =
        CreateOnEveryMonitor({PathSetting(folder), R"("Randomize"="0")", R"("FillScreen"="0")", R"("Frames"="1")"});
    ASSERT_EQ(other.ScreenPixels(), kOtherScreen);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return ShownOn(other) == QSize(20, 16) && other.NextReady(); }));
    ASSERT_TRUE(other.Bevel1->Visible());

    // Replaced since it was prepared: the tick has to read it again, and waits.
    {
        std::ofstream replacement(next + ".new", std::ios::binary);
        if (row.breaks) replacement << "not a bitmap at all";
    }
    if (!row.breaks) {
        ASSERT_TRUE(noise.save(QString::fromStdString(next + ".new"), "BMP"));
    }
    std::filesystem::rename(next + ".new", next);
    MainForm->Timer1Timer(MainForm);
    ASSERT_TRUE(other.Waiting());

    if (row.fillScreen) {
        MainForm->FillScreen->SetChecked(true);
        EXPECT_EQ(other.Image1->Align(), vcl::TAlign::alClient) << "the picture shown kept its layout";
    } else {
        MainForm->Frames->SetChecked(false);
        EXPECT_FALSE(other.Bevel1->Visible()) << "the picture shown kept its frame";
    }
    ASSERT_TRUE(testing_support::PumpUntil([&] { return !other.Waiting(); }));

    const QSize shown = row.breaks ? QSize(20, 16) : row.next;
    EXPECT_EQ(ShownOn(other), shown);
    if (row.fillScreen) {
        EXPECT_EQ(other.Image1->Align(), vcl::TAlign::alClient);
        EXPECT_EQ(other.Image1->BoundsRect(), QRect(QPoint(0, 0), kOtherScreen));
        // Held whole, as a stretched picture is, not the part a centred one shows.
        EXPECT_EQ(other.Image1->Picture().Graphic()->HeldPart(), QRect(QPoint(0, 0), shown));
    } else {
        EXPECT_EQ(other.Image1->Align(), vcl::TAlign::alNone);
        EXPECT_FALSE(other.Bevel1->Visible());
        EXPECT_FALSE(other.Bevel2->Visible());
    }
    EXPECT_TRUE(TakeShownErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorSwitchTest,
    testing::Values(SwitchWhileWaiting{"FillScreenLargePictureComes", true, {2 * 800 + 11, 2 * 600 + 7}, false},
        SwitchWhileWaiting{"FillScreenPictureFails", true, {300, 200}, true},
        SwitchWhileWaiting{"FramesPictureComes", false, {300, 200}, false}),
    [](const testing::TestParamInfo<SwitchWhileWaiting>& info) { return std::string(info.param.name); });

} // namespace
