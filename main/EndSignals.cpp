#include "main/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "main/Main.h"
#include "platform/ScreenSaverDaemon.h"
#include "vcl/Application.h"
#include "vcl/Guard.h"

TEndSignals::TEndSignals()
{
    const int signalled = platform::WatchEndSignals();
    if (signalled < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalled, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        platform::AcknowledgeEndSignals();
        Close();
        // Before the run, the main loop is not there to end: what waits meanwhile (an error
        // report of the window's creation, a picture of the first slide) must end too.
        if (!vcl::Application->Running()) QCoreApplication::exit(0);
    });
}

TEndSignals::~TEndSignals() = default;

void TEndSignals::Close()
{
    if (closing_) return;
    closing_ = true;
    if (MainForm) vcl::Guard([] { MainForm->Close(); });
}
