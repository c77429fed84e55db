// Metafiles made in the tests: recognition by content whatever the extension, the picture's own
// size from its header, and the playing stretched over the area on a transparent background,
// with the converter's known faults mended.
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>
#include <limits>

#include <unistd.h>

namespace glowra::test {
namespace {

constexpr QRgb kBackground = 0xFF203040u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr std::uint32_t kRedColorRef = 0x000000FF; // COLORREF: red in the low byte
const std::string kInvalid = "Metafile is not valid";

// An enhanced metafile: the header, the records given, the end-of-file record.
struct TEmf {
    std::int32_t bounds[4] = {0, 0, 999, 499};
    std::int32_t frame[4] = {0, 0, 10000, 5000}; // 100 x 50 mm
    std::int32_t device[2] = {1000, 1000}; // 10 device units a millimetre
    std::int32_t millimetres[2] = {100, 100};
    std::uint16_t handles = 2;
    TByteWriter records;
    std::uint32_t count = 0;

    TEmf& Record(std::uint32_t type, std::initializer_list<std::int32_t> fields)
    {
        records.U32(type).U32(static_cast<std::uint32_t>(8 + 4 * fields.size()));
        for (std::int32_t f : fields) records.I32(f);
        ++count;
        return *this;
    }
    // A red brush, no pen, and a filled rectangle in logical units.
    TEmf& RedRectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    {
        Record(39, {1, 0, static_cast<std::int32_t>(kRedColorRef), 0}); // CREATEBRUSHINDIRECT
        Record(37, {1}); // SELECTOBJECT
        Record(37, {static_cast<std::int32_t>(0x80000008u)}); // SELECTOBJECT NULL_PEN
        return Record(43, {left, top, right, bottom}); // RECTANGLE
    }
    TBytes Bytes() const
    {
        TByteWriter file;
        const TBytes body = records.Bytes();
        const std::uint32_t size = 108 + static_cast<std::uint32_t>(body.size()) + 20;
        file.U32(1).U32(108);
        for (std::int32_t v : bounds) file.I32(v);
        for (std::int32_t v : frame) file.I32(v);
        file.U32(0x464D4520).U32(0x10000).U32(size).U32(count + 2).U16(handles).U16(0);
        file.U32(0).U32(0).U32(0).I32(device[0]).I32(device[1]).I32(millimetres[0]).I32(millimetres[1]);
        file.U32(0).U32(0).U32(0).U32(millimetres[0] * 1000).U32(millimetres[1] * 1000);
        file.Append(body);
        file.U32(14).U32(20).U32(0).U32(16).U32(20);
        return file.Bytes();
    }
};

// An old-style metafile behind the placeable header, its window set to the bounding box. libwmf
// shows the extent that the records cover, so the drawings span the box with a hollow rectangle.
struct TWmf {
    std::int16_t box[4] = {0, 0, 1000, 500};
    std::uint16_t unitsPerInch = 1000; // 1 x 0.5 inch
    TByteWriter records;

