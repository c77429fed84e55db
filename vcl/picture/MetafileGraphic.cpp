#include "vcl/picture/MetafileGraphic.h"

#include "vcl/picture/Decoders.h"
#include "vcl/picture/metafile/Protocol.h"

#include "vcl/Exceptions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace vcl::picture {
namespace {

constexpr double kUsualResolution = 96.0;

} // namespace

TMetafileGraphic::TMetafileGraphic(QSize size, std::shared_ptr<const TSealedBytes> bytes, double dpi, QImage played)
    : size_(size), bytes_(std::move(bytes)), dpi_(dpi), played_(std::move(played))
{}

int TMetafileGraphic::Width() const
{
    return size_.width();
}

int TMetafileGraphic::Height() const
{
    return size_.height();
}

void TMetafileGraphic::Draw(QPainter& painter, const QRect& area) const
{
    if (area.isEmpty()) return;
    // The area in device pixels: a scaling painter (a high-DPI screen) gets a playing at its own
    // resolution, not one scaled up.
    const QSize pixels = painter.deviceTransform().mapRect(QRectF(area)).toAlignedRect().size();
    const QSize played = metafile::CappedRenderSize(pixels);
    if (played_.size() != played) {
        TPlayRequest request;
        request.dpi = dpi_;
        request.fit = pixels;
        played_ = PlayInPlayer(*bytes_, request).image;
        // A player that never said its size drew nothing: nothing is what this size shows.
        if (played_.isNull()) {
            played_ = QImage(played, QImage::Format_ARGB32_Premultiplied);
            played_.fill(Qt::transparent);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), played_);
    painter.restore();
}

double ScreenResolution()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInch();
    }
    return kUsualResolution;
}

std::unique_ptr<TGraphic> DecodeMetafile(std::span<const std::uint8_t> bytes, double dpi, const TDecodeOptions& options)
{
    auto sealed = std::make_shared<const TSealedBytes>(bytes);
    TPlayRequest request;
    request.dpi = dpi;
    request.fit = options.placement.fit;
    request.budget = options.budget;
    // Played once here, at the size it will be drawn at when the caller knows it, else at its own:
    // a file the player cannot play, or that breaks it while it draws, is refused at loading, not
    // shown as an empty picture.
    TPlaying playing = PlayInPlayer(*sealed, request);
    if (!playing.prepared || playing.broke) throw EInvalidGraphic(metafile::kMetafileInvalid);
    return std::make_unique<TMetafileGraphic>(playing.own, std::move(sealed), dpi, std::move(playing.image));
}

} // namespace vcl::picture
