// BMP files: the layouts a bitmap may come in, pixel for pixel, and the faults that make one
// invalid. Each fixture is a few bytes built here.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <optional>

namespace glowra::test {
namespace {

// Opaque colours: the decoded pixels are compared as whole ARGB values, so an alpha other than
// 0xFF fails a case even when the colour is right.
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Values of the info header's compression field. Only the bitfields one puts channel masks between
// the header and the palette.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// The defaults describe an uncompressed 24-bit file, so a case names just the fields in which it
// differs. Nothing is checked here, which lets the fault cases build headers that contradict their
// data.
struct TBitmapHeader {
    std::int32_t width = 0;
    // Positive for rows stored bottom-up, negative for top-down; the picture's height is the
    // absolute value.
    std::int32_t height = 0;
    int bpp = 24;
    std::uint32_t compression = kBiRgb;
    std::vector<std::uint32_t> masks{}; // after the header, for bitfields
    std::vector<QRgb> palette{};
    // A value other than 0 goes into the header as it is, so a file can claim more colours than it
    // carries.
    std::uint32_t colorsUsed = 0; // 0: the palette's own length
    int planes = 1;
};

// A BMP with a 40-byte header: file header, info header, masks, palette, then pixels.
TBytes Bitmap(const TBitmapHeader& h, const TBytes& pixels)
{
    // The pixels start after 14 bytes of file header, 40 of info header and four for each mask and
    // palette entry: 54 for plain 24-bit, 66 with three masks, 62 with two colours.
    const auto offBits = static_cast<std::uint32_t>(54 + 4 * h.masks.size() + 4 * h.palette.size());
    TByteWriter file;
    file.U8('B').U8('M').U32(offBits + static_cast<std::uint32_t>(pixels.size())).U32(0).U32(offBits);
    file.U32(40).I32(h.width).I32(h.height).U16(h.planes).U16(h.bpp).U32(h.compression);
    // The image size field is the true length of the pixel bytes, even where the width and height
    // claim more.
    file.U32(static_cast<std::uint32_t>(pixels.size())).U32(2835).U32(2835);
    file.U32(h.colorsUsed ? h.colorsUsed : static_cast<std::uint32_t>(h.palette.size())).U32(0);
    for (std::uint32_t mask : h.masks) file.U32(mask);
    // Palette entries are stored blue first with a zero fourth byte, so the alpha of the QRgb is
    // dropped.
    for (QRgb colour : h.palette) file.U8(qBlue(colour)).U8(qGreen(colour)).U8(qRed(colour)).U8(0);
    return file.Append(pixels).Bytes();
}

// Two rows of two 24-bit pixels, stored row by row with their padding to four bytes.
const TBytes kTwoRows24 = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, // blue, green
    0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}; // red, white

TEST(BitmapDecoder, LayoutsDecodePixelForPixel)
{
    // Samples are packed from the high bits down: 0x12 0x10 gives indices 1, 2, 1. The 16-bit
    // values are little-endian, so 0x00 0x7C is 0x7C00, full red in 5-5-5. In the delta case, 1 1
    // writes red at x 0, 0 2 1 0 moves on to x 2, 1 2 writes green and 0 0 ends the row; then 0 3
    // copies 2, 1, 2 and a padding byte keeps the literal run even. Unwritten pixels are expected
    // in colour 0, here black.
    const struct {
        const char* name;
        TBytes file;
        std::vector<std::vector<QRgb>> rows; // the picture as shown, top row first
    } cases[] = {
        {"24-bit bottom-up", Bitmap({.width = 2, .height = 2}, kTwoRows24), {{kRed, kWhite}, {kBlue, kGreen}}},
        {"24-bit top-down", Bitmap({.width = 2, .height = -2}, kTwoRows24), {{kBlue, kGreen}, {kRed, kWhite}}},
        {"1-bit with white at index 0",
            Bitmap({.width = 3, .height = 1, .bpp = 1, .palette = {kWhite, kBlack}}, {0b01000000, 0, 0, 0}),
            {{kWhite, kBlack, kWhite}}},
        {"4-bit", Bitmap({.width = 3, .height = 1, .bpp = 4, .palette = {kBlack, kRed, kGreen}}, {0x12, 0x10, 0, 0}),
            {{kRed, kGreen, kRed}}},
        {"8-bit, index beyond a short palette is black",
            Bitmap({.width = 2, .height = 1, .bpp = 8, .palette = {kBlue, kRed}}, {1, 7, 0, 0}), {{kRed, kBlack}}},
        {"16-bit default 5-5-5", Bitmap({.width = 2, .height = 1, .bpp = 16}, {0x00, 0x7C, 0x1F, 0x00}),
            {{kRed, kBlue}}},
        {"16-bit 5-6-5 bitfields",
            Bitmap({.width = 2, .height = 1, .bpp = 16, .compression = kBiBitfields, .masks = {0xF800, 0x07E0, 0x001F}},
                {0xE0, 0x07, 0xFF, 0xFF}),
            {{kGreen, kWhite}}},
        {"32-bit bitfields with red in the low byte",
            Bitmap({.width = 2,
                       .height = 1,
                       .bpp = 32,
                       .compression = kBiBitfields,
                       .masks = {0x000000FF, 0x0000FF00, 0x00FF0000}},
                {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}),
            {{kRed, kBlue}}},
        // Bottom row: red, skipped by a delta, green, never written; top row: a literal run.
        {"RLE8 with a delta",
            Bitmap({.width = 4, .height = 2, .bpp = 8, .compression = kBiRle8, .palette = {kBlack, kRed, kGreen}},
                {1, 1, 0, 2, 1, 0, 1, 2, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1}),
            {{kGreen, kRed, kGreen, kBlack}, {kRed, kBlack, kGreen, kBlack}}},
        {"RLE4 run of two alternating colours",
            Bitmap({.width = 5, .height = 1, .bpp = 4, .compression = kBiRle4, .palette = {kBlack, kRed, kBlue}},
                {5, 0x12, 0, 1}),
            {{kRed, kBlue, kRed, kBlue, kRed}}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file; the graphic is loaded afresh from it.
        const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "layout.bmp", c.file));
        const int height = static_cast<int>(c.rows.size());
        const int width = static_cast<int>(c.rows[0].size());
        ASSERT_EQ(graphic->Width(), width);
        ASSERT_EQ(graphic->Height(), height);
        // Drawn at its own size, so one drawn pixel stands for one decoded pixel. The last
        // argument is a colour no case expects, so a pixel that shows it fails.
        const QImage shown = Render(*graphic, QSize(width, height), QRect(0, 0, width, height), 0xFF123456u);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) EXPECT_EQ(shown.pixel(x, y), c.rows[y][x]) << "at " << x << "," << y;
    }
}

