// Icons: which entry is shown, where and how large it is drawn, and its transparency.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

namespace glowra::test {
namespace {

// Builds icon files in memory and checks what the loader makes of them. A TIconEntry describes one
// square, single-coloured image; EntryData turns it into a PNG or a DIB with its mask, and Icon
// puts the directory in front of the entries. The tests write the result to a temporary folder,
// load it and look at the reported size and the drawn pixels. The fault tests instead alter bytes
// of a good file at fixed offsets, so they depend on the exact layout that Icon writes.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBackground = 0xFF405060u;

// The flags for mask and alpha affect DIB entries only; a PNG entry uses just the size and colour
// for its data, while its bpp still goes into the directory.
struct TIconEntry {
    int size = 16; // square; 256 is written as 0 in the directory
    int bpp = 8; // 4 or 8: a palette; 32: blue, green, red, alpha
    QRgb colour = kRed;
    bool png = false;
    bool maskLeftHalf = false; // the AND mask marks the left half transparent
    bool alphaLeftHalf = false; // 32-bit: alpha 0 on the left half, with an empty mask
    bool alphaZero = false; // 32-bit: every alpha byte 0, as icons without alpha write them
};

TBytes EntryData(const TIconEntry& e)
{
    if (e.png) {
        QImage image(e.size, e.size, QImage::Format_ARGB32);
        image.fill(e.colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return TBytes(png.begin(), png.end());
    }
    TByteWriter dib;
    // The height is doubled because an icon's DIB counts the colour rows and the mask rows
    // together. The fields add up to the 40 bytes stated first.
    dib.U32(40).I32(e.size).I32(2 * e.size).U16(1).U16(e.bpp).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    // The colour goes into palette entry 0 and the others are zero. The header's colour count is
    // 0, which stands for a full table, so all 16 or 256 entries must be written.
    if (e.bpp <= 8) {
        dib.U8(qBlue(e.colour)).U8(qGreen(e.colour)).U8(qRed(e.colour)).U8(0);
        for (int i = 1; i < 1 << e.bpp; ++i) dib.U32(0);
    }
    // Rows are padded to a multiple of four bytes: 16 pixels of 4 bits are 64 bits, so 8 bytes.
    const int rowBytes = (e.size * e.bpp + 31) / 32 * 4;
    for (int y = 0; y < e.size; ++y)
        for (int x = 0; x < rowBytes; ++x) {
            if (e.bpp != 32) dib.U8(0); // every pixel takes palette entry 0
            else if (x % 4 == 3) dib.U8(e.alphaZero || (e.alphaLeftHalf && x / 4 < e.size / 2) ? 0 : 255);
            else dib.U8(x % 4 == 0 ? qBlue(e.colour) : x % 4 == 1 ? qGreen(e.colour) : qRed(e.colour));
        }
    // The mask has one bit per pixel and its own padding: 16 pixels need 2 bytes but take 4, and
    // 48 pixels need 6 but take 8.
    const int maskBytes = (e.size + 31) / 32 * 4;
    for (int y = 0; y < e.size; ++y)
        for (int x = 0; x < maskBytes * 8; x += 8) {
            unsigned bits = 0;
            // The highest bit is the leftmost pixel, and a set bit means transparent. With size 32
            // the mask row is 0xFF, 0xFF, 0, 0. All rows are alike, so the bottom-up order does
            // not matter here.
            for (int b = 0; b < 8; ++b)
                if (e.maskLeftHalf && x + b < e.size / 2) bits |= 0x80u >> b;
            dib.U8(bits);
        }
    return dib.Bytes();
}

TBytes Icon(const std::vector<TIconEntry>& entries)
{
    TByteWriter file;
    file.U16(0).U16(1).U16(static_cast<unsigned>(entries.size()));
    // Data start after the 6-byte header and 16 bytes per entry, at 22 for a single icon. The
    // offset then grows by each entry's length, so the data must be appended in directory order.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    std::vector<TBytes> data;
    for (const TIconEntry& e : entries) {
        // Encoded before the directory entry is written, because that entry states the length of
        // the data.
        data.push_back(EntryData(e));
        const unsigned side = e.size == 256 ? 0 : static_cast<unsigned>(e.size);
        file.U8(side).U8(side).U8(0).U8(0).U16(1).U16(e.bpp);
        file.U32(static_cast<std::uint32_t>(data.back().size())).U32(offset);
        offset += static_cast<std::uint32_t>(data.back().size());
    }
    for (const TBytes& d : data) file.Append(d);
    return file.Bytes();
}

// Width and Height report the entry's own size, yet drawing always covers 32 x 32 pixels: a 16 x
// 16 entry is enlarged, a 48 x 48 one reduced, and an 8 x 8 area is overrun.
TEST(IconDecoder, DrawnAtTheStandardSizeAtTheAreasTopLeftWhateverTheArea)
{
    const struct {
        const char* name;
        TIconEntry entry;
        QRect area;
    } cases[] = {
        {"16 x 16 in a wide area", {.size = 16}, QRect(10, 20, 200, 100)},
        {"48 x 48 in a square area", {.size = 48, .bpp = 32}, QRect(5, 5, 100, 100)},
        {"16 x 16 in an area smaller than the icon", {.size = 16}, QRect(3, 4, 8, 8)},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "icon.ico", Icon({c.entry})));
        EXPECT_EQ(graphic->Width(), c.entry.size);
        EXPECT_EQ(graphic->Height(), c.entry.size);
        const QImage shown = Render(*graphic, QSize(240, 140), c.area, kBackground);
        const QRect icon(c.area.topLeft(), QSize(32, 32));
        // Mismatches are counted, so a misplaced icon gives one failure per case and not one for
        // each of up to 33600 pixels.
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                wrong += !Near(shown.pixel(x, y), icon.contains(x, y) ? c.entry.colour : kBackground, 8);
        EXPECT_EQ(wrong, 0);
    }
}

// Closeness is the distance from 32: 24 is 8 away and beats 64, which is 32 away. 16 and 48 are
// both 16 away, so the larger wins. At equal size the higher colour depth decides.
TEST(IconDecoder, ShowsTheEntryClosestToTheStandardSize)
{
    const struct {
        const char* name;
        std::vector<TIconEntry> entries;
        int size;
        QRgb colour;
    } cases[] = {
        {"exact size, then more colours",
            {{.size = 16, .colour = kRed}, {.size = 32, .bpp = 4, .colour = kGreen},
                {.size = 32, .bpp = 8, .colour = kBlue}, {.size = 48, .colour = kWhite}},
            32, kBlue},
        {"32-bit over 8-bit at the same size",
            {{.size = 32, .bpp = 32, .colour = kGreen}, {.size = 32, .bpp = 8, .colour = kRed}}, 32, kGreen},
        {"the closer of two", {{.size = 64, .colour = kRed}, {.size = 24, .colour = kGreen}}, 24, kGreen},
        {"equally close: the larger", {{.size = 16, .colour = kRed}, {.size = 48, .colour = kGreen}}, 48, kGreen},
        {"a PNG entry of 256 (0 in the directory)", {{.size = 256, .bpp = 32, .colour = kBlue, .png = true}}, 256,
            kBlue},
        {"a single small entry", {{.size = 16, .bpp = 4, .colour = kWhite}}, 16, kWhite},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "choice.ico", Icon(c.entries)));
        EXPECT_EQ(graphic->Width(), c.size);
        EXPECT_EQ(graphic->Height(), c.size);
        const QImage shown = Render(*graphic, QSize(32, 32), QRect(0, 0, 32, 32), kBackground);
        // Each entry is one solid colour, so the centre pixel tells which was drawn, even between
        // entries of equal size.
        EXPECT_TRUE(Near(shown.pixel(16, 16), c.colour, 8)) << std::hex << shown.pixel(16, 16);
    }
}

