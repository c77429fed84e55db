#pragma once
// A plane of coverage values (0 .. 1), what the lettering is composed from.
#include <vector>

#include <QPainterPath>

namespace artwork {

struct TPlane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    TPlane(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f) {}
    // Outside the plane reads as 0.
    float At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    float& operator()(int x, int y)
    {
        return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The antialiased coverage of path filled in a plane of this size, its outline thickened by a pen
// of the given width (none when 0).
TPlane Coverage(const QPainterPath& path, int width, int height, double thicken = 0);
// Gaussian blur of the given standard deviation, moved by dx, dy pixels.
TPlane BlurredShift(const TPlane& plane, double sigma, int dx, int dy);

} // namespace artwork