    TWmf& Record(std::uint16_t function, std::initializer_list<std::int16_t> params)
    {
        records.U32(static_cast<std::uint32_t>(3 + params.size())).U16(function);
        for (std::int16_t p : params) records.U16(static_cast<std::uint16_t>(p));
        return *this;
    }
    TWmf& RedRectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom)
    {
        Record(0x020B, {box[1], box[0]}); // SETWINDOWORG
        Record(0x020C, {static_cast<std::int16_t>(box[3] - box[1]), static_cast<std::int16_t>(box[2] - box[0])});
        Record(0x02FA, {5, 0, 0, 0, 0}); // CREATEPENINDIRECT PS_NULL
        Record(0x012D, {0}); // SELECTOBJECT
        Record(0x02FC, {1, 0, 0, 0}); // CREATEBRUSHINDIRECT BS_NULL
        Record(0x012D, {1});
        Record(0x041B, {box[3], box[2], box[1], box[0]}); // RECTANGLE
        Record(0x02FC, {0, 0x00FF, 0, 0}); // CREATEBRUSHINDIRECT red
        Record(0x012D, {2});
        return Record(0x041B, {bottom, right, top, left});
    }
    TBytes Bytes() const
    {
        TByteWriter placeable;
        placeable.U32(0x9AC6CDD7).U16(0);
        for (std::int16_t v : box) placeable.U16(static_cast<std::uint16_t>(v));
        placeable.U16(unitsPerInch).U32(0);
        const TBytes head = placeable.Bytes();
        std::uint16_t checksum = 0;
        for (std::size_t i = 0; i < head.size(); i += 2)
            checksum ^= static_cast<std::uint16_t>(head[i] | head[i + 1] << 8);
        const TBytes body = TByteWriter().Append(records.Bytes()).U32(3).U16(0).Bytes();
        TByteWriter file;
        file.Append(head).U16(checksum);
        file.U16(1).U16(9).U16(0x0300).U32(static_cast<std::uint32_t>((18 + body.size()) / 2)).U16(8).U32(8).U16(0);
        return file.Append(body).Bytes();
    }
};

TBytes Truncated(TBytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

QImage Draw(const TBytes& bytes, QSize area, double dpi = 96)
{
    const auto graphic = vcl::picture::DecodeMetafile(bytes, dpi);
    return Render(*graphic, area, QRect(QPoint(0, 0), area), kBackground);
}

TEST(MetafileRecognition, ContentDecidesWhateverTheExtension)
{
    TempFolder folder;
    const TBytes emf = TEmf().RedRectangle(0, 0, 500, 500).Bytes();
    const TBytes wmf = TWmf().RedRectangle(0, 0, 500, 500).Bytes();
    for (const auto& [name, bytes] : {std::pair{"enhanced.wmf", emf}, std::pair{"placeable.EMF", wmf},
             std::pair{"enhanced.Emf", emf}, std::pair{"placeable.wmf", wmf}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadMessage(WriteBytes(folder / name, bytes)), "");
    }
}

TEST(MetafileRecognition, EverythingElseIsNotAValidMetafile)
{
    const TBytes emf = TEmf().Bytes();
    const TBytes wmf = TWmf().Bytes();
    // The old-style metafile of the placeable one, without its placeable header.
    const TBytes bare(wmf.begin() + 22, wmf.end());
    TEmf noDevice;
    noDevice.device[0] = 0;
    TEmf emptyFrame;
    emptyFrame.frame[2] = emptyFrame.frame[0];
    TWmf noUnits;
    noUnits.unitsPerInch = 0;
    TWmf flatBox;
    flatBox.box[3] = flatBox.box[1];
    const struct {
        const char* what;
        TBytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"bare old-style metafile", bare},
        {"placeable key wrong", Patched(wmf, 0, {0xD6})},
        {"placeable checksum wrong", Patched(wmf, 20, {static_cast<std::uint8_t>(wmf[20] ^ 1)})},
        {"placeable header cut short", Truncated(wmf, 30)},
        {"metafile header of another size", Patched(wmf, 24, {10})},
        {"no units per inch", noUnits.Bytes()},
        {"empty bounding box", flatBox.Bytes()},
        {"enhanced header cut short", Truncated(emf, 80)},
        {"enhanced header larger than the file", Patched(emf, 4, {0x00, 0x10})},
        {"enhanced header size not whole words", Patched(emf, 4, {107})},
        {"enhanced signature wrong", Patched(emf, 40, {'X'})},
        {"no reference device", noDevice.Bytes()},
        {"empty frame", emptyFrame.Bytes()},
        {"a bitmap", EncodeBmp24(QImage(2, 2, QImage::Format_RGB32))},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(vcl::picture::DecodeMetafile(c.bytes, 96), vcl::EInvalidGraphic);
        EXPECT_EQ(LoadMessage(WriteBytes(folder / "picture.wmf", c.bytes)), kInvalid);
        EXPECT_EQ(LoadMessage(WriteBytes(folder / "picture.emf", c.bytes)), kInvalid);
    }
}

TEST(MetafileSize, FromTheFrameOrTheBoundingBoxAtTheResolution)
{
    TWmf negative; // bottom above top, as some writers store it
    negative.box[1] = 500;
    negative.box[3] = 0;
    TWmf offset; // only the box's size counts, not where it lies
    offset.box[0] = -3000;
    offset.box[2] = -2000;
    offset.unitsPerInch = 2000;
    TEmf huge;
    huge.frame[2] = 2000000000;
    TEmf small;
    small.frame[2] = 10;
    const struct {
        const char* what;
        TBytes bytes;
        double dpi;
        QSize size;
    } cases[] = {
        {"frame 100 x 50 mm", TEmf().Bytes(), 96, {378, 189}},
        {"frame at 120 dpi", TEmf().Bytes(), 120, {472, 236}},
        {"box 1 x 0.5 inch", TWmf().Bytes(), 96, {96, 48}},
        {"box at 144 dpi", TWmf().Bytes(), 144, {144, 72}},
        {"box upside down", negative.Bytes(), 96, {96, 48}},
        {"box at negative coordinates", offset.Bytes(), 96, {48, 24}},
        {"frame 20 km wide, capped", huge.Bytes(), 96, {32768, 189}},
        {"frame a tenth of a millimetre wide, at least a pixel", small.Bytes(), 96, {1, 189}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto graphic = vcl::picture::DecodeMetafile(c.bytes, c.dpi);
        EXPECT_EQ(QSize(graphic->Width(), graphic->Height()), c.size);
    }
}

TEST(MetafileSize, LoadingWithoutAScreenTakesTheUsualResolution)
{
    // No GUI application runs in this test program: the loader falls back to 96 dots per inch.
    TempFolder folder;
    const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / "drawing.emf", TEmf().Bytes()));
    EXPECT_EQ(QSize(graphic->Width(), graphic->Height()), QSize(378, 189));
}

