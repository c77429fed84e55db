/*
 * Makes an icon's pixels ready once, at construction, so that drawing only chooses between the
 * standard-size copy and the entry's own pixels.
 */
#include "vcl/picture/IconGraphic.h"

#include "vcl/picture/Decoders.h"
#include "vcl/picture/ScaledDrawing.h"

#include <QPainter>

namespace vcl::picture {

TIconGraphic::TIconGraphic(const QImage& image, QSize size)
    : drawn_(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(kStandardIconSize, kStandardIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
      size_(size)
{
    // One side over the standard is enough; otherwise own_ stays null and Draw always uses drawn_.
    if (image.width() > kStandardIconSize || image.height() > kStandardIconSize)
        own_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int TIconGraphic::Width() const
{
    return size_.width();
}

int TIconGraphic::Height() const
{
    return size_.height();
}

void TIconGraphic::Draw(QPainter& painter, const QRect& area) const
{
    // Only the area's corner counts: its width and height are ignored, and the icon may reach past
    // them.
    const QRect standard(area.topLeft(), drawn_.size());
    if (!own_.isNull() && MapsOntoMorePixels(painter, standard, drawn_.size())) {
        DrawScaled(painter, standard, own_);
        return;
    }
    painter.drawImage(standard, drawn_);
}

} // namespace vcl::picture
