#include "vcl/SessionBus.h"

#include <QDBusConnection>
#include <QThread>

namespace vcl {

std::jthread ConnectSessionBusInBackground()
{
    // Qt takes the first thread that uses it for the program's main thread, where the application
    // object must be made: this one, before the connecting thread can.
    QThread::currentThread();
    return std::jthread([] { QDBusConnection::sessionBus(); });
}

} // namespace vcl
