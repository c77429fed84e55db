#include "vcl/picture/RasterGraphic.h"

#include "vcl/picture/ScaledDrawing.h"

#include <QPainter>

namespace vcl::picture {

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
            painter.drawImage(area.topLeft() + held_.topLeft(), image_);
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
        painter.drawImage(area.topLeft(), image_);
        return;
    }
    PrepareDraw(area.size());
    painter.drawImage(area.topLeft(), scaled_);
}

} // namespace vcl::picture
