#include "vcl/picture/Dib.h"

#include "vcl/picture/Decoders.h"
#include "vcl/picture/PixelBuffers.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vcl::picture {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2 1.x
constexpr std::uint32_t kOs2ShortHeaderSize = 16; // OS/2 2.x without its optional fields
constexpr std::uint32_t kOs2HeaderSize = 64; // OS/2 2.x in full
constexpr std::uint32_t kV2HeaderSize = 52; // first size that holds the colour masks
constexpr std::uint32_t kV3HeaderSize = 56; // first size that holds the alpha mask

constexpr QRgb kOpaqueBlack = 0xFF000000u;
// Run-length codes walked between two looks at the budget.
constexpr std::uint64_t kCodesPerBudgetCheck = 4096;

// Every loop over rows or codes asks here: a picture may be given up on at any row.
void Check(const TByteReader& reader, const TBudget& budget)
{
    reader.Require(!budget.Spent());
}

bool KnownHeaderSize(std::uint32_t size)
{
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
    }
}

// One channel of a 16- or 32-bit pixel, widened to eight bits.
class TChannel {
public:
    TChannel() = default;
    explicit TChannel(std::uint32_t mask)
        : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), bits_(std::popcount(mask))
    {}

    std::uint32_t Mask() const { return mask_; }
    bool Contiguous() const
    {
        const std::uint32_t m = mask_ >> shift_;
        return (m & (m + 1)) == 0;
    }
    int Expand(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (bits_ >= 8) return static_cast<int>(v >> (bits_ - 8));
        if (bits_ == 0) return 0;
        const std::uint32_t max = (1u << bits_) - 1;
        return static_cast<int>((v * 255 + max / 2) / max);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
};

struct THeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    TChannel red, green, blue, alpha;
    std::uint64_t paletteOffset = 0;
    int paletteEntrySize = 4;
};

void ReadMasks(const TByteReader& reader, const TDibSource& source, THeader& h)
{
    const std::uint64_t at = source.headerOffset;
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
        // Small headers keep their masks right after themselves, larger ones inside.
        std::uint64_t maskAt = at + 40;
        if (h.size < kV2HeaderSize) {
            maskAt = at + h.size;
            h.paletteOffset += h.compression == kBiAlphaBitfields ? 16 : 12;
        }
        h.red = TChannel(reader.U32(maskAt));
        h.green = TChannel(reader.U32(maskAt + 4));
        h.blue = TChannel(reader.U32(maskAt + 8));
        if (h.size >= kV3HeaderSize || (h.size < kV2HeaderSize && h.compression == kBiAlphaBitfields))
            h.alpha = TChannel(reader.U32(maskAt + 12));
    } else if (h.bpp == 16) {
        h.red = TChannel(0x7C00);
        h.green = TChannel(0x03E0);
        h.blue = TChannel(0x001F);
    } else if (h.bpp >= 24) {
        h.red = TChannel(0x00FF0000);
        h.green = TChannel(0x0000FF00);
        h.blue = TChannel(0x000000FF);
        // Icons keep their alpha in the byte that plain bitmaps leave unused.
        if (source.icon && h.bpp == 32) h.alpha = TChannel(0xFF000000);
    }
    if (h.bpp != 16 && h.bpp != 32) return;
    const std::uint32_t pixelBits = h.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    const std::array<const TChannel*, 4> channels{&h.red, &h.green, &h.blue, &h.alpha};
    std::uint32_t seen = 0;
    for (const TChannel* c : channels) {
        reader.Require(c->Contiguous() && (c->Mask() & ~pixelBits) == 0 && (c->Mask() & seen) == 0);
        seen |= c->Mask();
    }
    reader.Require((h.red.Mask() | h.green.Mask() | h.blue.Mask()) != 0);
}