// The left half of the picture is red, the right half shows the background through: for each
// kind, the drawing is stretched over the area and has no background of its own.
void ExpectLeftHalfRed(const QImage& shown)
{
    const int w = shown.width();
    const int h = shown.height();
    for (const QPoint p : {QPoint(w / 8, h / 8), QPoint(w * 3 / 8, h / 2), QPoint(w / 8, h * 7 / 8)})
        EXPECT_TRUE(Near(shown.pixel(p), kRed, 8))
            << "at " << p.x() << "," << p.y() << ": " << std::hex << shown.pixel(p);
    for (const QPoint p : {QPoint(w * 5 / 8, h / 8), QPoint(w * 7 / 8, h / 2), QPoint(w * 7 / 8, h * 7 / 8)})
        EXPECT_EQ(shown.pixel(p), kBackground) << "at " << p.x() << "," << p.y();
}

TEST(MetafilePlaying, StretchedOverTheAreaOnATransparentBackground)
{
    const TBytes emf = TEmf().RedRectangle(0, 0, 500, 500).Bytes();
    const TBytes wmf = TWmf().RedRectangle(0, 0, 500, 500).Bytes();
    for (const auto& [what, bytes] : {std::pair{"enhanced", emf}, std::pair{"placeable", wmf}}) {
        for (const QSize area : {QSize(200, 100), QSize(60, 180), QSize(1000, 20)}) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(area.width()) + "x" + std::to_string(area.height()));
            ExpectLeftHalfRed(Draw(bytes, area));
        }
    }
}

