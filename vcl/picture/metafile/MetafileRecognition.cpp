// Recognition of metafiles by content, and the record walks that give the players a copy they can
// trust. The libraries behind the players read records by the sizes the records state, so
// nothing reaches them that lies outside its record or its file.
#include "vcl/picture/metafile/Metafile.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/ByteReader.h"
#include "vcl/picture/metafile/EmfPlusTranslation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>

#include <dlfcn.h>

namespace vcl::picture {
namespace {

// Enhanced metafile records.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrSetWindowExtEx = 9;
constexpr std::uint32_t kEmrSetViewportExtEx = 11;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrComment = 70;
constexpr std::uint32_t kEmrFillRgn = 71;
constexpr std::uint32_t kEmrFrameRgn = 72;
constexpr std::uint32_t kEnhancedSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45; // "EMF+"
constexpr std::uint16_t kEmfPlusHeader = 0x4001;
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t kLastStockObject = 19; // DC_PEN
// The header's fields up to the reference device's size in millimetres.
constexpr std::uint32_t kEmfHeaderMinSize = 88;
constexpr std::uint32_t kEmfHeaderWithPixelFormat = 100;

// Old-style metafile records.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr std::uint16_t kMetaHeaderWords = 9;
constexpr std::uint32_t kMinRecordWords = 3;
constexpr std::uint16_t kMetaEof = 0x0000;

constexpr double kHundredthsOfMmPerInch = 2540.0;

// The players take time in proportion to the records; real drawings stay within a few thousand.
// Beyond this many the rest of a file is not played, so that millions of tiny records cannot
// keep the slide show waiting.
constexpr std::uint32_t kMaxRecords = 50000;

void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    PutU16(out, at, v & 0xFFFF);
    PutU16(out, at + 2, v >> 16);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, v);
}

struct TRect {
    std::int32_t left, top, right, bottom;
};

TRect ReadRect(const TByteReader& in, std::uint64_t at)
{
    return {in.I32(at), in.I32(at + 4), in.I32(at + 8), in.I32(at + 12)};
}

// The frame in device units rounded outwards, as header bounds, at least a unit each way (the
// converter divides by their size). None when an edge lies beyond the records' 32-bit
// coordinates: no record can reach such a frame, which then cannot be placed on the drawing.
std::optional<TRect> BoundsOfFrame(const QRectF& frameInDevice)
{
    const QRectF frame = frameInDevice.normalized();
    const double left = std::floor(frame.left());
    const double top = std::floor(frame.top());
    const double right = std::max(std::ceil(frame.right()), left + 1);
    const double bottom = std::max(std::ceil(frame.bottom()), top + 1);
    constexpr double kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr double kMost = std::numeric_limits<std::int32_t>::max();
    if (!(left >= kLeast && top >= kLeast && right <= kMost && bottom <= kMost)) return std::nullopt;
    return TRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
        static_cast<std::int32_t>(bottom)};
}

// The object-table index a record names, and whether a stock object may stand in its place.
struct THandleUse {
    std::uint32_t offset;
    bool stockAllowed;
};

std::optional<THandleUse> HandleOf(std::uint32_t type)
{
    switch (type) {
    case 37: // SELECTOBJECT
    case 48: // SELECTPALETTE
        return THandleUse{8, true};
    case 38: // CREATEPEN
    case 39: // CREATEBRUSHINDIRECT
    case 40: // DELETEOBJECT
    case 49: // CREATEPALETTE
    case 50: // SETPALETTEENTRIES
    case 51: // RESIZEPALETTE
    case 82: // EXTCREATEFONTINDIRECTW
    case 93: // CREATEMONOBRUSH
    case 94: // CREATEDIBPATTERNBRUSHPT
    case 95: // EXTCREATEPEN
    case 99: // CREATECOLORSPACE
    case 100: // SETCOLORSPACE
    case 101: // DELETECOLORSPACE
    case 122: // CREATECOLORSPACEW
        return THandleUse{8, false};
    case kEmrFillRgn:
    case kEmrFrameRgn: return THandleUse{24, false};
    default: return std::nullopt;
    }
}