THeader ReadHeader(const TByteReader& reader, const TDibSource& source)
{
    const std::uint64_t at = source.headerOffset;
    THeader h;
    h.size = reader.U32(at);
    reader.Require(KnownHeaderSize(h.size) && reader.Has(at, h.size));
    std::int64_t width = 0;
    std::int64_t height = 0;
    int planes = 0;
    if (h.size == kCoreHeaderSize) {
        width = reader.U16(at + 4);
        height = reader.U16(at + 6);
        planes = reader.U16(at + 8);
        h.bpp = reader.U16(at + 10);
        h.paletteEntrySize = 3;
    } else {
        width = reader.I32(at + 4);
        height = reader.I32(at + 8);
        planes = reader.U16(at + 12);
        h.bpp = reader.U16(at + 14);
        if (h.size >= 20) h.compression = reader.U32(at + 16);
        if (h.size >= 36) h.colorsUsed = reader.U32(at + 32);
        // OS/2 2.x numbers its Huffman and 24-bit RLE codings where Windows has bitfields and
        // JPEG; none of them is supported there.
        if (h.size == kOs2HeaderSize || h.size == kOs2ShortHeaderSize) reader.Require(h.compression <= kBiRle4);
    }
    reader.Require(planes == 1 && width > 0 && height != 0);
    h.topDown = height < 0;
    h.width = width;
    h.height = h.topDown ? -height : height;
    if (source.icon) h.height /= 2;
    reader.Require(h.height > 0 && static_cast<std::uint64_t>(h.width) * h.height <= kMaxPixels);

    switch (h.compression) {
    case kBiRgb:
        reader.Require(
            h.bpp == 1 || h.bpp == 2 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32);
        break;
    case kBiRle8:
    case kBiRle4:
        // Run-length data is always stored bottom-up, and icons never use it.
        reader.Require(h.bpp == (h.compression == kBiRle8 ? 8 : 4) && !h.topDown && !source.icon);
        break;
    case kBiBitfields:
    case kBiAlphaBitfields: reader.Require(h.bpp == 16 || h.bpp == 32); break;
    default: reader.Require(false);
    }
    h.paletteOffset = at + h.size;
    ReadMasks(reader, source, h);
    return h;
}

using TPalette = std::array<QRgb, 256>;

// Reads the colour table and returns where the pixels start.
std::uint64_t ReadPalette(const TByteReader& reader, const TDibSource& source, const THeader& h, TPalette& palette)
{
    palette.fill(kOpaqueBlack);
    std::uint64_t declared = h.colorsUsed;
    if (h.bpp <= 8) {
        const std::uint64_t indexRange = std::uint64_t{1} << h.bpp;
        if (declared == 0 || h.size == kCoreHeaderSize) declared = indexRange;
        // A claimed table that the file cannot hold is a broken header, not a short palette.
        if (h.size != kCoreHeaderSize) reader.Require(reader.Has(h.paletteOffset, declared * h.paletteEntrySize));
        std::uint64_t count = std::min(declared, indexRange);
        if (source.pixelOffset) {
            reader.Require(*source.pixelOffset >= h.paletteOffset);
            count = std::min(count, (*source.pixelOffset - h.paletteOffset) / h.paletteEntrySize);
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto entry = reader.Slice(h.paletteOffset + i * h.paletteEntrySize, 3);
            palette[i] = qRgb(entry[2], entry[1], entry[0]);
        }
    }
    if (source.pixelOffset) {
        reader.Require(*source.pixelOffset >= h.paletteOffset);
        return *source.pixelOffset;
    }
    return h.paletteOffset + declared * h.paletteEntrySize;
}

// The pixels kept of a picture: all of them, or the part of it that will be seen.
struct TKept {
    QRect rect; // in the upright (top-down) picture's pixels
    QImage image; // rect's pixels

    // The kept pixels of a stored row, from the picture's column rect.left() on; null when none are kept.
    QRgb* Row(const THeader& h, std::int64_t storedRow)
    {
        const std::int64_t y = h.topDown ? storedRow : h.height - 1 - storedRow;
        if (y < rect.top() || y > rect.bottom()) return nullptr;
        return reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y - rect.top())));
    }
};

