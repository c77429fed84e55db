#include "vcl/picture/MetafileGraphic.h"

#include "vcl/picture/Decoders.h"

#include "vcl/Exceptions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vcl::picture {
namespace {

constexpr double kUsualResolution = 96.0;
// Larger areas are played at this many pixels and scaled up by the painter (a 4K screen fits, in 32 MiB).
constexpr std::int64_t kMaxPlayedPixels = std::int64_t{1} << 23;

int Side(double inches, double dpi) {
    const double pixels = std::round(inches * dpi);
    return static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(kMaxMetafileSide)));
}

} // namespace

TMetafileGraphic::TMetafileGraphic(QSize size, std::unique_ptr<TMetafilePlayer> player, QImage played)
    : size_(size), player_(std::move(player)), played_(std::move(played)) {}

int TMetafileGraphic::Width() const { return size_.width(); }

int TMetafileGraphic::Height() const { return size_.height(); }

void TMetafileGraphic::Draw(QPainter& painter, const QRect& area) const {
    if (area.isEmpty())
        return;
    // The area in device pixels: a scaling painter (a high-DPI screen) gets a playing at its own
    // resolution, not one scaled up.
    const QSize pixels = painter.deviceTransform().mapRect(QRectF(area)).toAlignedRect().size();
    const QSize played = CappedRenderSize(pixels, kMaxPlayedPixels);
    if (played_.size() != played)
        played_ = player_->Render(played, TBudget()).image;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), played_);
    painter.restore();
}

double ScreenResolution() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInch();
    }
    return kUsualResolution;
}

QSize MetafilePixelSize(QSizeF inches, double dpi) {
    return QSize(Side(inches.width(), dpi), Side(inches.height(), dpi));
}

std::unique_ptr<TGraphic> DecodeMetafile(std::span<const std::uint8_t> bytes, double dpi, const TDecodeOptions& options) {
    TRecognizedMetafile metafile = RecognizeMetafile(bytes);
    const QSize size = MetafilePixelSize(metafile.inches, dpi);
    std::unique_ptr<TMetafilePlayer> player = metafile.kind == TMetafileKind::Enhanced
                                                  ? MakeEnhancedPlayer(std::move(metafile))
                                                  : MakePlaceablePlayer(std::move(metafile));
    // Played once here, at the size it will be drawn at when the caller knows it, else at its own.
    TPlayed played = player->Render(CappedRenderSize(options.fit.value_or(size), kMaxPlayedPixels), options.budget);
    if (!played.prepared)
        throw EInvalidGraphic(kMetafileInvalid);
    return std::make_unique<TMetafileGraphic>(size, std::move(player), std::move(played.image));
}

} // namespace vcl::picture