// The record checks of libUEMF, the record library libemf2svg is built on and loads. They are
// looked up in the library already loaded rather than linked: libUEMF exports a wmf_free of its
// own, and linked ahead of libwmf it would take the place of libwmf's.
using TRecordCheck = int (*)(const char* record);

TRecordCheck RecordCheck()
{
    static const TRecordCheck check = [] {
        void* library = ::dlopen("libuemf.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library == nullptr ? nullptr : reinterpret_cast<TRecordCheck>(::dlsym(library, "U_emf_record_safe"));
    }();
    return check;
}

// The record types that the record library can check (and complains about on stderr otherwise).
// The converter draws none of the others: they are left out.
bool IsCheckedType(std::uint32_t type)
{
    constexpr std::uint32_t kLastType = 122; // CREATECOLORSPACEW
    constexpr std::uint32_t unchecked[] = {
        69, 96, 97, 102, 103, 105, 106, 107, 109, 110, 111, 112, 113, 117, 119, 120, 121};
    return type >= 1 && type <= kLastType
           && std::find(std::begin(unchecked), std::end(unchecked), type) == std::end(unchecked);
}

// A record whose contents the converter could misread: its own fields run past its end (the
// checks of the record library the converter is built on), or it names an object-table entry the
// header did not provide for. Such a record is left out; the records around it still play.
bool RecordIsSafe(const TByteReader& record, std::uint32_t type, std::uint32_t handles)
{
    if (!IsCheckedType(type)) return false;
    // Records start at multiples of four in the file's bytes, as the check expects. Without the
    // check nothing is trusted.
    const TRecordCheck check = RecordCheck();
    if (check == nullptr || !check(reinterpret_cast<const char*>(record.Bytes().data()))) return false;
    const std::optional<THandleUse> use = HandleOf(type);
    if (!use) return true;
    if (!record.Has(use->offset, 4)) return false;
    const std::uint32_t index = record.U32(use->offset);
    if (use->stockAllowed && (index & kStockObject) != 0) return (index & ~kStockObject) <= kLastStockObject;
    return index > 0 && index < handles;
}

// The EMF+ header comment says whether plain records follow the EMF+ ones ("dual").
std::optional<bool> EmfPlusDual(const TByteReader& record)
{
    if (!record.Has(12, 4) || record.U32(12) != kEmfPlusSignature || !record.Has(16, 4)) return std::nullopt;
    if (record.U16(16) != kEmfPlusHeader) return std::nullopt;
    return (record.U16(18) & 1) != 0;
}

TRecognizedMetafile RecognizeEnhanced(const TByteReader& in)
{
    const std::uint32_t headerSize = in.U32(4);
    in.Require(headerSize >= kEmfHeaderMinSize && headerSize % 4 == 0 && in.Has(0, headerSize));
    TRect bounds = ReadRect(in, 8);
    const TRect frame = ReadRect(in, 24);
    const std::uint32_t handles = in.U16(56);
    const std::int32_t deviceWidth = in.I32(72);
    const std::int32_t deviceHeight = in.I32(76);
    const std::int32_t mmWidth = in.I32(80);
    const std::int32_t mmHeight = in.I32(84);
    // Without a reference device the frame cannot be placed on the drawing.
    in.Require(deviceWidth > 0 && deviceHeight > 0 && mmWidth > 0 && mmHeight > 0);
    const std::int64_t frameWidth = std::int64_t{frame.right} - frame.left;
    const std::int64_t frameHeight = std::int64_t{frame.bottom} - frame.top;
    in.Require(frameWidth != 0 && frameHeight != 0);

    TRecognizedMetafile result;
    result.kind = TMetafileKind::Enhanced;
    result.inches = QSizeF(std::abs(static_cast<double>(frameWidth)) / kHundredthsOfMmPerInch,
        std::abs(static_cast<double>(frameHeight)) / kHundredthsOfMmPerInch);

    // The converter maps the header's bounds (device units) onto its drawing, and divides by
    // their size: empty bounds become the frame's.
    const double unitsPerHundredthX = deviceWidth / (mmWidth * 100.0);
    const double unitsPerHundredthY = deviceHeight / (mmHeight * 100.0);
    const QRectF frameInDevice(QPointF(frame.left * unitsPerHundredthX, frame.top * unitsPerHundredthY),
        QPointF(frame.right * unitsPerHundredthX, frame.bottom * unitsPerHundredthY));
    if (bounds.right == bounds.left || bounds.bottom == bounds.top) {
        const std::optional<TRect> ofFrame = BoundsOfFrame(frameInDevice);
        in.Require(ofFrame.has_value());
        bounds = *ofFrame;
    }
    // Bounds on both sides of the x axis make the converter flip y itself and drop its offset.
    const bool flipsY = (bounds.top < 0 && bounds.bottom > 0) || (bounds.top > 0 && bounds.bottom < 0);
    result.frameInDrawing =
        flipsY ? frameInDevice
               : frameInDevice.translated(-static_cast<double>(bounds.left), -static_cast<double>(bounds.top));
    result.frameInDrawing = result.frameInDrawing.normalized();

    // The header record, its description and pixel format dropped (nothing is drawn from them and
    // the converter trusts their offsets).
    std::vector<std::uint8_t>& out = result.playable;
    out.assign(in.Bytes().begin(), in.Bytes().begin() + headerSize);
    PutU32(out, 8, static_cast<std::uint32_t>(bounds.left));
    PutU32(out, 12, static_cast<std::uint32_t>(bounds.top));
    PutU32(out, 16, static_cast<std::uint32_t>(bounds.right));
    PutU32(out, 20, static_cast<std::uint32_t>(bounds.bottom));
    PutU32(out, 60, 0);
    PutU32(out, 64, 0);
    if (headerSize >= kEmfHeaderWithPixelFormat) {
        PutU32(out, 88, 0);
        PutU32(out, 92, 0);
    }
    // A device context starts with the white stock brush; the converter starts with black, which
    // fills every shape drawn before a brush is chosen.
    constexpr std::uint32_t kWhiteBrush = 0x80000000;
    AppendU32(out, kEmrSelectObject);
    AppendU32(out, 12);
    AppendU32(out, kWhiteBrush);
    std::uint32_t records = 2;
    bool viewportExtentSet = false;
    bool sawEmfPlusHeader = false;
    // A drawing in EMF+ records alone is translated into plain records, with two table entries
    // of its own past the header's.
    std::optional<TEmfPlusTranslator> emfPlus;
    const std::uint32_t translationHandles = std::min<std::uint32_t>(handles, 0xFFFD);
    std::uint64_t at = headerSize;
    // A record cut short or of an impossible size ends the drawing there, as a player that stops
    // at the first broken record shows it.
    while (in.Has(at, 8) && records < kMaxRecords) {
        const std::uint32_t type = in.U32(at);
        const std::uint32_t size = in.U32(at + 4);
        if (size < 8 || size % 4 != 0 || !in.Has(at, size) || type == kEmrHeader || type == kEmrEof) break;
        const TByteReader record(in.Slice(at, size), kMetafileInvalid);
        at += size;
        if (!RecordIsSafe(record, type, handles)) continue;
        if (type == kEmrComment && !sawEmfPlusHeader) {
            if (const std::optional<bool> dual = EmfPlusDual(record)) {
                sawEmfPlusHeader = true;
                result.emfPlusOnly = !*dual;
                if (result.emfPlusOnly) emfPlus.emplace(out, translationHandles, translationHandles + 1);
            }
        }
        // A zero extent makes the converter divide by zero.
        if ((type == kEmrSetWindowExtEx || type == kEmrSetViewportExtEx)
            && (size < 16 || record.I32(8) == 0 || record.I32(12) == 0))
            continue;
        out.insert(out.end(), record.Bytes().begin(), record.Bytes().end());
        ++records;
        if (emfPlus && type == kEmrComment) records += emfPlus->Translate(record);
        viewportExtentSet = viewportExtentSet || type == kEmrSetViewportExtEx;
        // The converter scales by viewport over window extent even when no viewport extent was
        // set, which collapses every coordinate to 0: give it the window's, a scale of one.
        if (type == kEmrSetWindowExtEx && !viewportExtentSet) {
            AppendU32(out, kEmrSetViewportExtEx);
            AppendU32(out, 16);
            AppendU32(out, record.U32(8));
            AppendU32(out, record.U32(12));
            ++records;
            viewportExtentSet = true;
        }
    }
    AppendU32(out, kEmrEof);
    AppendU32(out, 20);
    AppendU32(out, 0); // no palette entries
    AppendU32(out, 16); // offset of the (empty) palette
    AppendU32(out, 20); // the record's size again
    ++records;
    if (emfPlus) PutU16(out, 56, translationHandles + 2);
    PutU32(out, 48, static_cast<std::uint32_t>(out.size()));
    PutU32(out, 52, records);
    return result;
}

TRecognizedMetafile RecognizePlaceable(const TByteReader& in)
{
    in.Require(in.Has(0, kPlaceableSize + kMetaHeaderSize) && in.U32(0) == kPlaceableKey);
    std::uint16_t checksum = 0;
    for (std::uint64_t at = 0; at < 20; at += 2) checksum ^= in.U16(at);
    in.Require(checksum == in.U16(20));
    const auto coordinate = [&](std::uint64_t at) { return static_cast<std::int16_t>(in.U16(at)); };
    const int width = coordinate(10) - coordinate(6);
    const int height = coordinate(12) - coordinate(8);
    const std::uint16_t unitsPerInch = in.U16(14);
    in.Require(width != 0 && height != 0 && unitsPerInch != 0);
    const std::uint16_t type = in.U16(kPlaceableSize);
    in.Require((type == 1 || type == 2) && in.U16(kPlaceableSize + 2) == kMetaHeaderWords);

    TRecognizedMetafile result;
    result.kind = TMetafileKind::Placeable;
    result.inches = QSizeF(
        std::abs(width) / static_cast<double>(unitsPerInch), std::abs(height) / static_cast<double>(unitsPerInch));
    std::vector<std::uint8_t>& out = result.playable;
    out.assign(in.Bytes().begin(), in.Bytes().begin() + kPlaceableSize + kMetaHeaderSize);
    std::uint32_t largest = kMinRecordWords;
    std::uint64_t at = kPlaceableSize + kMetaHeaderSize;
    for (std::uint32_t records = 0; in.Has(at, 6) && records < kMaxRecords; ++records) {
        const std::uint32_t words = in.U32(at);
        const std::uint16_t function = in.U16(at + 4);
        if (function == kMetaEof || words < kMinRecordWords || !in.Has(at, std::uint64_t{words} * 2)) break;
        const auto record = in.Slice(at, std::uint64_t{words} * 2);
        out.insert(out.end(), record.begin(), record.end());
        largest = std::max(largest, words);
        at += std::uint64_t{words} * 2;
    }
    AppendU32(out, kMinRecordWords);
    out.push_back(0);
    out.push_back(0);
    // The metafile header's size and largest record, as the records now are.
    PutU32(out, kPlaceableSize + 6, static_cast<std::uint32_t>((out.size() - kPlaceableSize) / 2));
    PutU32(out, kPlaceableSize + 12, largest);
    return result;
}

} // namespace

TRecognizedMetafile RecognizeMetafile(std::span<const std::uint8_t> bytes)
{
    const TByteReader in(bytes, kMetafileInvalid);
    if (in.Has(0, kEmfHeaderMinSize) && in.U32(0) == kEmrHeader && in.U32(40) == kEnhancedSignature)
        return RecognizeEnhanced(in);
    return RecognizePlaceable(in);
}

} // namespace vcl::picture
