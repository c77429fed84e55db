// JPEG photos: libjpeg's failures as message numbers, files cut short, EXIF orientation and the
// colour spaces a photo may come in.
#include "PictureFixtures.h"
#include "tests/support/NoisePicture.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdio>
#include <functional>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace glowra::test {
namespace {

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kFillGray = 0xFF808080u; // what libjpeg decodes where data are missing

std::string JpegError(int code)
{
    return "JPEG error #" + std::to_string(code);
}

// Offset of the first segment with the given marker, walking the segments from SOI.
std::size_t FindSegment(const TBytes& jpeg, std::uint8_t marker)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == marker) return at;
        at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no segment 0xFF" << std::hex << int(marker);
    return 0;
}

QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite));
    return image;
}

QImage Upright(const vcl::TGraphic& graphic)
{
    return Render(graphic, QSize(graphic.Width(), graphic.Height()), QRect(0, 0, graphic.Width(), graphic.Height()));
}

TEST(JpegDecoder, FileCutShortDecodesWithItsMissingRowsFilled)
{
    TempFolder folder;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(kBlue);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, kRed);
    TBytes jpeg = EncodeJpeg(image, {.quality = 90});
    const std::size_t sos = FindSegment(jpeg, 0xDA);
    const std::size_t scan = sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
    jpeg.resize(scan + (jpeg.size() - scan) / 4); // keeps the scan's first quarter

    const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "truncated-scan.jpg", jpeg));
    ASSERT_EQ(graphic->Width(), 64);
    ASSERT_EQ(graphic->Height(), 64);
    const QImage shown = Upright(*graphic);
    EXPECT_TRUE(Near(shown.pixel(10, 2), kRed, 40)) << std::hex << shown.pixel(10, 2);
    // The blue bottom half was cut off; libjpeg fills it in rather than failing.
    EXPECT_TRUE(Near(shown.pixel(10, 63), kFillGray, 8)) << std::hex << shown.pixel(10, 63);
    EXPECT_TRUE(Near(shown.pixel(60, 40), kFillGray, 8)) << std::hex << shown.pixel(60, 40);
}

TEST(JpegDecoder, FatalErrorsGiveLibjpegsMessageNumber)
{
    const TBytes photo = EncodeJpeg(Quadrants(16, 16));
    const std::size_t sof = FindSegment(photo, 0xC0);
    const TBytes progressive = EncodeJpeg(Quadrants(16, 16), {.coding = TJpegCoding::Progressive, .cmyk = true});
    const std::size_t progressiveSof = FindSegment(progressive, 0xC2);
    // SOF: marker (2), length (2), precision (1), height (2), width (2).
    const struct {
        const char* name;
        TBytes bytes;
        int code;
    } cases[] = {
        {"empty file", {}, JERR_INPUT_EMPTY},
        {"a bitmap named .jpg", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0}, JERR_NO_SOI},
        {"ends before any frame", TBytes(photo.begin(), photo.begin() + 30), JERR_NO_IMAGE},
        {"12-bit samples", Patched(photo, sof + 4, {12}), JERR_BAD_PRECISION},
        {"lossless process", Patched(photo, sof + 1, {0xC3}), JERR_SOF_UNSUPPORTED},
        {"no width", Patched(photo, sof + 7, {0, 0}), JERR_EMPTY_IMAGE},
        // Within libjpeg's own dimension limit, but more pixels than any picture may have.
        {"60000 x 60000", Patched(photo, sof + 5, {0xEA, 0x60, 0xEA, 0x60}), JERR_IMAGE_TOO_BIG},
        // Within the pixel limit, but its four inks' coefficients (2 GiB) would take more than
        // libjpeg may keep, which is what three full-size components of that many pixels need.
        {"progressive CMYK 16384 x 16384", Patched(progressive, progressiveSof + 5, {0x40, 0x00, 0x40, 0x00}),
            JERR_NO_BACKING_STORE},
        // Each scan is a pass over the whole picture; thousands would keep the slide show busy.
        {"two thousand scans", EncodeJpeg(Quadrants(16, 16), {.coding = TJpegCoding::ThousandsOfScans}),
            JERR_BAD_PROGRESSION},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(folder / "broken.jpg", c.bytes);
        EXPECT_THROW(vcl::LoadGraphicFromFile(path), vcl::EJPEG);
        EXPECT_EQ(LoadMessage(path), JpegError(c.code));
    }
}

