/*
 * Scales the icon once, at construction, so that Draw only paints finished pixels, while the
 * reported size stays the one passed in.
 */
#include "vcl/picture/IconGraphic.h"

#include "vcl/picture/Decoders.h"

#include <QPainter>

namespace vcl::picture {

// Premultiplying before the smooth scaling keeps the hidden colours of transparent pixels from
// bleeding into the edges.
TIconGraphic::TIconGraphic(const QImage& image, QSize size)
    : drawn_(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(kStandardIconSize, kStandardIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
      size_(size)
{}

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
    painter.drawImage(QRect(area.topLeft(), drawn_.size()), drawn_);
}

} // namespace vcl::picture
