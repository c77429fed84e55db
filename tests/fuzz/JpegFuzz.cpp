// libFuzzer target for the JPEG decoder: libjpeg behind our error manager, the EXIF turn and the
// scaled decode. Every input must end in a picture or in EJPEG; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // As the slide show decodes: a picture that needs more time than a slide may take is refused.
    vcl::picture::TDecodeOptions options;
    options.budget = vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit);
    // The first byte is not part of the file: it picks the placement, none when zero, else an
    // area of 2^(high nibble) by 2^(low three bits) pixels, which the picture is centred on when
    // bit 3 is set and stretched over otherwise: that reaches every eighth of the scaled decode
    // and every cut of the centred one, for small pictures and large ones alike.
    if (data[0] != 0) {
        const QSize area(1 << (data[0] >> 4), 1 << (data[0] & 7));
        if (data[0] & 8) options.placement.centredOn = area;
        else options.placement.fit = area;
    }
    vcl::picture::TRaster raster;
    try {
        raster = vcl::picture::DecodeJpeg({data + 1, size - 1}, options);
    } catch (const vcl::EJPEG&) {
        return 0;
    }
    const QSize kept = raster.image.size();
    const QSize full = raster.size;
    if (raster.image.isNull() || kept.width() > full.width() || kept.height() > full.height()) std::abort();
    if (options.placement.centredOn) {
        // The part on the area, exactly as the whole decode has it there.
        const QRect seen = vcl::picture::CentredPart(full, *options.placement.centredOn);
        const QRect held = raster.held.isEmpty() ? QRect(QPoint(0, 0), full) : raster.held;
        if (!held.contains(seen) || kept != held.size()) std::abort();
        vcl::picture::TDecodeOptions whole;
        whole.budget = vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit);
        try {
            const QImage expected = vcl::picture::DecodeJpeg({data + 1, size - 1}, whole).image.copy(held);
            if (expected != raster.image.convertToFormat(expected.format())) std::abort();
        } catch (const vcl::EJPEG&) {
            // Only the time limit may tell the two apart: the whole decode does more work.
        }
        return 0;
    }
    // Fitted, the pixels kept are fewer that still cover the area (or the whole picture, where it
    // is smaller) in both directions.
    const QSize least = options.placement.fit ? options.placement.fit->boundedTo(full) : full;
    if (kept.width() < least.width() || kept.height() < least.height()) std::abort();
    return 0;
}
