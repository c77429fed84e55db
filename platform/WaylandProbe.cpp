#include "platform/WaylandProbe.h"

#include <cstdlib>

#include <wayland-client.h>

namespace platform {

bool WaylandDisplayAnswers()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    // A socket that accepts is not yet a compositor that answers.
    const bool answers = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answers;
}

std::string WaylandDisplayName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

} // namespace platform
