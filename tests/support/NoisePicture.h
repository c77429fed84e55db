#pragma once
// A picture of noise: every pixel unlike its neighbours, so that a pixel drawn from elsewhere, or a
// part shifted by one, shows.
#include <QImage>

#include <cstdint>

namespace testing_support {

inline QImage NoisePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            image.setPixel(x, y, 0xFF000000u | (state & 0xFFFFFFu));
        }
    return image;
}

} // namespace testing_support
