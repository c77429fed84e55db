#pragma once
// Metafiles: recognition of the two kinds by content, and the players that draw them into pixels.
// Recognition is strict about sizes and bounds and hands the players a copy they can trust: whole
// records only, each inside the copy, ending in an end-of-file record.
#include "vcl/picture/Budget.h"
#include "vcl/picture/PlayGuard.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vcl::picture {

inline constexpr const char* kMetafileInvalid = "Metafile is not valid";

// No side of a metafile's own size exceeds this many pixels, whatever its header claims (about
// eight metres at the usual screen resolution).
inline constexpr int kMaxMetafileSide = 1 << 15;

enum class TMetafileKind { Enhanced, Placeable };

struct TRecognizedMetafile {
    TMetafileKind kind = TMetafileKind::Enhanced;
    // The picture's own size in inches: the enhanced header's frame, or the placeable header's
    // bounding box over its units per inch.
    QSizeF inches;
    // The records the player gets: enhanced, the header record first; placeable, the placeable
    // header, the metafile header, then the records.
    std::vector<std::uint8_t> playable;
    // Enhanced only: the frame in the coordinates of the SVG that the converter writes. (libwmf
    // maps the window's origin to 0 but not its extent: an old-style drawing is shown by the
    // extent its records cover, which libwmf's first pass finds.)
    QRectF frameInDrawing;
    // Enhanced only: the drawing is in EMF+ records alone, with no plain records to fall back on
    // (the playable copy then holds plain records translated from them).
    bool emfPlusOnly = false;
};

// Throws EInvalidGraphic("Metafile is not valid") for anything but an enhanced metafile or an
// old-style metafile behind a placeable header with its key and a correct checksum.
TRecognizedMetafile RecognizeMetafile(std::span<const std::uint8_t> bytes);

// Draws a recognised metafile into pixels of a given size, the picture stretched over all of
// them, on a transparent background. Not prepared: the library cannot play the records (the
// converter refused them, or ran out of time).
class TMetafilePlayer {
public:
    virtual ~TMetafilePlayer() = default;
    virtual TPlayed Render(QSize size, const TBudget& budget) const = 0;
};

// The placeable player makes a first pass over the records here; the enhanced one converts at
// every playing. The loader plays the picture once before it hands it out, so that a file the
// library cannot play is refused at loading, not at drawing. Both throw EInvalidGraphic.
std::unique_ptr<TMetafilePlayer> MakeEnhancedPlayer(TRecognizedMetafile metafile);
std::unique_ptr<TMetafilePlayer> MakePlaceablePlayer(TRecognizedMetafile metafile);

// The size of the pixels a player is asked for: the target itself when it is small enough,
// otherwise the largest size of the same proportions within the budget of pixels (so that a
// hostile frame cannot make a player allocate gigabytes).
QSize CappedRenderSize(QSize target, std::int64_t maxPixels);

} // namespace vcl::picture
