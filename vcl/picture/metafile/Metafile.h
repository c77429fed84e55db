#pragma once
// Metafiles: recognition of the two kinds by content, and the players that draw them into pixels.
// Recognition is strict about sizes and bounds and hands the players a copy they can trust: whole
// records only, each inside the copy, ending in an end-of-file record.
#include "vcl/picture/metafile/Protocol.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vcl::picture {

using metafile::CappedRenderSize;
using metafile::kMaxMetafileSide;
using metafile::kMetafileInvalid;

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

// Draws a recognised metafile into pixels, the picture stretched over all of them, on the
// transparent background they start with. Prepares first (converts, parses) and calls ready()
// once it can draw; a playing that never calls it could not play the records.
class TMetafilePlayer {
public:
    virtual ~TMetafilePlayer() = default;
    virtual void Play(QImage& image, const std::function<void()>& ready) const = 0;
};

// The placeable player makes a first pass over the records here, and throws
// EInvalidGraphic("Metafile is not valid") for what libwmf cannot scan.
std::unique_ptr<TMetafilePlayer> MakeEnhancedPlayer(TRecognizedMetafile metafile);
std::unique_ptr<TMetafilePlayer> MakePlaceablePlayer(TRecognizedMetafile metafile);

// The picture's own size in pixels at dpi, each side at least 1 and at most kMaxMetafileSide.
QSize MetafilePixelSize(QSizeF inches, double dpi);

// The player's whole work on one file: recognised, sized (at the fit, else at its own size,
// capped), and drawn into the pixels that canvas(own size, played size) hands out. Throws
// EInvalidGraphic("Metafile is not valid").
void PlayMetafile(std::span<const std::uint8_t> bytes, double dpi, std::optional<QSize> fit,
    const std::function<QImage(QSize own, QSize played)>& canvas, const std::function<void()>& ready);

} // namespace vcl::picture
