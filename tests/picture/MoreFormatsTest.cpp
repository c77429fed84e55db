// The formats beyond the five, decoded in the picture player: pixels, orientation, placements,
// broken and hostile files, and the loader's refusal of them while they are not taken.
#include "tests/picture/MoreFormatFixtures.h"
#include "tests/picture/PictureFixtures.h"
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/Graphic.h"
#include "vcl/picture/formats/Decode.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>
#include <fstream>
#include <iterator>

namespace glowra::test {
namespace {

using vcl::picture::TFormat;

constexpr TFormat kFormats[] = {
    TFormat::Png, TFormat::Gif, TFormat::Tiff, TFormat::WebP, TFormat::Heic, TFormat::Heif, TFormat::Avif};

// Four quadrants of clear colours, so that a turn or a mirror shows; 64 by 48 as seen upright.
constexpr QRgb kTopLeft = 0xFFE00000u;
constexpr QRgb kTopRight = 0xFF00C000u;
constexpr QRgb kBottomLeft = 0xFF0000E0u;
constexpr QRgb kBottomRight = 0xFFF0F0F0u;

QImage Quadrants(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor::fromRgb(kTopLeft));
    painter.fillRect(w, 0, size.width() - w, h, QColor::fromRgb(kTopRight));
    painter.fillRect(0, h, w, size.height() - h, QColor::fromRgb(kBottomLeft));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor::fromRgb(kBottomRight));
    return image;
}

// Lossy formats are allowed their codec's error, the others none.
int Tolerance(TFormat format)
{
    return format == TFormat::Heic || format == TFormat::Heif || format == TFormat::Avif ? 40 : 0;
}

// The quadrants' centres of a picture drawn over canvas as it appears upright.
void ExpectQuadrants(const QImage& drawn, TFormat format)
{
    const int w = drawn.width();
    const int h = drawn.height();
    const int t = Tolerance(format);
    EXPECT_TRUE(Near(drawn.pixel(w / 4, h / 4), kTopLeft, t)) << std::hex << drawn.pixel(w / 4, h / 4);
    EXPECT_TRUE(Near(drawn.pixel(3 * w / 4, h / 4), kTopRight, t)) << std::hex << drawn.pixel(3 * w / 4, h / 4);
    EXPECT_TRUE(Near(drawn.pixel(w / 4, 3 * h / 4), kBottomLeft, t)) << std::hex << drawn.pixel(w / 4, 3 * h / 4);
    EXPECT_TRUE(Near(drawn.pixel(3 * w / 4, 3 * h / 4), kBottomRight, t))
        << std::hex << drawn.pixel(3 * w / 4, 3 * h / 4);
}

// The loader takes the more formats for the length of a test, whatever ends it.
class MoreFormatsTaken : public testing::Test {
protected:
    void SetUp() override { vcl::picture::TakeMoreFormats(true); }
    void TearDown() override { vcl::picture::TakeMoreFormats(false); }
};
using MoreFormatsAnimation = MoreFormatsTaken;
using MoreFormatsHostile = MoreFormatsTaken;

class MoreFormats : public MoreFormatsTaken, public testing::WithParamInterface<TFormat> {
protected:
    std::string PathFor(const std::string& name) const { return temp_ / (name + "." + ExtensionOf(GetParam())); }

    TempFolder temp_;
};

TEST_P(MoreFormats, APictureIsShownWithItsOwnSizeAndColours)
{
    const std::string path = WriteMoreFormat(PathFor("picture"), GetParam(), Quadrants({64, 48}));
    const std::unique_ptr<vcl::TGraphic> graphic = vcl::LoadGraphicFromFile(path);
    ASSERT_EQ(QSize(graphic->Width(), graphic->Height()), QSize(64, 48));
    ExpectQuadrants(Render(*graphic, {64, 48}, {0, 0, 64, 48}), GetParam());
}

// GIF records no orientation.
using OrientedFormats = MoreFormats;

