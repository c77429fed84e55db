// Pictures larger than the screen, centred: only the part on the screen is decoded, and the screen
// shows exactly what the whole picture shows there, pixel for pixel, for a photo in each of its
// EXIF turns and for a bitmap.
#include "tests/e2e/Harness.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <fstream>

#include "vcl/picture/Graphic.h"

namespace e2e {
namespace {

using LargePictureTest = GlowraTest;

// Fine detail in every direction, so that a part shifted by a pixel, or taken from elsewhere, shows.
QImage Detailed(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x ^ y) & 255));
    return image;
}

// A JPEG of the image as a camera stores it, with an EXIF orientation after its first segment.
QByteArray PhotoWithOrientation(const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90)) return {};
    // "Exif", a little-endian TIFF header, one IFD entry: orientation (0x0112), SHORT, 1.
    const char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
        static_cast<char>(orientation), 0, 0, 0, 0, 0, 0, 0};
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>((sizeof exif + 2) >> 8)).append(static_cast<char>((sizeof exif + 2) & 255));
    segment.append(exif, sizeof exif);
    return jpeg.insert(2, segment);
}

// The screen as the whole picture, centred at its own size, would show it on the black window.
Image CentredScreen(const vcl::TGraphic& picture)
{
    QImage screen(XServer::kWidth, XServer::kHeight, QImage::Format_RGB32);
    screen.fill(Qt::black);
    {
        QPainter painter(&screen);
        const int w = picture.Width();
        const int h = picture.Height();
        picture.Draw(painter, QRect(XServer::kWidth / 2 - w / 2, XServer::kHeight / 2 - h / 2, w, h));
    }
    Image image(screen.width(), screen.height());
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            image.SetPixel(x, y,
                Rgb{static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))});
        }
    return image;
}

TEST_F(LargePictureTest, ShowsExactlyTheCentreOfTheWholePicture)
{
    // Wider and taller than the 1024 x 768 screen; turned a quarter, taller only.
    const QImage stored = Detailed(1301, 1003);
    const std::string folder = Box().MakePictureFolder("large", {});
    std::vector<std::string> files;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        files.push_back(folder + "/" + std::to_string(orientation) + "-turned.jpg");
        const QByteArray jpeg = PhotoWithOrientation(stored, orientation);
        ASSERT_FALSE(jpeg.isEmpty()) << "Qt wrote no JPEG";
        std::ofstream(files.back(), std::ios::binary).write(jpeg.constData(), jpeg.size());
    }
    files.push_back(folder + "/9-bitmap.bmp");
    ASSERT_TRUE(Detailed(1100, 900).save(QString::fromStdString(files.back()), "BMP"));
    std::vector<Image> expected;
    for (const std::string& file : files) expected.push_back(CentredScreen(*vcl::LoadGraphicFromFile(file)));

    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    Process& glowra = StartGlowra();
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    const auto seen = WatchStates(
        [&](const Image& screen) {
            for (size_t i = 0; i < expected.size(); ++i)
                if (screen == expected[i]) return static_cast<int>(i);
            return -1;
        },
        expected.size(), 40s);
    std::vector<int> states;
    for (const auto& sighting : seen) states.push_back(sighting.state);
    if (!seen.empty()) SaveScreenshot(seen.back().screen, "last");
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << glowra.Output();
}

} // namespace
} // namespace e2e
