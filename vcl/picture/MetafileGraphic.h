#pragma once
#include "vcl/picture/Graphic.h"
#include "vcl/picture/MetafilePlaying.h"

#include <QImage>

#include <memory>

namespace vcl::picture {

// A metafile, played anew into every area of another size: drawn stretched over the whole area,
// never scaled as pixels, on a transparent background.
class TMetafileGraphic : public TGraphic {
public:
    // played: a first playing, at whatever size.
    TMetafileGraphic(QSize size, std::shared_ptr<const TSealedBytes> bytes, double dpi, QImage played);

    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, const QRect& area) const override;

private:
    QSize size_;
    std::shared_ptr<const TSealedBytes> bytes_;
    double dpi_;
    // The slide show repaints the same picture at the same size many times: the playing for the
    // last size is kept.
    mutable QImage played_;
};

// The screen's resolution in dots per inch, which a metafile's own size is taken at: the primary
// screen's logical resolution when a GUI application runs, otherwise the usual 96.
double ScreenResolution();

} // namespace vcl::picture