TEST(MetafilePlaying, PlayedAnewForEachSizeNotScaledAsPixels)
{
    const auto graphic = vcl::picture::DecodeMetafile(TEmf().RedRectangle(0, 0, 500, 500).Bytes(), 96);
    // A small playing first: pixels scaled up from it would blur the edge over many pixels.
    Render(*graphic, QSize(8, 4), QRect(0, 0, 8, 4), kBackground);
    for (const QSize area : {QSize(800, 400), QSize(8, 4), QSize(800, 400)}) {
        SCOPED_TRACE(area.width());
        const QImage shown = Render(*graphic, area, QRect(QPoint(0, 0), area), kBackground);
        const int edge = area.width() / 2;
        EXPECT_TRUE(Near(shown.pixel(edge - 2, area.height() / 2), kRed, 8));
        EXPECT_EQ(shown.pixel(edge + 1, area.height() / 2), kBackground);
    }
}

TEST(MetafilePlaying, EdgesAreSmoothed)
{
    // A triangle: along its slanted side some pixels are between red and the background.
    TEmf emf;
    emf.Record(39, {1, 0, static_cast<std::int32_t>(kRedColorRef), 0}).Record(37, {1});
    emf.Record(37, {static_cast<std::int32_t>(0x80000008u)});
    emf.Record(86, {0, 0, 999, 499, 3, 0x00000000, 0x01F30000, 0x01F303E7}); // POLYGON16 (0,0) (999,499) (0,499)
    TWmf wmf;
    wmf.RedRectangle(0, 0, 0, 0).Record(0x0324, {3, 0, 0, 1000, 500, 0, 500}); // POLYGON
    for (const auto& [what, bytes] : {std::pair{"enhanced", emf.Bytes()}, std::pair{"placeable", wmf.Bytes()}}) {
        SCOPED_TRACE(what);
        const QImage shown = Draw(bytes, QSize(200, 100));
        int between = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                between += shown.pixel(x, y) != kBackground && !Near(shown.pixel(x, y), kRed, 8);
        EXPECT_GT(between, 50);
    }
}

