#pragma once
// Pictures the responsiveness benchmark shows: camera-sized photos that each look different, so a
// change of slide can be seen on the screen, and small hostile files that ask a decoder for
// seconds of work.
#include <filesystem>
#include <vector>

#include "bench/Support.h"

namespace bench {

// count (1 to 4) JPEGs at quality 90 of the size's photo (PhotoJpeg, baseline or progressive as the
// size says) with its colours turned a different way in each (as is, inverted, channels rotated,
// both), so that any two of them differ at every point of the screen. Written once into the data
// folder. 6000x4000 baseline unless told.
std::vector<std::filesystem::path> PhotoVariants(int count);
std::vector<std::filesystem::path> PhotoVariants(int count, const TPhotoSize& size);

} // namespace bench
