/*
 * Turns pictures into the bytes of JPEG, BMP, ICO and PNG files, all returned in memory. JPEG goes
 * through libjpeg and PNG through Qt, while bitmaps and icons are put together by hand from shared
 * helpers that append to one buffer, so the order of the calls is the layout of the file. Sizes
 * and offsets are worked out before anything is written, and must match what the helpers then
 * append. Indexed pictures can also be turned into a QImage.
 */
#include "tools/artwork/Encoders.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <QBuffer>

#include <jpeglib.h>

namespace artwork {

namespace {

// Low byte first, as BMP and ICO files want it: 3780, or 0x0EC4, goes out as C4 0E. Bits above the
// sixteenth are dropped.
void Put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits: (120 + 31) /
// 32 is 4, times 4 gives 16 bytes, 15 of colour and one of padding.
int RowBytes(int width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

// BITMAPINFOHEADER; icons give twice the height, for the image and its mask.
void PutInfoHeader(Bytes& out, int width, int height, int bits, int colours, uint32_t imageSize)
{
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A positive height means the bottom row comes first, which is why the encoders walk y
    // downwards.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0); // no compression
    Put32(out, imageSize);
    Put32(out, 3780); // 96 dots per inch, in dots per metre
    Put32(out, 3780);
    Put32(out, static_cast<uint32_t>(colours));
    Put32(out, 0);
}

// Writes exactly the given number of entries, each as blue, green, red and a zero. A shorter
// palette is filled up with black and a longer one cut, so the size the caller reckoned with
// holds.
void PutPalette(Bytes& out, const std::vector<QRgb>& palette, size_t entries)
{
    for (size_t i = 0; i < entries; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<uint8_t>(qBlue(c)));
        out.push_back(static_cast<uint8_t>(qGreen(c)));
        out.push_back(static_cast<uint8_t>(qRed(c)));
        out.push_back(0);
    }
}

// One bit a pixel, set where the pixel is transparent, with the leftmost pixel in the top bit: x =
// 10 sets 0x20 in byte 1. The callback gets y counted from the top, though rows are written from
// the bottom.
void PutMask(Bytes& out, int width, int height, const std::function<bool(int, int)>& transparent)
{
    const int row = RowBytes(width, 1);
    for (int y = height - 1; y >= 0; --y) {
        Bytes bits(static_cast<size_t>(row), 0);
        for (int x = 0; x < width; ++x)
            if (transparent(x, y)) bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), bits.begin(), bits.end());
    }
}

void PutIconDirectory(Bytes& out, int width, int height, int colours, int bits, uint32_t size)
{
    Put16(out, 0);
    Put16(out, 1); // an icon
    Put16(out, 1); // one entry
    // One byte each: a side of 256 goes out as 0, which the icon format reads as 256.
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(colours));
    out.push_back(0);
    Put16(out, 1); // planes
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, size);
    // 6 bytes of directory header and 16 for the single entry.
    Put32(out, 22); // the entry's data follows the directory
}

} // namespace

Bytes EncodeJpeg(const QImage& picture, int quality)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // Compressing from memory into memory fails only on a fault of ours: give up loudly.
    errors.error_exit = [](j_common_ptr) {
        // libjpeg counts on error_exit not returning, so the handler has to end the process.
        std::fprintf(stderr, "glowra-artwork: JPEG compression failed\n");
        std::exit(1);
    };
    jpeg_create_compress(&info);
    // Starting from null makes jpeg_mem_dest allocate the buffer with malloc. It belongs to this
    // function, not to the compressor, so it is freed separately at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set first, and fills in the quality and sampling fields, so the calls
    // that change those have to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Colour at full resolution: teal script on white loses its edges to subsampled chroma.
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.density_unit = 1;
    info.X_density = info.Y_density = 96;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself; the loop has no counter of its own.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // buffer and size are final only once jpeg_finish_compress has run, and the bytes must be
    // copied before the free.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Bytes EncodeBitmap8(const TIndexedPicture& picture)
{
    const int row = RowBytes(picture.width, 8);
    const uint32_t imageSize = static_cast<uint32_t>(row * picture.height);
    // 1078 bytes: file header, info header and a palette that is always 256 entries long, however
    // few the picture has.
    const uint32_t dataAt = 14 + 40 + 256 * 4;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, dataAt + imageSize);
    Put32(out, 0);
    Put32(out, dataAt);
    PutInfoHeader(out, picture.width, picture.height, 8, 256, imageSize);
    PutPalette(out, picture.palette, 256);
    for (int y = picture.height - 1; y >= 0; --y) {
        const auto first = picture.indices.begin() + static_cast<ptrdiff_t>(y) * picture.width;
        out.insert(out.end(), first, first + picture.width);
        // Pads the row with zeros: a width of 5 gives rows of 8 bytes, so 3 are added.
        out.resize(out.size() + static_cast<size_t>(row - picture.width), 0);
    }
    return out;
}

