/*
 * Builds the slide-show window for a benchmark, steps it through slides and reads back what it
 * shows. CreateSlideWindow must run first, with a TBenchApplication alive, because the other
 * functions reach the window through the global MainForm. Slides are finished in the event loop,
 * so the functions that wait run that loop themselves until the window reports the state they
 * need. The paint counter lives beside the window and goes with it in DestroySlideWindow.
 */
#include "bench/SlideWindow.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "main/Main.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace bench {

namespace {

// Counts the paints of the picture control, to show that each timed slide paints it exactly once.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    // Returning false passes the event on to the control; true would swallow the paint that is
    // being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Null while there is no window, which PicturePaints reports as 0.
PaintCounter* paintCounter = nullptr;

// A picture not prepared yet is shown from the event loop once it is ready.
void AwaitSlide()
{
    // WaitForMoreEvents sleeps until an event comes instead of spinning, so the wait adds little
    // CPU time to a timed slide.
    while (MainForm->SlideWaiting())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

TBenchApplication::TBenchApplication() : application_(std::make_unique<vcl::TApplication>(argc_, argv_))
{
    // The handler keeps this object's address, which holds because the class cannot be copied.
    application_->OnException = [this](const std::string& text) {
        ++shownErrors_;
        std::fprintf(stderr, "shown by the window: %s\n", text.c_str());
    };
}

TBenchApplication::~TBenchApplication()
{
    // Runs before the members are destroyed, so the window goes while the application object still
    // exists.
    DestroySlideWindow();
}

void CreateSlideWindow(const Home& home, const std::filesystem::path& folder, bool fillScreen)
{
    home.WriteStore({StoreLine("Path", folder.string()), StoreLine("Randomize", "0"), StoreLine("Frames", "1"),
        StoreLine("AutoPlay", "0"), StoreLine("FillScreen", fillScreen ? "1" : "0")});
    vcl::Application->CreateForm(MainForm);
    AwaitSlide();
    MainForm->SetVisible(true);
    // Disabled before the event loop runs again below, which would deliver the timers' events.
    MainForm->Timer1->SetEnabled(false);
    MainForm->Timer2->SetEnabled(false);
    QWidget* window = MainForm->Widget();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The handle is null until the native window exists, so it is tested before it is asked about
    // exposure.
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the window was never exposed");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Pump();
    // Installed after the last Pump, so the paints of creation are not counted.
    paintCounter = new PaintCounter;
    MainForm->Image1->Widget()->installEventFilter(paintCounter);
}

void DestroySlideWindow()
{
    delete MainForm;
    MainForm = nullptr;
    delete paintCounter;
    paintCounter = nullptr;
    SlideIndex = 0;
}

void ShowNextSlide()
{
    MainForm->Timer1Timer(MainForm);
    AwaitSlide();
    MainForm->Widget()->repaint();
}

void DropPreparedSlide()
{
    MainForm->DropNextSlide();
    // The cancelled decode stops at its next row and gives its memory back before anything is timed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void WaitForPreparedSlide()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // After 30 s the wait ends without an error.
    while (!MainForm->NextSlideReady() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double SwitchFillScreen(bool on)
{
    const double start = WallMs();
    MainForm->FillScreen->SetChecked(on);
    const vcl::TAlign wanted = on ? vcl::TAlign::alClient : vcl::TAlign::alNone;
    const double deadline = start + 30000;
    // On a timeout nothing is thrown; the time returned is then at least 30,000 ms.
    while (MainForm->Image1->Align() != wanted && WallMs() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    MainForm->Widget()->repaint();
    return WallMs() - start;
}

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int PicturePaints()
{
    return paintCounter ? paintCounter->count : 0;
}

std::string PictureLayout()
{
    const QRect r = MainForm->Image1->BoundsRect();
    char text[160];
    std::snprintf(text, sizeof text, "picture %dx%d, shown at (%d,%d) size %dx%d in a %dx%d window on a %dx%d screen",
        MainForm->Image1->Picture().Width(), MainForm->Image1->Picture().Height(), r.x(), r.y(), r.width(), r.height(),
        MainForm->Widget()->width(), MainForm->Widget()->height(), vcl::Screen.Width(), vcl::Screen.Height());
    return text;
}

bool PictureOnScreen()
{
    // The offscreen screen hands back its copy of the window, so this reads what was painted
    // without painting again.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(MainForm->Widget()->winId()).toImage();
    if (shown.isNull()) return false;
    // The mask below drops the alpha byte: opaque black, 0xFF000000, gives 0 and counts as
    // background.
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    return (centre & 0xFFFFFF) != 0;
}

} // namespace bench
