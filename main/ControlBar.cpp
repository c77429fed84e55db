// The control bar and the status bar: shown by a click, hidden by the next one or by the
// countdown, with the clock, the delay editor and the logo.
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>

#include "main/Main.h"
#include "vcl/Application.h"
#include "vcl/IntText.h"
#include "vcl/ModalDialog.h"

namespace {

// Mouse-move events that add up to one action: FormMouseMove drops the first fourteen and acts on
// the fifteenth, so a slight nudge does nothing.
constexpr int kMovesPerAction = 15;
constexpr unsigned kMillisecondsPerSecond = 1000;

std::string LongDate()
{
    return "  " + QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat).toStdString();
}

std::string LongTime()
{
    return "  " + QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat).toStdString();
}

} // namespace

void TMainForm::Click()
{
    ToggleControlBar();
}

void TMainForm::FormClick(vcl::TObject*)
{
    Click();
}

// Panel1's visibility is the only state consulted, so every caller gets the opposite of what is on
// screen.
void TMainForm::ToggleControlBar()
{
    if (Panel1->Visible()) {
        SetCursor(vcl::crNone);
        Panel1->Hide();
        Timer2->SetEnabled(false);
        StatusBar->Hide();
        return;
    }
    // Whole seconds, rounded down: an interval of 7500 ms shows as 7.
    const int seconds = static_cast<int>(Timer1->Interval() / kMillisecondsPerSecond);
    SetCursor(vcl::crDefault);
    // Reset before Timer2 starts: a countdown that ran out left "-1" here, and Timer2Timer counts
    // on from whatever the caption holds.
    Label2->SetCaption(kCountdownStart);
    Panel1->Show();
    Timer2->SetEnabled(true);
    EditTime->SetText(std::to_string(seconds));
    UpDown1->SetPosition(seconds);
    StatusBar->SetPanelText(0, LongDate());
    StatusBar->SetPanelText(1, LongTime());
    StatusBar->Show();
}

// Shows instead of toggling, so a bar that is already open stays open.
void TMainForm::OpenControlBarForConfiguration()
{
    Panel1->Show();
    SetCursor(vcl::crDefault);
    Timer2->SetEnabled(true);
    SetActiveControl(Panel1);
    UpDown1->SetPosition(static_cast<int>(Timer1->Interval() / kMillisecondsPerSecond));
    StatusBar->SetPanelText(0, LongDate());
    StatusBar->SetPanelText(1, LongTime());
    StatusBar->Show();
}

void TMainForm::Image1MouseUp(vcl::TObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int)
{
    if (Button == vcl::TMouseButton::mbRight || Button == vcl::TMouseButton::mbMiddle) Click();
}

void TMainForm::Image1MouseMove(vcl::TObject*, vcl::TShiftState Shift, int X, int Y)
{
    FormMouseMove(this, Shift, X, Y);
}

void TMainForm::FormMouseMove(vcl::TObject*, vcl::TShiftState, int, int)
{
    ++MouseMoveCount;
    if (MouseMoveCount < kMovesPerAction) return;
    // Cleared before acting, so after a refused password check another fifteen moves are needed to
    // ask again.
    MouseMoveCount = 0;
    if (Panel1->Visible()) {
        // Switching the timer off and on restarts its interval, giving the renewed countdown a
        // full first tick.
        Timer2->SetEnabled(false);
        Label2->SetCaption(kCountdownStart);
        Timer2->SetEnabled(true);
    } else {
        DismissIfAllowed();
    }
}

void TMainForm::Timer2Timer(vcl::TObject*)
{
    StatusBar->SetPanelText(1, LongTime());
    // The caption is the counter itself, so it must always hold a whole number.
    Label2->SetCaption(std::to_string(vcl::StrToInt(Label2->Caption()) - 1));
    // Zero stays visible for one tick; the next makes "-1" and hides the bar, which also stops
    // this timer.
    if (Label2->Caption() == "-1") ToggleControlBar();
}

void TMainForm::EditTimeChange(vcl::TObject*)
{
    const int n = vcl::StrToInt(EditTime->Text());
    // Pads by digit count: 5 gets four spaces, 12 gets two. The padded text reads back as the same
    // number, so formatting it again changes nothing.
    EditTime->SetText((n >= 10 ? "  " : "    ") + std::to_string(n));
}

void TMainForm::UpDown1Click(vcl::TObject*, vcl::TUDBtnType)
{
    // Takes the delay from the edit's text, not from UpDown1's position: "  12" gives 12000 ms.
    Timer1->SetInterval(static_cast<unsigned>(vcl::StrToInt(EditTime->Text())) * kMillisecondsPerSecond);
}

void TMainForm::Image2Click(vcl::TObject*)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(vcl::Application->Title()), "By Quillmarsh",
        QMessageBox::Ok, vcl::Application->DialogParent());
    vcl::ExecDialog(box);
}
