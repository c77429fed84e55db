#pragma once
#include <string>

#include "vcl/picture/formats/Formats.h"

// The show's options from the command line, each off unless given, so that without them the show
// is what it has always been.
struct TShowOptions {
    bool SubFolders = false; // the catalogue holds the pictures of every folder below the picture folder too
    bool AllFormats = false; // PNG, GIF, TIFF, WebP, HEIC/HEIF and AVIF too, decoded by the picture player
    bool EveryMonitor = false; // the other monitors show slides too, not black (main/Covers.cpp)

    bool operator==(const TShowOptions&) const = default;
};

// Set by the entry before the slide-show window is created, whose creation reads it.
inline TShowOptions ShowOptions;

// The catalogue's mask for the show's options: the window's own, with the patterns of the more
// formats after it when they are taken.
inline std::string CatalogueMaskFor(const std::string& own, const TShowOptions& options)
{
    return options.AllFormats ? own + ";" + vcl::picture::kMoreFormatsMask : own;
}
