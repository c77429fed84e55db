#pragma once
// Hostile pictures of a few kilobytes that ask a decoder for seconds of work and gigabytes of
// memory, for the tests and the benchmarks alike. Each is the file's bytes.
#include <filesystem>
#include <string>

namespace crafted {

using Bytes = std::string;

// A bitmap whose header declares width x height at 8 bits run-length encoded, with a grey
// palette, its data the end-of-bitmap code alone.
Bytes EndOnlyRle8Bitmap(int width, int height);

// A baseline colour JPEG (2x2 luma sampling, as cameras write) whose frame says width x height and
// which ends a few bytes of entropy data after its start of scan, with no end marker: the decoder
// makes up every row that is missing.
Bytes CutShortJpeg(int width, int height);

// A greyscale progressive JPEG of width x height with scans scans: one DC scan, then the same AC
// refinement scan again and again. A decoder warns about the repeated refinement and goes through
// the whole picture once a scan.
Bytes ManyScanProgressiveJpeg(int width, int height, int scans);

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);

} // namespace crafted