TEST(IconDecoder, MaskOrAlphaMakesPixelsTransparent)
{
    // The second case must fall back on the mask: if its zero alpha bytes were taken literally,
    // the right half would vanish too. In the third the mask hides nothing, so only the alpha can
    // clear the left half.
    const struct {
        const char* name;
        TIconEntry entry;
    } cases[] = {
        {"AND mask of an 8-bit entry", {.size = 32, .bpp = 8, .maskLeftHalf = true}},
        {"AND mask of a 32-bit entry whose alpha bytes are all zero",
            {.size = 32, .bpp = 32, .maskLeftHalf = true, .alphaZero = true}},
        {"alpha of a 32-bit entry, over an empty mask", {.size = 32, .bpp = 32, .alphaLeftHalf = true}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "transparent.ico", Icon({c.entry})));
        const QImage shown = Render(*graphic, QSize(32, 32), QRect(0, 0, 32, 32), kBackground);
        // Columns 4 and 27 lie equally far from the edges, on either side of the boundary at
        // column 16.
        EXPECT_TRUE(Near(shown.pixel(4, 16), kBackground, 8)) << std::hex << shown.pixel(4, 16);
        EXPECT_TRUE(Near(shown.pixel(27, 16), kRed, 8)) << std::hex << shown.pixel(27, 16);
    }
}

