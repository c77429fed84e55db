#pragma once
// Pictures the responsiveness benchmark shows: camera-sized photos that each look different, so a
// change of slide can be seen on the screen, and small hostile files that ask a decoder for
// seconds of work.
#include <filesystem>
#include <vector>

namespace bench {

// count (1 to 4) 6000x4000 baseline JPEGs at quality 90, made from PhotoJpeg(6000, 4000, 90) with
// its colours turned a different way in each (as is, inverted, channels rotated, both), so that any
// two of them differ at every point of the screen. Written once into the data folder.
std::vector<std::filesystem::path> PhotoVariants(int count);

} // namespace bench
