#pragma once
// The device-independent bitmap that both BMP files and icon entries hold: an info header, an
// optional colour table and the pixels.
#include "vcl/picture/Budget.h"
#include "vcl/picture/ByteReader.h"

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
};

// Decodes the DIB; every fault, and a spent budget, throws EInvalidGraphic with the reader's message.
QImage DecodeDib(const TByteReader& reader, const TDibSource& source, const TBudget& budget);

} // namespace vcl::picture