// The TIFF block of an APP1 "Exif" segment: IFD0 holds an unrelated tag, then the orientation.
TBytes Exif(int orientation, bool bigEndian, std::uint32_t ifdOffset = 8, int entryCount = 2)
{
    TBytes bytes{'E', 'x', 'i', 'f', 0, 0};
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    put(ifdOffset, 4);
    put(static_cast<std::uint32_t>(entryCount), 2);
    put(0x010F, 2), put(2, 2), put(4, 4), put(0x41424300, 4); // Make: "ABC"
    put(0x0112, 2), put(3, 2), put(1, 4), put(static_cast<std::uint32_t>(orientation), 2), put(0, 2);
    put(0, 4); // no further IFD
    return bytes;
}

TEST(JpegDecoder, ExifOrientationTurnsThePhotoUpright)
{
    // Stored: 32 x 16, red | green over blue | white. Each row gives the colour of the upright
    // picture's top-left, top-right, bottom-left and bottom-right quarter.
    const struct {
        const char* name;
        TBytes exif;
        QSize size;
        QRgb quarters[4];
    } cases[] = {
        {"no EXIF", {}, {32, 16}, {kRed, kGreen, kBlue, kWhite}},
        {"1 as stored", Exif(1, false), {32, 16}, {kRed, kGreen, kBlue, kWhite}},
        {"2 mirrored", Exif(2, false), {32, 16}, {kGreen, kRed, kWhite, kBlue}},
        {"3 half turn", Exif(3, false), {32, 16}, {kWhite, kBlue, kGreen, kRed}},
        {"4 flipped", Exif(4, false), {32, 16}, {kBlue, kWhite, kRed, kGreen}},
        {"5 transposed", Exif(5, false), {16, 32}, {kRed, kBlue, kGreen, kWhite}},
        {"6 turned clockwise", Exif(6, false), {16, 32}, {kBlue, kRed, kWhite, kGreen}},
        {"6 big-endian", Exif(6, true), {16, 32}, {kBlue, kRed, kWhite, kGreen}},
        {"7 transversed", Exif(7, true), {16, 32}, {kWhite, kGreen, kBlue, kRed}},
        {"8 turned anticlockwise", Exif(8, true), {16, 32}, {kGreen, kWhite, kRed, kBlue}},
        // Broken EXIF is ignored, not trusted and not fatal.
        {"orientation 9", Exif(9, false), {32, 16}, {kRed, kGreen, kBlue, kWhite}},
        {"IFD beyond the segment", Exif(6, false, 5000), {32, 16}, {kRed, kGreen, kBlue, kWhite}},
        {"IFD entries beyond the segment", Exif(6, true, 8, 0x7FFF), {16, 32}, {kBlue, kRed, kWhite, kGreen}},
        {"cut inside the header", TBytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42}, {32, 16},
            {kRed, kGreen, kBlue, kWhite}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(folder / "photo.jpg", EncodeJpeg(Quadrants(32, 16), {.app1 = c.exif}));
        const auto graphic = vcl::LoadGraphicFromFile(path);
        ASSERT_EQ(QSize(graphic->Width(), graphic->Height()), c.size);
        const QImage shown = Upright(*graphic);
        const int w = c.size.width();
        const int h = c.size.height();
        const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(Near(shown.pixel(centres[q]), c.quarters[q], 24))
                << "quarter " << q << ": " << std::hex << shown.pixel(centres[q]);
    }
}

