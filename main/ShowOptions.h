#pragma once
// The show's options from the command line, each off unless given, so that without them the show
// is what it has always been.
struct TShowOptions {
    bool SubFolders = false; // the catalogue holds the pictures of every folder below the picture folder too
    bool AllFormats = false; // read and carried; nothing acts on it yet
    bool EveryMonitor = false; // the other monitors show slides too, not black (main/Covers.cpp)

    bool operator==(const TShowOptions&) const = default;
};

// Set by the entry before the slide-show window is created, whose creation reads it.
inline TShowOptions ShowOptions;