std::uint64_t Stride(std::uint64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The last row's padding is often left out; its pixels are not.
std::uint64_t UncompressedBytes(const THeader& h)
{
    return Stride(h.width, h.bpp) * (h.height - 1) + (static_cast<std::uint64_t>(h.width) * h.bpp + 7) / 8;
}

void MakeOpaque(const TByteReader& reader, const TBudget& budget, QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        Check(reader, budget);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::for_each(line, line + image.width(), [](QRgb& p) { p |= kOpaqueBlack; });
    }
}

// Returns whether any pixel carries alpha, in the rows kept or not.
bool DecodeUncompressed(const TByteReader& reader, const THeader& h, std::uint64_t pixelOffset, const TPalette& palette,
    const TBudget& budget, TKept& kept)
{
    const std::uint64_t stride = Stride(h.width, h.bpp);
    const auto pixels = reader.Slice(pixelOffset, UncompressedBytes(h));
    const bool withAlpha = h.alpha.Mask() != 0;
    std::uint32_t alphaSeen = 0;
    const auto compose = [&](std::uint32_t p) {
        const int a = withAlpha ? h.alpha.Expand(p) : 255;
        alphaSeen |= static_cast<std::uint32_t>(a);
        return qRgba(h.red.Expand(p), h.green.Expand(p), h.blue.Expand(p), a);
    };
    const auto pixel16 = [](const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); };
    const auto pixel32 = [](const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
               | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    };
    // Whether the file's alpha means anything is told by all of its pixels, shown or not.
    const auto seeAlphaOf = [&](const std::uint8_t* src) {
        for (std::int64_t x = 0; x < h.width && alphaSeen == 0; ++x)
            alphaSeen |=
                static_cast<std::uint32_t>(h.alpha.Expand(h.bpp == 16 ? pixel16(src + 2 * x) : pixel32(src + 4 * x)));
    };
    const std::int64_t left = kept.rect.left();
    const std::int64_t right = kept.rect.right() + 1;
    const bool partOfRow = left > 0 || right < h.width;
    for (std::int64_t row = 0; row < h.height; ++row) {
        Check(reader, budget);
        const std::uint8_t* src = pixels.data() + row * stride;
        QRgb* line = kept.Row(h, row);
        if (withAlpha && (!line || partOfRow)) seeAlphaOf(src);
        if (!line) continue;
        switch (h.bpp) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const int indexMask = (1 << h.bpp) - 1;
            for (std::int64_t x = left; x < right; ++x) {
                const std::int64_t bit = x * h.bpp;
                line[x - left] = palette[(src[bit >> 3] >> (8 - h.bpp - (bit & 7))) & indexMask];
            }
            break;
        }
        case 16:
            for (std::int64_t x = left; x < right; ++x) line[x - left] = compose(pixel16(src + 2 * x));
            break;
        case 24:
            for (std::int64_t x = left; x < right; ++x)
                line[x - left] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            for (std::int64_t x = left; x < right; ++x) line[x - left] = compose(pixel32(src + 4 * x));
            break;
        }
    }
    return withAlpha && alphaSeen != 0;
}

// Walks run-length data and hands every run to put(x, y, count, pixelAt) where pixelAt(k) gives
// the palette index of the run's k-th pixel. Any code that would write outside the picture makes
// the bitmap invalid, so a walk with a no-op put validates the stream before anything is allocated.
template <class Put>
void WalkRunLengths(const TByteReader& reader, const THeader& h, std::uint64_t offset, const TBudget& budget, Put put)
{
    const bool rle4 = h.compression == kBiRle4;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint64_t i = offset;
    for (std::uint64_t codes = 0;; ++codes) {
        if (codes % kCodesPerBudgetCheck == 0) Check(reader, budget);
        if (!reader.Has(i, 2)) {
            // Some writers stop after the last row without the end-of-bitmap code.
            reader.Require(y >= h.height - 1);
            return;
        }
        const int count = reader.U8(i);
        const int code = reader.U8(i + 1);
        i += 2;
        if (count > 0) {
            reader.Require(y < h.height && x + count <= h.width);
            put(x, y, count, [rle4, code](int k) { return rle4 ? (k & 1 ? code & 15 : code >> 4) : code; });
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return;
        } else if (code == 2) {
            x += reader.U8(i);
            y += reader.U8(i + 1);
            i += 2;
            reader.Require(x <= h.width && y <= h.height);
        } else {
            const std::uint64_t bytes = rle4 ? (code + 1) / 2 : code;
            const auto literal = reader.Slice(i, bytes);
            reader.Require(y < h.height && x + code <= h.width);
            put(x, y, code, [rle4, literal](int k) {
                return rle4 ? (k & 1 ? literal[k / 2] & 15 : literal[k / 2] >> 4) : literal[k];
            });
            i += (bytes + 1) & ~std::uint64_t{1};
            x += code;
        }
    }
}

