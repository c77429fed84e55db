// libFuzzer target for the metafile path: recognition, conversion and playing at two sizes.
// Every input must end in a picture or in the layer's exception; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/Graphic.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<vcl::TGraphic> graphic;
    try {
        graphic = vcl::picture::DecodeMetafile({data, size}, 96.0);
    } catch (const vcl::EInvalidGraphic&) {
        return 0;
    }
    // Small areas keep the runs fast; a second size makes the picture play again.
    for (const QSize area : {QSize(std::clamp(graphic->Width(), 1, 160), std::clamp(graphic->Height(), 1, 120)),
                             QSize(97, 61)}) {
        QImage canvas(area, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        graphic->Draw(painter, canvas.rect());
    }
    return 0;
}
