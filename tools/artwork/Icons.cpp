#include "tools/artwork/Icons.h"

#include <stdexcept>

#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

constexpr int kSize = 32;

// Drawn without antialiasing in the palette's own colours, so that every pixel maps to an entry
// exactly, as a 16-colour icon is drawn by hand. The drawing is given in the 32 x 32 grid; a canvas
// of a larger scale draws the same shapes with that many pixels to a grid step, so curves come out
// finer rather than in blocks.
class TIconCanvas {
public:
    TIconCanvas(std::vector<QRgb> palette, int scale)
        : palette_(std::move(palette)), scale_(scale), size_(kSize * scale), image_(size_, size_, QImage::Format_ARGB32)
    {
        image_.fill(0);
    }

    QPainter& Begin()
    {
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.scale(scale_, scale_);
        return painter_;
    }
    QColor Colour(int index) const { return QColor::fromRgb(palette_[static_cast<size_t>(index)]); }
    void Fill(const QPainterPath& path, int index) { painter_.fillPath(path, Colour(index)); }
    void Rect(int x, int y, int w, int h, int index) { painter_.fillRect(x, y, w, h, Colour(index)); }
    void Dot(int x, int y, int index) { painter_.fillRect(x, y, 1, 1, Colour(index)); }
    // One grid step wide at every scale.
    void Line(int x1, int y1, int x2, int y2, int index)
    {
        painter_.setPen(Colour(index));
        painter_.drawLine(x1, y1, x2, y2);
    }
    // An outline of colour index, one grid step wide, around every opaque pixel of other colours.
    void Outline(int index)
    {
        painter_.end();
        for (int pass = 0; pass < scale_; ++pass) {
            const QImage before = image_;
            const auto opaque = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < size_ && y < size_ && qAlpha(before.pixel(x, y)) != 0;
            };
            for (int y = 0; y < size_; ++y)
                for (int x = 0; x < size_; ++x)
                    if (!opaque(x, y) && (opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1)))
                        image_.setPixel(x, y, palette_[static_cast<size_t>(index)] | 0xFF000000u);
        }
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.scale(scale_, scale_);
    }

    TIndexedPicture Finish()
    {
        if (painter_.isActive()) painter_.end();
        TIndexedPicture icon;
        icon.width = icon.height = size_;
        icon.palette = palette_;
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                const QRgb pixel = image_.pixel(x, y);
                const bool clear = qAlpha(pixel) == 0;
                icon.transparent.push_back(clear);
                icon.indices.push_back(clear ? 0 : IndexOf(pixel));
            }
        return icon;
    }

private:
    uint8_t IndexOf(QRgb pixel) const
    {
        for (size_t i = 0; i < palette_.size(); ++i)
            if ((palette_[i] & 0xFFFFFF) == (pixel & 0xFFFFFF)) return static_cast<uint8_t>(i);
        throw std::logic_error("an icon pixel outside its palette");
    }

    std::vector<QRgb> palette_;
    int scale_;
    int size_;
    QImage image_;
    QPainter painter_;
};

QPainterPath Ellipse(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

} // namespace

