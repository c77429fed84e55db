/*
 * Builds picture files in memory whose headers claim the caller's size whatever the data behind
 * them holds. The bitmap is written field by field through the little-endian helpers. The JPEG
 * begins as a real 16 x 16 one from libjpeg, whose segments are then walked to patch the frame's
 * size and to end the file soon after the scan header. WriteBytes puts either result on disk.
 */
#include "tests/support/CraftedPictures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace testing_support {
namespace {

// Low byte first, as bitmap headers store numbers: 0x1234 goes out as 34 12.
void PutU16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// A small grey baseline JPEG from libjpeg's own encoder.
std::vector<std::uint8_t> SmallJpeg()
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(16 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied before the free below: jpeg_mem_dest allocated the buffer, and destroying the
    // compressor leaves it to the caller.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> EndOnlyRle8Bitmap(int width, int height)
{
    constexpr std::uint32_t kHeaders = 14 + 40;
    constexpr std::uint32_t kPalette = 256 * 4;
    std::vector<std::uint8_t> out{'B', 'M'};
    // The whole file's size: 54 bytes of headers, 1024 of palette and 2 of data make 1080,
    // whatever width and height say.
    PutU32(out, kHeaders + kPalette + 2);
    PutU32(out, 0);
    PutU32(out, kHeaders + kPalette);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 1);  // run-length, eight bits
    PutU32(out, 2);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 256);
    PutU32(out, 0);
    for (unsigned i = 0; i < 256; ++i) PutU32(out, i * 0x010101u);
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}

std::vector<std::uint8_t> CutShortHugeJpeg(int width, int height)
{
    std::vector<std::uint8_t> jpeg = SmallJpeg();
    // Past the start-of-image marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const unsigned marker = jpeg[at + 1];
        // Big-endian, counting its own two bytes but not the marker's two, hence the step of 2 +
        // length to the next segment.
        const std::size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
        if (marker == 0xC0) {
            // Height comes before width here, each in two big-endian bytes: 1000 becomes 03 E8.
            // Neither can exceed 65535.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
        }
        if (marker == 0xDA) {
            jpeg.resize(at + 2 + length + 8);  // the scan's header and a few bytes of its data
            return jpeg;
        }
        at += 2 + length;
    }
    throw std::runtime_error("libjpeg wrote no scan");
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testing_support
