// Images read back from the screen, pictures written for the tests, and what the slide show must
// look like pixel by pixel.
#include "tests/e2e/Harness.h"

#include <QImage>

#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace e2e {

// Writes single-colour bitmaps and judges grabbed screens against the layout expected of them,
// pixel by pixel. CentredPlace fixes where a picture belongs and OnFrame which frame tone a pixel
// around it should have; ShowsCentred combines the two, and ShownPicture tries it on a list to
// tell which picture is up. Mismatches come back as assertion results that give the count and the
// first few pixels. Colours in them are worded by ToString, which casts the channels to int
// because a uint8_t would print as a character.
std::string ToString(Rgb colour)
{
    std::ostringstream out;
    out << "rgb(" << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << ")";
    return out.str();
}

// GoogleTest finds this overload by argument-dependent lookup and uses it to print an Rgb in a
// failed assertion.
void PrintTo(Rgb colour, std::ostream* out)
{
    *out << ToString(colour);
}

// The cast comes before the multiplication, so the pixel count is worked out in size_t and not in
// int.
Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill)
{}

// The area is clipped to the image, so parts beyond the edge are ignored, and an area wholly
// outside or empty counts as solid.
bool Image::IsSolid(const Rect& area, Rgb colour) const
{
    const int right = std::min(area.left + area.width, width_);
    const int bottom = std::min(area.top + area.height, height_);
    for (int y = std::max(area.top, 0); y < bottom; ++y) {
        for (int x = std::max(area.left, 0); x < right; ++x) {
            if (Pixel(x, y) != colour) return false;
        }
    }
    return true;
}

bool Image::SavePng(const std::string& path) const
{
    QImage out(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y) {
        // scanLine is asked for each row because QImage pads and lays out its rows itself; qRgb
        // sets the alpha to 255.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const Rgb p = Pixel(x, y);
            line[x] = qRgb(p.r, p.g, p.b);
        }
    }
    return out.save(QString::fromStdString(path), "PNG");
}

