#pragma once
// Whether a Wayland compositor answers where the environment points (WAYLAND_DISPLAY, or
// wayland-0, in XDG_RUNTIME_DIR): Qt ends the process with a fatal error when the platform it is
// told to take cannot start.
#include <string>

namespace platform {

bool WaylandDisplayAnswers();
// The display's name as a Wayland client takes it: WAYLAND_DISPLAY, wayland-0 when unset.
std::string WaylandDisplayName();

} // namespace platform
