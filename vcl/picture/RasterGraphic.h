#pragma once
#include "vcl/picture/Graphic.h"

#include <QImage>
#include <QRect>

namespace vcl::picture {

// A bitmap or photo, drawn stretched over the whole area without regard to proportions.
class TRasterGraphic : public TGraphic {
public:
    explicit TRasterGraphic(QImage image);
    // size: the picture's own, which the pixels fall short of when they were decoded to fit an
    // area. held: the part of the picture the pixels are of (in its own pixels, at full size),
    // when they were decoded for the part a centred placement shows; empty for the whole.
    TRasterGraphic(QImage image, QSize size, QRect held = {});

    int Width() const override;
    int Height() const override;
    QRect HeldPart() const override;
    void Draw(QPainter& painter, const QRect& area) const override;
    // Scales the pixels for an area of this size ahead of drawing there (on a worker, say).
    void PrepareDraw(QSize area) const;

private:
    bool Whole() const { return held_ == QRect(QPoint(0, 0), size_); }

    QImage image_;
    QSize size_;
    QRect held_;
    // The slide show repaints the same picture at the same size many times; a large photo is
    // scaled once per target size, not once per repaint.
    mutable QImage scaled_;
};

} // namespace vcl::picture