TEST_P(OrientedFormats, TheOrientationTheFileRecordsTurnsItUpright)
{
    // Stored a quarter turn back, recorded as to be turned a quarter clockwise (6); and stored
    // mirrored, recorded as to be mirrored (2).
    const QImage upright = Quadrants({64, 48});
    struct TCase {
        int orientation;
        QImage stored;
    };
    const TCase cases[] = {
        {6, upright.transformed(QTransform().rotate(270))},
        {2, upright.mirrored(true, false)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string path =
            WriteMoreFormat(PathFor("turned" + std::to_string(c.orientation)), GetParam(), c.stored, c.orientation);
        const std::unique_ptr<vcl::TGraphic> graphic = vcl::LoadGraphicFromFile(path);
        ASSERT_EQ(QSize(graphic->Width(), graphic->Height()), QSize(64, 48));
        ExpectQuadrants(Render(*graphic, {64, 48}, {0, 0, 64, 48}), GetParam());
    }
}

TEST_P(MoreFormats, APlacementGetsOnlyThePixelsTheScreenShows)
{
    const std::string path = WriteMoreFormat(PathFor("placed"), GetParam(), Quadrants({64, 48}));
    // Stretched over a small area: drawn there as the whole picture.
    vcl::picture::TDecodeOptions fit;
    fit.placement.fit = QSize(32, 24);
    const std::unique_ptr<vcl::TGraphic> fitted = vcl::LoadGraphicFromFile(path, fit);
    EXPECT_EQ(QSize(fitted->Width(), fitted->Height()), QSize(64, 48));
    ExpectQuadrants(Render(*fitted, {32, 24}, {0, 0, 32, 24}), GetParam());
    // Centred on an area smaller than itself: only the middle is held, and drawn where it lies.
    vcl::picture::TDecodeOptions centred;
    centred.placement.centredOn = QSize(32, 16);
    const std::unique_ptr<vcl::TGraphic> part = vcl::LoadGraphicFromFile(path, centred);
    EXPECT_EQ(part->HeldPart(), QRect(16, 16, 32, 16));
    const QImage drawn = Render(*part, {32, 16}, {-16, -16, 64, 48});
    EXPECT_TRUE(Near(drawn.pixel(4, 4), kTopLeft, Tolerance(GetParam())));
    EXPECT_TRUE(Near(drawn.pixel(27, 11), kBottomRight, Tolerance(GetParam())));
}

TEST_P(MoreFormats, ABrokenFileGetsItsFormatsMessage)
{
    const std::string message = vcl::picture::FormatInvalidMessage(GetParam());
    const std::string good = WriteMoreFormat(PathFor("good"), GetParam(), Quadrants({64, 48}));
    std::ifstream in(good, std::ios::binary);
    const TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 40u);
    // Cut short, its middle overwritten, empty, and another format's file under this name.
    TBytes scrambled = bytes;
    for (std::size_t i = bytes.size() / 3; i < bytes.size(); ++i) scrambled[i] = static_cast<std::uint8_t>(i * 7);
    const TBytes cases[] = {
        TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)),
        scrambled,
        TBytes{},
        EncodeBmp24(Quadrants({8, 8})),
    };
    int index = 0;
    for (const TBytes& broken : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(LoadMessage(WriteBytes(PathFor("broken" + std::to_string(index++)), broken)), message);
    }
}

TEST_P(MoreFormats, WhileTheFormatsAreNotTakenTheExtensionIsUnknown)
{
    const std::string path = WriteMoreFormat(PathFor("picture"), GetParam(), Quadrants({16, 16}));
    vcl::picture::TakeMoreFormats(false);
    EXPECT_EQ(LoadMessage(path), std::string("Unknown picture file extension (.") + ExtensionOf(GetParam()) + ")");
}

std::string NameOf(const testing::TestParamInfo<TFormat>& info)
{
    return ExtensionOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, MoreFormats, testing::ValuesIn(kFormats), NameOf);
INSTANTIATE_TEST_SUITE_P(Formats, OrientedFormats,
    testing::Values(TFormat::Png, TFormat::Tiff, TFormat::WebP, TFormat::Heic, TFormat::Heif, TFormat::Avif), NameOf);

// An animation shows its first frame.
TEST_F(MoreFormatsAnimation, TheFirstFrameIsShown)
{
    TempFolder temp;
    QImage second(64, 48, QImage::Format_RGB32);
    second.fill(0xFF123456u);
    for (const TFormat format : {TFormat::Gif, TFormat::WebP}) {
        SCOPED_TRACE(ExtensionOf(format));
        const std::string path =
            WriteAnimation(temp / (std::string("moving.") + ExtensionOf(format)), format, Quadrants({64, 48}), second);
        ExpectQuadrants(Render(*vcl::LoadGraphicFromFile(path), {64, 48}, {0, 0, 64, 48}), format);
    }
}