void DecodeRunLengths(const TByteReader& reader, const THeader& h, std::uint64_t pixelOffset, const TPalette& palette,
    const TBudget& budget, TKept& kept)
{
    // Pixels the data skips stay black, the slide show's background.
    QImage& image = kept.image;
    for (int y = 0; y < image.height(); ++y) {
        Check(reader, budget);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + image.width(), kOpaqueBlack);
    }
    const std::int64_t left = kept.rect.left();
    const std::int64_t right = kept.rect.right() + 1;
    WalkRunLengths(reader, h, pixelOffset, budget, [&](std::int64_t x, std::int64_t y, int count, auto pixelAt) {
        QRgb* line = kept.Row(h, y);
        if (!line) return;
        const std::int64_t from = std::max<std::int64_t>(x, left);
        const std::int64_t to = std::min<std::int64_t>(x + count, right);
        for (std::int64_t at = from; at < to; ++at) line[at - left] = palette[pixelAt(static_cast<int>(at - x))];
    });
}

// Bit 1 of an icon's AND mask marks a transparent pixel. Entries without a mask stay opaque.
void ApplyAndMask(
    const TByteReader& reader, const THeader& h, std::uint64_t maskOffset, const TBudget& budget, TKept& kept)
{
    const std::uint64_t stride = Stride(h.width, 1);
    if (!reader.Has(maskOffset, stride * h.height)) return;
    for (std::int64_t row = 0; row < h.height; ++row) {
        Check(reader, budget);
        const auto mask = reader.Slice(maskOffset + row * stride, stride);
        QRgb* dst = kept.Row(h, row);
        for (std::int64_t x = 0; x < h.width; ++x)
            if ((mask[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
    }
}

} // namespace

TRaster DecodeDib(const TByteReader& reader, const TDibSource& source, const TBudget& budget)
{
    const THeader h = ReadHeader(reader, source);
    TPalette palette;
    const std::uint64_t pixelOffset = ReadPalette(reader, source, h, palette);
    const bool runLengths = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (runLengths) WalkRunLengths(reader, h, pixelOffset, budget, [](std::int64_t, std::int64_t, int, auto) {});
    else reader.Require(reader.Has(pixelOffset, UncompressedBytes(h)));

    const QSize own(static_cast<int>(h.width), static_cast<int>(h.height));
    TKept kept;
    // Icons are small and always whole.
    kept.rect = source.centredOn && !source.icon ? CentredPart(own, *source.centredOn) : QRect(QPoint(0, 0), own);
    kept.image = NewImage(kept.rect.width(), kept.rect.height(), QImage::Format_ARGB32);
    reader.Require(!kept.image.isNull());
    bool alpha = false;
    if (runLengths) DecodeRunLengths(reader, h, pixelOffset, palette, budget, kept);
    else alpha = DecodeUncompressed(reader, h, pixelOffset, palette, budget, kept);
    // An alpha channel whose bytes are all zero would hide the whole picture: such files mean
    // opaque (and icons then take their transparency from the mask).
    if (h.alpha.Mask() != 0 && !alpha) MakeOpaque(reader, budget, kept.image);

    if (source.icon) {
        if (!alpha) ApplyAndMask(reader, h, pixelOffset + Stride(h.width, h.bpp) * h.height, budget, kept);
    } else if (!alpha) {
        kept.image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return TRaster{std::move(kept.image), own, kept.rect};
}

} // namespace vcl::picture
