#pragma once
// The slide show inside a screen-saver daemon's window.
#include <cstdint>

#include "vcl/Application.h"
#include "vcl/Forms.h"

// Creates MainForm as a child filling window, with the stored settings and without the splash,
// and runs the application until MainForm closes: on SIGTERM, which is how a daemon ends its
// savers, or when the window goes away. Returns at once when window names no window.
void RunInDaemonWindow(vcl::TApplication& application, uint32_t window);
