// EMF+ drawings as plain records. libemf2svg parses EMF+ records but draws none of them, so a
// metafile made only of EMF+ records would show nothing: its solid fills and strokes of rectangles,
// ellipses, polygons, lines and paths are written as the plain records the converter draws, the
// transforms applied to the points here. Text, images, gradients and clipping are left out.
#include "vcl/picture/metafile/EmfPlusTranslation.h"

#include "vcl/Exceptions.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vcl::picture {
namespace {

constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45;
constexpr std::size_t kCommentHeader = 16; // type, size, data size, signature
// Type and flags take two bytes each, then comes the size of the whole record, header included;
// the last four bytes are not read here.
constexpr std::size_t kRecordHeader = 12;

enum : std::uint16_t {
    kHeader = 0x4001,
    kObject = 0x4008,
    kFillRects = 0x400A,
    kDrawRects = 0x400B,
    kFillPolygon = 0x400C,
    kDrawLines = 0x400D,
    kFillEllipse = 0x400E,
    kDrawEllipse = 0x400F,
    kFillPath = 0x4014,
    kDrawPath = 0x4015,
    kSetWorldTransform = 0x402A,
    kResetWorldTransform = 0x402B,
    kMultiplyWorldTransform = 0x402C,
    kTranslateWorldTransform = 0x402D,
    kScaleWorldTransform = 0x402E,
    kSetPageTransform = 0x4030,
};

constexpr std::uint16_t kSolidColour = 0x8000; // the brush field holds a colour, not an object
constexpr std::uint16_t kCompressed = 0x4000; // points and rectangles in 16-bit integers
constexpr std::uint16_t kAppend = 0x2000; // transforms apply after the current one
// The same bit as kAppend: which of the two it means depends on the record type.
constexpr std::uint16_t kClosed = 0x2000; // DrawLines: back to the first point

// Plain records and the handles the translation uses (the header provides for them).
constexpr std::uint32_t kEmrPolygon = 3;
constexpr std::uint32_t kEmrPolyline = 4;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrCreatePen = 38;
constexpr std::uint32_t kEmrCreateBrushIndirect = 39;
constexpr std::uint32_t kEmrDeleteObject = 40;
// Stock objects, marked by the high bit: they take no table entry and are neither created nor
// deleted.
constexpr std::uint32_t kNullBrush = 0x80000005u;
constexpr std::uint32_t kNullPen = 0x80000008u;
constexpr std::int32_t kLimit = 1 << 27; // the coordinate range of the plain records
constexpr std::size_t kMaxPoints = 1 << 16;

float F32(const TByteReader& in, std::uint64_t at)
{
    return std::bit_cast<float>(in.U32(at));
}

// Swaps red and blue and drops the alpha: 0xFF102030 becomes 0x00302010. A half-transparent colour
// is therefore written as an opaque one.
std::uint32_t ColourRef(std::uint32_t argb)
{
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

} // namespace

TEmfPlusTranslator::TEmfPlusTranslator(
    std::vector<std::uint8_t>& out, std::uint32_t brushHandle, std::uint32_t penHandle)
    : out_(out), brushHandle_(brushHandle), penHandle_(penHandle)
{}

// Writes type, size and fields in little-endian order whatever the host. The size counts its own
// eight bytes of header, so a record with one field is 12 bytes long.
void TEmfPlusTranslator::Append(std::uint32_t type, const std::vector<std::uint32_t>& fields)
{
    const auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(type);
    put(static_cast<std::uint32_t>(8 + 4 * fields.size()));
    for (std::uint32_t f : fields) put(f);
    ++appended_;
}

// Only the count starts afresh with each call. Transforms, resolution and objects stay, because
// later comments draw with what earlier ones set, so one translator has to be given a metafile's
// comments in file order.
std::uint32_t TEmfPlusTranslator::Translate(const TByteReader& comment)
{
    appended_ = 0;
    if (!comment.Has(kCommentHeader - 4, 4) || comment.U32(kCommentHeader - 4) != kEmfPlusSignature) return 0;
    std::uint64_t at = kCommentHeader;
    while (comment.Has(at, kRecordHeader)) {
        const std::uint32_t size = comment.U32(at + 4);
        // A size below the header's could stop the walk from advancing, and after a bad size the
        // start of the next record is unknown, so the rest of the comment is given up.
        if (size < kRecordHeader || size % 4 != 0 || !comment.Has(at, size)) break;
        const TByteReader record(comment.Slice(at, size), comment.InvalidMessage());
        // Moving on before the record is played lets a throw skip just that record. Shapes it had
        // already appended stay in the output and in the count.
        at += size;
        try {
            Record(record);
        } catch (const EInvalidGraphic&) {
            // A record whose fields run past it is left out; the others still draw.
        }
    }
    return appended_;
}

// Six floats in the order of QTransform's own arguments: x becomes m11*x + m21*y + dx.
QTransform TEmfPlusTranslator::Matrix(const TByteReader& in, std::uint64_t at)
{
    return QTransform(
        F32(in, at), F32(in, at + 4), F32(in, at + 8), F32(in, at + 12), F32(in, at + 16), F32(in, at + 20));
}

void TEmfPlusTranslator::Record(const TByteReader& in)
{
    const std::uint16_t type = in.U16(0);
    const std::uint16_t flags = in.U16(2);
    const std::uint64_t data = kRecordHeader;
    switch (type) {
    // The clamp keeps a resolution of zero from shrinking every physical unit to nothing.
    case kHeader: dpi_ = std::clamp(static_cast<double>(in.U32(data + 12)), 1.0, 10000.0); break;
    case kObject: Object(in, flags); break;
    case kSetWorldTransform: world_ = Matrix(in, data); break;
    case kResetWorldTransform: world_.reset(); break;
    case kMultiplyWorldTransform:
        // In Qt the left factor of a product applies first. With a current scale of 2 and a new
        // shift of 10, x = 1 becomes 1*2 + 10 = 12 when appended, and (1 + 10)*2 = 22 otherwise.
        world_ = flags & kAppend ? world_ * Matrix(in, data) : Matrix(in, data) * world_;
        break;
    case kTranslateWorldTransform: {
        const QTransform t = QTransform::fromTranslate(F32(in, data), F32(in, data + 4));
        world_ = flags & kAppend ? world_ * t : t * world_;
        break;
    }
    case kScaleWorldTransform: {
        const QTransform t = QTransform::fromScale(F32(in, data), F32(in, data + 4));
        world_ = flags & kAppend ? world_ * t : t * world_;
        break;
    }
    case kSetPageTransform: page_ = UnitScale(flags & 0xFF) * static_cast<double>(F32(in, data)); break;
    case kFillRects:
    case kDrawRects: {
        // A fill has its brush in front of the count, a stroke has the count alone, hence the
        // offsets that differ by four.
        const std::uint32_t count = std::min<std::uint32_t>(in.U32(data + (type == kFillRects ? 4 : 0)), kMaxPoints);
        const std::uint64_t first = data + (type == kFillRects ? 8 : 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const QRectF r = Rect(in, first, i, flags);
            // The polygon of a rectangle repeats its first corner, which closes the outline when
            // it is stroked. For a stroke the brush argument is really the count; Shape ignores it
            // then.
            Shape(QPolygonF(r), type == kFillRects, in.U32(data), flags & kSolidColour, flags & 0xFF);
        }
        break;
    }
    case kFillEllipse:
    case kDrawEllipse: {
        QPainterPath ellipse;
        ellipse.addEllipse(Rect(in, data + (type == kFillEllipse ? 4 : 0), 0, flags));
        // Shape takes only points, so the curve is flattened here, before the transforms are
        // applied.
        Shape(ellipse.toFillPolygon(), type == kFillEllipse, in.U32(data), flags & kSolidColour, flags & 0xFF);
        break;
    }
    case kFillPolygon:
    case kDrawLines: {
        const bool fill = type == kFillPolygon;
        const std::uint64_t countAt = data + (fill ? 4 : 0);
        QPolygonF points = Points(in, countAt + 4, in.U32(countAt), flags);
        // A polyline record does not close itself, so the last edge needs the first point again; a
        // polygon record does.
        if (!fill && (flags & kClosed) && !points.isEmpty()) points << points.first();
        Shape(points, fill, in.U32(data), flags & kSolidColour, flags & 0xFF);
        break;
    }
    case kFillPath:
    case kDrawPath: {
        // The path's object in the flags; the brush (or colour), or the pen, in the data.
        const auto path = paths_.find(flags & 0xFF);
        if (path == paths_.end()) break;
        const std::uint32_t brushOrPen = in.U32(data);
        // One polygon for each figure, with curves flattened, so that no stroke joins the end of
        // one figure to the start of the next.
        for (const QPolygonF& figure : path->second.toSubpathPolygons())
            Shape(figure, type == kFillPath, brushOrPen, flags & kSolidColour, static_cast<std::uint8_t>(brushOrPen));
        break;
    }
    default: break;
    }
}

// Pixels in one unit at the current resolution: at 96 dpi a point is 96/72 = 1.33 and an inch is
// 96.
double TEmfPlusTranslator::UnitScale(std::uint32_t unit) const
{
    switch (unit) {
    case 3: // point
        return dpi_ / 72.0;
    case 4: // inch
        return dpi_;
    case 5: // document
        return dpi_ / 300.0;
    case 6: // millimetre
        return dpi_ / 25.4;
    default: // world, display, pixel
        return 1.0;
    }
}

QRectF TEmfPlusTranslator::Rect(const TByteReader& in, std::uint64_t at, std::uint32_t index, std::uint16_t flags)
{
    if (flags & kCompressed) {
        const std::uint64_t r = at + std::uint64_t{index} * 8;
        // The sign matters: 0xFFFF is -1, not 65535.
        const auto i16 = [&](std::uint64_t o) { return static_cast<std::int16_t>(in.U16(r + o)); };
        return QRectF(i16(0), i16(2), i16(4), i16(6));
    }
    const std::uint64_t r = at + std::uint64_t{index} * 16;
    return QRectF(F32(in, r), F32(in, r + 4), F32(in, r + 8), F32(in, r + 12));
}

QPolygonF TEmfPlusTranslator::Points(const TByteReader& in, std::uint64_t at, std::uint32_t count, std::uint16_t flags)
{
    QPolygonF points;
    const std::uint32_t n = std::min<std::uint32_t>(count, kMaxPoints);
    const std::uint64_t step = flags & kCompressed ? 4 : 8;
    // The whole run is checked before the first point is read, so a count that the data cannot
    // hold yields no partial shape.
    in.Require(in.Has(at, step * n));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t p = at + step * i;
        if (flags & kCompressed)
            points << QPointF(static_cast<std::int16_t>(in.U16(p)), static_cast<std::int16_t>(in.U16(p + 2)));
        else points << QPointF(F32(in, p), F32(in, p + 4));
    }
    return points;
}

