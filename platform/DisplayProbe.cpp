#include "platform/DisplayProbe.h"

#include <X11/Xlib.h>

namespace platform {

TDisplayProbe::TDisplayProbe() : display_(XOpenDisplay(nullptr)) {}

TDisplayProbe::~TDisplayProbe()
{
    if (display_) XCloseDisplay(display_);
}

} // namespace platform
