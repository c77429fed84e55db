#pragma once
// Pictures of the formats beyond the five, written in the tests by those formats' own libraries.
#include "vcl/picture/formats/Formats.h"

#include <QImage>

#include <string>

namespace glowra::test {

// Writes stored (opaque) to path in format, recording orientation (1..8, as EXIF counts) where the
// format can: PNG's eXIf chunk, TIFF's tag, WebP's EXIF chunk, HEIF's turn and mirror boxes (not
// GIF). WebP is lossless; HEIC, HEIF and AVIF are lossy, at high quality. Returns path.
std::string WriteMoreFormat(
    const std::string& path, vcl::picture::TFormat format, const QImage& stored, int orientation = 1);

// An animated file whose first frame is first and second frame second (GIF and WebP).
std::string WriteAnimation(
    const std::string& path, vcl::picture::TFormat format, const QImage& first, const QImage& second);

// The file name's extension for the format.
const char* ExtensionOf(vcl::picture::TFormat format);

} // namespace glowra::test
