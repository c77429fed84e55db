#include "tools/CraftedPictures.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace crafted {
namespace {

using Bytes = std::string;

void Put16(Bytes& out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void PutLe16(Bytes& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutLe32(Bytes& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

// A marker segment: the marker, then its length (which counts itself) and its body.
void Segment(Bytes& out, int marker, const Bytes& body)
{
    Put16(out, 0xFF00 | marker);
    Put16(out, static_cast<int>(body.size()) + 2);
    out += body;
}

// One quantisation table, number 0, of ones: the made-up coefficients are all zero anyway.
Bytes QuantisationTable()
{
    Bytes body(1, '\0');
    body.append(64, '\1');
    return body;
}

// DC table 0 and AC table 0 with a single one-bit code each, 0: a DC difference of zero and, for
// AC, the end of block. Zero bytes of entropy data then decode as empty blocks.
Bytes HuffmanTables()
{
    Bytes body;
    for (const char tableClass : {'\x00', '\x10'}) {
        body += tableClass;
        body += '\1';
        body.append(15, '\0');
        body += '\0';
    }
    return body;
}

Bytes FrameHeader(int width, int height, const std::vector<int>& sampling)
{
    Bytes body(1, '\x08');
    Put16(body, height);
    Put16(body, width);
    body += static_cast<char>(sampling.size());
    for (size_t c = 0; c < sampling.size(); ++c) {
        body += static_cast<char>(c + 1);
        body += static_cast<char>(sampling[c]);
        body += '\0';
    }
    return body;
}

Bytes ScanHeader(int components, int first, int last, int successive)
{
    Bytes body(1, static_cast<char>(components));
    for (int c = 0; c < components; ++c) {
        body += static_cast<char>(c + 1);
        body += '\0';
    }
    body += static_cast<char>(first);
    body += static_cast<char>(last);
    body += static_cast<char>(successive);
    return body;
}

constexpr int kEntropyBytes = 8;

} // namespace

Bytes EndOnlyRle8Bitmap(int width, int height)
{
    constexpr uint32_t kHeaders = 14 + 40;
    constexpr uint32_t kPalette = 256 * 4;
    const Bytes data{'\0', '\1'};
    Bytes out = "BM";
    PutLe32(out, kHeaders + kPalette + static_cast<uint32_t>(data.size()));
    PutLe32(out, 0);
    PutLe32(out, kHeaders + kPalette);
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe16(out, 1); // planes
    PutLe16(out, 8); // bits a pixel
    PutLe32(out, 1); // run-length encoded, 8 bits
    PutLe32(out, static_cast<uint32_t>(data.size()));
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 256);
    PutLe32(out, 0);
    for (int i = 0; i < 256; ++i) {
        out.append(3, static_cast<char>(i));
        out += '\0';
    }
    out += data;
    return out;
}

Bytes CutShortJpeg(int width, int height)
{
    Bytes out;
    Put16(out, 0xFFD8);
    Segment(out, 0xDB, QuantisationTable());
    Segment(out, 0xC0, FrameHeader(width, height, {0x22, 0x11, 0x11}));
    Segment(out, 0xC4, HuffmanTables());
    Segment(out, 0xDA, ScanHeader(3, 0, 63, 0));
    out.append(kEntropyBytes, '\0');
    return out;
}

Bytes ManyScanProgressiveJpeg(int width, int height, int scans)
{
    Bytes out;
    Put16(out, 0xFFD8);
    Segment(out, 0xDB, QuantisationTable());
    Segment(out, 0xC2, FrameHeader(width, height, {0x11}));
    Segment(out, 0xC4, HuffmanTables());
    // The DC scan, then AC refinements of bit 0 that never had a first scan: a bogus progression,
    // which the decoder only warns about.
    Segment(out, 0xDA, ScanHeader(1, 0, 0, 0x00));
    out.append(kEntropyBytes, '\0');
    for (int scan = 1; scan < scans; ++scan) {
        Segment(out, 0xDA, ScanHeader(1, 1, 63, 0x10));
        out.append(kEntropyBytes, '\0');
    }
    Put16(out, 0xFFD9);
    return out;
}

Bytes EnhancedRecordOfBody(std::uint32_t type, const Bytes& body)
{
    Bytes out;
    PutLe32(out, type);
    PutLe32(out, static_cast<uint32_t>(8 + (body.size() + 3) / 4 * 4));
    out += body;
    out.append((4 - body.size() % 4) % 4, '\0');
    return out;
}

Bytes EnhancedRecord(std::uint32_t type, const std::vector<std::int32_t>& fields)
{
    Bytes body;
    for (const std::int32_t field : fields) PutLe32(body, static_cast<uint32_t>(field));
    return EnhancedRecordOfBody(type, body);
}

Bytes EnhancedMetafile(const std::vector<Bytes>& records)
{
    constexpr uint32_t kHeaderSize = 108;
    constexpr uint32_t kEofSize = 20;
    Bytes body;
    for (const Bytes& record : records) body += record;
    constexpr std::int32_t kRed = 0x0000FF; // COLORREF
    constexpr std::int32_t kNullPen = static_cast<std::int32_t>(0x80000008u);
    body += EnhancedRecord(39, {2, 0, kRed, 0}); // CREATEBRUSHINDIRECT
    body += EnhancedRecord(37, {2}); // SELECTOBJECT
    body += EnhancedRecord(37, {kNullPen});
    body += EnhancedRecord(43, {0, 0, 500, 500}); // RECTANGLE
    const uint32_t count = static_cast<uint32_t>(records.size()) + 4;
    Bytes out;
    PutLe32(out, 1); // HEADER
    PutLe32(out, kHeaderSize);
    for (const uint32_t v : {0u, 0u, 999u, 499u}) PutLe32(out, v); // bounds, device units
    for (const uint32_t v : {0u, 0u, 10000u, 5000u}) PutLe32(out, v); // frame, hundredths of a mm
    PutLe32(out, 0x464D4520); // " EMF"
    PutLe32(out, 0x10000);
    PutLe32(out, kHeaderSize + static_cast<uint32_t>(body.size()) + kEofSize);
    PutLe32(out, count + 2);
    PutLe16(out, 3); // object table entries
    PutLe16(out, 0);
    for (const uint32_t v : {0u, 0u, 0u}) PutLe32(out, v); // no description, no palette
    for (const uint32_t v : {1000u, 1000u, 100u, 100u}) PutLe32(out, v); // device, millimetres
    for (const uint32_t v : {0u, 0u, 0u, 100000u, 100000u}) PutLe32(out, v); // micrometres
    out += body;
    for (const uint32_t v : {14u, kEofSize, 0u, 16u, kEofSize}) PutLe32(out, v); // EOF
    return out;
}

Bytes TextInFontOfHeight(std::int32_t height, const std::string& face)
{
    Bytes font;
    PutLe32(font, 1); // object
    for (const std::int32_t v : {height, 0, 0, 0, 400}) PutLe32(font, static_cast<uint32_t>(v));
    font.append(8, '\0'); // italic .. pitch and family
    for (const char c : face.substr(0, 32)) PutLe16(font, static_cast<uint32_t>(c));
    font.append(64 - 2 * std::min<std::size_t>(face.size(), 32), '\0');
    // EXTTEXTOUTW: bounds, graphics mode, scales, then the text's reference point, length, where
    // its characters and advances are, options and clipping.
    const std::string text = "Glowra";
    constexpr uint32_t kTextAt = 76;
    const uint32_t advancesAt = kTextAt + static_cast<uint32_t>((2 * text.size() + 3) / 4 * 4);
    Bytes line;
    for (const uint32_t v : {0u, 0u, 0u, 0u, 1u, 0x3F800000u, 0x3F800000u}) PutLe32(line, v);
    for (const uint32_t v : {600u, 100u, static_cast<uint32_t>(text.size()), kTextAt, 0u, 0u, 0u, 0u, 0u, advancesAt})
        PutLe32(line, v);
    for (const char c : text) PutLe16(line, static_cast<uint32_t>(c));
    line.append(advancesAt - kTextAt - 2 * text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) PutLe32(line, 50);
    return EnhancedMetafile({EnhancedRecordOfBody(82, font), EnhancedRecord(37, {1}), EnhancedRecordOfBody(84, line)});
}

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace crafted
