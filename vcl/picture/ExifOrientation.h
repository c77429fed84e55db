#pragma once
// Cameras store photos as the sensor saw them and record in EXIF how to turn them upright.
#include <cstdint>
#include <span>

namespace vcl::picture {

// The orientation (1..8) recorded in the payload of a JPEG APP1 segment; 1 (as stored) when the
// segment is not EXIF or holds no valid orientation.
int ReadExifOrientation(std::span<const std::uint8_t> app1);
// The same of EXIF's own TIFF structure, as PNG's eXIf chunk holds it, or behind the JPEG
// segment's "Exif" header, as WebP's EXIF chunk may.
int ReadTiffOrientation(std::span<const std::uint8_t> tiff);

} // namespace vcl::picture
