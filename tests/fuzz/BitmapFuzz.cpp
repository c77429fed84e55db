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
        const QImage image =
            vcl::picture::DecodeBitmap({data, size}, vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit));
        // A decode that returns must return pixels: a null picture would show as nothing at all.
        if (image.isNull()) std::abort();
    } catch (const vcl::EInvalidGraphic&) {}
    return 0;
}