TEST(IconDecoder, FaultyFilesAreNotValid)
{
    // The patch offsets follow this file's layout: count at 4, directory entry at 6 with its
    // length at 6 + 8 and data offset at 6 + 12, DIB at 22. The whole is 1406 bytes, so an offset
    // of 65535 lies outside it, and a length of 60 leaves only 20 bytes after the DIB header. The
    // patched height is 2^30, which halves to 2^29 rows of picture.
    const TBytes good = Icon({{.size = 16}});
    const struct {
        const char* name;
        TBytes file;
    } cases[] = {
        {"empty file", {}},
        {"a bitmap named .ico", EncodeBmp24(QImage(4, 4, QImage::Format_RGB32))},
        {"no entries", Patched(good, 4, {0, 0})},
        {"not an icon directory", Patched(good, 2, {7, 0})},
        {"entry data beyond the end of the file", Patched(good, 6 + 12, {0xFF, 0xFF, 0, 0})},
        {"entry shorter than its pixels", Patched(good, 6 + 8, {60, 0, 0, 0})},
        {"DIB of 65535 bits per pixel", Patched(good, 6 + 16 + 14, {0xFF, 0xFF})},
        {"DIB of half a billion rows", Patched(good, 6 + 16 + 8, {0, 0, 0, 0x40})},
        {"PNG entry claiming 2^31 columns",
            [] {
                TBytes png = Icon({{.size = 16, .bpp = 32, .png = true}});
                png[6 + 16 + 16] = 0x80; // IHDR width, big-endian
                return png;
            }()},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(folder / "faulty.ico", c.file);
        EXPECT_THROW(vcl::LoadGraphicFromFile(path), vcl::EInvalidGraphic);
        EXPECT_EQ(LoadMessage(path), "Icon image is not valid");
    }
}

// A chunk declaring more bytes than the entry holds is refused before the PNG reader sees it: that
// reader would first allocate the declared length, gigabytes for a file of a few hundred bytes.
TEST(IconDecoder, APngEntryWithAChunkLongerThanTheEntryIsRefusedBeforeReading)
{
    // Static so that the handler below, a plain function pointer that cannot capture, can reach
    // it; cleared because it would otherwise keep its contents if the test ran again in the same
    // process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    TempFolder folder;
    // All five names start with a small letter, which marks a chunk as optional in PNG. The last
    // is no standard type, so the refusal cannot rest on a list of known names.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "abCd"}) {
        SCOPED_TRACE(type);
        TBytes file = Icon({{.size = 16, .bpp = 32, .png = true}});
        // After the signature and the 25-byte IHDR: a chunk of almost 2 GiB, then the end marker.
        const std::size_t pngAt = 6 + 16;
        const std::size_t chunkAt = pngAt + 8 + 25;
        TBytes chunk = {0x7F, 0xFF, 0xFF, 0xF0};
        chunk.insert(chunk.end(), type, type + 4);
        // Only 64 bytes follow a declared length of 0x7FFFFFF0.
        chunk.insert(chunk.end(), 64, 'x');
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(chunkAt), chunk.begin(), chunk.end());
        // The directory must state the new length, 72 bytes more than before. With the old one the
        // entry would end early, and the file could be refused for that instead.
        const std::uint32_t entrySize = static_cast<std::uint32_t>(file.size() - pngAt);
        for (int i = 0; i < 4; ++i) file[6 + 8 + i] = static_cast<std::uint8_t>(entrySize >> (8 * i));
        const std::string path = WriteBytes(folder / "long-chunk.ico", file);
        EXPECT_EQ(LoadMessage(path), "Icon image is not valid");
    }
    // The handler is global to the process, so it has to be put back before the test ends; an
    // ASSERT in the loop above could return without doing so.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
} // namespace glowra::test
