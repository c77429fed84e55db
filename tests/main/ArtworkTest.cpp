// The pictures Glowra carries, read back byte by byte: the built-in artwork (the splash's title
// pictures, the logo and program icons, the preview frames) and the sample pictures of the
// fall-back folder, as tools/artwork made them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QWindow>

#include "tests/main/MainFormFixture.h"
#include "tests/main/PictureComparison.h"
#include "vcl/Application.h"
#include "vcl/picture/Graphic.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Enlarged;
using testing_support::ShareApart;
using Bytes = std::vector<uint8_t>;

// Reads picture files as raw bytes and holds their headers, sizes and pixels against fixed
// expectations. Bytes come either from the program's Qt resources or from the source tree below
// this folder. Small stateless readers turn them into numbers, a JPEG frame or a decoded icon, and
// the tests compare the results, in several cases also with what the program's own loader reports.
// The readers use fixed offsets, so a test that needs a certain layout checks the size or header
// fields itself. The last tests go beyond the bytes, to form descriptions and to a run of the
// generator.
const fs::path kResources = GLOWRA_RESOURCES_DIR;

// A resource that cannot be opened comes back as an empty vector, the same as an empty one, so
// callers assert that the bytes are not empty or let the checked reads below throw.
Bytes ReadResource(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// A missing file also gives an empty vector: the stream fails to open and the first iterator
// already equals the end.
Bytes ReadSource(const std::string& relative)
{
    std::ifstream in(kResources / relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as in icons, bitmaps and metafiles: the bytes 34 12 give 0x1234. at() throws past
// the end, so a truncated file fails the test instead of reading stray memory.
unsigned U16(const Bytes& b, size_t at)
{
    return b.at(at) | b.at(at + 1) << 8;
}

uint32_t U32(const Bytes& b, size_t at)
{
    return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// Signed, because the position and size fields read with it can be negative by their formats; a
// bitmap height below zero, for instance, would mean top-down rows.
int32_t I32(const Bytes& b, size_t at)
{
    return static_cast<int32_t>(U32(b, at));
}

// JPEG stores its numbers high byte first: 02 80 is 640.
unsigned BigU16(const Bytes& b, size_t at)
{
    return b.at(at) << 8 | b.at(at + 1);
}

// ---- JPEG ----

struct JpegFrame {
    int marker = 0; // the first start-of-frame marker: 0xC0 baseline, 0xC2 progressive, ...
    int precision = 0, width = 0, height = 0, components = 0;
};

// Walks the marker segments from the start until the first frame header. Data that is not a JPEG,
// or that loses step before a frame, gives a frame with marker 0, which the tests' comparison with
// 0xC0 then rejects.
JpegFrame ReadJpegFrame(const Bytes& b)
{
    JpegFrame frame;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return frame;
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return frame;
        const int marker = b[at + 1];
        // A marker may be preceded by extra FF fill bytes; stepping one byte lets the last FF pair
        // with the real marker code.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const unsigned length = BigU16(b, at + 2);
        // The frame headers lie in C0 to CF, but C4, C8 and CC in that range are not frames (C4
        // holds Huffman tables), and reading sizes from them would give nonsense.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.marker = marker;
            frame.precision = b.at(at + 4);
            // After the marker and the two length bytes come precision (one byte), then height
            // before width, then the component count at offset 9.
            frame.height = static_cast<int>(BigU16(b, at + 5));
            frame.width = static_cast<int>(BigU16(b, at + 7));
            frame.components = b.at(at + 9);
            return frame;
        }
        // The length counts its own two bytes but not the marker's two. A first segment at 2 with
        // length 16 therefore ends at 20.
        at += 2 + length;
    }
    return frame;
}

struct JpegRow {
    std::string file;
    bool builtIn; // in the program's resources, else a sample picture
    int width, height;
};

TEST(ArtworkTest, JpegsAreBaselineThreeComponentsOfTheirExactSizes)
{
    const JpegRow rows[] = {
        {"title-glowra.jpg", true, 242, 70},
        {"title-screen-saver.jpg", true, 340, 52},
        {"title-by.jpg", true, 55, 41},
        {"title-quillmarsh.jpg", true, 461, 59},
        {"pictures/Lakeside.jpg", false, 640, 480},
    };
    for (const JpegRow& row : rows) {
        SCOPED_TRACE(row.file);
        // The two kinds of row have different roots: built-in names are looked up below
        // :/artwork/, sample names already carry their folder.
        const Bytes bytes = row.builtIn ? ReadResource(":/artwork/" + row.file) : ReadSource(row.file);
        ASSERT_FALSE(bytes.empty());
        const JpegFrame frame = ReadJpegFrame(bytes);
        EXPECT_EQ(frame.marker, 0xC0) << "not a baseline frame";
        EXPECT_EQ(frame.precision, 8);
        EXPECT_EQ(frame.components, 3);
        EXPECT_EQ(frame.width, row.width);
        EXPECT_EQ(frame.height, row.height);
        const auto graphic = vcl::LoadGraphicFromData(row.file, bytes);
        EXPECT_EQ(graphic->Width(), row.width);
        EXPECT_EQ(graphic->Height(), row.height);
    }
}

// The title lettering is teal on white: the corners are white, and a good part is clearly teal.
TEST(ArtworkTest, TitlePicturesAreTealLetteringOnWhite)
{
    for (const char* file : {"title-glowra.jpg", "title-screen-saver.jpg", "title-by.jpg", "title-quillmarsh.jpg"}) {
        SCOPED_TRACE(file);
        const Bytes bytes = ReadResource(std::string(":/artwork/") + file);
        const QImage picture = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_FALSE(picture.isNull());
        for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1)}) {
            const QRgb c = picture.pixel(corner);
            // Not exactly 255, since lossy compression may shift a white pixel slightly. Taking
            // the smallest channel rejects a tint as well as a grey.
            EXPECT_GE(std::min({qRed(c), qGreen(c), qBlue(c)}), 245) << corner.x() << "," << corner.y();
        }
        int teal = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                // White, grey and black have equal channels and do not count, nor do the faintly
                // tinted edges of letters; green and blue must both lead red by more than 50.
                if (qGreen(c) > qRed(c) + 50 && qBlue(c) > qRed(c) + 50) ++teal;
            }
        // At least a twelfth of the area: for the 242 x 70 title more than 1411 of 16940 pixels.
        EXPECT_GT(teal, picture.width() * picture.height() / 12);
    }
}

