#pragma once
// The file formats the artwork is stored in, written byte by byte (JPEG through libjpeg), so that
// every header field is the one we chose.
#include <array>
#include <cstdint>
#include <vector>

#include <QImage>

namespace artwork {

using Bytes = std::vector<uint8_t>;

// A picture of palette indices, rows top to bottom.
struct TIndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;
    std::vector<uint8_t> indices;
    std::vector<bool> transparent; // for icons: the AND mask, true where the background shows
};

// Baseline JPEG, three components of 8 bits, full colour resolution, JFIF header.
Bytes EncodeJpeg(const QImage& picture, int quality);
// Uncompressed BMP with a 40-byte info header: 8 bits per pixel with a full 256-entry colour table,
// or 24 bits per pixel without one. Rows bottom-up, each padded to 4 bytes.
Bytes EncodeBitmap8(const TIndexedPicture& picture);
Bytes EncodeBitmap24(const QImage& picture);
// An icon file with one entry: a 4-bit image (16-entry colour table) and its AND mask.
Bytes EncodeIcon4(const TIndexedPicture& picture);
// An icon file with one entry of 32 bits per pixel (alpha in the fourth byte) and its AND mask.
Bytes EncodeIcon32(const QImage& picture);
// PNG of an ARGB picture, for where a desktop wants one.
Bytes EncodePng(const QImage& picture);

// The colours of an indexed picture, transparent pixels without alpha.
QImage ToImage(const TIndexedPicture& picture);

} // namespace artwork
