#pragma once
// The decoders behind LoadGraphicFromFile: each is a function from a file's bytes to a picture,
// or an exception of the layer's family with the format's message.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>

namespace vcl {
class TGraphic;
}

namespace vcl::picture {

inline constexpr const char* kBitmapInvalid = "Bitmap image is not valid";
inline constexpr const char* kIconInvalid = "Icon image is not valid";

// No decoder allocates a picture of more pixels than this (1 GiB at four bytes a pixel), whatever
// a header claims: such files are refused before anything is allocated.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Full-size decode, upright by the EXIF orientation. Throws EJPEG with libjpeg's message number.
QImage DecodeJpeg(std::span<const std::uint8_t> bytes);

// A BMP file (Windows or OS/2 headers). Throws EInvalidGraphic("Bitmap image is not valid").
QImage DecodeBitmap(std::span<const std::uint8_t> bytes);

// The system's standard icon size: icons are shown at it, and the entry closest to it is chosen.
inline constexpr int kStandardIconSize = 32;

struct TIconImage {
    QImage image;   // the chosen entry's pixels, with transparency
    QSize size;     // the chosen entry's size as its directory gives it (0 meaning 256)
};

// An ICO file: the entry closest to the standard icon size. Throws
// EInvalidGraphic("Icon image is not valid").
TIconImage DecodeIcon(std::span<const std::uint8_t> bytes);

// An enhanced or placeable metafile, whatever its extension; its own size taken at dpi. Throws
// EInvalidGraphic("Metafile is not valid").
std::unique_ptr<TGraphic> DecodeMetafile(std::span<const std::uint8_t> bytes, double dpi);

} // namespace vcl::picture