TEST(MetafilePlaying, ConverterFaultsAreMended)
{
    // The header's bounds cover only the drawing (the left half); the frame is the picture.
    TEmf boundsOfTheDrawing;
    boundsOfTheDrawing.bounds[2] = 499;
    boundsOfTheDrawing.RedRectangle(0, 0, 500, 500);
    // Anisotropic mapping with a window extent and no viewport extent.
    TEmf windowOnly;
    windowOnly.Record(17, {8}).Record(9, {1000, 500}).RedRectangle(0, 0, 500, 500);
    // A zero window extent would divide by zero.
    TEmf zeroExtent;
    zeroExtent.Record(9, {0, 0}).RedRectangle(0, 0, 500, 500);
    // Empty bounds would too.
    TEmf emptyBounds;
    emptyBounds.bounds[2] = emptyBounds.bounds[0];
    emptyBounds.RedRectangle(0, 0, 500, 500);
    const struct {
        const char* what;
        TEmf& emf;
    } cases[] = {{"bounds of the drawing", boundsOfTheDrawing}, {"window extent only", windowOnly},
        {"zero extent", zeroExtent}, {"empty bounds", emptyBounds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLeftHalfRed(Draw(c.emf.Bytes(), QSize(200, 100)));
    }
}

TEST(MetafileRecognition, EmptyBoundsFromAFrameAtTheEdgeOfTheCoordinates)
{
    // Empty bounds are the frame's in device units, here 10 units a hundredth of a millimetre: a
    // frame of a few kilometres reaches the end of the records' 32-bit coordinates.
    const auto emf = [](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        TEmf e;
        e.bounds[2] = e.bounds[0];
        e.device[0] = e.device[1] = 1000;
        e.millimetres[0] = e.millimetres[1] = 1;
        e.frame[0] = left;
        e.frame[1] = top;
        e.frame[2] = right;
        e.frame[3] = bottom;
        return e;
    };
    constexpr std::int32_t kFar = 300000000; // 3e9 device units: beyond 32 bits
    constexpr std::int32_t kHalf = 150000000; // 1.5e9: within them, but not twice over
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    TEmf wide = emf(-kHalf, 0, kHalf, 5000);
    wide.RedRectangle(-10 * kHalf, 0, 0, 50000);
    const struct {
        const char* what;
        TBytes bytes;
        QSize size; // empty: refused
        bool leftHalfRed = false;
    } cases[] = {
        // No record can reach such a frame: it cannot be placed on the drawing.
        {"frame past the largest coordinate", emf(0, 0, kFar, 5000).Bytes(), {}},
        {"frame past the smallest coordinate", emf(-kFar, 0, 0, 5000).Bytes(), {}},
        {"frame below the largest coordinate", emf(0, 0, 10000, kFar).Bytes(), {}},
        {"frame over the whole range of the header", emf(kMin, kMin, kMax, kMax).Bytes(), {}},
        // Edges that fit are bounds, however far apart: played, the size capped.
        {"frame wider than the coordinates reach", wide.Bytes(), {32768, 189}, true},
        // (Bounds on both sides of the x axis put the converter in its mode for flipped writers.)
        {"frame taller than the coordinates reach", emf(0, -kHalf, 10000, kHalf).Bytes(), {378, 32768}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size.isEmpty()) {
            EXPECT_EQ(LoadMessage(WriteBytes(folder / "picture.emf", c.bytes)), kInvalid);
            continue;
        }
        std::unique_ptr<vcl::TGraphic> graphic;
        EXPECT_NO_THROW(graphic = vcl::picture::DecodeMetafile(c.bytes, 96));
        if (!graphic) continue;
        EXPECT_EQ(QSize(graphic->Width(), graphic->Height()), c.size);
        if (c.leftHalfRed) ExpectLeftHalfRed(Render(*graphic, QSize(200, 100), QRect(0, 0, 200, 100), kBackground));
    }
}

TEST(MetafilePlaying, ShapesBeforeAnyBrushIsChosenAreFilledWhite)
{
    TEmf emf;
    emf.Record(37, {static_cast<std::int32_t>(0x80000008u)}); // SELECTOBJECT NULL_PEN
    emf.Record(43, {0, 0, 500, 500}); // RECTANGLE with the brush the file starts with
    const QImage shown = Draw(emf.Bytes(), QSize(200, 100));
    EXPECT_TRUE(Near(shown.pixel(50, 50), 0xFFFFFFFFu, 8)) << std::hex << shown.pixel(50, 50);
    EXPECT_EQ(shown.pixel(150, 50), kBackground);
}

TEST(MetafilePlaying, EmfPlusOnlyDrawingIsShown)
{
    // EMF+ records in comments, after an EMF+ header that says no plain records follow.
    const auto emfPlus = [] {
        TEmf emf;
        emf.Record(70, {32, 0x2B464D45, 0x00004001, 28, 16, static_cast<std::int32_t>(0xDBC01002), 0, 96, 96});
        return emf;
    };
    // A solid red FillRects over the left half.
    TEmf colour = emfPlus();
    colour.Record(70, {32, 0x2B464D45, static_cast<std::int32_t>(0xC000400A), 28, 16,
                          static_cast<std::int32_t>(0xFFFF0000u), 1, 0x00000000, 0x01F401F4});
    // A red brush object, a world transform halving x, and the whole frame filled with the brush.
    TEmf transformed = emfPlus();
    transformed.Record(70, {28, 0x2B464D45, 0x01004008, 24, 12, static_cast<std::int32_t>(0xDBC01002), 0,
                               static_cast<std::int32_t>(0xFFFF0000u)});
    transformed.Record(70, {40, 0x2B464D45, 0x0000402A, 36, 24, 0x3F000000, 0, 0, 0x3F800000, 0, 0});
    transformed.Record(70, {32, 0x2B464D45, 0x4000400A, 28, 16, 0, 1, 0x00000000, 0x01F403E8});
    for (const auto& [what, emf] : {std::pair{"colour", &colour}, std::pair{"brush and transform", &transformed}}) {
        SCOPED_TRACE(what);
        emf->Record(70, {16, 0x2B464D45, 0x00004002, 12, 0}); // EMF+ end of file
        ExpectLeftHalfRed(Draw(emf->Bytes(), QSize(200, 100)));
    }
}

TEST(MetafileRobustness, BrokenRecordsEndOrSkipWithoutHarm)
{
    const TBytes whole = TEmf().RedRectangle(0, 0, 500, 500).Bytes();
    TEmf badHandle;
    badHandle.Record(39, {7, 0, static_cast<std::int32_t>(kRedColorRef), 0}).Record(37, {7});
    badHandle.RedRectangle(0, 0, 500, 500);
    TEmf badCount; // POLYGON16 claiming far more points than it holds
    badCount.Record(86, {0, 0, 999, 499, 0x7FFFFFFF, 0}).RedRectangle(0, 0, 500, 500);
    TWmf wmfPastTheEnd;
    wmfPastTheEnd.RedRectangle(0, 0, 500, 500).records.U32(0x7FFFFFFF).U16(0x0324);
    const struct {
        const char* what;
        TBytes bytes;
        bool red; // the rectangle is still drawn
    } cases[] = {
        {"cut in the last record", Truncated(whole, whole.size() - 22), false},
        {"no end-of-file record", Truncated(whole, whole.size() - 20), true},
        {"record size past the end", Patched(whole, 108 + 4, {0xFF, 0xFF, 0xFF, 0x7F}), false},
        {"record size not whole words", Patched(whole, 108 + 4, {23}), false},
        {"handle beyond the header's table", badHandle.Bytes(), true},
        {"point count past the record", badCount.Bytes(), true},
        {"description far outside the file",
            Patched(TEmf().RedRectangle(0, 0, 500, 500).Bytes(), 60, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), true},
        {"old-style record past the end", wmfPastTheEnd.Bytes(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage shown = Draw(c.bytes, QSize(200, 100));
        EXPECT_EQ(Near(shown.pixel(20, 50), kRed, 8), c.red);
        EXPECT_EQ(shown.pixel(180, 50), kBackground);
    }
}

TEST(MetafileRobustness, SidesBeyondWhatTheDrawingLibraryDrawsArePlayedNarrower)
{
    TEmf wideFrame; // 20 km: 32768 pixels wide at its own size, red over its left half
    wideFrame.frame[2] = 2000000000;
    wideFrame.RedRectangle(0, 0, 100000000, 500);
    const struct {
        const char* what;
        TBytes bytes;
        QRect area; // of which the canvas shows the left 400 pixels
    } cases[] = {
        {"at its own size", wideFrame.Bytes(), QRect(0, 0, 32768, 189)},
        {"stretched over a wide area", TEmf().RedRectangle(0, 0, 500, 500).Bytes(), QRect(0, 0, 40000, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto graphic = vcl::picture::DecodeMetafile(c.bytes, 96);
        const QImage shown = Render(*graphic, QSize(400, c.area.height()), c.area, kBackground);
        EXPECT_TRUE(Near(shown.pixel(200, c.area.height() / 2), kRed, 8)) << std::hex << shown.pixel(200, 5);
    }
}

TEST(MetafileRobustness, HugeAreasArePlayedAtABoundedSize)
{
    const auto graphic = vcl::picture::DecodeMetafile(TEmf().RedRectangle(0, 0, 500, 500).Bytes(), 96);
    // 20000 x 20000 pixels would be 1.6 GB; the painter's clip shows the corner only.
    QImage corner(100, 100, QImage::Format_ARGB32);
    corner.fill(kBackground);
    QPainter painter(&corner);
    graphic->Draw(painter, QRect(0, 0, 20000, 20000));
    painter.end();
    EXPECT_TRUE(Near(corner.pixel(50, 50), kRed, 8));
}

} // namespace
} // namespace glowra::test
