// Bitmaps and photos: drawn pixel for pixel at their own size, stretched over any other area.
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include "vcl/picture/RasterGraphic.h"

namespace glowra::test {
namespace {

// Draws raster pictures over a known background colour and reads the pixels back. Two tests load
// an encoded bitmap from a temporary file, so decoding is checked along with drawing; the other
// hands an image straight to the graphic to choose which part of the picture it holds. Each
// drawing area leaves a margin inside the rendered image, so paint that spills over an edge shows
// as a changed background pixel. Drawing at own size is compared exactly, stretching within a
// tolerance.
constexpr QRgb kBackground = 0xFF203040u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;

TEST(RasterGraphic, DrawnAtItsOwnSizePixelForPixel)
{
    QImage pattern(7, 5, QImage::Format_RGB32);
    // Red grows with x and green with y without wrapping (at most 222 and 244), so no two pixels
    // share a colour and a shifted, mirrored or swapped row or column is noticed.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) pattern.setPixel(x, y, qRgb(x * 37, y * 61, (x * y * 13) % 256));
    TempFolder folder;
    const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "pattern.bmp", EncodeBmp24(pattern)));
    const QRect area(3, 4, 7, 5);
    const QImage shown = Render(*graphic, QSize(12, 11), area, kBackground);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            EXPECT_EQ(shown.pixel(x, y), area.contains(x, y) ? pattern.pixel(x - 3, y - 4) : kBackground)
                << "at " << x << "," << y;
}

// A centred photo is held at three bytes a pixel, whole or as the part that falls on the screen,
// and drawn onto four-byte pixels: every row lands where it belongs, however tall the picture.
TEST(RasterGraphic, AThreeBytePictureIsDrawnRowForRowAtItsOwnSize)
{
    QImage rows(23, 150, QImage::Format_RGB888);
    // Red and blue run in opposite directions down the rows and are never equal, since their sum
    // is the odd 255; a misplaced row or exchanged channels therefore fails.
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 0; x < rows.width(); ++x) rows.setPixel(x, y, qRgb(y, x * 11, 255 - y));
    struct Case {
        const char* name;
        QSize size;
        // The rectangle of the full picture that the image covers; empty when the image is the
        // whole picture.
        QRect held;
    } cases[] = {
        {"whole", rows.size(), {}},
        {"part", QSize(40, 190), QRect(QPoint(9, 17), rows.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::picture::TRasterGraphic graphic(rows, c.size, c.held);
        const QRect area(QPoint(2, 3), c.size);
        const QImage shown = Render(graphic, QSize(45, 200), area, kBackground);
        // For "part" the image starts at (2 + 9, 3 + 17) = (11, 20); the rest of the 40 x 190 area
        // must stay background.
        const QPoint origin = area.topLeft() + (c.held.isEmpty() ? QPoint(0, 0) : c.held.topLeft());
        const QRect drawn(origin, rows.size());
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb expected = drawn.contains(x, y) ? rows.pixel(x - origin.x(), y - origin.y()) : kBackground;
                // Counts every differing pixel but reports only the first three places.
                if (shown.pixel(x, y) != expected && wrong++ < 3) ADD_FAILURE() << "at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RasterGraphic, StretchedOverTheWholeAreaWithoutRegardToProportions)
{
    QImage quarters(2, 2, QImage::Format_RGB32);
    quarters.setPixel(0, 0, kRed);
    quarters.setPixel(1, 0, kGreen);
    quarters.setPixel(0, 1, kBlue);
    quarters.setPixel(1, 1, kWhite);
    TempFolder folder;
    const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "quarters.bmp", EncodeBmp24(quarters)));
    // One wide area, then a tall one: the second drawing must not reuse the first one's scaling.
    for (const QRect area : {QRect(10, 6, 200, 50), QRect(4, 2, 40, 100), QRect(10, 6, 200, 50)}) {
        SCOPED_TRACE(area.width());
        const QImage shown = Render(*graphic, QSize(220, 110), area, kBackground);
        // An eighth in from each edge lies outside the source pixels' centres, which land a
        // quarter in, so blending between neighbours leaves the colour nearly pure. For the wide
        // area the columns are 35 and 184.
        const int left = area.left() + area.width() / 8;
        const int right = area.right() - area.width() / 8;
        const int top = area.top() + area.height() / 8;
        const int bottom = area.bottom() - area.height() / 8;
        EXPECT_TRUE(Near(shown.pixel(left, top), kRed, 8));
        EXPECT_TRUE(Near(shown.pixel(right, top), kGreen, 8));
        EXPECT_TRUE(Near(shown.pixel(left, bottom), kBlue, 8));
        EXPECT_TRUE(Near(shown.pixel(right, bottom), kWhite, 8));
        EXPECT_EQ(shown.pixel(area.left() - 1, area.top()), kBackground);
        EXPECT_EQ(shown.pixel(area.right() + 1, area.bottom()), kBackground);
        EXPECT_EQ(shown.pixel(area.left(), area.bottom() + 1), kBackground);
        // QRect's right and bottom are the last pixels inside, so the picture must reach this
        // corner.
        EXPECT_NE(shown.pixel(area.right(), area.bottom()), kBackground);
    }
}

} // namespace
} // namespace glowra::test
