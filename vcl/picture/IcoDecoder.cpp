#include "vcl/picture/Decoders.h"

#include "vcl/picture/ByteReader.h"
#include "vcl/picture/Dib.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace vcl::picture {
namespace {

constexpr std::uint64_t kDirectoryHeaderSize = 6;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct TEntry {
    int width = 0;
    int height = 0;
    int colourBits = 0;
    std::span<const std::uint8_t> data;
};

bool IsPng(std::span<const std::uint8_t> data)
{
    return data.size() >= sizeof kPngSignature
           && std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

// The directory's bit count is often 0 or wrong; the entry's own header says what it holds.
int ColourBits(const TByteReader& reader, std::uint64_t entryAt, std::span<const std::uint8_t> data)
{
    if (IsPng(data)) return 32;
    if (data.size() >= 16) return data[14] | data[15] << 8;
    return reader.U16(entryAt + 6);
}

// Closest to the standard size first; on a tie the larger (shrinking looks better than
// enlarging), then the one with more colours.
bool Better(const TEntry& a, const TEntry& b)
{
    const auto key = [](const TEntry& e) {
        const int distance = std::abs(e.width - kStandardIconSize) + std::abs(e.height - kStandardIconSize);
        return std::make_tuple(-distance, e.width * e.height, e.colourBits);
    };
    return key(a) > key(b);
}

std::vector<TEntry> ReadDirectory(const TByteReader& reader)
{
    const int reserved = reader.U16(0);
    const int type = reader.U16(2);
    const int count = reader.U16(4);
    // Type 2 is the same container holding cursors; a renamed cursor still shows as an icon.
    reader.Require(reserved == 0 && (type == 1 || type == 2) && count > 0);
    reader.Require(reader.Has(kDirectoryHeaderSize, count * kEntrySize));
    std::vector<TEntry> entries;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t at = kDirectoryHeaderSize + i * kEntrySize;
        const std::uint32_t size = reader.U32(at + 8);
        const std::uint32_t offset = reader.U32(at + 12);
        if (!reader.Has(offset, size)) continue; // never chosen: its data lie outside the file
        TEntry e;
        e.width = reader.U8(at) == 0 ? 256 : reader.U8(at);
        e.height = reader.U8(at + 1) == 0 ? 256 : reader.U8(at + 1);
        e.data = reader.Slice(offset, size);
        e.colourBits = ColourBits(reader, at, e.data);
        entries.push_back(e);
    }
    reader.Require(!entries.empty());
    return entries;
}

std::uint64_t BigEndian32(const std::uint8_t* p)
{
    return std::uint64_t{p[0]} << 24 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 8 | p[3];
}

// The PNG reader allocates a text or palette chunk at its declared length before reading it: one
// crafted length costs gigabytes and seconds. Every chunk must lie within the entry's bytes.
void RequireChunksWithin(const TByteReader& reader)
{
    constexpr std::uint64_t kChunkOverhead = 12; // length, type, check sum
    std::uint64_t at = sizeof kPngSignature;
    while (reader.Has(at, 8)) {
        const auto header = reader.Slice(at, 8);
        const std::uint64_t length = BigEndian32(header.data());
        reader.Require(reader.Has(at, kChunkOverhead + length));
        if (std::equal(header.begin() + 4, header.end(), "IEND")) return;
        at += kChunkOverhead + length;
    }
}

QImage DecodePng(const TByteReader& reader)
{
    // Refuse absurd sizes from the PNG header before Qt allocates anything.
    const auto ihdr = reader.Slice(8, 16);
    reader.Require(ihdr[4] == 'I' && ihdr[5] == 'H' && ihdr[6] == 'D' && ihdr[7] == 'R');
    const std::uint64_t width = BigEndian32(&ihdr[8]);
    const std::uint64_t height = BigEndian32(&ihdr[12]);
    reader.Require(width > 0 && height > 0 && width * height <= kMaxPixels);
    RequireChunksWithin(reader);
    const auto bytes = reader.Bytes();
    QImage image = QImage::fromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        "PNG");
    reader.Require(!image.isNull());
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TIconImage DecodeIcon(std::span<const std::uint8_t> bytes, const TBudget& budget)
{
    const TByteReader reader(bytes, kIconInvalid);
    const std::vector<TEntry> entries = ReadDirectory(reader);
    const TEntry* chosen = &entries.front();
    for (const TEntry& e : entries)
        if (Better(e, *chosen)) chosen = &e;
    const TByteReader entry(chosen->data, kIconInvalid);
    QImage image = IsPng(chosen->data) ? DecodePng(entry) : DecodeDib(entry, TDibSource{.icon = true}, budget).image;
    return TIconImage{std::move(image), QSize(chosen->width, chosen->height)};
}

} // namespace vcl::picture
