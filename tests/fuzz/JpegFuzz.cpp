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
    // The first byte is not part of the file: it picks the area to fit, none when zero, else
    // 2^(high nibble) by 2^(low nibble) pixels, which reaches every eighth of the scaled decode for
    // small pictures and large ones alike.
    if (data[0] != 0) options.fit = QSize(1 << (data[0] >> 4), 1 << (data[0] & 15));
    vcl::picture::TRaster raster;
    try {
        raster = vcl::picture::DecodeJpeg({data + 1, size - 1}, options);
    } catch (const vcl::EJPEG&) {
        return 0;
    }
    // The pixels kept are the whole picture or, with an area, fewer that still cover it (or the
    // whole picture, where it is smaller) in both directions.
    const QSize kept = raster.image.size();
    const QSize full = raster.size;
    const QSize least = options.fit ? options.fit->boundedTo(full) : full;
    if (raster.image.isNull() || kept.width() > full.width() || kept.height() > full.height()
        || kept.width() < least.width() || kept.height() < least.height())
        std::abort();
    return 0;
}