// ---- Icons ----

struct IconEntry {
    int width = 0, height = 0, colours = 0, bits = 0;
    uint32_t size = 0, offset = 0;
};

// Reads the 6-byte icon header and the 16-byte entry behind it. The header checks are
// expectations, so the entry is still returned when one fails and the caller's own comparisons run
// too.
IconEntry ReadSingleIconEntry(const Bytes& b)
{
    EXPECT_EQ(U16(b, 0), 0u);
    EXPECT_EQ(U16(b, 2), 1u) << "not an icon";
    EXPECT_EQ(U16(b, 4), 1u) << "not exactly one entry";
    return {b.at(6), b.at(7), b.at(8), static_cast<int>(U16(b, 12)), U32(b, 14), U32(b, 18)};
}

// Bitmap rows are padded to whole 32-bit words. A width of 32 takes 16 bytes at 4 bits and 4 bytes
// at 1 bit; a width of 33 at 1 bit would take 8.
int RowBytes(int width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

// The 4-bit image of an icon entry and its mask as colours, transparent where the mask says so;
// maskedNotBlack counts masked pixels whose colour is not black and would show through.
struct DecodedIcon {
    QImage image;
    int maskedNotBlack = 0;
};

// The argument at is where the entry's bitmap header starts, 22 in a file with one entry. A
// 40-byte header and 16 palette colours are taken for granted, so this suits 4-bit entries only.
// For a 32 x 32 icon at 22 the palette is at 62, the pixels at 126 and the mask at 638.
DecodedIcon DecodeIcon4(const Bytes& b, uint32_t at)
{
    const int w = I32(b, at + 4);
    // The stored height covers the colour rows and the mask rows together, so 64 means a 32-pixel
    // icon.
    const int h = I32(b, at + 8) / 2;
    const uint32_t palette = at + 40;
    const uint32_t pixels = palette + 16 * 4;
    const uint32_t mask = pixels + static_cast<uint32_t>(RowBytes(w, 4) * h);
    DecodedIcon icon{QImage(w, h, QImage::Format_ARGB32)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom-up: the top row, y = 0, is the last one in the data, for the
            // mask as well as for the colours.
            const size_t row = static_cast<size_t>(h - 1 - y);
            const uint8_t packed =
                b.at(pixels + row * static_cast<size_t>(RowBytes(w, 4)) + static_cast<size_t>(x / 2));
            // Two pixels share a byte, and the left one (even x) is in the high half.
            const int index = x % 2 ? packed & 0x0F : packed >> 4;
            // Mask bits run from the high bit down: x = 10 is bit 0x20 of the row's second byte. A
            // set bit means transparent.
            const bool clear =
                b.at(mask + row * static_cast<size_t>(RowBytes(w, 1)) + static_cast<size_t>(x / 8)) & (0x80 >> (x % 8));
            const size_t entry = palette + static_cast<size_t>(index) * 4;
            // Palette entries are stored blue, green, red and a spare byte, hence the reversed
            // order.
            const QRgb colour = qRgb(b.at(entry + 2), b.at(entry + 1), b.at(entry));
            if (clear && (colour & 0xFFFFFF) != 0) ++icon.maskedNotBlack;
            // Masked pixels become fully zero, whatever colour they had, so callers can tell them
            // by alpha alone; qRgb makes the others opaque.
            icon.image.setPixel(x, y, clear ? 0u : colour);
        }
    return icon;
}

struct IconRow {
    const char* file;
    const char* colourName;
    std::function<bool(QRgb)> isColour; // the colour that carries the drawing
    // The least number of opaque pixels that isColour must accept.
    int atLeast;
};

TEST(ArtworkTest, LogoAndProgramIconsAreOne16ColourEntryWithItsMask)
{
    const IconRow rows[] = {
        {"logo.ico", "hard-hat yellow", [](QRgb c) { return qRed(c) > 190 && qGreen(c) > 130 && qBlue(c) < 140; }, 150},
        {"glowra.ico", "iris blue", [](QRgb c) { return qBlue(c) > qRed(c) + 80; }, 80},
    };
    for (const IconRow& row : rows) {
        SCOPED_TRACE(row.file);
        const Bytes b = ReadResource(std::string(":/artwork/") + row.file);
        ASSERT_FALSE(b.empty());
        const IconEntry entry = ReadSingleIconEntry(b);
        EXPECT_EQ(entry.width, 32);
        EXPECT_EQ(entry.height, 32);
        EXPECT_EQ(entry.colours, 16);
        EXPECT_EQ(entry.bits, 4);
        // Header, 16 colours, 32 rows of 16 bytes, 32 rows of 4 mask bytes.
        EXPECT_EQ(entry.size, 40u + 64u + 512u + 128u);
        EXPECT_EQ(entry.offset, 22u);
        // The bitmap fills the rest of the file: 22 + 744 = 766 bytes, with nothing behind the
        // mask.
        EXPECT_EQ(b.size(), 22u + entry.size);
        EXPECT_EQ(U32(b, 22), 40u);
        EXPECT_EQ(I32(b, 26), 32);
        EXPECT_EQ(I32(b, 30), 64) << "the height counts image and mask";
        EXPECT_EQ(U16(b, 34), 1u);
        EXPECT_EQ(U16(b, 36), 4u);
        EXPECT_EQ(U32(b, 38), 0u) << "compressed";

        const DecodedIcon icon = DecodeIcon4(b, 22);
        int clear = 0, drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb c = icon.image.pixel(x, y);
                if (qAlpha(c) == 0) ++clear;
                else if (row.isColour(c)) ++drawn;
            }
        EXPECT_EQ(icon.maskedNotBlack, 0);
        EXPECT_GT(clear, 100) << "no transparent background";
        // Together with the line above this allows 101 to 723 clear pixels of 1024, so more than
        // 300 are drawn.
        EXPECT_LT(clear, 32 * 32 - 300) << "hardly anything drawn";
        EXPECT_GE(drawn, row.atLeast) << "too little " << row.colourName;
        const auto graphic = vcl::LoadGraphicFromData(row.file, b);
        EXPECT_EQ(graphic->Width(), 32);
        EXPECT_EQ(graphic->Height(), 32);
    }
}

