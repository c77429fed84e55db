#include "platform/XConnection.h"

#include <X11/Xlib.h>

#include <map>

namespace platform {

// Xlib's error handlers belong to the process; ours pass on what is not about our connections.
struct XConnectionHandlers {
    static std::map<Display*, XConnection*>& Ours()
    {
        static std::map<Display*, XConnection*> connections;
        return connections;
    }

    static inline XErrorHandler previousError = nullptr;
    static inline XIOErrorHandler previousIOError = nullptr;

    static int OnError(Display* display, XErrorEvent* error)
    {
        if (const auto ours = Ours().find(display); ours != Ours().end()) {
            ours->second->failed_ = true;
            return 0;
        }
        return previousError ? previousError(display, error) : 0;
    }

    // Returning lets Xlib go on to the connection's exit handler, which does not end the process.
    static int OnConnectionLoss(Display* display)
    {
        if (Ours().contains(display)) return 0;
        return previousIOError ? previousIOError(display) : 0;
    }

    static void OnConnectionExit(Display*, void* connection) { static_cast<XConnection*>(connection)->lost_ = true; }

    static void Install()
    {
        static const bool installed = [] {
            previousError = XSetErrorHandler(OnError);
            previousIOError = XSetIOErrorHandler(OnConnectionLoss);
            return true;
        }();
        (void)installed;
    }
};

XConnection::XConnection() : display_(XOpenDisplay(nullptr))
{
    if (!display_) return;
    XConnectionHandlers::Install();
    XConnectionHandlers::Ours()[display_] = this;
    XSetIOErrorExitHandler(display_, &XConnectionHandlers::OnConnectionExit, this);
}

XConnection::~XConnection()
{
    if (!display_) return;
    // A lost connection cannot be closed; the process ends soon after anyway.
    if (!lost_) XCloseDisplay(display_);
    XConnectionHandlers::Ours().erase(display_);
}

int XConnection::Descriptor() const
{
    return Usable() ? ConnectionNumber(display_) : -1;
}

bool XConnection::Succeeds(const std::function<bool()>& request)
{
    if (!Usable()) return false;
    failed_ = false;
    const bool taken = request();
    if (!lost_) XSync(display_, False);
    return taken && !failed_ && !lost_;
}

} // namespace platform
