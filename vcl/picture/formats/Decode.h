#pragma once
// The picture player's decoders, one for each of the formats of Formats.h: each a function from a
// file's bytes to its picture, upright by the orientation the file records, or an exception with
// the format's message. They run inside the player's sandbox; the fuzz targets call them directly.
#include "vcl/picture/formats/Formats.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <span>

namespace vcl::picture {

// Called once a decoder knows the picture's upright size, before its pixels are decoded or room
// for them is taken: the player tells the caller then.
using TSized = std::function<void(QSize upright)>;

// The picture as ARGB32 premultiplied, upright, of the size sized was told. Throws
// EInvalidGraphic(FormatInvalidMessage(format)) for a file the format's library cannot read,
// whose header claims more than kMaxPixels, or whose content is of another format.
QImage DecodeFormat(std::span<const std::uint8_t> bytes, TFormat format, const TSized& sized);

QImage DecodePng(std::span<const std::uint8_t> bytes, const TSized& sized);
QImage DecodeGif(std::span<const std::uint8_t> bytes, const TSized& sized);
QImage DecodeTiff(std::span<const std::uint8_t> bytes, const TSized& sized);
QImage DecodeWebP(std::span<const std::uint8_t> bytes, const TSized& sized);
// HEIC, HEIF and AVIF alike: the content decides which decoder libheif takes.
QImage DecodeHeif(std::span<const std::uint8_t> bytes, const TSized& sized);

// What the decoders share.
namespace decode {

// Throws EInvalidGraphic unless a picture of this size is within the pixel limit.
void CheckSize(std::uint64_t width, std::uint64_t height);
// The size of a picture stored at stored once the orientation (1..8, as EXIF counts) turns it.
QSize UprightSize(QSize stored, int orientation);
// The picture turned upright by the orientation.
QImage Upright(QImage stored, int orientation);

} // namespace decode
} // namespace vcl::picture
