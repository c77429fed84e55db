/*
 * Rasterises a path into coverage values, and blurs and moves such a plane into a new one, leaving
 * its input untouched.
 */
#include "tools/artwork/Plane.h"

#include <cmath>

#include <QPainter>
#include <QPen>

namespace artwork {

TPlane Coverage(const QPainterPath& path, int width, int height, double thicken)
{
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::white);
    // The pen straddles the outline, so a width of 4 grows the shape by 2 pixels.
    if (thicken > 0) painter.strokePath(path, QPen(Qt::white, thicken, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.end();
    TPlane plane(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plane(x, y) = static_cast<float>(qAlpha(mask.pixel(x, y)) / 255.0);
    return plane;
}

TPlane BlurredShift(const TPlane& plane, double sigma, int dx, int dy)
{
    // Sigma 1.5 gives radius 5 and 11 weights. Sigma must be above 0, or the exponent becomes 0 /
    // 0.
    const int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel.back();
    }
    // Weights summing to 1 keep an evenly covered area at its value.
    for (double& k : kernel) k /= sum;
    TPlane across(plane.width, plane.height);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
            double v = 0;
            // The whole shift happens in this pass; reading at x - dx moves the content right by
            // dx.
            for (size_t k = 0; k < kernel.size(); ++k)
                v += kernel[k] * plane.At(x - dx + static_cast<int>(k) - radius, y - dy);
            across(x, y) = static_cast<float>(v);
        }
    TPlane out(plane.width, plane.height);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) {
            double v = 0;
            for (size_t k = 0; k < kernel.size(); ++k) v += kernel[k] * across.At(x, y + static_cast<int>(k) - radius);
            out(x, y) = static_cast<float>(v);
        }
    return out;
}

} // namespace artwork