TEST(BitmapDecoder, FaultyFilesAreNotValid)
{
    TempFolder folder;
    // A sound picture in another format, so its content alone gives no reason to fail.
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(QColor(Qt::red));
    // The numbers behind some faults: the cut data holds 9 of the 16 bytes two padded rows need;
    // 70 bytes are 54 of headers and 16 of pixels; masks 0xF800 and 0x0FE0 share bit 0x0800; the
    // run of 3 meets a width of 2; the delta moves two rows on in a picture of one; the literal
    // run announces 6 pixels and brings 2; the stream without an end code stops after one row of
    // four.
    const struct {
        const char* name;
        TBytes file;
    } cases[] = {
        // The extension picks the decoder, never the content.
        {"a JPEG named .bmp", EncodeJpeg(photo)},
        {"only the file header", TBytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
        {"pixel data cut short", Bitmap({.width = 2, .height = 2}, TBytes(kTwoRows24.begin(), kTwoRows24.begin() + 9))},
        {"two planes", Bitmap({.width = 2, .height = 2, .planes = 2}, kTwoRows24)},
        {"3 bits per pixel", Bitmap({.width = 2, .height = 2, .bpp = 3}, kTwoRows24)},
        {"zero width", Bitmap({.width = 0, .height = 2}, kTwoRows24)},
        {"negative width", Bitmap({.width = -2, .height = 2}, kTwoRows24)},
        // Headers that claim more than the file holds are refused before anything is allocated.
        {"16384 x 4096 pixels in 70 bytes", Bitmap({.width = 1 << 14, .height = 1 << 12}, kTwoRows24)},
        {"a colour table larger than the file",
            Bitmap({.width = 2, .height = 1, .bpp = 8, .palette = {kRed}, .colorsUsed = 100000000}, {0, 0, 0, 0})},
        {"a valid run-length stream over 2^29 pixels",
            Bitmap({.width = 1 << 15, .height = 1 << 14, .bpp = 8, .compression = kBiRle8, .palette = {kRed}}, {0, 1})},
        {"overlapping bitfields",
            Bitmap({.width = 2, .height = 1, .bpp = 16, .compression = kBiBitfields, .masks = {0xF800, 0x0FE0, 0x001F}},
                {0, 0, 0, 0})},
        {"RLE8 run past the end of its row",
            Bitmap({.width = 2, .height = 1, .bpp = 8, .compression = kBiRle8, .palette = {kRed}}, {3, 0, 0, 1})},
        {"RLE8 delta below the picture",
            Bitmap({.width = 2, .height = 1, .bpp = 8, .compression = kBiRle8, .palette = {kRed}},
                {0, 2, 0, 2, 1, 0, 0, 1})},
        {"RLE8 literal run cut short",
            Bitmap({.width = 8, .height = 1, .bpp = 8, .compression = kBiRle8, .palette = {kRed}}, {0, 6, 0, 0})},
        {"RLE8 stopping halfway without its end code",
            Bitmap({.width = 2, .height = 4, .bpp = 8, .compression = kBiRle8, .palette = {kRed}}, {2, 0, 0, 0})},
        {"RLE stored top-down",
            Bitmap({.width = 2, .height = -1, .bpp = 8, .compression = kBiRle8, .palette = {kRed}}, {2, 0, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(folder / "faulty.bmp", c.file);
        // The type and the text are checked separately. The text has no full stop here; the splash
        // test expects one because the error display adds it.
        EXPECT_THROW(vcl::LoadGraphicFromFile(path), vcl::EInvalidGraphic);
        EXPECT_EQ(LoadMessage(path), "Bitmap image is not valid");
    }
}

// Pixel values of a picture that differ from their neighbours, so that one taken from elsewhere shows.
std::vector<std::uint8_t> NoiseBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // The seed is fixed, so every run gets the same bytes and a shorter request is a prefix of a
    // longer one. It must not be zero: shifts and exclusive-ors would then yield zeros for ever.
    std::uint32_t state = 88172645u;
    for (std::uint8_t& b : bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

// Rows of width pixels of bpp bits from the noise, each padded to four bytes.
TBytes NoiseRows(int width, int height, int bpp)
{
    // Rounds the row's bits up to whole 32-bit words: 37 pixels of 24 bits are 888 bits, 28 words,
    // 112 bytes, one of them padding. At 1 bit the same row takes 8 bytes. The padding is noise
    // too, so reading it as pixels would show.
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    return NoiseBytes(stride * static_cast<std::size_t>(height));
}

std::vector<QRgb> Palette(int count)
{
    std::vector<QRgb> palette;
    // The blue below is read seven bytes past the entry's red, hence the extra length: for two
    // colours the last index is 10 and the size 13.
    const std::vector<std::uint8_t> noise = NoiseBytes(3 * static_cast<std::size_t>(count) + 7);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        palette.push_back(qRgb(noise[3 * i], noise[3 * i + 1], noise[3 * i + 7]));
    return palette;
}

// Run-length rows: runs of one to four pixels, a delta in the third row and an early end of line,
// so that some pixels are never written.
TBytes Rle8Rows(int width, int height)
{
    // One byte per pixel position; the byte where a run starts gives both its length and its
    // colour index, so the palette needs all 256 entries.
    const std::vector<std::uint8_t> noise = NoiseBytes(static_cast<std::size_t>(width) * height);
    TBytes data;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        if (y == 2) {
            // A delta of five right and none up leaves the first five pixels of this row
            // unwritten. It needs a width of at least five, and x must follow it or the runs would
            // overshoot the row.
            data.insert(data.end(), {0, 2, 5, 0});
            x = 5;
        }
        // Row 4 ends early: with a width of 37 its runs stop at 18, and pixels 18 to 36 stay
        // unwritten.
        const int end = y == 4 ? width / 2 : width;
        while (x < end) {
            // A byte of 7 gives 1 + 7 % 4 = 4 pixels of colour 7. The cap keeps a run inside its
            // row, since a run past the end makes the file invalid.
            const int run = std::min(1 + noise[static_cast<std::size_t>(y) * width + x] % 4, end - x);
            data.insert(data.end(), {static_cast<std::uint8_t>(run), noise[static_cast<std::size_t>(y) * width + x]});
            x += run;
        }
        // Ends the row, the last one included, so the end code below comes when the position is
        // already past the top row.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return data;
}

// A centred bitmap larger than its area keeps only the part on the area, exactly as the whole
// decode has it, for every layout; an alpha channel outside that part still counts.
TEST(BitmapDecoder, ACentredBitmapKeepsExactlyThePartOnTheArea)
{
    // An odd size leaves 1-bit and 4-bit rows ending inside a byte, and a width of 37 cannot be
    // centred evenly on an area of 10.
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    TBytes alphaOutside = NoiseRows(kWidth, kHeight, 32);
    // The alpha mask 0xFF000000 is the fourth byte of each little-endian pixel. With all but one
    // of them zero, a decoder that looked for alpha only among the pixels it keeps could choose
    // another format than the whole decode does.
    for (std::size_t i = 3; i < alphaOutside.size(); i += 4) alphaOutside[i] = 0;
    alphaOutside[3] = 0x80; // the first stored pixel: the bottom-left corner, never on the area
    const struct {
        const char* name;
        TBytes file;
    } cases[] = {
        {"24-bit bottom-up", Bitmap({.width = kWidth, .height = kHeight}, NoiseRows(kWidth, kHeight, 24))},
        {"24-bit top-down", Bitmap({.width = kWidth, .height = -kHeight}, NoiseRows(kWidth, kHeight, 24))},
        {"1-bit", Bitmap({.width = kWidth, .height = kHeight, .bpp = 1, .palette = Palette(2)},
                      NoiseRows(kWidth, kHeight, 1))},
        {"4-bit", Bitmap({.width = kWidth, .height = kHeight, .bpp = 4, .palette = Palette(16)},
                      NoiseRows(kWidth, kHeight, 4))},
        {"8-bit", Bitmap({.width = kWidth, .height = kHeight, .bpp = 8, .palette = Palette(256)},
                      NoiseRows(kWidth, kHeight, 8))},
        {"16-bit", Bitmap({.width = kWidth, .height = kHeight, .bpp = 16}, NoiseRows(kWidth, kHeight, 16))},
        {"32-bit with alpha only off the area", Bitmap({.width = kWidth,
                                                           .height = kHeight,
                                                           .bpp = 32,
                                                           .compression = kBiBitfields,
                                                           .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
                                                    alphaOutside)},
        {"RLE8", Bitmap({.width = kWidth, .height = kHeight, .bpp = 8, .compression = kBiRle8, .palette = Palette(256)},
                     Rle8Rows(kWidth, kHeight))},
    };
    // Smaller both ways, smaller in height only, smaller in width only, and larger both ways, so
    // each direction is cut with and without the other.
    const QSize areas[] = {{10, 7}, {100, 9}, {11, 100}, {100, 100}};
    for (const auto& c : cases) {
        // The decode without a placement is the reference; the layout test above checks such
        // decoding against known pixels.
        const vcl::picture::TRaster whole = vcl::picture::DecodeBitmap(c.file);
        ASSERT_EQ(whole.size, QSize(kWidth, kHeight)) << c.name;
        for (const QSize area : areas) {
            SCOPED_TRACE(
                std::string(c.name) + ", area " + std::to_string(area.width()) + "x" + std::to_string(area.height()));
            vcl::picture::TPlacement centred;
            centred.centredOn = area;
            const vcl::picture::TRaster part = vcl::picture::DecodeBitmap(c.file, {}, centred);
            const QRect seen = vcl::picture::CentredPart(whole.size, area);
            // The size stays that of the whole picture, while held tells which rectangle of it the
            // image contains.
            EXPECT_EQ(part.size, whole.size);
            EXPECT_EQ(part.held, seen);
            // Compared before the conversion below, which would hide a difference in format.
            EXPECT_EQ(part.image.format(), whole.image.format());
            EXPECT_TRUE(part.image.convertToFormat(QImage::Format_ARGB32)
                        == whole.image.copy(seen).convertToFormat(QImage::Format_ARGB32));
        }
    }
}

} // namespace
} // namespace glowra::test