// The desktop's copy of the program icon shows the same pixels.
TEST(ArtworkTest, ProgramIconPngIsTheIconsImage)
{
    const Bytes png = ReadSource("artwork/glowra.png");
    const QImage exported =
        QImage::fromData(png.data(), static_cast<int>(png.size())).convertToFormat(QImage::Format_ARGB32);
    // An unreadable PNG gives a null image of size 0 x 0 and stops here, before its pixels are
    // read.
    ASSERT_EQ(exported.size(), QSize(32, 32));
    const QImage icon = DecodeIcon4(ReadResource(":/artwork/glowra.ico"), 22).image;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb a = exported.pixel(x, y), b = icon.pixel(x, y);
            // Transparency is compared first and colour only where the icon is opaque, because a
            // PNG may keep some other colour under a clear pixel.
            ASSERT_EQ(qAlpha(a) == 0, qAlpha(b) == 0) << x << "," << y;
            if (qAlpha(b) != 0) {
                ASSERT_EQ(a, b | 0xFF000000u) << x << "," << y;
            }
        }
}

// The eye is every window's icon: the slide show's, and the boxes and dialogs it opens.
TEST_F(MainFormTest, EveryWindowCarriesTheProgramIcon)
{
    const QImage eye = DecodeIcon4(ReadResource(":/artwork/glowra.ico"), 22).image;
    Create({PathSetting(Pictures({{"a.bmp", 10, 10}}))});
    MainForm->SetVisible(true);
    QMessageBox box(QMessageBox::Critical, "glowra", "text", QMessageBox::Ok);
    // show() returns at once, unlike exec(), and creates the native window; without it
    // windowHandle() below would be null.
    box.show();
    for (QWidget* window : {MainForm->Widget(), static_cast<QWidget*>(&box)}) {
        ASSERT_TRUE(window->windowHandle()) << window->metaObject()->className();
        const QImage shown =
            window->windowHandle()->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(32, 32)) << window->metaObject()->className();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb a = shown.pixel(x, y), b = eye.pixel(x, y);
                ASSERT_EQ(qAlpha(a) == 0, qAlpha(b) == 0) << x << "," << y;
                if (qAlpha(b) != 0) {
                    ASSERT_EQ(a, b | 0xFF000000u) << x << "," << y;
                }
            }
    }
}

