// libFuzzer target for one of the picture player's decoders (GLOWRA_FUZZ_FORMAT names which),
// run in this process without the player's sandbox: the format's library behind our reading of
// it, the orientation and the size checks. Every input must end in a picture of the size the
// decoder said, or in EInvalidGraphic; the sanitizers catch the rest.
#include "vcl/Exceptions.h"
#include "vcl/picture/formats/Decode.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The player's address-space limit, as the allocator's: an allocation the player could not make
// fails here as well (an address-space limit cannot be set beside AddressSanitizer's shadow memory).
static_assert(vcl::picture::metafile::kPicturePlayerLimits.addressSpace >> 20 == 4737,
    "the options below give the player's limit");
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=4737";
}

namespace {

// Larger pictures are left undecoded here: decoding them only runs the libraries' loops over more
// rows, which the player's time limit bounds, and a run would spend its time on them.
constexpr std::int64_t kMostFuzzedPixels = std::int64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vcl::picture::TFormat;
    QSize said;
    try {
        const QImage image = vcl::picture::DecodeFormat({data, size}, TFormat::GLOWRA_FUZZ_FORMAT, [&](QSize upright) {
            said = upright;
            if (std::int64_t{upright.width()} * upright.height() > kMostFuzzedPixels)
                throw vcl::EInvalidGraphic("left undecoded");
        });
        if (image.size() != said || image.format() != QImage::Format_ARGB32_Premultiplied) std::abort();
    } catch (const vcl::EInvalidGraphic&) {}
    return 0;
}
