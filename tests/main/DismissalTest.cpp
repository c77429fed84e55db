// Ending the saver: keys, double clicks on the bare window and sustained movement, each asking the
// password check; closing saves, leaves the screen and ends the run.
#include <QTest>

#include "platform/Modules.h"
#include "tests/main/MainFormFixture.h"
#include "vcl/Application.h"

using testing_support::TakeShownErrors;

namespace {

class DismissalTest : public MainFormTest {
protected:
    void Show(bool config = false)
    {
        const auto folder = Pictures({{"a.bmp", 100, 80}});
        Create({PathSetting(folder), R"("Delay"="60000")"});
        MainForm->ConfigMode = config;
        MainForm->SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm->Widget()));
        MainForm->Widget()->activateWindow();
    }
    void TearDown() override
    {
        platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_NT);
        MainFormTest::TearDown();
    }

    // Closed: left the screen and wrote its settings.
    bool Closed() const
    {
        return MainForm->Width() == 0 && sandbox.ReadStore().find("\"FillScreen\"=") != std::string::npos;
    }
    // Each move goes somewhere new for the whole run: the toolkit drops a move to the place of the
    // last one, across windows too.
    static void Move(int times)
    {
        static int step = 0;
        for (int i = 0; i < times; ++i, ++step)
            QTest::mouseMove(MainForm->Widget(), QPoint(10 + step % 7, 300 + step % 5));
    }
};

TEST_F(DismissalTest, AnyKeyButTabEndsTheSaver)
{
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        Show();
        QTest::keyClick(MainForm->Widget(), key);
        EXPECT_FALSE(Closed()) << key;
        delete MainForm;
        MainForm = nullptr;
    }
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{Qt::Key_A, {}}, {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_F, Qt::AltModifier},
        {Qt::Key_Tab, Qt::ControlModifier}, {Qt::Key_Escape, {}}};
    for (const Press& press : presses) {
        Show();
        QTest::keyClick(MainForm->Widget(), press.key, press.modifiers);
        EXPECT_TRUE(Closed()) << press.key;
        delete MainForm;
        MainForm = nullptr;
        std::filesystem::remove(sandbox.StorePath());
    }
}

TEST_F(DismissalTest, TheFifteenthMoveWithTheBarHiddenEndsTheSaver)
{
    Show();
    Move(14);
    EXPECT_FALSE(Closed());
    Move(1);
    EXPECT_TRUE(Closed());
}

// Only a double click whose two presses both reached the bare window ends the saver. A first click
// that hides the bar leaves the second press on the window, where it is a click of its own.
TEST_F(DismissalTest, ADoubleClickEndsTheSaverOnlyWhenBothPressesReachTheBareWindow)
{
    const int height = vcl::Screen.Height();
    const struct {
        const char* label;
        bool barOpen;
        QPoint at;
        bool ends;
        bool barAfter;
    } rows[] = {
        {"margin", false, {5, height / 2}, true, true},
        {"margin with the bar open", true, {5, height / 2}, true, false},
        {"picture", false, {0, 0}, false, true}, // {0, 0}: the picture's centre, once it is shown
        {"status bar", true, {30, height - 5}, false, true},
        {"bar background", true, {640, 3}, false, true},
    };
    for (const auto& row : rows) {
        Show();
        if (row.barOpen) MainForm->ToggleControlBar();
        QPoint at = row.at;
        if (at.isNull()) at = MainForm->Image1->BoundsRect().center();
        testing_support::DoubleClick(MainForm->Widget()->windowHandle(), at, at);
        EXPECT_EQ(Closed(), row.ends) << row.label;
        EXPECT_EQ(MainForm->Panel1->Visible(), row.barAfter) << row.label;
        delete MainForm;
        MainForm = nullptr;
        std::filesystem::remove(sandbox.StorePath());
    }
}

TEST_F(DismissalTest, KeysGoToTheBarWhileItHasTheFocusAndEndTheSaverOnceItHides)
{
    Show(true);
    ASSERT_TRUE(testing_support::PumpUntil([] { return MainForm->Panel1->Focused(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    EXPECT_FALSE(Closed());
    for (int tick = 0; tick < 31; ++tick) MainForm->Timer2Timer(MainForm->Timer2);
    ASSERT_FALSE(MainForm->Panel1->Visible());
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : MainForm->Widget(), Qt::Key_A);
    EXPECT_TRUE(Closed());
}

TEST_F(DismissalTest, ARefusedCheckLeavesTheSaverRunningWithTheCountBackAtZero)
{
    // The other family asks the service; the stand-in on LD_LIBRARY_PATH refuses.
    platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_WINDOWS);
    Show();
    Move(15);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(MouseMoveCount, 0);
    QTest::keyClick(MainForm->Widget(), Qt::Key_A);
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(MainForm->Visible());
}

TEST_F(DismissalTest, ClosingWithNoCdDeviceEndsSilently)
{
    Show();
    MainForm->Close();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(TakeShownErrors().empty());
    EXPECT_TRUE(vcl::Application->Terminated());
}

} // namespace