// ---- Copies for scaled screens ----

// Mean difference per channel of two pictures of one size, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b)
{
    // The second picture is read at the first one's coordinates, so both must have one size. Alpha
    // plays no part.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// Each 2 x 2 block of a picture averaged into one pixel.
QImage Halved(const QImage& picture)
{
    QImage half(picture.width() / 2, picture.height() / 2, QImage::Format_RGB32);
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb p = picture.pixel(2 * x + d.x(), 2 * y + d.y());
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            // Adding 2 before dividing by 4 rounds to the nearest value: a sum of 9 gives 2, a sum
            // of 10 gives 3. Plain division would darken the result and add to the measured
            // difference.
            half.setPixel(x, y, qRgb((r + 2) / 4, (g + 2) / 4, (b + 2) / 4));
        }
    return half;
}

// The copy a scaled screen gets is the same design drawn anew at twice the size, in the same
// format: close to its picture when halved, but not that picture enlarged. (A copy made by
// enlarging the title smoothly and storing it as these are has no drawn pixel apart; these copies
// have 2.6 to 5.3 per cent, the logo's 10.)
TEST(ArtworkTest, EachCopyForScaledScreensIsItsPictureDrawnAtTwiceTheSize)
{
    for (const char* stem : {"title-glowra", "title-screen-saver", "title-by", "title-quillmarsh"}) {
        SCOPED_TRACE(stem);
        const Bytes small = ReadResource(std::string(":/artwork/") + stem + ".jpg");
        const Bytes large = ReadResource(std::string(":/artwork/") + stem + "@2x.jpg");
        ASSERT_FALSE(large.empty()) << "not built in";
        const JpegFrame frame = ReadJpegFrame(large);
        EXPECT_EQ(frame.marker, 0xC0) << "not a baseline frame";
        EXPECT_EQ(frame.components, 3);
        const QImage one = QImage::fromData(small.data(), static_cast<int>(small.size()));
        const QImage two =
            QImage::fromData(large.data(), static_cast<int>(large.size())).convertToFormat(QImage::Format_ARGB32);
        // Must hold before the comparison below, which walks the halved copy and the small picture
        // pixel by pixel.
        ASSERT_EQ(two.size(), one.size() * 2);
        EXPECT_LT(MeanDifference(Halved(two), one), 6.0) << "another design";
        for (const Qt::TransformationMode mode : {Qt::SmoothTransformation, Qt::FastTransformation})
            EXPECT_GT(ShareApart(two, Enlarged(one, mode)), 0.01) << "the small picture enlarged, mode " << mode;
    }

    const Bytes large = ReadResource(":/artwork/logo@2x.ico");
    ASSERT_FALSE(large.empty()) << "not built in";
    const IconEntry entry = ReadSingleIconEntry(large);
    EXPECT_EQ(entry.width, 64);
    EXPECT_EQ(entry.height, 64);
    EXPECT_EQ(entry.colours, 16);
    EXPECT_EQ(entry.bits, 4);
    // Header, 16 colours, 64 rows of 32 bytes, 64 rows of 8 mask bytes.
    EXPECT_EQ(large.size(), 22u + 40u + 64u + 64u * 32u + 64u * 8u);
    const DecodedIcon one = DecodeIcon4(ReadResource(":/artwork/logo.ico"), 22);
    const DecodedIcon two = DecodeIcon4(large, 22);
    EXPECT_EQ(two.maskedNotBlack, 0);
    int sameOutline = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            sameOutline += (qAlpha(one.image.pixel(x, y)) != 0) == (qAlpha(two.image.pixel(2 * x, 2 * y)) != 0);
    // Every second pixel of the large icon is matched with one of the small icon. The integer
    // limit is 972 of 1024, so up to 52 outline pixels may differ.
    EXPECT_GE(sameOutline, 32 * 32 * 95 / 100) << "another shape";
    EXPECT_GT(ShareApart(two.image, Enlarged(one.image, Qt::FastTransformation)), 0.03) << "the 32 x 32 enlarged";
}