TEST(JpegDecoder, EveryColourSpaceShowsItsColours)
{
    const struct {
        const char* name;
        TJpegOptions options;
        QRgb quarters[4];
    } cases[] = {
        {"RGB (YCbCr)", {}, {kRed, kGreen, kBlue, kWhite}},
        {"grayscale", {.gray = true}, {kWhite, 0xFF000000u, 0xFF000000u, kWhite}},
        {"Adobe CMYK", {.cmyk = true}, {kRed, kGreen, kBlue, kWhite}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic =
            vcl::LoadGraphicFromFile(WriteBytes(folder / "colours.jpg", EncodeJpeg(Quadrants(32, 16), c.options)));
        const QImage shown = Upright(*graphic);
        const QPoint centres[4] = {{8, 4}, {24, 4}, {8, 12}, {24, 12}};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(Near(shown.pixel(centres[q]), c.quarters[q], 24))
                << "quarter " << q << ": " << std::hex << shown.pixel(centres[q]);
    }
}

// A centred photo larger than its area is decoded only for the part that falls on the area, and
// that part is exactly what the whole decode shows there, whatever the sampling, the coding and
// the EXIF turn (the part is chosen in the upright picture).
TEST(JpegDecoder, ACentredPhotoKeepsExactlyThePartOnTheArea)
{
    const struct {
        const char* name;
        TJpegOptions options;
    } codings[] = {
        {"4:4:4", {.quality = 90}},
        {"4:2:0", {.quality = 90, .hSampling = 2, .vSampling = 2}},
        {"4:2:2", {.quality = 90, .hSampling = 2, .vSampling = 1}},
        {"4:2:0 progressive", {.quality = 90, .coding = TJpegCoding::Progressive, .hSampling = 2, .vSampling = 2}},
        {"grayscale", {.quality = 90, .gray = true}},
        {"Adobe CMYK", {.quality = 90, .cmyk = true}},
    };
    // Rows and columns cut off, rows alone, columns alone, a picture smaller than the area.
    const QSize areas[] = {{64, 48}, {400, 37}, {51, 400}, {400, 400}};
    const QImage picture = testing_support::NoisePicture(203, 149);
    for (const auto& coding : codings)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            TJpegOptions options = coding.options;
            options.app1 = Exif(orientation, false);
            const TBytes jpeg = EncodeJpeg(picture, options);
            const vcl::picture::TRaster whole = vcl::picture::DecodeJpeg(jpeg);
            ASSERT_TRUE(whole.held.isEmpty() || whole.held == QRect(QPoint(0, 0), whole.size));
            for (const QSize area : areas) {
                SCOPED_TRACE(std::string(coding.name) + ", orientation " + std::to_string(orientation) + ", area "
                             + std::to_string(area.width()) + "x" + std::to_string(area.height()));
                vcl::picture::TDecodeOptions centred;
                centred.placement.centredOn = area;
                const vcl::picture::TRaster part = vcl::picture::DecodeJpeg(jpeg, centred);
                EXPECT_EQ(part.size, whole.size);
                const QRect seen = vcl::picture::CentredPart(whole.size, area);
                const QRect held = part.held.isEmpty() ? QRect(QPoint(0, 0), part.size) : part.held;
                EXPECT_TRUE(held.contains(seen))
                    << "held " << held.x() << "," << held.y() << " " << held.width() << "x" << held.height();
                // No more than libjpeg's blocks around the part, never the whole of a large photo.
                EXPECT_LE(held.width(), seen.width() + 2 * 16);
                EXPECT_LE(held.height(), seen.height() + 2 * 16);
                ASSERT_EQ(part.image.size(), held.size());
                // Its pixels may be stored in fewer bytes; their colours are the same.
                const QImage expected = whole.image.copy(held);
                const QImage kept = part.image.convertToFormat(expected.format());
                int differing = 0;
                QPoint first(-1, -1);
                for (int y = 0; y < expected.height(); ++y)
                    for (int x = 0; x < expected.width(); ++x)
                        if (kept.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
                EXPECT_EQ(differing, 0) << "first at " << first.x() + held.x() << "," << first.y() + held.y()
                                        << " of held " << held.x() << "," << held.y() << " " << held.width() << "x"
                                        << held.height();
            }
        }
}

// A photo decoded to fit an area keeps fewer pixels of the whole picture, which it draws over the
// whole area it is stretched over.
TEST(JpegDecoder, AFittedPhotoHoldsAndDrawsTheWholePicture)
{
    const TBytes jpeg = EncodeJpeg(Quadrants(64, 32));
    vcl::picture::TDecodeOptions fitted;
    fitted.placement.fit = QSize(16, 8);
    const vcl::picture::TRaster raster = vcl::picture::DecodeJpeg(jpeg, fitted);
    EXPECT_EQ(raster.image.size(), QSize(16, 8));
    TempFolder folder;
    const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "quarters.jpg", jpeg), fitted);
    EXPECT_EQ(graphic->HeldPart(), QRect(0, 0, 64, 32));
    const QImage shown = Render(*graphic, QSize(64, 32), QRect(0, 0, 64, 32));
    const QPoint centres[4] = {{16, 8}, {48, 8}, {16, 24}, {48, 24}};
    const QRgb quarters[4] = {kRed, kGreen, kBlue, kWhite};
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(Near(shown.pixel(centres[q]), quarters[q], 40))
            << "quarter " << q << ": " << std::hex << shown.pixel(centres[q]);
}

} // namespace
} // namespace glowra::test
