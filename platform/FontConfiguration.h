#pragma once
// Fontconfig reads its configuration files and its font caches on first use, some 5 ms. Nothing
// of Qt's own start needs them, the first window's fonts do: read beside that start, they are
// ready when the window asks.
#include <thread>

namespace platform {

// Loads fontconfig's configuration on a thread of its own; joining it leaves fontconfig loaded
// (or, when the load failed, as it was, to be tried again by the next use).
std::jthread LoadFontConfigurationInBackground();

} // namespace platform