// ---- Preview frames ----

struct Frame8 {
    std::vector<uint8_t> indices; // top to bottom
    std::vector<QRgb> palette;
    QRgb At(int x, int y) const
    {
        // A row is 156 indices without padding: (150, 40) is index 6390. Both look-ups are checked
        // and throw when out of range.
        return palette.at(indices.at(static_cast<size_t>(y) * 156 + static_cast<size_t>(x)));
    }
};

TEST(ArtworkTest, PreviewFramesAreUncompressed8BitBitmapsOf20422Bytes)
{
    // The exact lettering colour of frame 0 and of frame 1, picked by n below.
    const QRgb inks[] = {qRgb(255, 90, 82), qRgb(90, 90, 255)};
    std::vector<Frame8> frames;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const Bytes b = ReadResource(":/artwork/preview-frame-" + std::to_string(n) + ".bmp");
        // 14 + 40 header bytes, 256 palette entries of 4 bytes and 156 x 124 pixels make 20422.
        // This has to stop the test on failure, since the reads below use unchecked indexing.
        ASSERT_EQ(b.size(), 20422u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), 20422u);
        EXPECT_EQ(U32(b, 10), 1078u) << "pixel data";
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(I32(b, 18), 156);
        EXPECT_EQ(I32(b, 22), 124) << "bottom-up rows";
        EXPECT_EQ(U16(b, 26), 1u);
        EXPECT_EQ(U16(b, 28), 8u);
        EXPECT_EQ(U32(b, 30), 0u) << "compressed";
        // In an 8-bit bitmap 0 stands for the full 256 colours, so both values mean the same
        // palette.
        EXPECT_TRUE(U32(b, 46) == 0 || U32(b, 46) == 256) << "colours used: " << U32(b, 46);

        Frame8 frame;
        for (int i = 0; i < 256; ++i) frame.palette.push_back(qRgb(b[56 + i * 4], b[55 + i * 4], b[54 + i * 4]));
        for (int y = 0; y < 124; ++y)
            for (int x = 0; x < 156; ++x) frame.indices.push_back(b[1078 + static_cast<size_t>((123 - y) * 156 + x)]);

        // White above, below and left of the faint grey band of rows 36 to 84 from column 8 on.
        const QRgb band = frame.At(150, 40);
        EXPECT_TRUE(qRed(band) == qGreen(band) && qGreen(band) == qBlue(band) && qRed(band) >= 220 && qRed(band) < 250)
            << std::hex << band;
        // The band's four corners and a point inside it; the next loop probes just outside at row
        // 35, row 85 and column 7, which pins down its edges.
        for (const QPoint p : {QPoint(8, 36), QPoint(155, 36), QPoint(8, 84), QPoint(155, 84), QPoint(10, 80)})
            EXPECT_EQ(frame.At(p.x(), p.y()), band) << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(0, 0), QPoint(100, 35), QPoint(100, 85), QPoint(7, 60), QPoint(155, 123)})
            EXPECT_EQ(frame.At(p.x(), p.y()), qRgb(255, 255, 255)) << p.x() << "," << p.y();

        // The lettering in its colour within about columns 11 to 141 and rows 43 to 71, and a grey
        // shadow beside it.
        int ink = 0, shadow = 0;
        // Starts null; uniting a null rectangle with a pixel gives that pixel, so it grows into
        // the bounding box of the coloured pixels.
        QRect inked;
        for (int y = 0; y < 124; ++y)
            for (int x = 0; x < 156; ++x) {
                const QRgb c = frame.At(x, y);
                const bool coloured =
                    std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 40;
                if (coloured) inked |= QRect(x, y, 1, 1);
                // Counts only the exact ink, while the box above also takes in blended edge pixels
                // whose channels differ by more than 40.
                if (c == inks[n]) ++ink;
                // The limit of 215 lies below the band's lowest allowed grey of 220, so neither
                // the band nor the white counts as shadow.
                if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 215) ++shadow;
            }
        EXPECT_GT(ink, 200) << "the lettering's own colour";
        EXPECT_GT(shadow, 50);
        EXPECT_GE(inked.left(), 9);
        EXPECT_LE(inked.right(), 143);
        EXPECT_GE(inked.top(), 41);
        EXPECT_LE(inked.bottom(), 73);
        EXPECT_GT(inked.width(), 110);
        EXPECT_GT(inked.height(), 22);
        frames.push_back(std::move(frame));
    }
    ASSERT_EQ(frames.size(), 2u);
    // Equal indices mean that only the palettes can set the frames apart.
    EXPECT_EQ(frames[0].indices, frames[1].indices) << "the two frames differ in more than the colour";
}

