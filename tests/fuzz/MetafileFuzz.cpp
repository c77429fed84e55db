// libFuzzer target for the metafile player's own code, run in this process without its sandbox:
// recognition, EMF+ translation, conversion, parse and drawing, at two sizes. Every input must
// end in a picture or in the layer's exception; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/metafile/Metafile.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small areas keep the runs fast: the first at the picture's own proportions, the second at
    // a size of its own.
    const auto play = [&](std::optional<QSize> fit) {
        vcl::picture::PlayMetafile(
            {data, size}, 96.0, fit,
            [](QSize, QSize played) {
                QImage image(std::clamp(played.width(), 1, 160), std::clamp(played.height(), 1, 120),
                    QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                return image;
            },
            [] {});
    };
    try {
        play(std::nullopt);
        play(QSize(97, 61));
    } catch (const vcl::EInvalidGraphic&) {}
    return 0;
}
