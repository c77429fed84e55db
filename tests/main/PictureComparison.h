#pragma once
// Comparing a picture with another of the same design: the artwork's copies for scaled screens with
// their pictures, and what the screen shows with both.
#include <algorithm>
#include <cstdlib>

#include <QImage>

namespace testing_support {

// The share of the drawn pixels of a (neither clear nor near white) where b differs by more than a
// glance passes over. 0 when a draws nothing.
inline double ShareApart(const QImage& a, const QImage& b)
{
    int drawn = 0, apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) == 0 || std::min({qRed(p), qGreen(p), qBlue(p)}) > 230) continue;
            ++drawn;
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (most > 48) ++apart;
        }
    return drawn == 0 ? 0 : static_cast<double>(apart) / drawn;
}

// A picture at twice its size, as the toolkit enlarges it: in blocks (fast) or smoothly.
inline QImage Enlarged(const QImage& picture, Qt::TransformationMode mode)
{
    return picture.convertToFormat(QImage::Format_ARGB32).scaled(picture.size() * 2, Qt::IgnoreAspectRatio, mode);
}

} // namespace testing_support
