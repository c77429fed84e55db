// libFuzzer target for the EXIF orientation reader. Its input is an APP1 segment's payload (from
// "Exif\0\0" on), as the JPEG decoder hands it over. It never throws; whatever the bytes, the
// answer must be one of the eight orientations.
#include "vcl/picture/ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int orientation = vcl::picture::ReadExifOrientation({data, size});
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