// The low byte of the flags is the object's id and the seven bits above it its kind: 0x0203 is pen
// 3. Each kind has its own map, so a pen does not displace a brush of the same id.
void TEmfPlusTranslator::Object(const TByteReader& in, std::uint16_t flags)
{
    constexpr std::uint16_t kContinued = 0x8000;
    if (flags & kContinued) return;
    const std::uint8_t id = flags & 0xFF;
    const std::uint64_t data = kRecordHeader;
    switch (flags >> 8 & 0x7F) {
    case 1: // brush: only solid colours
        if (in.U32(data + 4) == 0) brushes_[id] = in.U32(data + 8);
        else brushes_.erase(id);
        break;
    case 2: { // pen: width and the colour of its solid brush, past the optional fields
        const std::uint32_t penFlags = in.U32(data + 8);
        // Physical units become pixels now, with the resolution known at this moment; Shape
        // applies the page and world scales later.
        const double width = F32(in, data + 16) * UnitScale(in.U32(data + 12));
        std::uint64_t at = data + 20;
        // Bytes taken by the optional field that each of the low eight flags announces. With flags
        // 0x03 the brush starts 24 + 4 bytes further on, at data + 48.
        constexpr std::uint32_t kFixed[] = {24, 4, 4, 4, 4, 4, 4, 4};
        for (int bit = 0; bit < 8; ++bit) at += (penFlags >> bit & 1) ? kFixed[bit] : 0;
        // From here fields vary in length, so the order of these steps matters: each length is
        // read where the previous field ended. This one counts floats, so two of them take 4 + 8 =
        // 12 bytes.
        if (penFlags & 0x100) at += 4 + 4 * std::uint64_t{in.U32(at)};
        if (penFlags & 0x200) at += 4;
        if (penFlags & 0x400) at += 4 + 4 * std::uint64_t{in.U32(at)};
        // The caps give their length in bytes, not in elements.
        for (const std::uint32_t cap : {0x800u, 0x1000u})
            if (penFlags & cap) at += 4 + std::uint64_t{in.U32(at)};
        // The pen's brush is laid out like a brush object, with its type at 4 and its colour at 8.
        // A width that is not finite would spoil the later arithmetic and becomes 1.
        if (in.U32(at + 4) == 0) pens_[id] = {std::isfinite(width) ? std::abs(width) : 1.0, in.U32(at + 8)};
        else pens_.erase(id);
        break;
    }
    case 3: { // path: lines and Béziers, figures closed where the types say
        const std::uint32_t count = std::min<std::uint32_t>(in.U32(data + 4), kMaxPoints);
        const std::uint16_t pathFlags = in.U16(data + 8);
        if (pathFlags & 0x0800) // relative points (run-length types): not read
            break;
        // The path's own flags, not the record's, tell how its points are stored.
        const QPolygonF points = Points(in, data + 12, count, pathFlags & kCompressed);
        const std::uint64_t types = data + 12 + (pathFlags & kCompressed ? 4 : 8) * std::uint64_t{count};
        in.Require(in.Has(types, count));
        QPainterPath path;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t pointType = in.U8(types + i);
            // The low three bits give the kind of point: 0 starts a figure, 3 belongs to a Bézier,
            // others end a line. The first point starts a figure whatever its type, and a Bézier
            // short of its three points falls through to lines.
            if ((pointType & 0x07) == 0 || i == 0) {
                path.moveTo(points[static_cast<int>(i)]);
            } else if ((pointType & 0x07) == 3 && i + 2 < count) {
                path.cubicTo(
                    points[static_cast<int>(i)], points[static_cast<int>(i + 1)], points[static_cast<int>(i + 2)]);
                // Together with the loop's own step this passes all three points of the curve:
                // types 0, 3, 3, 3 give one move and one curve.
                i += 2;
            } else {
                path.lineTo(points[static_cast<int>(i)]);
            }
            // After a curve i is at its end point, so it is that point's flag which closes the
            // figure.
            if (in.U8(types + std::min(i, count - 1)) & 0x80) path.closeSubpath();
        }
        paths_[id] = path;
        break;
    }
    default: break;
    }
}

