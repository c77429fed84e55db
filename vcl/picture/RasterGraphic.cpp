/*
 * Paints a bitmap over a target rectangle by one of three routes: the painter scales it when its
 * own transform does more than move, the pixels go out unchanged when the sizes match, and
 * otherwise a smoothly scaled copy is made once and reused.
 */
#include "vcl/picture/RasterGraphic.h"

#include <QPainter>

namespace vcl::picture {

TRasterGraphic::TRasterGraphic(QImage image) : image_(std::move(image)), size_(image_.size()) {}

TRasterGraphic::TRasterGraphic(QImage image, QSize size) : image_(std::move(image)), size_(size) {}

int TRasterGraphic::Width() const
{
    return size_.width();
}

int TRasterGraphic::Height() const
{
    return size_.height();
}

void TRasterGraphic::PrepareDraw(QSize area) const
{
    // scaled_ is written without a lock, so a call on a worker must finish before Draw runs.
    if (area.isEmpty() || area == image_.size() || scaled_.size() == area) return;
    scaled_ = image_.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TRasterGraphic::Draw(QPainter& painter, const QRect& area) const
{
    if (area.isEmpty()) return;
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        // A scaling painter (a high-DPI device) maps the area to other pixels: let it scale.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(area), image_);
        painter.restore();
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
