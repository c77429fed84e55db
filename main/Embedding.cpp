// Running inside a screen-saver daemon's window: the daemon owns the screen, the input and the
// end of the saver; the slide show only draws, at the size of the daemon's window.
#include "main/Embedding.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <memory>

#include "main/FirstSlide.h"
#include "main/Main.h"
#include "platform/ScreenSaverDaemon.h"
#include "vcl/Application.h"
#include "vcl/Guard.h"

namespace {

// Closes the window through its normal close, which saves the settings, once.
void CloseOnce(bool& closing)
{
    if (closing) return;
    closing = true;
    vcl::Guard([] { MainForm->Close(); });
}

} // namespace

void RunInDaemonWindow(vcl::TApplication& application, uint32_t window)
{
    platform::DaemonWindow host(window);
    if (!host.Exists()) return;
    // The first slide is laid out while the window is created: the daemon's window is the screen
    // from the start.
    vcl::TScreen::SetHostWindowSize(host.Width(), host.Height());

    // Watched from before the window is created: the first picture may still be decoding when the
    // daemon ends the saver, and the end must not wait for it.
    bool closing = false;
    bool running = false;
    std::unique_ptr<QSocketNotifier> termination;
    if (const int signalled = platform::WatchTerminationSignal(); signalled >= 0) {
        termination = std::make_unique<QSocketNotifier>(signalled, QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, [&] {
            platform::AcknowledgeTerminationSignal();
            CloseOnce(closing);
            // Before the run, the main loop is not there to end: what waits meanwhile (an error
            // report of the window's creation, which nobody inside a daemon can answer) must end too.
            if (!running) QCoreApplication::exit(0);
        });
    }
    // A small photo decodes in about the time the window takes to be made: both at once.
    LoadFirstSlideAhead();
    application.CreateForm(MainForm);
    if (closing) return;
    MainForm->SetParentWindow(window);

    QSocketNotifier hostNews(host.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&hostNews, &QSocketNotifier::activated, [&] {
        if (!host.Update() || closing) return;
        if (!host.Exists()) {
            // A lost connection stays readable for ever.
            hostNews.setEnabled(false);
            CloseOnce(closing);
            return;
        }
        vcl::TScreen::SetHostWindowSize(host.Width(), host.Height());
        vcl::Guard([&] {
            MainForm->SetBounds(0, 0, vcl::Screen.Width(), vcl::Screen.Height());
            MainForm->ScreenResized();
        });
    });

    running = true;
    application.Run();
}
