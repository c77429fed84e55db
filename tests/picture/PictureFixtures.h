#pragma once
// Small pictures made in the tests, and the helpers that load and look at them.
#include "tests/support/TempFolder.h"
#include "vcl/picture/Graphic.h"

#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace glowra::test {

using TBytes = std::vector<std::uint8_t>;

using testing_support::TempFolder;

// Writes the bytes to path, which it returns.
std::string WriteBytes(const std::string& path, const TBytes& bytes);

// Little-endian file building for the BMP and ICO fixtures.
class TByteWriter {
public:
    TByteWriter& U8(unsigned v);
    TByteWriter& U16(unsigned v);
    TByteWriter& U32(std::uint32_t v);
    TByteWriter& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    TByteWriter& Append(const TBytes& more);
    TBytes Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    TBytes bytes_;
};

enum class TJpegCoding {
    Baseline,
    Progressive,
    // Progressive with every coefficient refined bit by bit: some two thousand scans.
    ThousandsOfScans,
};

struct TJpegOptions {
    int quality = 100;
    TJpegCoding coding = TJpegCoding::Baseline;
    bool gray = false; // one component, the image's red channel
    bool cmyk = false; // the image's colours written as Adobe's inverted CMYK
    TBytes app1{}; // an APP1 segment's payload, written when not empty
    // The first component's sampling factors (2 by 2 is the 4:2:0 of cameras and phones).
    int hSampling = 1;
    int vSampling = 1;
};

// The bytes with values written over them from offset on.
TBytes Patched(TBytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> values);

// Encodes with libjpeg, 4:4:4 unless told otherwise, so that colours stay true block by block.
TBytes EncodeJpeg(const QImage& image, const TJpegOptions& options = {});

// A plain 24-bit bottom-up BMP file of the image.
TBytes EncodeBmp24(const QImage& image);

// The message of the vcl::Exception that loading raises, or "" when the file loads.
std::string LoadMessage(const std::string& path);

// Draws the picture into area of a canvas filled with background.
QImage Render(const vcl::TGraphic& graphic, QSize canvas, QRect area, QRgb background = 0xFF000000u);

// Each channel within tolerance.
bool Near(QRgb actual, QRgb expected, int tolerance);

} // namespace glowra::test