// Each shape creates its brush or pen, selects it, draws, deselects and deletes it, which leaves
// the same handle free for the next shape.
void TEmfPlusTranslator::Shape(
    const QPolygonF& shape, bool fill, std::uint32_t brush, bool solidColour, std::uint8_t penId)
{
    if (shape.size() < 2) return;
    // World first, then page: with a world shift of 10 and a page scale of 2, x = 5 lands at 30.
    const QTransform toDevice = world_ * QTransform::fromScale(page_, page_);
    // Four zeros stand in the place of the bounds, then comes the point count. A rectangle's five
    // points make 15 fields, a record of 68 bytes.
    std::vector<std::uint32_t> fields{0, 0, 0, 0, static_cast<std::uint32_t>(shape.size())};
    for (const QPointF& p : toDevice.map(shape)) {
        // Converting a double outside the integer's range is undefined, and std::clamp lets NaN
        // through, so both are dealt with before the cast. Fractions are cut towards zero.
        const auto clamp = [](double v) {
            return static_cast<std::uint32_t>(
                std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -double{kLimit}, double{kLimit})) : 0);
        };
        fields.push_back(clamp(p.x()));
        fields.push_back(clamp(p.y()));
    }
    if (fill) {
        std::uint32_t argb = 0;
        if (solidColour) {
            argb = brush;
        } else if (const auto object = brushes_.find(static_cast<std::uint8_t>(brush)); object != brushes_.end()) {
            argb = object->second;
        }
        // An id without a brush leaves argb at zero and ends here too.
        if ((argb >> 24) == 0) return; // transparent, or a brush of another kind
        Append(kEmrCreateBrushIndirect, {brushHandle_, 0, ColourRef(argb), 0});
        Append(kEmrSelectObject, {brushHandle_});
        // A polygon record also outlines with the selected pen, which a fill must not do.
        Append(kEmrSelectObject, {kNullPen});
        Append(kEmrPolygon, fields);
        // Deselected first, so that the brush is not deleted while in use.
        Append(kEmrSelectObject, {kNullBrush});
        Append(kEmrDeleteObject, {brushHandle_});
        return;
    }
    const auto pen = pens_.find(penId);
    if (pen == pens_.end() || (pen->second.argb >> 24) == 0) return;
    // The root of the determinant is the mean scale of the transform: scaling by 2 and 8 gives 16,
    // whose root 4 turns a width of 3 into 12. The upper bound keeps the rounded width within its
    // field.
    const double width =
        std::min(pen->second.width * page_ * std::sqrt(std::abs(world_.determinant())), double{kLimit});
    Append(
        kEmrCreatePen, {penHandle_, 0, static_cast<std::uint32_t>(std::lround(width)), 0, ColourRef(pen->second.argb)});
    // A polyline uses no brush, so only the pen is selected.
    Append(kEmrSelectObject, {penHandle_});
    Append(kEmrPolyline, fields);
    Append(kEmrSelectObject, {kNullPen});
    Append(kEmrDeleteObject, {penHandle_});
}

} // namespace vcl::picture
