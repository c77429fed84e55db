#include "vcl/picture/RasterGraphic.h"

#include "vcl/picture/ScaledDrawing.h"

#include <algorithm>

#include <QPainter>

namespace vcl::picture {
namespace {

// Qt's raster engine hands a draw of this many rows or more that needs a conversion (a
// three-byte picture onto the four-byte screen) to a pool of threads, which it starts at the
// first such draw and lets go after half a minute without one: starting them costs more than
// the conversion of a screen's rows on the painting thread.
constexpr int kBandRows = 64;

// Pixel for pixel, in bands of rows that stay on the painting thread.
void DrawAtOwnSize(QPainter& painter, QPoint at, const QImage& image)
{
    for (int top = 0; top < image.height(); top += kBandRows) {
        const QRect band(0, top, image.width(), std::min(kBandRows, image.height() - top));
        painter.drawImage(at + band.topLeft(), image, band);
    }
}

} // namespace

TRasterGraphic::TRasterGraphic(QImage image)
    : image_(std::move(image)), size_(image_.size()), held_(QPoint(0, 0), size_)
{}

TRasterGraphic::TRasterGraphic(QImage image, QSize size, QRect held)
    : image_(std::move(image)), size_(size), held_(held.isEmpty() ? QRect(QPoint(0, 0), size) : held)
{}

int TRasterGraphic::Width() const
{
    return size_.width();
}

int TRasterGraphic::Height() const
{
    return size_.height();
}

QRect TRasterGraphic::HeldPart() const
{
    return held_;
}

void TRasterGraphic::PrepareDraw(QSize area) const
{
    if (!Whole() || area.isEmpty() || area == image_.size() || scaled_.size() == area) return;
    scaled_ = image_.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TRasterGraphic::Draw(QPainter& painter, const QRect& area) const
{
    if (area.isEmpty()) return;
    if (!Whole()) {
        // A part of the picture, where it lies in the area; at its own size, pixel for pixel.
        if (area.size() == size_) {
            DrawAtOwnSize(painter, area.topLeft() + held_.topLeft(), image_);
            return;
        }
        const double sx = static_cast<double>(area.width()) / size_.width();
        const double sy = static_cast<double>(area.height()) / size_.height();
        DrawScaled(painter,
            QRectF(area.x() + held_.x() * sx, area.y() + held_.y() * sy, held_.width() * sx, held_.height() * sy),
            image_);
        return;
    }
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        // A scaling painter (a high-DPI device) maps the area to other pixels: let it scale, unless
        // these are the picture's own (artwork made for the scale).
        DrawScaled(painter, QRectF(area), image_);
        return;
    }
    if (area.size() == image_.size()) {
        DrawAtOwnSize(painter, area.topLeft(), image_);
        return;
    }
    PrepareDraw(area.size());
    DrawAtOwnSize(painter, area.topLeft(), scaled_);
}

} // namespace vcl::picture