// ---- Sample pictures ----

struct SampleRow {
    std::string file;
    int width, height;
};

TEST(ArtworkTest, SampleFolderHoldsAPictureOfEachFormatThatLoads)
{
    const SampleRow rows[] = {
        {"Lakeside.jpg", 640, 480},
        {"Balloons.bmp", 400, 300},
        {"Sunflower.ico", 32, 32},
        {"Kite.emf", 480, 360},
        {"Sailboat.wmf", 480, 360},
    };
    // A set, so a second picture of a listed format passes, but a file with another extension, an
    // upper-case one or none at all fails.
    std::set<std::string> extensions;
    for (const auto& entry : fs::directory_iterator(kResources / "pictures"))
        extensions.insert(entry.path().extension());
    EXPECT_EQ(extensions, (std::set<std::string>{".bmp", ".emf", ".ico", ".jpg", ".wmf"}));
    for (const SampleRow& row : rows) {
        SCOPED_TRACE(row.file);
        const auto graphic = vcl::LoadGraphicFromFile((kResources / "pictures" / row.file).string());
        EXPECT_EQ(graphic->Width(), row.width);
        EXPECT_EQ(graphic->Height(), row.height);
    }
}

TEST(ArtworkTest, SampleBitmapAndIconHeaders)
{
    const Bytes bmp = ReadSource("pictures/Balloons.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(I32(bmp, 18), 400);
    EXPECT_EQ(I32(bmp, 22), 300);
    EXPECT_EQ(U16(bmp, 28), 24u);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    // 400 pixels of 3 bytes are 1200, already a multiple of 4, so rows need no padding.
    EXPECT_EQ(bmp.size(), 54u + 1200u * 300u);

    const Bytes ico = ReadSource("pictures/Sunflower.ico");
    ASSERT_FALSE(ico.empty());
    const IconEntry entry = ReadSingleIconEntry(ico);
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.bits, 32);
    // A 32-bit icon still carries its 1-bit mask of 32 rows of 4 bytes, besides its alpha.
    EXPECT_EQ(entry.size, 40u + 32u * 32u * 4u + 128u);
    EXPECT_EQ(ico.size(), 22u + entry.size);
    EXPECT_EQ(U16(ico, 22 + 14), 32u);
}