Bytes EncodeBitmap24(const QImage& picture)
{
    // RGB32 keeps one QRgb a pixel, which is what lets the scan line be read as an array of them
    // below.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int row = RowBytes(rgb.width(), 24);
    const uint32_t imageSize = static_cast<uint32_t>(row * rgb.height());
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageSize);
    Put32(out, 0);
    Put32(out, 54);
    PutInfoHeader(out, rgb.width(), rgb.height(), 24, 0, imageSize);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(line[x])));
            out.push_back(static_cast<uint8_t>(qGreen(line[x])));
            out.push_back(static_cast<uint8_t>(qRed(line[x])));
        }
        out.resize(out.size() + static_cast<size_t>(row - rgb.width() * 3), 0);
    }
    return out;
}

// The image at four bits a pixel is followed by the mask. Indices must be below 16, or they spill
// into the neighbouring pixel, and transparent needs an entry for each pixel, unlike in ToImage.
// At 32 x 32 the image takes 512 bytes and the mask 128, so size is 40 + 64 + 512 + 128 = 744.
Bytes EncodeIcon4(const TIndexedPicture& picture)
{
    const int w = picture.width;
    const int h = picture.height;
    const uint32_t xorSize = static_cast<uint32_t>(RowBytes(w, 4) * h);
    const uint32_t andSize = static_cast<uint32_t>(RowBytes(w, 1) * h);
    const uint32_t size = 40 + 16 * 4 + xorSize + andSize;
    Bytes out;
    PutIconDirectory(out, w, h, 16, 4, size);
    PutInfoHeader(out, w, h * 2, 4, 0, xorSize + andSize);
    PutPalette(out, picture.palette, 16);
    const auto at = [&](int x, int y) {
        return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
    };
    for (int y = h - 1; y >= 0; --y) {
        Bytes bits(static_cast<size_t>(RowBytes(w, 4)), 0);
        for (int x = 0; x < w; ++x) {
            // Masked pixels hold black, so that the XOR step leaves the background as it was.
            const uint8_t index = picture.transparent[at(x, y)] ? 0 : picture.indices[at(x, y)];
            // Two pixels share a byte, the left one in the high half: indices 3 and 10 give 0x3A.
            bits[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    PutMask(out, w, h, [&](int x, int y) { return picture.transparent[at(x, y)]; });
    return out;
}

// Keeps the alpha channel and writes a mask as well. Only pixels with alpha 0 are masked; partly
// transparent ones count as opaque there. Colour rows need no padding, since four bytes a pixel
// always end on a multiple of four.
Bytes EncodeIcon32(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    const uint32_t xorSize = static_cast<uint32_t>(w * 4 * h);
    const uint32_t andSize = static_cast<uint32_t>(RowBytes(w, 1) * h);
    Bytes out;
    PutIconDirectory(out, w, h, 0, 32, 40 + xorSize + andSize);
    PutInfoHeader(out, w, h * 2, 32, 0, xorSize + andSize);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(line[x])));
            out.push_back(static_cast<uint8_t>(qGreen(line[x])));
            out.push_back(static_cast<uint8_t>(qRed(line[x])));
            out.push_back(static_cast<uint8_t>(qAlpha(line[x])));
        }
    }
    PutMask(out, w, h, [&](int x, int y) { return qAlpha(argb.pixel(x, y)) == 0; });
    return out;
}

Bytes EncodePng(const QImage& picture)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // save reports failure only through its result, so it is turned into an exception here instead
    // of returning incomplete bytes.
    if (!picture.save(&buffer, "PNG")) throw std::runtime_error("PNG encoding failed");
    return Bytes(data.begin(), data.end());
}

// An empty transparent list means that the whole picture is opaque. Each visible pixel's index
// must lie within the palette, as nothing fills up a short one here.
QImage ToImage(const TIndexedPicture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x);
            const bool clear = !picture.transparent.empty() && picture.transparent[i];
            // The alpha bits are forced on, so palette colours stored without alpha still come out
            // opaque.
            image.setPixel(x, y, clear ? 0u : (picture.palette[picture.indices[i]] | 0xFF000000u));
        }
    return image;
}

} // namespace artwork
