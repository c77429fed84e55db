#pragma once
// Qt's accessibility bridge joins the session bus when the first widget changes, and waits for
// it there; a session whose bus has no address in the environment has dbus-launch started for
// it first. Joined beside Qt's start, which does not need the bus, the first window's creation
// no longer waits.
#include <thread>

namespace vcl {

// Connects Qt's shared session-bus connection on a thread of its own; Qt's later uses take the
// same connection, or wait for the one being made. On the main thread, before the application
// object is made; the thread is to be joined before the application object goes.
std::jthread ConnectSessionBusInBackground();

} // namespace vcl
