/*
 * Follows another program's window over a private X connection: the constructor reads the size and
 * subscribes to structure events, and Update later drains those events into the cached size and
 * existence flag. Requests that may name a bad window go through Succeeds, because Xlib's default
 * error handler would end the process. Once the window is gone, Descriptor gives -1 and Update
 * reads nothing more.
 */
#include "platform/DaemonWindow.h"

#include <X11/Xlib.h>

namespace platform {
namespace {

// The error handler is the process's; the one in place before is back after each request.
bool requestFailed = false;

int NoteError(Display*, XErrorEvent*)
{
    requestFailed = true;
    return 0;
}

template <class Request>
bool Succeeds(Display* display, Request request)
{
    requestFailed = false;
    const XErrorHandler previous = XSetErrorHandler(NoteError);
    const bool answered = request();
    // XSelectInput gets no reply, so an error from it would arrive later; this round trip brings
    // it in while NoteError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    return answered && !requestFailed;
}

}  // namespace

DaemonWindow::DaemonWindow(uint32_t window) : display_(XOpenDisplay(nullptr)), window_(window)
{
    if (!display_)
        return;
    XWindowAttributes attributes;
    exists_ = Succeeds(display_, [&] {
        return XGetWindowAttributes(display_, window_, &attributes) != 0
            && XSelectInput(display_, window_, StructureNotifyMask) != 0;
    });
    if (exists_) {
        width_ = attributes.width;
        height_ = attributes.height;
    }
}

DaemonWindow::~DaemonWindow()
{
    if (display_)
        XCloseDisplay(display_);
}

int DaemonWindow::Descriptor() const
{
    return exists_ ? ConnectionNumber(display_) : -1;
}

bool DaemonWindow::Update()
{
    bool changed = false;
    while (exists_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            exists_ = false;
            changed = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_
                   && (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
            // A mere move also sends ConfigureNotify; the size comparison keeps it from counting
            // as a change.
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            changed = true;
        }
    }
    return changed;
}

}  // namespace platform
