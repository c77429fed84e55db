// The control bar and the status bar: their two states, the countdown, the delay editor, the logo.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "tests/main/MainFormFixture.h"
#include "vcl/Fonts.h"

namespace {

// Drives the control bar with real clicks and keys as well as direct handler calls, and checks
// that the panel, the status bar, the countdown timer and the cursor change state together. Show
// opens a window on two pictures with the bar hidden, MainForm->Click() toggles the bar, and
// BarShown reads and cross-checks its state. Opening the bar carries Timer1's interval into the
// delay box, and the up-down carries a step back into the interval. Because a click toggles, each
// test has to keep track of whether its next one opens or closes the bar.
class ControlBarTest : public MainFormTest {
protected:
    // Adds the path of a new two-picture folder to the given settings, creates the form from them
    // and shows it. It waits for the window to be exposed, since the tests send it real mouse and
    // key events. ASSERT macros need a void function, so a result could not be returned from here.
    void Show(const std::vector<std::string>& settings = {})
    {
        const auto folder = Pictures({{"a.bmp", 100, 80}, {"b.bmp", 60, 40}});
        std::vector<std::string> all = settings;
        all.push_back(PathSetting(folder));
        Create(all);
        MainForm->SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm->Widget()));
    }

    // Takes the panel's visibility as the state and expects the other three to agree with it, so
    // every call checks all four. A disagreement is reported here, while the caller still gets the
    // panel's state.
    static bool BarShown()
    {
        const bool shown = MainForm->Panel1->Visible();
        EXPECT_EQ(MainForm->StatusBar->Visible(), shown);
        EXPECT_EQ(MainForm->Timer2->Enabled(), shown);
        EXPECT_EQ(MainForm->Cursor(), shown ? vcl::crDefault : vcl::crNone);
        return shown;
    }

    // A point near the left edge at half the screen's height, well below the 31 pixels of the
    // control bar.
    static QPoint Margin() { return {5, vcl::Screen.Height() / 2}; }
};

TEST_F(ControlBarTest, ClicksToggleTheBarWhereverTheyLandOnTheShow)
{
    Show();
    EXPECT_FALSE(BarShown());
    // The steps form one chain: shownAfter is the state left by the row and all rows before it.
    // Adding or removing a row that toggles therefore turns round every expectation after it. The
    // x of 640 on the bar lies right of Image2, which ends at 596 + 32 = 628, so that click meets
    // no control of the bar.
    struct Step {
        QWidget* widget;
        Qt::MouseButton button;
        QPoint at;
        bool shownAfter;
    } steps[] = {
        {MainForm->Widget(), Qt::LeftButton, Margin(), true},
        {MainForm->Widget(), Qt::LeftButton, Margin(), false},
        {MainForm->Image1->Widget(), Qt::LeftButton, {3, 3}, true},
        {MainForm->Panel1->Widget(), Qt::LeftButton, {640, 3}, false}, // the bar's own background
        {MainForm->Widget(), Qt::RightButton, Margin(), true},
        {MainForm->Image1->Widget(), Qt::MiddleButton, {3, 3}, false},
        {MainForm->Image1->Widget(), Qt::RightButton, {3, 3}, true},
        {MainForm->Label2->Widget(), Qt::LeftButton, {2, 2}, true}, // a control of the bar: nothing
        {MainForm->Panel1->Widget(), Qt::RightButton, {640, 3}, true}, // the bar hears left clicks only
        {MainForm->StatusBar->Widget(), Qt::LeftButton, {30, 5}, false},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.widget, step.button, {}, step.at);
        EXPECT_EQ(BarShown(), step.shownAfter) << vcl::TControl::FromWidget(step.widget)->Name();
    }
}

TEST_F(ControlBarTest, OpeningFillsTheStatusPanelsAndTheDelayBox)
{
    Show({R"("Delay"="5000")"});
    // Puts in the caption a finished countdown leaves behind, so that the 30 below must come from
    // the opening click.
    MainForm->Label2->SetCaption("-1");
    MainForm->Click();
    EXPECT_EQ(MainForm->Label2->Caption(), "30");
    EXPECT_EQ(MainForm->EditTime->Text(), "    5");
    EXPECT_EQ(MainForm->UpDown1->Position(), 5);
    EXPECT_EQ(MainForm->StatusBar->PanelText(0).substr(0, 2), "  ");
    EXPECT_GT(MainForm->StatusBar->PanelText(0).size(), 6u);
    EXPECT_EQ(MainForm->StatusBar->PanelText(1).substr(0, 2), "  ");
}