namespace {

// Lowest byte first, whatever the machine's own byte order: 54 in four bytes becomes 36 00 00 00
// in hex.
void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

void WriteSolidBmp(const std::string& path, int width, int height, Rgb colour)
{
    // Rows of three bytes a pixel (blue, green, red), each padded to four bytes.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    // A picture 5 pixels wide has 15 bytes a row, padded to 16; with 10 rows that makes 160 data
    // bytes and a file of 214.
    const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(height);
    constexpr uint32_t kHeaderBytes = 14 + 40;
    std::string bytes = "BM";
    PutLittleEndian(bytes, kHeaderBytes + dataBytes, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, kHeaderBytes, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, static_cast<uint32_t>(width), 4);
    // A positive height means the rows run from the bottom up, which makes no difference here as
    // all rows are alike.
    PutLittleEndian(bytes, static_cast<uint32_t>(height), 4);
    PutLittleEndian(bytes, 1, 2); // planes
    PutLittleEndian(bytes, 24, 2); // bits per pixel
    PutLittleEndian(bytes, 0, 4); // no compression
    PutLittleEndian(bytes, dataBytes, 4);
    PutLittleEndian(bytes, 2835, 4); // 72 dots per inch
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, 0, 4);
    std::string row;
    for (int x = 0; x < width; ++x) {
        row += static_cast<char>(colour.b);
        row += static_cast<char>(colour.g);
        row += static_cast<char>(colour.r);
    }
    row.resize(rowBytes, '\0');
    for (int y = 0; y < height; ++y) bytes += row;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so it is also reported here.
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Each half is rounded down on its own, which is not the same as halving the difference: a 151 x
// 99 picture on 640 x 480 starts at 320 - 75 = 245 and 240 - 49 = 191, where (640 - 151) / 2 would
// give 244.
Rect CentredPlace(int screenWidth, int screenHeight, int width, int height)
{
    return Rect{screenWidth / 2 - width / 2, screenHeight / 2 - height / 2, width, height};
}

namespace {

// What a single pixel should be. Light and Dark stand for no fixed colour; ShowsCentred learns
// both from the screen.
enum class Expect { Black, Picture, Light, Dark, LightOrDark };

const char* Describe(Expect expect)
{
    switch (expect) {
    case Expect::Black: return "black";
    case Expect::Picture: return "the picture's colour";
    case Expect::Light: return "the frame's light colour";
    case Expect::Dark: return "the frame's dark colour";
    case Expect::LightOrDark: return "a frame colour";
    }
    return "?";
}

// Where (x, y) lies on the outline of a raised box distance pixels outside the picture, if it does.
std::optional<Expect> OnFrame(const Rect& picture, int distance, int x, int y)
{
    // The outline is one pixel wide. For a picture at left 245 and 151 wide, distance 2 puts its
    // sides at x = 243 and x = 397.
    const int left = picture.left - distance;
    const int top = picture.top - distance;
    const int right = picture.left + picture.width - 1 + distance;
    const int bottom = picture.top + picture.height - 1 + distance;
    if (x < left || x > right || y < top || y > bottom) return std::nullopt;
    // Inside the box but on none of its four sides, so not on the outline.
    if (x != left && x != right && y != top && y != bottom) return std::nullopt;
    // Which edge owns the corners where a light and a dark edge meet is a drawing detail.
    if ((x == right && y == top) || (x == left && y == bottom)) return Expect::LightOrDark;
    // The two mixed corners have been dealt with, so the top left corner counts as light and the
    // bottom right one as dark.
    if (y == top || x == left) return Expect::Light;
    return Expect::Dark;
}

// A plain sum from 0 to 765, used only to tell which of two frame colours is the lighter.
int Brightness(Rgb c)
{
    return c.r + c.g + c.b;
}

} // namespace

// Checks every pixel of the screen, so a stray mark far from the picture fails as well. The
// frame's colours are not given: the first light and the first dark pixel met set them, the rest
// must match, and the mixed corners wait for a second pass.
testing::AssertionResult ShowsCentred(const Image& screen, const SolidPicture& picture, Framing framing)
{
    const Rect place = CentredPlace(screen.Width(), screen.Height(), picture.width, picture.height);
    std::optional<Rgb> light;
    std::optional<Rgb> dark;
    int wrong = 0;
    std::ostringstream where;
    auto note = [&](int x, int y, Rgb seen, Expect expected) {
        // Every wrong pixel is counted, but only the first five are described, to keep the message
        // short.
        if (++wrong <= 5)
            where << " (" << x << "," << y << ") is " << ToString(seen) << ", not " << Describe(expected) << ";";
    };
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            const Rgb seen = screen.Pixel(x, y);
            Expect expected = Expect::Black;
            if (place.Contains(x, y)) {
                expected = Expect::Picture;
            } else if (framing == Framing::Double) {
                // The frame is two outlines, 2 and 3 pixels out. The ring at distance 1 matches
                // neither, so it must stay black.
                if (auto inner = OnFrame(place, 2, x, y)) expected = *inner;
                else if (auto outer = OnFrame(place, 3, x, y)) expected = *outer;
            }
            switch (expected) {
            case Expect::Black:
                if (seen != kBlack) note(x, y, seen, expected);
                break;
            case Expect::Picture:
                if (seen != picture.colour) note(x, y, seen, expected);
                break;
            case Expect::Light:
                // Both outlines share this reference, so they must have the same light colour.
                if (!light) light = seen;
                if (seen != *light) note(x, y, seen, expected);
                break;
            case Expect::Dark:
                if (!dark) dark = seen;
                if (seen != *dark) note(x, y, seen, expected);
                break;
            case Expect::LightOrDark: break; // checked below, once both colours are known
            }
        }
    }
    // A frame that lies wholly off the screen leaves light and dark unset, and there is nothing to
    // compare the corners with.
    if (framing == Framing::Double && light && dark) {
        for (const int distance : {2, 3}) {
            const int right = place.left + place.width - 1 + distance;
            const int bottom = place.top + place.height - 1 + distance;
            // The top right and bottom left corners of each outline, the ones OnFrame leaves open;
            // either frame colour will do.
            for (const auto& [x, y] :
                {std::pair{right, place.top - distance}, std::pair{place.left - distance, bottom}}) {
                if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) continue;
                const Rgb seen = screen.Pixel(x, y);
                if (seen != *light && seen != *dark) note(x, y, seen, Expect::LightOrDark);
            }
        }
    }
    if (wrong > 0) {
        return testing::AssertionFailure()
               << picture.name << " " << picture.width << "x" << picture.height << " at (" << place.left << ","
               << place.top << "): " << wrong << " pixels differ:" << where.str();
    }
    // Uniform colours alone would let a missing frame pass, with black taken for both tones. A
    // raised frame needs two colours other than black, the light one strictly brighter.
    if (framing == Framing::Double && light && dark
        && (*light == kBlack || *dark == kBlack || Brightness(*light) <= Brightness(*dark))) {
        return testing::AssertionFailure()
               << picture.name << ": no raised frame: light " << ToString(*light) << ", dark " << ToString(*dark);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ShowsFilled(const Image& screen, Rgb colour)
{
    int wrong = 0;
    std::ostringstream where;
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            const Rgb seen = screen.Pixel(x, y);
            // The count goes up only for a pixel that differs, as && stops before ++wrong
            // otherwise.
            if (seen != colour && ++wrong <= 5) where << " (" << x << "," << y << ") is " << ToString(seen) << ";";
        }
    }
    if (wrong > 0) {
        return testing::AssertionFailure() << wrong << " pixels are not " << ToString(colour) << ":" << where.str();
    }
    return testing::AssertionSuccess();
}

// Gives the index of the first picture that matches in full, or -1 when none does, as on a black
// screen or halfway through a change. Pictures of one colour are still told apart by their size.
int ShownPicture(const Image& screen, const std::vector<SolidPicture>& pictures, Framing framing)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        const SolidPicture& picture = pictures[i];
        const Rect place = CentredPlace(screen.Width(), screen.Height(), picture.width, picture.height);
        // A look at the middle first spares the full comparison for pictures that are plainly not there.
        const int middleX = place.left + place.width / 2;
        const int middleY = place.top + place.height / 2;
        // CentredPlace takes off the same half that is added here, so the middle is the screen's
        // own middle for any picture size.
        if (middleX >= 0 && middleY >= 0 && middleX < screen.Width() && middleY < screen.Height()
            && screen.Pixel(middleX, middleY) != picture.colour) {
            continue;
        }
        if (ShowsCentred(screen, picture, framing)) return static_cast<int>(i);
    }
    return -1;
}

} // namespace e2e
