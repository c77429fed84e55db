#include "vcl/picture/RasterGraphic.h"

#include <QPainter>

namespace vcl::picture {

TRasterGraphic::TRasterGraphic(QImage image) : image_(std::move(image)) {}

int TRasterGraphic::Width() const { return image_.width(); }

int TRasterGraphic::Height() const { return image_.height(); }

void TRasterGraphic::Draw(QPainter& painter, const QRect& area) const {
    if (area.isEmpty())
        return;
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
    if (scaled_.size() != area.size())
        scaled_ = image_.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(area.topLeft(), scaled_);
}

} // namespace vcl::picture
