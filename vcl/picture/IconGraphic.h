#pragma once
#include "vcl/picture/Graphic.h"

#include <QImage>
#include <QSize>

namespace vcl::picture {

// An icon, drawn at the standard icon size with its top-left corner at the area's, never
// stretched. Its size is that of the entry it was decoded from. Where the painter maps the standard
// size onto more pixels (a scaled screen), an entry larger than the standard size is drawn from
// its own pixels.
class TIconGraphic : public TGraphic {
public:
    TIconGraphic(const QImage& image, QSize size);

    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, const QRect& area) const override;

private:
    QImage drawn_; // already at the standard size, premultiplied for blending
    QImage own_; // the entry's pixels when there are more than the standard size's; else null
    QSize size_;
};

} // namespace vcl::picture