// A header claiming far more pixels than any picture may have is refused before anything is
// allocated for it, at once, and the picture player's limits hold whatever a file asks.
TEST_F(MoreFormatsHostile, APictureClaimingTooManyPixelsIsCutOff)
{
    TempFolder temp;
    // A PNG of 20000 by 15000 pixels (1.2 GB as pixels) in a hundred bytes: its header and one
    // deflated block of zeros, with correct checksums so that only the size is wrong with it.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::black);
    const std::string pngPath = WriteMoreFormat(temp / "small.png", TFormat::Png, small);
    std::ifstream in(pngPath, std::ios::binary);
    TBytes png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // IHDR's width and height (at 16 and 20), then its checksum over type and data (at 29).
    png = Patched(png, 16, {0, 0, 0x4E, 0x20, 0, 0, 0x3A, 0x98});
    const std::uint32_t crc = [&] {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 12; i < 29; ++i) {
            c ^= png[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    }();
    png = Patched(png, 29,
        {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    // A GIF whose logical screen is 65535 by 65535 (17 GB as pixels).
    const TBytes gif{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2,
        2, 0x44, 0x01, 0, ';'};
    struct TCase {
        const char* name;
        TBytes bytes;
        const char* message;
    };
    const TCase cases[] = {
        {"huge.png", png, "PNG image is not valid"},
        {"huge.gif", gif, "GIF image is not valid"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadMessage(WriteBytes(temp / c.name, c.bytes)), c.message);
        // The decoder itself gives up before it says a size, which is before it takes any room.
        const auto format = vcl::picture::FormatOfExtension(std::string(c.name).substr(5));
        ASSERT_TRUE(format);
        bool sized = false;
        EXPECT_THROW(vcl::picture::DecodeFormat(c.bytes, *format, [&](QSize) { sized = true; }), vcl::EInvalidGraphic);
        EXPECT_FALSE(sized);
    }
}

// The player's decoding is held to the caller's budget of processor time, as a decode in this
// process is: past it the player is ended and the file refused.
TEST_F(MoreFormatsHostile, ADecodeBeyondItsTimeIsRefused)
{
    TempFolder temp;
    // Small on disc (reading it is quick), large in pixels (decoding it is not).
    QImage plain(4000, 3000, QImage::Format_RGB32);
    plain.fill(0xFF406080u);
    const std::string path = WriteMoreFormat(temp / "plain.png", TFormat::Png, plain);
    vcl::picture::TDecodeOptions options;
    options.budget = vcl::picture::TBudget::Within(std::chrono::milliseconds(5));
    EXPECT_THROW(
        {
            try {
                vcl::LoadGraphicFromFile(path, options);
            } catch (const vcl::EInvalidGraphic& error) {
                EXPECT_STREQ(error.what(), "PNG image is not valid");
                throw;
            }
        },
        vcl::EInvalidGraphic);
    // With the slide show's own limit it loads.
    options.budget =
        vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit, nullptr, vcl::picture::kDecodeTimePerPixel);
    EXPECT_EQ(vcl::LoadGraphicFromFile(path, options)->Width(), 4000);
}

// A 502-byte LZW TIFF on which Debian 12's libtiff, copying a strip into a buffer of its own,
// wrote before the buffer's start (found by the TIFF fuzz target, with a hundred more like it).
// libtiff now reads the strips from the bytes in memory, and the file is refused as broken: in
// this process as the sanitizers watch it, and through the player.
const TBytes kTiffLibraryOverflow{0x49, 0x49, 0x2A, 0x00, 0x54, 0x01, 0x00, 0x00, 0x80, 0x38, 0x08, 0x02, 0x08, 0x14,
    0x12, 0x07, 0x05, 0x84, 0x41, 0xE1, 0x50, 0x68, 0x64, 0x26, 0x1B, 0x0B, 0x87, 0x44, 0x60, 0x63, 0x03, 0x02, 0x82,
    0x29, 0x16, 0x8A, 0xC5, 0xE3, 0x51, 0x98, 0xE4, 0x62, 0x3D, 0x1B, 0x8F, 0xC7, 0x64, 0x12, 0x38, 0xAC, 0x0A, 0x1F,
    0x27, 0x93, 0x4A, 0x62, 0x12, 0xB9, 0x3C, 0x92, 0x43, 0x2F, 0x97, 0x4C, 0x64, 0x53, 0x39, 0x7C, 0xAA, 0x51, 0x2C,
    0x9B, 0x4E, 0x65, 0x93, 0x29, 0x84, 0xD2, 0x79, 0x3F, 0x9A, 0x4E, 0xA6, 0xF4, 0x3A, 0x14, 0xDA, 0x81, 0x3D, 0xA4,
    0x51, 0xE7, 0x94, 0x59, 0xC5, 0x36, 0x89, 0x4E, 0x82, 0xD2, 0xA7, 0xD5, 0x3A, 0x4D, 0x52, 0x2F, 0x4C, 0xA7, 0xD6,
    0x6B, 0x15, 0x2A, 0xAD, 0x76, 0xB9, 0x58, 0xB0, 0x54, 0x29, 0xD5, 0xCB, 0x25, 0x5A, 0xA9, 0x61, 0xAD, 0x58, 0xAB,
    0x36, 0x5A, 0xF5, 0x9A, 0xBB, 0x01, 0x80, 0x38, 0x08, 0x02, 0x08, 0x14, 0x12, 0x07, 0x05, 0x84, 0x41, 0xE1, 0x50,
    0x68, 0x64, 0x26, 0x1B, 0x0B, 0x87, 0x44, 0x60, 0x63, 0x03, 0x02, 0x82, 0x29, 0x16, 0x8A, 0xC5, 0xE3, 0x51, 0x98,
    0xE4, 0x62, 0x3D, 0x1B, 0x8F, 0xC7, 0x64, 0x12, 0x38, 0xAC, 0x4A, 0x1F, 0x27, 0x93, 0x4A, 0x62, 0x12, 0xB9, 0x3C,
    0x92, 0x43, 0x2F, 0x97, 0x4C, 0x64, 0x53, 0x39, 0x7C, 0xAA, 0x51, 0x2C, 0x9B, 0x4E, 0x65, 0x93, 0x29, 0x84, 0xD2,
    0x79, 0x3F, 0x9A, 0x4E, 0xA6, 0xF4, 0x3A, 0x14, 0xDA, 0x81, 0x3D, 0xA4, 0x51, 0xE9, 0x53, 0xEA, 0x65, 0x26, 0x9B,
    0x4B, 0xA7, 0x54, 0x6A, 0x15, 0x3A, 0x7D, 0x56, 0xA5, 0x56, 0xAA, 0x55, 0xEB, 0x55, 0x9A, 0xE5, 0x62, 0xBD, 0x5B,
    0xAF, 0xD7, 0x6C, 0x16, 0x3B, 0x15, 0x96, 0xC3, 0x5F, 0x80, 0x80, 0x80, 0x0C, 0x0C, 0x0A, 0x08, 0x14, 0x12, 0x07,
    0x05, 0x84, 0x41, 0xE1, 0x50, 0x68, 0x64, 0x26, 0x1B, 0x0B, 0x87, 0x44, 0x62, 0x11, 0x38, 0x7C, 0xA7, 0xDA, 0xE9,
    0x75, 0x45, 0xE3, 0x51, 0x98, 0xE4, 0x62, 0x3D, 0x1B, 0x8F, 0xC7, 0x64, 0x12, 0x39, 0x14, 0x96, 0x43, 0x27, 0x92,
    0x4A, 0x24, 0xD2, 0x99, 0x64, 0xAE, 0x5D, 0x2A, 0x98, 0x4B, 0x66, 0x32, 0xF9, 0x94, 0xD6, 0x69, 0x37, 0x99, 0xCE,
    0x66, 0xD3, 0xA9, 0xC4, 0xEE, 0x7D, 0x3D, 0xA0, 0x4F, 0x28, 0x53, 0xFA, 0x1D, 0x06, 0x89, 0x47, 0xA3, 0x52, 0x68,
    0xB1, 0xE8, 0x08, 0x0B, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0xDE,
    0x01, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0xEA, 0x01, 0x00,
    0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x17,
    0x01, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0xE4, 0x01, 0x00, 0x00, 0x1C, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x7E, 0x00, 0x77, 0x00, 0x57,
    0x00, 0x08, 0x23, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0xFD, 0x00, 0x00, 0x00};

TEST_F(MoreFormatsHostile, AFileThatBreaksItsLibraryIsRefused)
{
    TempFolder temp;
    EXPECT_THROW(vcl::picture::DecodeFormat(kTiffLibraryOverflow, TFormat::Tiff, [](QSize) {}), vcl::EInvalidGraphic);
    EXPECT_EQ(LoadMessage(WriteBytes(temp / "overflow.tif", kTiffLibraryOverflow)), "TIFF image is not valid");
}

} // namespace
} // namespace glowra::test
