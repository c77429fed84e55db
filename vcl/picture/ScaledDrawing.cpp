/*
 * Chooses between copying and smoothing by mapping the target through the painter's device
 * transform and comparing the resulting rectangle with the image's own size.
 */
#include "vcl/picture/ScaledDrawing.h"

#include <cmath>

namespace vcl::picture {

bool MapsOntoPixels(const QPainter& painter, const QRectF& target, QSize pixels)
{
    const QTransform& transform = painter.deviceTransform();
    // Under rotation or shear mapRect gives only a bounding box, whose size proves nothing about
    // pixels.
    if (transform.type() > QTransform::TxScale) return false;
    const QRectF device = transform.mapRect(target);
    // Scaled by 1.5, a 200-wide target at x 10 becomes 300 wide at 15, a match for 300 pixels; at
    // x 11 it would start at 16.5 and fail.
    return device == QRectF(QPointF(std::round(device.x()), std::round(device.y())), QSizeF(pixels));
}

bool MapsOntoMorePixels(const QPainter& painter, const QRectF& target, QSize pixels)
{
    const QRectF device = painter.deviceTransform().mapRect(target);
    return device.width() > pixels.width() || device.height() > pixels.height();
}

void DrawScaled(QPainter& painter, const QRectF& target, const QImage& image)
{
    painter.save();
    // Smoothing a mapping of pixel onto pixel could only blur it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !MapsOntoPixels(painter, target, image.size()));
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace vcl::picture
