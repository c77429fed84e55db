#pragma once
// The first slide inside a daemon's window, which shows no splash: its picture decodes while the
// window is being made, which takes about as long as a small photo's decode.
#include <cstdint>
#include <optional>
#include <string>

#include "main/ShowOptions.h"

// The file the window's first tick will show, chosen as its creation chooses it: the stored
// folder (the system's picture folder when it is unset or cannot be listed) listed as File1's
// description lists it, with the show's options (the folders below it, the more formats), and
// its first file, or the first that a shuffle seeded with seed draws when randomize is on.
// Nothing for an empty folder, or one that cannot be listed.
std::optional<std::string> FirstSlideFile(
    const std::string& storedPath, bool randomize, uint32_t seed, const TShowOptions& options = {});

// Starts loading the first slide's picture, for the screen as it is now, ahead of the window:
// the first tick takes it when it asks for the same.
void LoadFirstSlideAhead();