TEST_F(ControlBarTest, CountdownHidesTheBarOnTheThirtyFirstTick)
{
    Show();
    MainForm->Click();
    const std::string date = MainForm->StatusBar->PanelText(0);
    MainForm->StatusBar->SetPanelText(1, "stale");
    // Calling the handler directly saves waiting out real seconds. Tick n leaves 30 - n, so the
    // thirtieth shows 0 with the bar still up, and the next one goes to -1 and hides it.
    for (int tick = 1; tick <= 30; ++tick) {
        MainForm->Timer2Timer(MainForm->Timer2);
        ASSERT_EQ(MainForm->Label2->Caption(), std::to_string(30 - tick));
        ASSERT_TRUE(BarShown());
    }
    EXPECT_NE(MainForm->StatusBar->PanelText(1), "stale");
    // A date written again would look the same as before; the added mark makes any rewriting
    // visible.
    MainForm->StatusBar->SetPanelText(0, date + "?");
    MainForm->Timer2Timer(MainForm->Timer2);
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(MainForm->Label2->Caption(), "-1");
    EXPECT_EQ(MainForm->StatusBar->PanelText(0), date + "?"); // the tick never touches the date
}

TEST_F(ControlBarTest, EveryFifteenthMoveRestartsTheCountdownWhileTheBarIsShown)
{
    Show();
    MainForm->Click();
    // A value other than 30 stands for a countdown under way, so the restart can be told from no
    // change.
    MainForm->Label2->SetCaption("12");
    // All the moves carry the same point, so it is calls that are counted, not distance. The count
    // has to start at 0 for the fifteenth to fall on the call after this loop.
    for (int move = 1; move <= 14; ++move) MainForm->FormMouseMove(MainForm, 0, 1, 1);
    EXPECT_EQ(MainForm->Label2->Caption(), "12");
    MainForm->FormMouseMove(MainForm, 0, 1, 1);
    EXPECT_EQ(MainForm->Label2->Caption(), "30");
    EXPECT_EQ(MouseMoveCount, 0);
    EXPECT_TRUE(MainForm->Timer2->Enabled());
}

TEST_F(ControlBarTest, TheCounterRunsOnAcrossTheBarsStates)
{
    Show();
    MainForm->Click();
    for (int move = 1; move <= 14; ++move) MainForm->FormMouseMove(MainForm, 0, 1, 1);
    // Closes the bar with the count at 14. The next move is the fifteenth and brings the count
    // back to 0 although the bar is hidden.
    MainForm->Click();
    EXPECT_EQ(MouseMoveCount, 14);
    MainForm->Image1MouseMove(MainForm->Image1, 0, 1, 1); // the picture's moves count as the window's
    EXPECT_EQ(MouseMoveCount, 0);
}

TEST_F(ControlBarTest, MovesCountOnlyOverTheControlsThatHandleThem)
{
    Show();
    MainForm->Click();
    // The count is compared with this starting value, not with 0. It must be below 13 here, as two
    // more moves would otherwise reach fifteen and reset it.
    const int before = MouseMoveCount;
    for (vcl::TControl* quiet : std::initializer_list<vcl::TControl*>{
             MainForm->FillScreen, MainForm->Image2, MainForm->Player, MainForm->StatusBar})
        QTest::mouseMove(quiet->Widget(), QPoint(2, 2));
    EXPECT_EQ(MouseMoveCount, before);
    QTest::mouseMove(MainForm->Frames->Widget(), QPoint(2, 2));
    QTest::mouseMove(MainForm->Panel1->Widget(), QPoint(640, 2));
    EXPECT_EQ(MouseMoveCount, before + 2);
}

TEST_F(ControlBarTest, DelayBoxIsPaddedAndItsArrowsSetTheInterval)
{
    // One digit is padded with four blanks and two digits with two. The steps stop at 1 and 60. An
    // interval of 7500 shows as 7, and the step up gives 8000, not 8500. The row for 1000 must
    // follow one with another position: with the up-down already at 1, the box would not be
    // rewritten and padded.
    struct Case {
        unsigned interval;
        vcl::TUDBtnType step;
        std::string shown, after;
        unsigned intervalAfter;
    } cases[] = {
        {5000, vcl::TUDBtnType::btNext, "    5", "    6", 6000},
        {9000, vcl::TUDBtnType::btNext, "    9", "  10", 10000},
        {10000, vcl::TUDBtnType::btPrev, "  10", "    9", 9000},
        {60000, vcl::TUDBtnType::btNext, "  60", "  60", 60000},
        {1000, vcl::TUDBtnType::btPrev, "    1", "    1", 1000},
        {7500, vcl::TUDBtnType::btNext, "    7", "    8", 8000},
    };
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        // Set while the bar is hidden, because the opening click is what reads the interval into
        // the box.
        MainForm->Timer1->SetInterval(c.interval);
        MainForm->Click();
        EXPECT_EQ(MainForm->EditTime->Text(), c.shown);
        // Filling the box must not write back: 7500 is still 7500 here, though the box shows 7.
        EXPECT_EQ(MainForm->Timer1->Interval(), c.interval);
        MainForm->UpDown1->Step(c.step);
        EXPECT_EQ(MainForm->EditTime->Text(), c.after);
        EXPECT_EQ(MainForm->Timer1->Interval(), c.intervalAfter);
        // Closes the bar, so that the next round's first click opens it again.
        MainForm->Click();
    }
}

