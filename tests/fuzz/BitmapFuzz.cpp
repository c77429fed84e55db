// libFuzzer target for the BMP decoder (file header, then the DIB code that icons share). Every
// input must end in a picture or in EInvalidGraphic; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        // The slide show's budget: a picture that would take longer is refused, not waited for.
        const vcl::picture::TRaster whole =
            vcl::picture::DecodeBitmap({data, size}, vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit));
        // A decode that returns must return pixels: a null picture would show as nothing at all.
        if (whole.image.isNull()) std::abort();
        // Centred on a small area, only the part on it is kept, and it is the whole decode's.
        vcl::picture::TPlacement centred;
        centred.centredOn = QSize(7, 5);
        const vcl::picture::TRaster part = vcl::picture::DecodeBitmap(
            {data, size}, vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit), centred);
        const QRect seen = vcl::picture::CentredPart(whole.size, *centred.centredOn);
        if (part.held != seen || part.image.size() != seen.size()
            || part.image.convertToFormat(QImage::Format_ARGB32)
                   != whole.image.copy(seen).convertToFormat(QImage::Format_ARGB32))
            std::abort();
    } catch (const vcl::EInvalidGraphic&) {}
    return 0;
}
