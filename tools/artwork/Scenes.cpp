/*
 * Paints three pictures in code, with fixed geometry and no input. The lake is computed per pixel:
 * the height y picks land, water or grass, the water samples the land function again at a mirrored
 * point, and pines go over the result. Its colours stay in floating point until ToRgb, and its
 * ridges and shore come from seeded noise, so each function gives the same line whenever it is
 * asked. The balloons and the sunflower are drawn with QPainter instead, back to front.
 */
#include "tools/artwork/Scenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

#include "tools/artwork/Noise.h"

namespace artwork {

namespace {

// Channels run on the 0 .. 255 scale but are neither rounded nor limited before ToRgb.
struct TColour {
    double r, g, b;
};

TColour Mix(const TColour& a, const TColour& b, double t)
{
    // Callers may pass weights beyond the range: the grass in LakeScene can reach 0.8 + 0.3 = 1.1.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

TColour Scale(const TColour& c, double f)
{
    return {c.r * f, c.g * f, c.b * f};
}

QRgb ToRgb(const TColour& c)
{
    const auto byte = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    return qRgb(byte(c.r), byte(c.g), byte(c.b));
}

double Smooth(double edge0, double edge1, double x)
{
    // The edges may come in falling order, which reverses the ramp: Smooth(15, 12, d) is 0 at 15
    // and 1 at 12. They must differ, or this divides by zero.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The lake scene's geometry, in pixels of a 640 x 480 picture.
constexpr int kLakeWidth = 640, kLakeHeight = 480;
// Land ends here and the reflection folds about this height, so both follow when it changes.
constexpr double kWaterLine = 292;
constexpr double kSunX = 452, kSunY = 208;

double FarRidge(double x)
{
    // The noise term spans -1 .. 1, so the ridge stays between 108 and 284, above the water line;
    // y grows downwards.
    return 196 + 70 * (Fractal(x / 210.0, 3.5, 5, 11) - 0.5) * 2 - 18 * std::sin(x / 170.0);
}

double NearRidge(double x)
{
    return 262 + 34 * (Fractal(x / 120.0, 7.25, 4, 23) - 0.5) * 2 + 10 * std::cos(x / 90.0);
}

// The shore in the foreground, where grass meets the water.
double ShoreLine(double x)
{
    return 400 + 26 * (Fractal(x / 150.0, 1.5, 4, 31) - 0.5) * 2 + 0.09 * (x - 320);
}

TColour Sky(double x, double y)
{
    const TColour zenith{46, 84, 150};
    const TColour horizon{248, 196, 150};
    // y must not be negative, since pow of a negative base with exponent 1.6 is not a number.
    TColour sky = Mix(zenith, horizon, std::pow(y / kWaterLine, 1.6));
    // Stretching the vertical distance makes glow and disc wider than tall: the disc's edge at 15
    // is reached about 10.7 pixels above the centre.
    const double d = std::hypot(x - kSunX, (y - kSunY) * 1.4);
    sky = Mix(sky, TColour{255, 226, 170}, std::exp(-d / 90.0) * 0.8);
    if (d < 15) sky = Mix(sky, TColour{255, 250, 225}, Smooth(15, 12, d));
    // Long thin clouds, lit from below by the low sun.
    const double cloud = Smooth(0.56, 0.78, Fractal(x / 190.0, y / 34.0, 5, 41)) * Smooth(kWaterLine - 40, 40, y);
    const TColour lit = Mix(TColour{170, 150, 170}, TColour{255, 200, 160}, 1 - y / kWaterLine);
    return Mix(sky, lit, cloud * 0.85);
}

// The land above the water line: sky, distant mountains in haze, darker wooded hills.
TColour Land(double x, double y)
{
    // The order of the tests decides what hides what: where the near ridge rises above the far
    // one, sky still wins and the wood begins at the far ridge's line.
    if (y < FarRidge(x)) return Sky(x, y);
    if (y < NearRidge(x)) {
        const double rock = Fractal(x / 18.0, y / 9.0, 4, 53);
        const double haze = Smooth(FarRidge(x), kWaterLine, y) * 0.5;
        // The pale tint falls from 0.35 at the ridge to 0.2 at the water line.
        return Mix(Mix(TColour{98, 100, 140}, TColour{130, 120, 150}, rock), TColour{220, 170, 150}, 0.35 - haze * 0.3);
    }
    const double wood = Fractal(x / 5.0, y / 4.0, 4, 67);
    const TColour green = Mix(TColour{26, 52, 36}, TColour{62, 86, 50}, wood);
    return Mix(green, TColour{140, 120, 110}, Smooth(kWaterLine, NearRidge(x), y) * 0.35);
}

// A pine of the foreground: its crown's half-width at height y, or negative outside it.
double PineHalfWidth(double x, double y, double baseX, double baseY, double height)
{
    const double top = baseY - height;
    if (y < top || y > baseY - height * 0.08) return -1;
    const double along = (y - top) / height;
    // The sine's zeros notch the crown at each fifth of the height. Halfway down a pine of 150 it
    // is at its peak, so the half-width is 150 * 0.2 * 0.5 = 15.
    const double tiers = 0.75 + 0.25 * std::fabs(std::sin(along * 5 * std::numbers::pi));
    // The result is the distance left to the crown's edge, which lets the caller soften that edge.
    return height * 0.2 * along * tiers - std::fabs(x - baseX);
}

} // namespace

QImage LakeScene()
{
    QImage picture(kLakeWidth, kLakeHeight, QImage::Format_RGB32);
    struct TPine {
        double x, height;
    };
    // Where crowns overlap, the later entry covers the earlier. The gap between 140 and 566 keeps
    // the sun clear.
    const TPine pines[] = {{46, 150}, {78, 118}, {104, 170}, {140, 96}, {566, 120}, {598, 160}, {624, 104}};
    for (int yi = 0; yi < kLakeHeight; ++yi)
        for (int xi = 0; xi < kLakeWidth; ++xi) {
            const double x = xi, y = yi;
            TColour c;
            const double shore = ShoreLine(x);
            if (y < kWaterLine) {
                c = Land(x, y);
            } else if (y < shore) {
                // The water mirrors the land, broken by ripples that widen towards the viewer.
                const double depth = (y - kWaterLine) / (kLakeHeight - kWaterLine);
                // The sideways swing is at most 3 pixels at the water line and grows to 10.5 at
                // depth 0.5.
                const double ripple = (Fractal(x / 60.0, y / (2.0 + depth * 6), 3, 71) - 0.5) * (6 + depth * 30);
                // Without ripple, y = 312 shows the land at 584 - 312 = 272.
                const double mirrored = 2 * kWaterLine - y + ripple * 0.4;
                // The lower bound keeps Sky's pow within its domain.
                c = Scale(Land(x + ripple, std::max(0.0, mirrored)), 0.78);
                c = Mix(c, TColour{30, 50, 70}, depth * 0.55);
                // A column of light under the sun that widens with depth, broken into sparkles
                // because noise below 0.62 adds nothing.
                const double glitter = std::exp(-std::pow((x - kSunX) / (18 + depth * 60), 2.0))
                                       * Smooth(0.62, 0.8, Fractal(x / 6.0, y / 1.5, 2, 83));
                c = Mix(c, TColour{255, 236, 200}, glitter * 0.8);
            } else {
                const double blades = Fractal(x / 2.0, y / 9.0, 3, 97);
                // Full at the shore and gone 70 pixels below it.
                const double light = Smooth(shore + 70, shore, y);
                c = Mix(TColour{34, 52, 20}, TColour{104, 120, 46}, blades * 0.8 + light * 0.3);
            }
            // Pines on both shores, standing on the grass and dark against the evening light.
            for (const TPine& pine : pines) {
                // Taken at the pine's own x, not the pixel's, so that the whole tree stands on one
                // level.
                const double base = ShoreLine(pine.x) + 8;
                const double half = PineHalfWidth(x, y, pine.x, base, pine.height);
                // The crown is tested first and ends at 8% of the height, while the trunk reaches
                // up to 10%, so no gap shows between them.
                if (half > 0)
                    c = Mix(c, Mix(TColour{14, 26, 18}, TColour{40, 56, 34}, Fractal(x / 3.0, y / 3.0, 2, 101)),
                        Smooth(0, 1.2, half));
                else if (std::fabs(x - pine.x) < 2 && y > base - pine.height * 0.1 && y < base) c = TColour{40, 28, 20};
            }
            picture.setPixel(xi, yi, ToRgb(c));
        }
    return picture;
}

QImage BalloonScene()
{
    constexpr int kWidth = 400, kHeight = 300;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(1, QColor(200, 228, 250));
    painter.fillRect(picture.rect(), sky);

    QPainterPath hills;
    hills.moveTo(0, 240);
    hills.cubicTo(90, 205, 160, 250, 240, 228);
    hills.cubicTo(300, 212, 350, 236, 400, 220);
    hills.lineTo(400, 300);
    hills.lineTo(0, 300);
    painter.fillPath(hills, QColor(96, 160, 80));
    QPainterPath nearHills;
    nearHills.moveTo(0, 270);
    nearHills.cubicTo(120, 250, 220, 290, 400, 262);
    nearHills.lineTo(400, 300);
    nearHills.lineTo(0, 300);
    painter.fillPath(nearHills, QColor(60, 120, 56));

    struct TBalloon {
        double x, y, r;
        QColor a, b;
    };
    const TBalloon balloons[] = {
        {110, 110, 52, QColor(220, 50, 40), QColor(250, 200, 40)},
        {270, 70, 34, QColor(40, 90, 200), QColor(250, 250, 250)},
        {330, 170, 22, QColor(120, 60, 170), QColor(250, 140, 40)},
    };
    for (const TBalloon& b : balloons) {
        // The envelope: a circle drawn to a point at the mouth, in alternating gores.
        QPainterPath envelope;
        envelope.moveTo(b.x - b.r * 0.32, b.y + b.r * 1.15);
        envelope.cubicTo(b.x - b.r * 1.3, b.y + b.r * 0.4, b.x - b.r * 1.1, b.y - b.r * 1.05, b.x, b.y - b.r);
        envelope.cubicTo(
            b.x + b.r * 1.1, b.y - b.r * 1.05, b.x + b.r * 1.3, b.y + b.r * 0.4, b.x + b.r * 0.32, b.y + b.r * 1.15);
        envelope.closeSubpath();
        // The clip must be undone before the ropes and basket, which hang outside the envelope.
        painter.save();
        painter.setClipPath(envelope);
        constexpr int kGores = 8;
        for (int i = 0; i < kGores; ++i) {
            // Eight strips cover 1.2 radii to either side: at radius 52 they start at 47.6 and are
            // 15.6 wide.
            const double left = b.x - b.r * 1.2 + i * (b.r * 2.4 / kGores);
            // The extra half pixel runs under the next strip, so no seam shows between antialiased
            // edges.
            painter.fillRect(QRectF(left, b.y - b.r * 1.2, b.r * 2.4 / kGores + 0.5, b.r * 2.6), i % 2 ? b.b : b.a);
        }
        QRadialGradient shine(b.x - b.r * 0.4, b.y - b.r * 0.45, b.r * 1.6);
        shine.setColorAt(0, QColor(255, 255, 255, 90));
        shine.setColorAt(0.5, QColor(255, 255, 255, 0));
        shine.setColorAt(1, QColor(0, 0, 40, 90));
        painter.fillPath(envelope, shine);
        painter.restore();
        // Thin balloons keep a visible rope: radius 52 gives 1.3, but radius 34 would give 0.85
        // and is raised to 1.
        painter.setPen(QPen(QColor(60, 40, 30), std::max(1.0, b.r / 40)));
        const double mouth = b.y + b.r * 1.15;
        const double basket = mouth + b.r * 0.45;
        painter.drawLine(QPointF(b.x - b.r * 0.3, mouth), QPointF(b.x - b.r * 0.16, basket));
        painter.drawLine(QPointF(b.x + b.r * 0.3, mouth), QPointF(b.x + b.r * 0.16, basket));
        painter.fillRect(QRectF(b.x - b.r * 0.18, basket, b.r * 0.36, b.r * 0.26), QColor(130, 84, 40));
    }
    painter.end();
    return picture;
}

QImage SunflowerIcon()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; zero makes them fully transparent.
    icon.fill(0);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, each petal is the same upright shape, merely rotated.
    painter.translate(16, 16);
    constexpr int kPetals = 12;
    for (int i = 0; i < kPetals; ++i) {
        // Saving and restoring keeps the rotations from adding up.
        painter.save();
        painter.rotate(i * 360.0 / kPetals);
        QPainterPath petal;
        petal.moveTo(0, -6);
        // The tip at 15.5 plus half the 0.7 pen stays within the 16 pixels to the icon's edge.
        petal.cubicTo(4, -9, 3, -14, 0, -15.5);
        petal.cubicTo(-3, -14, -4, -9, 0, -6);
        painter.fillPath(petal, i % 2 ? QColor(255, 200, 0) : QColor(245, 176, 0));
        painter.setPen(QPen(QColor(170, 110, 0), 0.7));
        painter.drawPath(petal);
        painter.restore();
    }
    QRadialGradient heart(-1.5, -1.5, 8);
    heart.setColorAt(0, QColor(130, 80, 30));
    heart.setColorAt(1, QColor(70, 40, 16));
    painter.setPen(QPen(QColor(50, 28, 10), 0.8));
    painter.setBrush(heart);
    // Drawn last with radius 7, so it covers the petals' inner ends at radius 6.
    painter.drawEllipse(QPointF(0, 0), 7, 7);
    painter.end();
    return icon;
}

} // namespace artwork
