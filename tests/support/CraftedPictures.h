#pragma once
// Hostile pictures of a kilobyte that ask a decoder for seconds of work and gigabytes of memory.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

// A bitmap whose header declares width x height at 8 bits run-length encoded, its data the
// end-of-bitmap code alone.
std::vector<std::uint8_t> EndOnlyRle8Bitmap(int width, int height);

// A baseline JPEG whose frame says width x height and which ends a few bytes into its scan: the
// decoder makes up every missing row.
std::vector<std::uint8_t> CutShortHugeJpeg(int width, int height);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace testing_support
