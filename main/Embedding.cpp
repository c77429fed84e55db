// Running inside a screen-saver daemon's window: the daemon owns the screen, the input and the
// end of the saver; the slide show only draws, at the size of the daemon's window.
#include "main/Embedding.h"

#include <QSocketNotifier>

#include "main/EndSignals.h"
#include "main/FirstSlide.h"
#include "main/Main.h"
#include "platform/ScreenSaverDaemon.h"
#include "vcl/Application.h"
#include "vcl/Guard.h"

void RunInDaemonWindow(vcl::TApplication& application, uint32_t window)
{
    platform::DaemonWindow host(window);
    if (!host.Exists()) return;
    // The first slide is laid out while the window is created: the daemon's window is the screen
    // from the start.
    vcl::TScreen::SetHostWindowSize(host.Width(), host.Height());

    // Watched from before the window is created: the first picture may still be decoding when the
    // daemon ends the saver, and the end must not wait for it.
    TEndSignals ends;
    // A small photo decodes in about the time the window takes to be made: both at once.
    LoadFirstSlideAhead();
    application.CreateForm(MainForm);
    if (ends.Closing()) return;
    MainForm->SetParentWindow(window);

    QSocketNotifier hostNews(host.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&hostNews, &QSocketNotifier::activated, [&] {
        if (!host.Update() || ends.Closing()) return;
        if (!host.Exists()) {
            // A lost connection stays readable for ever.
            hostNews.setEnabled(false);
            ends.Close();
            return;
        }
        vcl::TScreen::SetHostWindowSize(host.Width(), host.Height());
        vcl::Guard([&] {
            MainForm->SetBounds(0, 0, vcl::Screen.Width(), vcl::Screen.Height());
            MainForm->ScreenResized();
        });
    });

    application.Run();
}
