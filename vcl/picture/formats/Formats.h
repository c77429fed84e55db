#pragma once
// The picture formats beyond bitmaps, photos, icons and metafiles, which the slide show takes only
// when asked to. Their libraries have a long history of memory-safety faults, so they are decoded
// in the picture player, a sandboxed program of its own (see ../metafile/Protocol.h for what the
// two processes say), never in the interface process.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vcl::picture {

// On the wire in the player's request: the values are the protocol's.
enum class TFormat : std::uint8_t {
    Png = 1,
    Gif = 2,
    Tiff = 3,
    WebP = 4,
    Heic = 5, // HEIF with HEVC pictures, as phones write them
    Heif = 6,
    Avif = 7, // HEIF with AV1 pictures
};

// By lower-case extension; none for an extension of the five or an unknown one.
inline std::optional<TFormat> FormatOfExtension(std::string_view lower)
{
    if (lower == "png") return TFormat::Png;
    if (lower == "gif") return TFormat::Gif;
    if (lower == "tif" || lower == "tiff") return TFormat::Tiff;
    if (lower == "webp") return TFormat::WebP;
    if (lower == "heic") return TFormat::Heic;
    if (lower == "heif") return TFormat::Heif;
    if (lower == "avif") return TFormat::Avif;
    return std::nullopt;
}

inline std::optional<TFormat> FormatOfWire(std::uint8_t value)
{
    return value >= 1 && value <= 7 ? std::optional(static_cast<TFormat>(value)) : std::nullopt;
}

// What a file of the format that cannot be shown is told with, as a bitmap's is.
inline const char* FormatInvalidMessage(TFormat format)
{
    switch (format) {
    case TFormat::Png: return "PNG image is not valid";
    case TFormat::Gif: return "GIF image is not valid";
    case TFormat::Tiff: return "TIFF image is not valid";
    case TFormat::WebP: return "WebP image is not valid";
    case TFormat::Heic: return "HEIC image is not valid";
    case TFormat::Heif: return "HEIF image is not valid";
    case TFormat::Avif: return "AVIF image is not valid";
    }
    return "Picture is not valid"; // not reached: every format is named above
}

// The file-list patterns of the formats, appended to the catalogue's own when they are taken.
inline constexpr const char* kMoreFormatsMask = "*.png;*.gif;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif";

} // namespace vcl::picture
