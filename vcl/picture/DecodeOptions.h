#pragma once
#include "vcl/picture/Budget.h"

#include <QRect>
#include <QSize>

#include <optional>

namespace vcl::picture {

// How a picture will be drawn, when the caller knows it: a decoder may then keep only the pixels
// that drawing needs.
struct TPlacement {
    // Stretched over an area of these device pixels: a decoder may keep fewer pixels than the
    // picture has (never fewer than these in either direction), and the picture is made ready to
    // draw there.
    std::optional<QSize> fit;
    // At its own size, centred on an area of these device pixels (each half taken separately, so
    // that the picture's left is width / 2 - own width / 2): only the part that falls within the
    // area is kept, at full resolution.
    std::optional<QSize> centredOn;

    bool operator==(const TPlacement&) const = default;
};

// The part of a picture of size own that falls within an area of size area it is centred on.
QRect CentredPart(QSize own, QSize area);

// The pixels a picture of size own comes in from the picture player for this placement: the area
// it is stretched over, the part of it a centred placement shows, else the whole; each cut down,
// proportions kept, to what the player's pixels hold (metafile::kMaxShownPixels for a placement,
// metafile::kMaxPlayedPixels without one).
QSize ShownPictureSize(QSize own, const TPlacement& placement);

struct TDecodeOptions {
    // A decode that spends it gives up with its format's message.
    TBudget budget;
    TPlacement placement;
    // The screen's resolution, which a metafile's own size is taken at; asked of the screen when
    // absent (which only the interface thread may do).
    std::optional<double> dpi;
};

} // namespace vcl::picture
