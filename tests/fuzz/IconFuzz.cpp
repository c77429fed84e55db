// libFuzzer target for the ICO decoder: the directory, the choice of entry, and the entry itself
// (our DIB code, or Qt's PNG reader behind our header check). Every input must end in a picture
// or in EInvalidGraphic; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        // The slide show's budget: a picture that would take longer is refused, not waited for.
        const vcl::picture::TIconImage icon =
            vcl::picture::DecodeIcon({data, size}, vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit));
        // A decode that returns must return pixels: a null picture would show as nothing at all.
        if (icon.image.isNull()) std::abort();
    } catch (const vcl::EInvalidGraphic&) {}
    return 0;
}
