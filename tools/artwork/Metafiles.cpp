#include "tools/artwork/Metafiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include <QColor>

namespace artwork {

namespace {

using TPoints = std::vector<std::pair<int, int>>;

void Put16(Bytes& out, int value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, int64_t value)
{
    Put16(out, static_cast<int>(value & 0xFFFF));
    Put16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

// COLORREF: red in the low byte.
uint32_t ColorRef(QRgb c)
{
    return static_cast<uint32_t>(qRed(c)) | static_cast<uint32_t>(qGreen(c)) << 8
           | static_cast<uint32_t>(qBlue(c)) << 16;
}

constexpr int kPsSolid = 0, kPsNull = 5;
constexpr int kBsSolid = 0;
constexpr int kTransparent = 1;

// A circle as a polygon of 36 corners.
TPoints Circle(int cx, int cy, int r)
{
    TPoints points;
    for (int i = 0; i < 36; ++i) {
        const double a = i * std::numbers::pi / 18;
        points.emplace_back(
            cx + static_cast<int>(std::lround(r * std::cos(a))), cy + static_cast<int>(std::lround(r * std::sin(a))));
    }
    return points;
}

// Enhanced records: a type, the record's size in bytes, its fields. One brush and one pen of our
// own are alive at a time; each new one is selected before the one it replaces is deleted.
class TEnhancedWriter {
public:
    // A picture of width x height device pixels at 96 dots per inch.
    TEnhancedWriter(int width, int height) : width_(width), height_(height) {}

    void SetBackgroundMode(uint32_t mode) { Record(18, {mode}); }
    void UseBrush(QRgb colour) { Replace(brush_, 39, {kBsSolid, ColorRef(colour), 0}); }
    void UsePen(QRgb colour, uint32_t width) { Replace(pen_, 38, {kPsSolid, width, 0, ColorRef(colour)}); }
    void UseNullPen()
    {
        Record(37, {kStock | kNullPen});
        Release(pen_);
    }
    void Rectangle(int l, int t, int r, int b) { Record(43, {Word(l), Word(t), Word(r), Word(b)}); }
    void Ellipse(int l, int t, int r, int b) { Record(42, {Word(l), Word(t), Word(r), Word(b)}); }
    void Polygon(const TPoints& points) { Poly(86, points); }
    void Polyline(const TPoints& points) { Poly(87, points); }

    Bytes Finish()
    {
        Record(14, {0, 16, 20}); // EOF: no palette; the last field repeats the record's size
        Bytes out;
        // The header: bounds in device pixels and frame in hundredths of a millimetre, both
        // inclusive; the reference device of 1920 x 1440 pixels is 508 x 381 mm at 96 dots per inch.
        Put32(out, 1);
        Put32(out, 108);
        for (int v : {0, 0, width_ - 1, height_ - 1}) Put32(out, v);
        for (int v : {0, 0, width_ * 2540 / 96 - 1, height_ * 2540 / 96 - 1}) Put32(out, v);
        Put32(out, 0x464D4520); // " EMF"
        Put32(out, 0x10000);
        Put32(out, static_cast<int64_t>(108 + body_.size()));
        Put32(out, records_ + 1);
        Put16(out, static_cast<int>(slots_.size()));
        Put16(out, 0);
        for (int v : {0, 0, 0}) Put32(out, v); // no description, no palette
        for (int v : {1920, 1440, 508, 381}) Put32(out, v);
        for (int v : {0, 0, 0}) Put32(out, v); // no pixel format, no OpenGL
        for (int v : {508000, 381000}) Put32(out, v);
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    static constexpr uint32_t kStock = 0x80000000u, kNullPen = 8;

    static uint32_t Word(int v) { return static_cast<uint32_t>(v); }

    void Replace(std::optional<uint32_t>& slot, uint32_t create, std::initializer_list<uint32_t> fields)
    {
        // Slot 0 is reserved: an object takes the lowest free slot from 1 on.
        const auto free = std::find(slots_.begin() + 1, slots_.end(), false);
        const uint32_t next = static_cast<uint32_t>(free - slots_.begin());
        if (free == slots_.end()) slots_.push_back(true);
        else *free = true;
        std::vector<uint32_t> all{next};
        all.insert(all.end(), fields);
        Record(create, all);
        Record(37, {next});
        Release(slot);
        slot = next;
    }

    void Release(std::optional<uint32_t>& slot)
    {
        if (!slot) return;
        Record(40, {*slot});
        slots_[*slot] = false;
        slot.reset();
    }

    void Record(uint32_t type, const std::vector<uint32_t>& fields)
    {
        Put32(body_, type);
        Put32(body_, static_cast<int64_t>(8 + 4 * fields.size()));
        for (uint32_t f : fields) Put32(body_, f);
        ++records_;
    }

    void Poly(uint32_t type, const TPoints& points)
    {
        int l = 0x7FFF, t = 0x7FFF, r = -0x7FFF, b = -0x7FFF;
        for (const auto& [x, y] : points) {
            l = std::min(l, x);
            t = std::min(t, y);
            r = std::max(r, x);
            b = std::max(b, y);
        }
        Put32(body_, type);
        Put32(body_, static_cast<int64_t>(28 + 4 * points.size()));
        for (int v : {l, t, r, b}) Put32(body_, v);
        Put32(body_, static_cast<int64_t>(points.size()));
        for (const auto& [x, y] : points) {
            Put16(body_, x);
            Put16(body_, y);
        }
        ++records_;
    }

    int width_, height_;
    Bytes body_;
    int records_ = 0;
    std::vector<bool> slots_{true};
    std::optional<uint32_t> brush_, pen_;
};

// Old-style records: a size in 16-bit words, a function number and parameters; rectangles are
// given bottom, right, top, left and points x then y. An object takes the lowest free slot of the
// table; as above, one brush and one pen are alive at a time.
class TOldStyleWriter {
public:
    void SetWindow(int x, int y, int width, int height)
    {
        Record(0x020B, {y, x});
        Record(0x020C, {height, width});
    }
    void SetBackgroundMode(int mode) { Record(0x0102, {mode, 0}); }
    void UseBrush(QRgb colour)
    {
        const uint32_t c = ColorRef(colour);
        Replace(brush_, 0x02FC, {kBsSolid, static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16), 0});
    }
    void UsePen(QRgb colour, int width, int style = kPsSolid)
    {
        const uint32_t c = ColorRef(colour);
        Replace(pen_, 0x02FA, {style, width, 0, static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16)});
    }
    void Rectangle(int l, int t, int r, int b) { Record(0x041B, {b, r, t, l}); }
    void Polygon(const TPoints& points) { Poly(0x0324, points); }
    void Polyline(const TPoints& points) { Poly(0x0325, points); }

    // left, top, right, bottom in logical units, of which unitsPerInch make an inch.
    Bytes Finish(int left, int top, int right, int bottom, int unitsPerInch)
    {
        Record(0x0000, {});
        Bytes out;
        Put32(out, static_cast<int64_t>(0x9AC6CDD7u));
        Put16(out, 0);
        for (int v : {left, top, right, bottom}) Put16(out, v);
        Put16(out, unitsPerInch);
        Put32(out, 0);
        unsigned checksum = 0;
        for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<unsigned>(out[i] | out[i + 1] << 8);
        Put16(out, static_cast<int>(checksum));
        // The metafile header: in memory, 9 words, version 3.0, then the sizes in words.
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x0300);
        Put32(out, static_cast<int64_t>(9 + body_.size() / 2));
        Put16(out, static_cast<int>(slots_.size()));
        Put32(out, static_cast<int64_t>(maxRecord_));
        Put16(out, 0);
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    void Replace(std::optional<int>& slot, int create, std::initializer_list<int> parameters)
    {
        Record(create, parameters);
        const auto free = std::find(slots_.begin(), slots_.end(), false);
        const int next = static_cast<int>(free - slots_.begin());
        if (free == slots_.end()) slots_.push_back(true);
        else *free = true;
        Record(0x012D, {next});
        if (slot) {
            Record(0x01F0, {*slot});
            slots_[static_cast<size_t>(*slot)] = false;
        }
        slot = next;
    }
    void Record(int function, std::initializer_list<int> parameters)
    {
        const uint32_t words = static_cast<uint32_t>(3 + parameters.size());
        Put32(body_, words);
        Put16(body_, function);
        for (int p : parameters) Put16(body_, p);
        maxRecord_ = std::max(maxRecord_, words);
    }
    void Poly(int function, const TPoints& points)
    {
        const uint32_t words = static_cast<uint32_t>(4 + 2 * points.size());
        Put32(body_, words);
        Put16(body_, function);
        Put16(body_, static_cast<int>(points.size()));
        for (const auto& [x, y] : points) {
            Put16(body_, x);
            Put16(body_, y);
        }
        maxRecord_ = std::max(maxRecord_, words);
    }

    Bytes body_;
    std::vector<bool> slots_;
    std::optional<int> brush_, pen_;
    uint32_t maxRecord_ = 0;
};

} // namespace

Bytes KiteMetafile()
{
    constexpr int kWidth = 480, kHeight = 360;
    TEnhancedWriter emf(kWidth, kHeight);
    emf.SetBackgroundMode(kTransparent);
    emf.UseNullPen();
    // The sky in bands, deep blue above to pale at the horizon.
    for (int band = 0; band < 8; ++band) {
        emf.UseBrush(qRgb(90 + band * 12, 150 + band * 9, 230 + band * 3));
        emf.Rectangle(0, band * 38, kWidth + 1, band * 38 + 39);
    }
    emf.UseBrush(qRgb(255, 214, 60));
    emf.Ellipse(44, 36, 112, 104);
    emf.UseBrush(qRgb(255, 255, 255));
    emf.Ellipse(250, 60, 330, 96);
    emf.Ellipse(290, 46, 370, 90);
    emf.Ellipse(330, 64, 400, 98);
    emf.UseBrush(qRgb(110, 180, 70));
    emf.Polygon({{0, 300}, {120, 280}, {260, 296}, {400, 278}, {kWidth, 290}, {kWidth, kHeight}, {0, kHeight}});
    emf.UseBrush(qRgb(80, 150, 56));
    emf.Polygon({{0, 330}, {160, 318}, {320, 334}, {kWidth, 320}, {kWidth, kHeight}, {0, kHeight}});

    // The kite: a diamond of four panels in two colours, its spars, its string and its tail.
    const int top = 70, left = 196, right = 292, middle = 244, cross = 128, bottom = 232;
    emf.UseBrush(qRgb(220, 40, 40));
    emf.Polygon({{middle, top}, {left, cross}, {middle, cross}});
    emf.Polygon({{middle, cross}, {right, cross}, {middle, bottom}});
    emf.UseBrush(qRgb(250, 200, 30));
    emf.Polygon({{middle, top}, {middle, cross}, {right, cross}});
    emf.Polygon({{left, cross}, {middle, cross}, {middle, bottom}});
    emf.UsePen(qRgb(90, 56, 30), 4);
    emf.Polyline({{middle, top}, {middle, bottom}});
    emf.Polyline({{left, cross}, {right, cross}});
    emf.UsePen(qRgb(50, 50, 50), 1);
    emf.Polyline({{middle, cross}, {200, 200}, {150, 260}, {96, 330}, {70, 360}});
    emf.Polyline({{middle, bottom}, {232, 256}, {252, 280}, {236, 304}, {254, 328}, {240, 350}});
    emf.UseNullPen();
    emf.UseBrush(qRgb(40, 90, 200));
    for (const auto& [x, y] : {std::pair{234, 258}, {248, 284}, {238, 308}, {250, 332}})
        emf.Polygon({{x - 8, y - 5}, {x + 8, y + 5}, {x + 8, y - 5}, {x - 8, y + 5}});
    return emf.Finish();
}

Bytes SailboatMetafile()
{
    // Twips: 1440 to the inch, 7200 x 5400 for 5 x 3.75 inches.
    constexpr int kWidth = 7200, kHeight = 5400, kHorizon = 3000;
    TOldStyleWriter wmf;
    wmf.SetWindow(0, 0, kWidth, kHeight);
    wmf.SetBackgroundMode(kTransparent);
    wmf.UsePen(qRgb(0, 0, 0), 0, kPsNull);

    // An evening sky in bands, warmer towards the horizon.
    for (int band = 0; band < 6; ++band) {
        wmf.UseBrush(qRgb(250, 200 + band * 5, 150 + band * 8));
        wmf.Rectangle(0, band * 500, kWidth + 15, band * 500 + 515);
    }
    // A polygon, not an ellipse record: libwmf's pixel device draws ellipses without their fill.
    wmf.UseBrush(qRgb(250, 120, 60));
    wmf.Polygon(Circle(5300, 2100, 600));
    wmf.UseBrush(qRgb(40, 96, 150));
    wmf.Rectangle(0, kHorizon, kWidth + 15, kHeight + 15);
    wmf.UseBrush(qRgb(120, 170, 210));
    for (int row = 0; row < 4; ++row)
        // Inside the picture: the player shows the extent that the records cover.
        for (int x = (row % 2) * 500; x + 600 <= kWidth; x += 1000) {
            const int y = 3350 + row * 500;
            wmf.Polygon({{x, y}, {x + 300, y - 70}, {x + 600, y}, {x + 300, y + 30}});
        }

    // The boat: hull, mast, and its two sails catching the wind from the left.
    wmf.UseBrush(qRgb(110, 60, 30));
    wmf.Polygon({{1900, 3500}, {4700, 3500}, {4300, 4050}, {2300, 4050}});
    wmf.UseBrush(qRgb(252, 250, 240));
    wmf.Polygon({{3350, 700}, {3350, 3350}, {2100, 3350}});
    wmf.UseBrush(qRgb(220, 50, 50));
    wmf.Polygon({{3450, 1000}, {4500, 3350}, {3450, 3350}});
    wmf.UsePen(qRgb(60, 36, 20), 60);
    wmf.Polyline({{3400, 600}, {3400, 3500}});
    wmf.Polyline({{2050, 3380}, {3400, 3380}});
    wmf.UsePen(qRgb(60, 50, 60), 40);
    wmf.Polyline({{1000, 1000}, {1150, 900}, {1300, 1000}, {1450, 900}, {1600, 1000}});
    wmf.Polyline({{1700, 1500}, {1800, 1430}, {1900, 1500}, {2000, 1430}, {2100, 1500}});
    return wmf.Finish(0, 0, kWidth, kHeight, 1440);
}

} // namespace artwork
