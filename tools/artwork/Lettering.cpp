#include "tools/artwork/Lettering.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <QFont>
#include <QFontDatabase>

#include "tools/artwork/Noise.h"
#include "tools/artwork/Plane.h"

namespace artwork {

namespace {

// Set by LoadScriptFont and read by ScriptPath.
QString scriptFamily;

// The outline of text at a size large enough that fitting only ever shrinks it.
QPainterPath ScriptPath(const QString& text)
{
    QFont font(scriptFamily);
    font.setPixelSize(400);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without merging, a character the typeface lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path;
}

// Scales path uniformly, stretched across by at most maxStretch, to fill box; left-aligned and
// centred from top to bottom.
QPainterPath Fit(const QPainterPath& path, const QRectF& box, double maxStretch)
{
    const QRectF bounds = path.boundingRect();
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    // The stretch uses width left over when height sets the scale. An outline of 1000 x 300 in a
    // box of 231 x 61 scales by 0.203 to 203 wide; filling the box would take 1.136, so a
    // maxStretch of 1.12 stops it at about 228.
    const double across = std::min(maxStretch, box.width() / (bounds.width() * scale));
    // QTransform applies the last call first: the outline moves to the origin, is scaled there,
    // then goes to its place in the box.
    QTransform transform;
    transform.translate(box.left(), box.top() + (box.height() - bounds.height() * scale) / 2);
    transform.scale(scale * across, scale);
    transform.translate(-bounds.left(), -bounds.top());
    return transform.map(path);
}

double Mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

int Byte(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

// Channels run from 0 to 255 but stay fractional, so successive mixes add no rounding before Byte.
struct TColour {
    double r, g, b;
};

TColour Mix(const TColour& a, const TColour& b, double t)
{
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

// The lettering's own colour at a point (in designed pixels): teal marbled with dark veins, lit
// from the upper left, with a glossy band across the upper part of the letters.
TColour MarbledTeal(double x, double y, double rowInText, double light, uint32_t seed)
{
    const TColour dark{4, 44, 50};
    const TColour teal{0, 140, 136};
    const TColour pale{140, 226, 216};
    const double turbulence = Fractal(x / 12.0, y / 12.0, 5, seed);
    const double wave = std::abs(std::sin((x * 0.07 + y * 0.19 + turbulence * 6.0) * std::numbers::pi));
    const double vein = 1.0 - std::pow(wave, 0.25);
    const double cloud = Fractal(x / 6.0 + 40, y / 6.0, 3, seed + 17);
    TColour colour = Mix(teal, dark, std::clamp(vein * 1.4 + (cloud - 0.5) * 0.8, 0.0, 1.0));
    colour = Mix(colour, dark, std::clamp((rowInText - 0.55) * 0.9, 0.0, 0.45));
    const double gloss = std::exp(-std::pow((rowInText - 0.3) / 0.13, 2.0)) * 0.55;
    colour = Mix(colour, pale, gloss);
    if (light > 0) colour = Mix(colour, TColour{255, 255, 255}, std::min(0.7, light));
    else colour = Mix(colour, dark, std::min(0.6, -light));
    return colour;
}

} // namespace

// Needs a running QGuiApplication, since the font database belongs to it.
void LoadScriptFont(const QString& file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) throw std::runtime_error("cannot load the script typeface " + file.toStdString());
    scriptFamily = QFontDatabase::applicationFontFamilies(id).value(0);
}

QImage TitlePicture(const QString& text, int width, int height, int scale)
{
    // Every length is set in designed pixels and multiplied by the scale, so that a larger copy is
    // the same design drawn finer, not the small one enlarged.
    const int shadow = std::max(2, height / 20);
    const QRectF box(4 * scale, 3 * scale, (width - 8 - shadow) * scale, (height - 6 - shadow) * scale);
    const QPainterPath path = Fit(ScriptPath(text), box, 1.12);
    const QRectF placed = path.boundingRect();
    const int pixelsAcross = width * scale, pixelsDown = height * scale;
    // The typeface's hairlines are too fine to carry the marbling: every stroke is thickened.
    const TPlane letters = Coverage(path, pixelsAcross, pixelsDown, height / 32.0 * scale);
    const TPlane soft = BlurredShift(letters, 1.0 * scale, 0, 0);
    const TPlane shade = BlurredShift(letters, shadow * 0.6 * scale, shadow * scale, shadow * scale);
    const uint32_t seed = static_cast<uint32_t>(text.size() * 7919 + width);

    QImage picture(pixelsAcross, pixelsDown, QImage::Format_RGB32);
    for (int y = 0; y < pixelsDown; ++y)
        for (int x = 0; x < pixelsAcross; ++x) {
            const double cover = letters.At(x, y);
            const double shadowAlpha = shade.At(x, y) * 0.6;
            TColour colour = Mix(TColour{255, 255, 255}, TColour{120, 120, 120}, shadowAlpha);
            if (cover > 0) {
                const double light = (soft.At(x + scale, y + scale) - soft.At(x - scale, y - scale)) * 1.6;
                const double row = (y - placed.top()) / placed.height();
                // The texture is sampled at the pixel's centre in designed pixels: the same veins at
                // every scale.
                const double designedX = (x + 0.5) / scale - 0.5;
                const double designedY = (y + 0.5) / scale - 0.5;
                colour = Mix(colour, MarbledTeal(designedX, designedY, row, light, seed), cover);
            }
            picture.setPixel(x, y, qRgb(Byte(colour.r), Byte(colour.g), Byte(colour.b)));
        }
    return picture;
}

TIndexedPicture PreviewFrame(QRgb colour)
{
    constexpr int kWidth = 156, kHeight = 124;
    constexpr int kBandTop = 36, kBandBottom = 84, kBandLeft = 8;
    // Letter coverage in 16 steps and shadow in 8 over two grounds fill the 256 entries exactly.
    constexpr int kLetterSteps = 16, kShadowSteps = 8;
    const TColour ground[2] = {{255, 255, 255}, {236, 236, 236}};
    const TColour grey{128, 128, 128};
    const TColour ink{double(qRed(colour)), double(qGreen(colour)), double(qBlue(colour))};

    const QPainterPath path = Fit(ScriptPath("Glowra"), QRectF(11, 43, 130, 28), 1.6);
    const TPlane letters = Coverage(path, kWidth, kHeight, 0.8);
    const TPlane shade = BlurredShift(letters, 1.2, 2, 2);

    TIndexedPicture frame;
    frame.width = kWidth;
    frame.height = kHeight;
    for (int g = 0; g < 2; ++g)
        for (int s = 0; s < kShadowSteps; ++s)
            for (int l = 0; l < kLetterSteps; ++l) {
                // Dividing by the step count less one makes the last steps exact: full shadow
                // strength 0.6, and pure ink at letter step 15.
                TColour c = Mix(ground[g], grey, 0.6 * s / (kShadowSteps - 1));
                c = Mix(c, ink, double(l) / (kLetterSteps - 1));
                frame.palette.push_back(qRgb(Byte(c.r), Byte(c.g), Byte(c.b)));
            }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int g = y >= kBandTop && y <= kBandBottom && x >= kBandLeft ? 1 : 0;
            const int s = static_cast<int>(std::lround(shade.At(x, y) * (kShadowSteps - 1)));
            const int l = static_cast<int>(std::lround(letters.At(x, y) * (kLetterSteps - 1)));
            // Must match the nesting of the palette loops: ground 1, shadow 2, letter 5 gives (8 +
            // 2) * 16 + 5 = 165. Coverage has to stay within 0 to 1, or a step would spill into
            // the neighbouring group.
            frame.indices.push_back(static_cast<uint8_t>((g * kShadowSteps + s) * kLetterSteps + l));
        }
    return frame;
}

} // namespace artwork
