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

// A bitmap of about a kilobyte whose header declares width x height at 8 bits run-length encoded,
// with a grey palette, and whose data is the end-of-bitmap code alone.
void WriteEndOnlyRle8Bmp(const std::filesystem::path& file, int width, int height);

// A baseline colour JPEG (2x2 luma sampling, as cameras write) whose frame says width x height and
// which ends a few bytes of entropy data after its start of scan, with no end marker: the decoder
// makes up every row that is missing.
void WriteTruncatedBaselineJpeg(const std::filesystem::path& file, int width, int height);

// A greyscale progressive JPEG of width x height with scans scans: one DC scan, then the same AC
// refinement scan again and again, each a few bytes long. A decoder warns about the repeated
// refinement and goes through the whole picture once a scan.
void WriteManyScanProgressiveJpeg(const std::filesystem::path& file, int width, int height, int scans);

} // namespace bench
