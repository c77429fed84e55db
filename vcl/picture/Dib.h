#pragma once
// The device-independent bitmap that both BMP files and icon entries hold: an info header, an
// optional colour table and the pixels.
#include "vcl/picture/Budget.h"
#include "vcl/picture/ByteReader.h"
#include "vcl/picture/DecodeOptions.h"
#include "vcl/picture/Decoders.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace vcl::picture {

struct TDibSource {
    std::uint64_t headerOffset = 0;
    // Where the pixels start: a BMP file says so in its file header; in an icon entry they follow
    // the colour table.
    std::optional<std::uint64_t> pixelOffset{};
    // An icon's header counts the colour image and its AND mask in its height; the mask (or the
    // alpha bytes of 32-bit entries) makes pixels transparent.
    bool icon = false;
    // Set: only the part of the picture that falls within an area of this size it is centred on
    // is kept (never for icons).
    std::optional<QSize> centredOn{};
};

// Decodes the DIB: its pixels (of the part kept), its own size and the part held. Every fault, and
// a spent budget, throws EInvalidGraphic with the reader's message.
TRaster DecodeDib(const TByteReader& reader, const TDibSource& source, const TBudget& budget);

} // namespace vcl::picture
