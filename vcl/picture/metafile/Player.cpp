/*
 * Recognises a metafile, then has the player for its kind draw into an image the caller supplies.
 * Recognition comes first because the picture's own size is worked out from it. The canvas gets
 * that size and the capped one to play at.
 */
#include "vcl/picture/metafile/Metafile.h"

#include "vcl/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace vcl::picture {

QSize MetafilePixelSize(QSizeF inches, double dpi)
{
    const auto side = [dpi](double length) {
        const double pixels = std::round(length * dpi);
        // Clamped while still a double, so the cast cannot overflow: at 96 dpi, 1000 inches gives
        // 32768 and 0.001 gives 1.
        return static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(kMaxMetafileSide)));
    };
    return QSize(side(inches.width()), side(inches.height()));
}

void PlayMetafile(std::span<const std::uint8_t> bytes, double dpi, std::optional<QSize> fit,
    const std::function<QImage(QSize own, QSize played)>& canvas, const std::function<void()>& ready)
{
    TRecognizedMetafile metafile = RecognizeMetafile(bytes);
    const QSize own = MetafilePixelSize(metafile.inches, dpi);
    // One of the two moves is made.
    const std::unique_ptr<TMetafilePlayer> player = metafile.kind == TMetafileKind::Enhanced
                                                        ? MakeEnhancedPlayer(std::move(metafile))
                                                        // cppcheck-suppress accessMoved
                                                        : MakePlaceablePlayer(std::move(metafile));
    QImage image = canvas(own, CappedRenderSize(fit.value_or(own)));
    // A refused canvas ends like an invalid file, before anything is drawn.
    if (image.isNull()) throw EInvalidGraphic(kMetafileInvalid);
    player->Play(image, ready);
}

} // namespace vcl::picture
