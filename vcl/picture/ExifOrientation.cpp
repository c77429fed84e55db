/*
 * Finds the orientation tag by walking the first directory of an EXIF block's TIFF structure. The
 * APP1 entry point insists on the "Exif" header and strips it, then hands the rest to the TIFF
 * one, which takes data with or without it. Malformed or absent data gives 1, so a caller needs no
 * error path.
 */
#include "vcl/picture/ExifOrientation.h"

#include <QTransform>

#include <cstring>

namespace vcl::picture {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::size_t kIfdEntrySize = 12;

// TIFF reads in the byte order the header names; every read is checked against the bounds.
class TTiffReader {
public:
    TTiffReader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        // Subtracting after the first test keeps a huge offset plus length from wrapping around.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // Checks no bounds itself: the caller tests them first. Bytes 12 01 in little-endian order are
    // taken last to first, giving 0x0112.
    std::uint32_t Read(std::uint64_t offset, int length) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < length; ++i) {
            const std::uint32_t byte = bytes_[offset + (bigEndian_ ? i : length - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

bool HasExifHeader(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof kExifHeader && std::memcmp(bytes.data(), kExifHeader, sizeof kExifHeader) == 0;
}

} // namespace

int ReadExifOrientation(std::span<const std::uint8_t> app1)
{
    return HasExifHeader(app1) ? ReadTiffOrientation(app1.subspan(sizeof kExifHeader)) : 1;
}

int ReadTiffOrientation(std::span<const std::uint8_t> tiff)
{
    if (HasExifHeader(tiff)) tiff = tiff.subspan(sizeof kExifHeader);
    if (tiff.size() < 8) return 1;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
    const TTiffReader reader(tiff, bigEndian);
    if (reader.Read(2, 2) != 42) return 1;
    const std::uint64_t ifd = reader.Read(4, 4);
    if (!reader.Has(ifd, 2)) return 1;
    const std::uint32_t count = reader.Read(ifd, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + i * kIfdEntrySize;
        if (!reader.Has(entry, kIfdEntrySize)) return 1;
        if (reader.Read(entry, 2) != kOrientationTag) continue;
        const std::uint32_t type = reader.Read(entry + 2, 2);
        std::uint32_t value = 0;
        // The value sits inside the entry, and a short fills only the first two of its four bytes.
        // Reading all four of a big-endian 6 would give 0x00060000.
        if (type == kTypeShort) value = reader.Read(entry + 8, 2);
        else if (type == kTypeLong) value = reader.Read(entry + 8, 4);
        // The first orientation entry decides, even when its value is out of range.
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace vcl::picture
