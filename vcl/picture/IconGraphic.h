#pragma once
#include "vcl/picture/Graphic.h"

#include <QImage>
#include <QSize>

namespace vcl::picture {

// An icon, drawn at the standard icon size with its top-left corner at the area's, never
// stretched. Its size is that of the entry it was decoded from.
class TIconGraphic : public TGraphic {
public:
    TIconGraphic(const QImage& image, QSize size);

    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, const QRect& area) const override;

private:
    QImage drawn_; // already at the standard size, premultiplied for blending
    QSize size_;
};

} // namespace vcl::picture