TEST(ArtworkTest, EnhancedSampleIsAWellFormedRecordList)
{
    const Bytes b = ReadSource("pictures/Kite.emf");
    // The smallest file possible here: an 88-byte header record and a 20-byte end record.
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(U32(b, 0), 1u) << "header record";
    const uint32_t headerSize = U32(b, 4);
    EXPECT_GE(headerSize, 88u);
    EXPECT_EQ(U32(b, 40), 0x464D4520u) << "signature";
    EXPECT_EQ(U32(b, 44), 0x10000u);
    EXPECT_EQ(U32(b, 48), b.size()) << "bytes";
    // 480 x 360 pixels: 5 x 3.75 inches, in hundredths of a millimetre, inclusive.
    EXPECT_EQ(I32(b, 24), 0);
    EXPECT_EQ(I32(b, 28), 0);
    // 5 x 2540 = 12700 and 3.75 x 2540 = 9525; each is one less because the far edge belongs to
    // the frame.
    EXPECT_EQ(I32(b, 32), 12699);
    EXPECT_EQ(I32(b, 36), 9524);
    const unsigned handles = U16(b, 56);

    size_t at = 0;
    uint32_t records = 0, last = 0;
    while (at < b.size()) {
        const uint32_t type = U32(b, at), size = U32(b, at + 4);
        // The size must be checked before it is added to the position: a size of 0 would keep the
        // loop in place for ever, and a larger one than what is left would run past the end.
        ASSERT_TRUE(size >= 8 && size % 4 == 0 && at + size <= b.size()) << "record " << records << " at " << at;
        // Objects are made in slots the header counts (slot 0 reserved).
        if (type == 38 || type == 39) {
            EXPECT_LT(U32(b, at + 8), handles) << "record " << records;
        }
        last = type;
        at += size;
        ++records;
    }
    // The header itself was walked as the first record, so it and the end record are both in the
    // count.
    EXPECT_EQ(records, U32(b, 52));
    EXPECT_EQ(last, 14u) << "ends with EOF";
    EXPECT_EQ(U32(b, b.size() - 4), 20u) << "EOF repeats its size";
}

