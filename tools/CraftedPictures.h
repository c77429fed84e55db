#pragma once
// Hostile pictures of a few kilobytes that ask a decoder for seconds of work and gigabytes of
// memory, for the tests and the benchmarks alike. Each is the file's bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// A record of an enhanced metafile: its type, its size, then the body (whole 32-bit words).
Bytes EnhancedRecordOfBody(std::uint32_t type, const Bytes& body);
Bytes EnhancedRecord(std::uint32_t type, const std::vector<std::int32_t>& fields);

// An enhanced metafile of 100 x 50 mm on a reference device of ten units a millimetre (bounds of
// 1000 x 500 units, an object table of three entries) with the records given, then a red
// rectangle over the left half drawn with object 2: whether it shows tells whether the records
// around one that was left out still play.
Bytes EnhancedMetafile(const std::vector<Bytes>& records);

// A font of the given height in logical units and face (object 1), selected, and a line of black
// text in it over the right half, from 600 units across and 100 down.
Bytes TextInFontOfHeight(std::int32_t height, const std::string& face = "Sans");

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);

} // namespace crafted
