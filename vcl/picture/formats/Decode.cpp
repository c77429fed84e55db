#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <QTransform>

namespace vcl::picture {
namespace decode {

void CheckSize(std::uint64_t width, std::uint64_t height)
{
    // Either side alone may be at most the limit, so that the product cannot overflow.
    if (width == 0 || height == 0 || width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        throw EInvalidGraphic("size");
}

QSize UprightSize(QSize stored, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

QImage Upright(QImage stored, int orientation)
{
    // 5 transposes, 6 turns a quarter clockwise, 7 transposes the other way, 8 turns back.
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
    }
}

} // namespace decode

QImage DecodeFormat(std::span<const std::uint8_t> bytes, TFormat format, const TSized& sized)
{
    try {
        switch (format) {
        case TFormat::Png: return DecodePng(bytes, sized);
        case TFormat::Gif: return DecodeGif(bytes, sized);
        case TFormat::Tiff: return DecodeTiff(bytes, sized);
        case TFormat::WebP: return DecodeWebP(bytes, sized);
        case TFormat::Heic:
        case TFormat::Heif:
        case TFormat::Avif: return DecodeHeif(bytes, sized);
        }
    } catch (const EInvalidGraphic&) {
        // The decoders say what failed, for a debugger; the caller is told the format's message.
    } catch (const std::bad_alloc&) {
        // A picture within the limits whose decoding needs more memory than the player has.
    }
    throw EInvalidGraphic(FormatInvalidMessage(format));
}

} // namespace vcl::picture