TEST(ArtworkTest, PlaceableSampleHasItsKeyChecksumAndWellFormedRecords)
{
    const Bytes b = ReadSource("pictures/Sailboat.wmf");
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(U32(b, 0), 0x9AC6CDD7u);
    EXPECT_EQ(U16(b, 4), 0u);
    EXPECT_EQ(U16(b, 6), 0u);
    EXPECT_EQ(U16(b, 8), 0u);
    // At 1440 units per inch, 7200 x 5400 is 5 x 3.75 inches, which at 96 pixels per inch is the
    // 480 x 360 expected of the loaded sample.
    EXPECT_EQ(U16(b, 10), 7200u);
    EXPECT_EQ(U16(b, 12), 5400u);
    EXPECT_EQ(U16(b, 14), 1440u) << "units per inch";
    unsigned checksum = 0;
    // The XOR of the ten 16-bit words before the checksum field.
    for (size_t i = 0; i < 20; i += 2) checksum ^= U16(b, i);
    EXPECT_EQ(U16(b, 20), checksum);

    // The placeable header takes 22 bytes, the ordinary 18-byte header follows, and records begin
    // at 40. Sizes in the ordinary header leave the first 22 bytes out.
    const size_t header = 22;
    EXPECT_EQ(U16(b, header), 1u) << "in memory";
    EXPECT_EQ(U16(b, header + 2), 9u);
    EXPECT_EQ(U16(b, header + 4), 0x0300u);
    EXPECT_EQ(size_t{U32(b, header + 6)} * 2, b.size() - header) << "size in words";
    const unsigned objects = U16(b, header + 10);
    size_t at = header + 18;
    uint32_t largest = 0;
    // Starts at a value other than the end record's 0, so a file without records fails the check
    // after the loop.
    unsigned function = 0xFFFF;
    while (at < b.size()) {
        const uint32_t words = U32(b, at);
        const size_t bytes = size_t{words} * 2;
        function = U16(b, at + 4);
        // A record's size is in words and includes its own two size words and the function word,
        // hence at least 3. This also guarantees that the loop moves on.
        ASSERT_TRUE(words >= 3 && at + bytes <= b.size()) << "record at " << at;
        if (function == 0x012D || function == 0x01F0) {
            EXPECT_LT(U16(b, at + 6), objects) << "object slot at " << at;
        }
        largest = std::max(largest, words);
        at += bytes;
        // Stopping at the end record lets the check of the position below find bytes left behind
        // it.
        if (function == 0x0000) break;
    }
    EXPECT_EQ(function, 0x0000u) << "ends with EOF";
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(U32(b, header + 12), largest);
}

// ---- Descriptions and the generator ----

class ArtworkForm : public vcl::TForm {
public:
    // An exception from LoadDescription leaves the constructor, so the form in the test below does
    // not come into being when its picture is missing.
    explicit ArtworkForm(const std::string& description) : vcl::TForm(vcl::Application)
    {
        LoadDescription(description);
    }
};

TEST_F(MainFormTest, DescriptionsNameBuiltInArtwork)
{
    Create({PathSetting(Pictures({{"a.bmp", 10, 10}}))});
    ASSERT_NE(MainForm->Image2->Picture().Graphic(), nullptr) << "the logo";
    EXPECT_EQ(MainForm->Image2->Picture().Width(), 32);
    EXPECT_EQ(MainForm->Image2->Picture().Height(), 32);

    const fs::path description = sandbox.Root() / "Missing.dfm";
    // The temporary stream is closed at the end of this statement, so the description is complete
    // on disk before the form reads it.
    std::ofstream(description)
        << "object Missing: TForm\n  object Logo: TImage\n    Picture = ':/artwork/none.ico'\n  end\nend\n";
    try {
        ArtworkForm form(description.string());
        ADD_FAILURE() << "a missing picture was accepted";
    } catch (const vcl::Exception& error) {
        EXPECT_EQ(error.Message(), "Form description: there is no picture :/artwork/none.ico");
    }
}

// Running the generator again gives the committed files byte for byte. It needs the typeface it
// was made with.
TEST(ArtworkTest, GeneratorReproducesTheCommittedFiles)
{
    constexpr const char* kFont = "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf";
    if (!fs::exists(kFont)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // The generator is found from the running test program, three levels up and then in bin:
    // /b/tests/main/x leads to /b/bin/glowra-artwork.
    const fs::path generator =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "bin" / "glowra-artwork";
    ASSERT_TRUE(fs::exists(generator)) << generator << " is not built";
    // Error output is joined to the normal output so that the failure message shows both.
    const std::string command = generator.string() + " --check " + kResources.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The output has been read to its end by now, so the generator cannot be stuck on a full pipe.
    // Zero means that it ran and exited with success.
    EXPECT_EQ(pclose(pipe), 0) << output;
}

} // namespace
