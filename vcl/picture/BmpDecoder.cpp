#include "vcl/picture/Decoders.h"

#include "vcl/picture/ByteReader.h"
#include "vcl/picture/Dib.h"

namespace vcl::picture {

namespace {
constexpr std::uint64_t kFileHeaderSize = 14;
}

TRaster DecodeBitmap(std::span<const std::uint8_t> bytes, const TBudget& budget, const TPlacement& placement)
{
    const TByteReader reader(bytes, kBitmapInvalid);
    // The file header's size field is often wrong and is not needed; the pixel offset is.
    reader.Require(reader.Has(0, kFileHeaderSize) && bytes[0] == 'B' && bytes[1] == 'M');
    TDibSource source{.headerOffset = kFileHeaderSize, .pixelOffset = reader.U32(10)};
    if (!placement.fit) source.centredOn = placement.centredOn;
    return DecodeDib(reader, source, budget);
}

} // namespace vcl::picture
