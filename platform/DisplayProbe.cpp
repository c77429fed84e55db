/*
 * Holds one Xlib connection from construction to destruction and reads a root window property over
 * it; a failed open leaves display_ null, which the later calls check.
 */
#include "platform/DisplayProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

TDisplayProbe::TDisplayProbe() : display_(XOpenDisplay(nullptr)) {}

TDisplayProbe::~TDisplayProbe()
{
    if (display_) XCloseDisplay(display_);
}

std::string TDisplayProbe::AccessibilityBus() const
{
    if (!display_) return {};
    // Asked only if it exists: the probe creates nothing on the server.
    const Atom property = XInternAtom(display_, "AT_SPI_BUS", True);
    if (property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string address;
    // The length counts 32-bit units, so at most 128 * 4 = 512 bytes are read.
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 128, False, XA_STRING, &type, &format,
            &count, &after, &data)
            == Success
        && data) {
        // A property of another type also returns Success, so both are checked before the bytes
        // are copied.
        if (type == XA_STRING && format == 8) address.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return address;
}

} // namespace platform