TEST_F(ControlBarTest, ArrowKeysInTheDelayBoxStepItToo)
{
    Show();
    MainForm->Click();
    MainForm->EditTime->SetFocus();
    // The key goes to the edit, but it is the associated up-down that steps, from 5 to 6.
    QTest::keyClick(MainForm->EditTime->Widget(), Qt::Key_Up);
    EXPECT_EQ(MainForm->EditTime->Text(), "    6");
    EXPECT_EQ(MainForm->Timer1->Interval(), 6000u);
}

// Tab walks the bar's controls in their tab order, the CD player among them, and comes round
// again without stopping on the window, where the next key would end the configuration.
TEST_F(ControlBarTest, TabWalksTheBarsControlsThePlayerIncluded)
{
    Show();
    MainForm->Click();
    MainForm->RandomCheckBox->SetFocus();
    // The focus starts on RandomCheckBox, so the sixth Tab is back there and the seventh shows
    // that the round begins again. btnFile is not among the stops.
    const vcl::TWinControl* cycle[] = {MainForm->Frames, MainForm->EditTime, MainForm->Player, MainForm->AutoPlay,
        MainForm->FillScreen, MainForm->RandomCheckBox, MainForm->Frames};
    for (const vcl::TWinControl* next : cycle) {
        // Sends the key to whichever widget has the focus, as a keyboard would. Each step starts
        // from the one before, so a wrong stop ends the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(next->Focused()) << next->Name() << " was not next";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(MainForm->RandomCheckBox->Focused());
}

// With the focus on the player, the arrows move its mark along the buttons, stopping at the ends,
// and the space bar clicks the marked one, which a click marks too; keys reach no other handler.
TEST_F(ControlBarTest, ThePlayersButtonsWorkFromTheKeyboard)
{
    Show();
    MainForm->Click();
    int keys = 0;
    // Puts a counter in place of the window's own key handler; it must still read 0 at the end.
    MainForm->OnKeyDown = [&](vcl::TObject*, vcl::Word&, vcl::TShiftState) { ++keys; };
    vcl::TMediaPlayer* player = MainForm->Player;
    player->SetFocus();
    QWidget* widget = player->Widget();
    EXPECT_EQ(player->MarkedButton(), vcl::TMPBtnType::btPlay);
    QTest::keyClick(widget, Qt::Key_Left);
    EXPECT_EQ(player->MarkedButton(), vcl::TMPBtnType::btPlay);
    // The mark runs up against Eject and stays there. A single Left then reaches Prev, its
    // neighbour in the row.
    for (int i = 0; i < 8; ++i) QTest::keyClick(widget, Qt::Key_Right);
    EXPECT_EQ(player->MarkedButton(), vcl::TMPBtnType::btEject);
    QTest::keyClick(widget, Qt::Key_Left);
    EXPECT_EQ(player->MarkedButton(), vcl::TMPBtnType::btPrev);
    // The space bar on an enabled button clicks it: without a device the commands raise, which
    // shows that the click arrived.
    player->Button(vcl::TMPBtnType::btPrev)->setEnabled(true);
    // The mark is still on Prev from the Left above, so the space bar clicks that button.
    QTest::keyClick(widget, Qt::Key_Space);
    EXPECT_EQ(testing_support::TakeShownErrors(), std::vector<std::string>{"No device is open."});
    // The same key on the same mark now raises nothing, so a disabled button is not clicked. The
    // errors taken above are gone from the list by then.
    player->Button(vcl::TMPBtnType::btPrev)->setEnabled(false);
    QTest::keyClick(widget, Qt::Key_Space);
    EXPECT_TRUE(testing_support::TakeShownErrors().empty());
    player->Button(vcl::TMPBtnType::btStop)->setEnabled(true);
    QTest::mouseClick(player->Button(vcl::TMPBtnType::btStop), Qt::LeftButton);
    EXPECT_EQ(player->MarkedButton(), vcl::TMPBtnType::btStop);
    EXPECT_EQ(testing_support::TakeShownErrors(), std::vector<std::string>{"No device is open."});
    EXPECT_EQ(keys, 0);
    EXPECT_TRUE(MainForm->Panel1->Visible());
}

// The delay box draws in its own ten-point font, letters 13 pixels high in lines of 16 (the size
// drawn for that height), beside the bar's eight-point captions, 11 in lines of 13.
TEST_F(ControlBarTest, TheDelayBoxDrawsInItsOwnTenPointFont)
{
    Show();
    const QFont boxFont = MainForm->EditTime->Widget()->font();
    const QFontMetrics box(boxFont), bar(MainForm->RandomCheckBox->Widget()->font());
    // QFontInfo tells the face really found, while QFont tells the one asked for. The pixel sizes
    // below hold for the designed face, so with a substitute the test is skipped.
    if (!QFontInfo(boxFont).family().startsWith(vcl::kDesignedFace))
        GTEST_SKIP() << "the designed face is not installed (fonts-wine)";
    EXPECT_EQ(box.ascent(), 13);
    // The height is ascent plus descent: 13 + 3 here, and 11 + 2 for the captions.
    EXPECT_EQ(box.height(), 16);
    EXPECT_EQ(bar.ascent(), 11);
    EXPECT_EQ(bar.height(), 13);
}

TEST_F(ControlBarTest, ConfigurationOpensWithTheBarUp)
{
    const auto folder = Pictures({{"a.bmp", 100, 80}});
    Create({PathSetting(folder), R"("Delay"="12000")"});
    // Must be set after the form is created and before it is shown, because showing it is what
    // brings up the bar in this mode.
    MainForm->ConfigMode = true;
    MainForm->SetVisible(true);
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(MainForm->Label2->Caption(), "30");
    EXPECT_EQ(MainForm->EditTime->Text(), "  12");
    EXPECT_EQ(MainForm->ActiveControl(), MainForm->Panel1);
    EXPECT_TRUE(MainForm->Timer1->Enabled());
    EXPECT_FALSE(MainForm->StatusBar->PanelText(1).empty());
}

// The up-down writes its edit only when its position moves, and an edit given the text it has
// raises no change: at the described position 1 and text "1", a delay of one second leaves the
// box with the bare "1" until the first step pads it.
TEST_F(ControlBarTest, AtTheDescribedPositionTheBoxKeepsItsDescribedText)
{
    const auto folder = Pictures({{"a.bmp", 100, 80}});
    Create({PathSetting(folder), R"("Delay"="1000")"});
    MainForm->ConfigMode = true;
    MainForm->SetVisible(true);
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(MainForm->UpDown1->Position(), 1);
    EXPECT_EQ(MainForm->EditTime->Text(), "1");
    // Closes and reopens the bar: the position is set to 1 again, which is no change, so the text
    // stays bare.
    MainForm->Click();
    MainForm->Click();
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(MainForm->EditTime->Text(), "1");
    // Going to 2 and back to 1 moves the position twice, so the box is written padded and the
    // interval ends at 1000 again.
    MainForm->UpDown1->Step(vcl::TUDBtnType::btNext);
    MainForm->UpDown1->Step(vcl::TUDBtnType::btPrev);
    EXPECT_EQ(MainForm->EditTime->Text(), "    1");
    EXPECT_EQ(MainForm->Timer1->Interval(), 1000u);
}

// Each button of the player carries its own standard icon once the bar shows.
TEST_F(ControlBarTest, ThePlayersButtonsShowTheirIconsWithTheBar)
{
    Show();
    MainForm->Click();
    ASSERT_TRUE(MainForm->Panel1->Visible());
    const std::pair<vcl::TMPBtnType, QStyle::StandardPixmap> buttons[] = {
        {vcl::TMPBtnType::btPlay, QStyle::SP_MediaPlay},
        {vcl::TMPBtnType::btPause, QStyle::SP_MediaPause},
        {vcl::TMPBtnType::btStop, QStyle::SP_MediaStop},
        {vcl::TMPBtnType::btNext, QStyle::SP_MediaSkipForward},
        {vcl::TMPBtnType::btPrev, QStyle::SP_MediaSkipBackward},
        {vcl::TMPBtnType::btEject, QStyle::SP_ArrowUp},
    };
    for (const auto& [type, standard] : buttons) {
        SCOPED_TRACE(static_cast<int>(type));
        const QToolButton* button = MainForm->Player->Button(type);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->icon().isNull());
        // Icons cannot be compared directly, so both are drawn at 16 by 16 and their images
        // compared. The expected one comes from the button's own style, so the test holds
        // whichever style is in use.
        const QImage shown = button->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(shown, button->style()->standardIcon(standard).pixmap(16, 16).toImage());
    }
}

TEST_F(ControlBarTest, TheLogoShowsItsMessage)
{
    Show();
    MainForm->Click();
    QString text;
    // The message box is modal and holds up the click below until it is closed. The timer is
    // therefore started first and fires inside the box's own event loop, where it reads the text
    // and accepts the box. If no message box is up by then, the text stays empty and the
    // comparison fails.
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(MainForm->Image2->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(text, "By Quillmarsh");
}

} // namespace
