#pragma once
// The decoders behind LoadGraphicFromFile: each is a function from a file's bytes to a picture,
// or an exception of the layer's family with the format's message.
#include "vcl/picture/DecodeOptions.h"
#include "vcl/picture/formats/Formats.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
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

// No file of a format read whole (bitmaps, icons, metafiles) needs more than this: the largest
// bitmap the pixel limit allows, with room for its headers and an icon's directory. A larger
// file is refused before it is read.
inline constexpr std::uint64_t kMaxPictureFileBytes = kMaxPixels * 4 + (std::uint64_t{1} << 20);

// A photo's pixels and its own size, which they may fall short of when the decode was asked to
// fit an area, or cover only a part of, held, when it was asked for the part of the picture that
// a centred placement shows.
struct TRaster {
    QImage image;
    QSize size;
    QRect held; // in the picture's own pixels; the whole picture when empty
};

// Upright by the EXIF orientation; at full size, or at the fewest eighths of it that cover the
// fit, or only as much of it at full size as a centred placement shows (the rows and columns
// beyond are decoded unshown, so that a damaged file fails as it would whole). Throws EJPEG with
// libjpeg's message number (also when the budget runs out).
TRaster DecodeJpeg(std::span<const std::uint8_t> bytes, const TDecodeOptions& options = {});
// The same, reading the file as the decoder goes.
TRaster DecodeJpegFile(int fd, const TDecodeOptions& options);

// A BMP file (Windows or OS/2 headers): the whole picture, or the part of it that a centred
// placement shows. Throws EInvalidGraphic("Bitmap image is not valid").
TRaster DecodeBitmap(std::span<const std::uint8_t> bytes, const TBudget& budget = {}, const TPlacement& placement = {});

// The system's standard icon size: icons are shown at it, and the entry closest to it is chosen.
inline constexpr int kStandardIconSize = 32;

struct TIconImage {
    QImage image; // the chosen entry's pixels, with transparency
    QSize size; // the chosen entry's size as its directory gives it (0 meaning 256)
};

// An ICO file: the entry closest to the standard icon size. Throws
// EInvalidGraphic("Icon image is not valid").
TIconImage DecodeIcon(std::span<const std::uint8_t> bytes, const TBudget& budget = {});

// An enhanced or placeable metafile, whatever its extension; its own size taken at dpi. Throws
// EInvalidGraphic("Metafile is not valid").
// It is played once before it is handed out (at the fit, else at its own size), which the budget
// bounds; the drawing keeps what it drew within its time, and a file that breaks the player while
// it draws is refused.
std::unique_ptr<TGraphic> DecodeMetafile(
    std::span<const std::uint8_t> bytes, double dpi, const TDecodeOptions& options = {});

// Whether the loader takes the formats of formats/Formats.h by their extensions (off unless
// the show's option turns it on; the five stay the only ones otherwise).
void TakeMoreFormats(bool on);
bool MoreFormatsTaken();

// A picture of one of those formats, decoded by the picture player at the size its placement
// shows it (ShownPictureSize), within the budget and the player's sandbox. Throws
// EInvalidGraphic(FormatInvalidMessage(format)).
std::unique_ptr<TGraphic> DecodeInPicturePlayer(
    std::span<const std::uint8_t> bytes, TFormat format, const TDecodeOptions& options = {});

} // namespace vcl::picture