TIndexedPicture LogoIcon(int scale)
{
    enum {
        Black,
        Outline,
        DeepYellow,
        Yellow,
        PaleYellow,
        White,
        Paper,
        PaperShade,
        PaperDark,
        Blue,
        PaleBlue,
        Navy,
        Red,
        DarkRed,
        Grey,
        Spare
    };
    TIconCanvas icon({qRgb(0, 0, 0), qRgb(60, 40, 10), qRgb(196, 140, 0), qRgb(255, 204, 0), qRgb(255, 240, 128),
                         qRgb(255, 255, 255), qRgb(236, 240, 246), qRgb(190, 198, 212), qRgb(128, 136, 152),
                         qRgb(40, 90, 200), qRgb(140, 172, 232), qRgb(20, 36, 110), qRgb(208, 40, 32),
                         qRgb(128, 20, 16), qRgb(96, 96, 96), qRgb(255, 255, 255)},
        scale);
    icon.Begin();

    // The plan, a blueprint rolled up and lying across the lower half: its body lit from above,
    // white lines of the drawing showing on it, the spiral of the sheet at its open end.
    icon.Rect(7, 20, 21, 9, Blue);
    icon.Rect(7, 20, 21, 2, PaleBlue);
    icon.Rect(7, 26, 21, 3, Navy);
    icon.Line(12, 22, 12, 25, Paper);
    icon.Line(12, 23, 18, 23, Paper);
    icon.Line(18, 22, 18, 26, Paper);
    icon.Line(22, 24, 26, 24, Paper);
    icon.Line(24, 21, 24, 24, PaleBlue);
    icon.Fill(Ellipse(2, 20, 9, 9), Paper);
    icon.Fill(Ellipse(3, 21, 7, 7), Blue);
    icon.Fill(Ellipse(4, 22, 5, 5), Paper);
    icon.Fill(Ellipse(5, 23, 3, 3), Blue);
    icon.Rect(6, 24, 1, 1, Navy);
    // Breaks in the rings make them one sheet wound round, not circles.
    icon.Rect(9, 23, 1, 2, Paper);
    icon.Rect(7, 23, 1, 1, Blue);
    icon.Rect(7, 21, 2, 1, PaperShade);

    // The hard hat above it: a round dome with a raised ridge, and its brim.
    QPainterPath dome;
    dome.moveTo(6, 17);
    dome.cubicTo(5, 3, 27, 3, 26, 17);
    dome.closeSubpath();
    icon.Fill(dome, Yellow);
    icon.Fill(Ellipse(8, 7, 6, 6), PaleYellow);
    icon.Fill(Ellipse(20, 9, 5, 8), DeepYellow);
    icon.Rect(14, 4, 4, 13, Yellow);
    icon.Rect(14, 5, 1, 12, PaleYellow);
    icon.Rect(17, 5, 1, 12, DeepYellow);
    icon.Fill(Ellipse(1, 14, 30, 5), Yellow);
    icon.Rect(3, 15, 9, 1, PaleYellow);
    icon.Rect(3, 17, 27, 1, DeepYellow);
    icon.Line(6, 14, 26, 14, DeepYellow);

    icon.Outline(Outline);
    return icon.Finish();
}

TIndexedPicture EyeIcon()
{
    enum { Black, Lid, Spare, White, WhiteShade, Iris, IrisDark, IrisLight, Pupil, Shine };
    TIconCanvas icon({qRgb(0, 0, 0), qRgb(58, 34, 26), qRgb(176, 130, 110), qRgb(255, 255, 255), qRgb(196, 204, 220),
                         qRgb(36, 126, 200), qRgb(16, 56, 120), qRgb(110, 184, 238), qRgb(8, 8, 20),
                         qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(128, 0, 0),
                         qRgb(0, 128, 0), qRgb(0, 0, 128), qRgb(128, 128, 0)},
        1);
    QPainter& painter = icon.Begin();

    // The almond of the eye, shadowed under the upper lid, with the iris partly behind the lid.
    QPainterPath almond;
    almond.moveTo(2, 17);
    almond.cubicTo(9, 5, 23, 5, 30, 17);
    almond.cubicTo(23, 27, 9, 27, 2, 17);
    icon.Fill(almond, White);
    painter.save();
    painter.setClipPath(almond);
    QPainterPath shade;
    shade.moveTo(2, 16);
    shade.cubicTo(9, 4, 23, 4, 30, 16);
    shade.cubicTo(23, 11, 9, 11, 2, 16);
    icon.Fill(shade, WhiteShade);
    icon.Fill(Ellipse(9, 8, 14, 14), IrisDark);
    icon.Fill(Ellipse(10, 9, 12, 12), Iris);
    icon.Fill(Ellipse(12, 15, 8, 5), IrisLight);
    icon.Fill(Ellipse(13, 11, 6, 6), Pupil);
    icon.Rect(13, 11, 2, 2, Shine);
    icon.Dot(19, 17, Shine);
    painter.restore();

    icon.Outline(Lid);
    // A heavier upper lid and lashes sweeping outwards from it.
    QPainterPath lid;
    lid.moveTo(1, 17);
    lid.cubicTo(8, 3, 24, 3, 31, 17);
    lid.cubicTo(24, 6, 8, 6, 1, 17);
    icon.Fill(lid, Lid);
    icon.Line(5, 11, 3, 8, Lid);
    icon.Line(10, 8, 9, 4, Lid);
    icon.Line(16, 6, 16, 2, Lid);
    icon.Line(22, 8, 23, 4, Lid);
    icon.Line(27, 11, 29, 8, Lid);
    return icon.Finish();
}

} // namespace artwork
