/*
 * Makes picture files for the benchmarks in two ways. PhotoVariants re-encodes one photo through
 * libjpeg with its colours changed for each variant, and keeps the results in the data folder so
 * that later runs find them. The other public writers build a BMP or JPEG byte by byte in a
 * string, which WriteFile then stores. Their headers announce the size the caller asks for while
 * the picture data is a few bytes, so the file's length does not grow with the picture.
 */
#include "bench/CraftedPictures.h"

#include "bench/Support.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace bench {
namespace {

using Bytes = std::string;

// High byte first, as JPEG wants it; bits above the low 16 are dropped, so 65536 would be written
// as 0.
void Put16(Bytes& out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// Low byte first, as BMP wants it.
void PutLe16(Bytes& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first: 1080 (0x438) becomes 38 04 00 00.
void PutLe32(Bytes& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

// A marker segment: the marker, then its length (which counts itself) and its body.
void Segment(Bytes& out, int marker, const Bytes& body)
{
    Put16(out, 0xFF00 | marker);
    // The 2 stands for the length field itself: the 65-byte quantisation body gives 67. The
    // marker's own two bytes are not counted.
    Put16(out, static_cast<int>(body.size()) + 2);
    out += body;
}

void WriteFile(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// One quantisation table, number 0, of ones: the made-up coefficients are all zero anyway.
Bytes QuantisationTable()
{
    // A zero byte means 8-bit entries and table number 0, the number FrameHeader gives to each
    // component.
    Bytes body(1, '\0');
    body.append(64, '\1');
    return body;
}

// DC table 0 and AC table 0 with a single one-bit code each, 0: a DC difference of zero and, for
// AC, the end of block. Zero bytes of entropy data then decode as empty blocks.
Bytes HuffmanTables()
{
    Bytes body;
    // The high half of this byte is the class (0 for DC, 1 for AC), the low half the table number.
    // Sixteen counts follow, one for each code length from 1 to 16 bits, then the single symbol.
    for (const char tableClass : {'\x00', '\x10'}) {
        body += tableClass;
        body += '\1';
        body.append(15, '\0');
        body += '\0';
    }
    return body;
}

// Each entry of sampling adds a component, with the horizontal factor in its high four bits and
// the vertical one in the low four. Height comes before width in this segment, and both must fit
// 16 bits.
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

// The component numbers run from 1 as in FrameHeader, and each uses DC and AC table 0. first and
// last bound the coefficients the scan carries; successive holds the previous bit position in its
// high half and the current one in its low half.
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

// 64 zero bits. An empty baseline block takes two of them (DC, then end of block), so they cover
// 32 blocks; libjpeg supplies zeros itself, with a warning, once the data runs out.
constexpr int kEntropyBytes = 8;

void ApplyVariant(int variant, JSAMPROW row, int width)
{
    for (int x = 0; x < width; ++x) {
        JSAMPLE* p = row + 3 * static_cast<size_t>(x);
        // All three are read before any is written, as the row is changed in place. A pixel of
        // 200, 100, 50 becomes 55, 155, 205 in variant 1, 50, 200, 100 in variant 2 and 155, 205,
        // 55 in variant 3.
        const JSAMPLE r = p[0], g = p[1], b = p[2];
        switch (variant) {
        case 1:
            p[0] = 255 - r, p[1] = 255 - g, p[2] = 255 - b;
            break;
        case 2:
            p[0] = b, p[1] = r, p[2] = g;
            break;
        case 3:
            p[0] = 255 - g, p[1] = 255 - b, p[2] = 255 - r;
            break;
        default:
            break;
        }
    }
}

// Decodes the photo row by row and encodes the turned rows as it goes: no whole picture in memory.
void WriteVariant(const std::filesystem::path& source, const std::filesystem::path& target, int variant)
{
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + source.string());
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        throw std::runtime_error("cannot write " + target.string());
    }
    jpeg_decompress_struct reader{};
    jpeg_compress_struct writer{};
    jpeg_error_mgr readerErrors{}, writerErrors{};
    reader.err = jpeg_std_error(&readerErrors);
    writer.err = jpeg_std_error(&writerErrors);
    jpeg_create_decompress(&reader);
    jpeg_create_compress(&writer);
    jpeg_stdio_src(&reader, in);
    jpeg_read_header(&reader, TRUE);
    // Set after the header is read, which fills in the default, and before decompression starts,
    // which fixes it. ApplyVariant and the writer both count on three bytes a pixel.
    reader.out_color_space = JCS_RGB;
    jpeg_start_decompress(&reader);

    jpeg_stdio_dest(&writer, out);
    writer.image_width = reader.output_width;
    writer.image_height = reader.output_height;
    writer.input_components = 3;
    writer.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and would overwrite a quality set
    // earlier.
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, 90, TRUE);
    jpeg_start_compress(&writer, TRUE);
    // Tells the files apart to whoever looks inside; the pictures differ anyway.
    const std::string comment = "glowra bench variant " + std::to_string(variant);
    // libjpeg takes extra markers only between the start of compression and the first row.
    jpeg_write_marker(&writer, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      static_cast<unsigned>(comment.size()));

    std::vector<JSAMPLE> row(3 * static_cast<size_t>(reader.output_width));
    while (reader.output_scanline < reader.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&reader, rows, 1);
        ApplyVariant(variant, row.data(), static_cast<int>(reader.output_width));
        jpeg_write_scanlines(&writer, rows, 1);
    }
    jpeg_finish_compress(&writer);
    jpeg_finish_decompress(&reader);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&reader);
    std::fclose(in);
    // Closing writes out what stdio still buffers, so a full disc may show only here.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + target.string());
}

} // namespace

std::vector<std::filesystem::path> PhotoVariants(int count)
{
    if (count < 1 || count > 4) throw std::invalid_argument("PhotoVariants: 1 to 4 variants");
    const std::filesystem::path source = PhotoJpeg(6000, 4000, 90);
    const std::filesystem::path folder = DataFolder() / "photo-variants-6000x4000-q90";
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (int variant = 0; variant < count; ++variant) {
        const std::filesystem::path path = folder / ("variant-" + std::to_string(variant) + ".jpg");
        // Only missing variants are made: a call for 2 and then one for 4 encodes just the last
        // two the second time.
        if (!std::filesystem::exists(path)) {
            // Under another name first, so that an interrupted run leaves no half picture.
            const std::filesystem::path partial = path.string() + ".partial";
            WriteVariant(source, partial, variant);
            std::filesystem::rename(partial, path);
        }
        paths.push_back(path);
    }
    return paths;
}

void WriteEndOnlyRle8Bmp(const std::filesystem::path& file, int width, int height)
{
    constexpr uint32_t kHeaders = 14 + 40;
    constexpr uint32_t kPalette = 256 * 4;
    // The escape byte 0 followed by 1 means end of bitmap, so no pixel is ever given a value.
    const Bytes data{'\0', '\1'};
    Bytes out = "BM";
    // The whole file's length: 54 + 1024 + 2 = 1080 bytes, whatever width and height say. The
    // pixel data starts at 1078.
    PutLe32(out, kHeaders + kPalette + static_cast<uint32_t>(data.size()));
    PutLe32(out, 0);
    PutLe32(out, kHeaders + kPalette);
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe16(out, 1);   // planes
    PutLe16(out, 8);   // bits a pixel
    PutLe32(out, 1);   // run-length encoded, 8 bits
    PutLe32(out, static_cast<uint32_t>(data.size()));
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, 256);
    PutLe32(out, 0);
    for (int i = 0; i < 256; ++i) {
        // Blue, green and red are equal, which makes a grey ramp; the fourth byte is reserved.
        out.append(3, static_cast<char>(i));
        out += '\0';
    }
    out += data;
    WriteFile(file, out);
}

void WriteTruncatedBaselineJpeg(const std::filesystem::path& file, int width, int height)
{
    Bytes out;
    Put16(out, 0xFFD8);
    Segment(out, 0xDB, QuantisationTable());
    // 0x22 against 0x11 halves the colour planes both ways, so a unit of 16x16 pixels has six
    // blocks and takes 12 bits. The 64 bits given hold five whole units.
    Segment(out, 0xC0, FrameHeader(width, height, {0x22, 0x11, 0x11}));
    Segment(out, 0xC4, HuffmanTables());
    Segment(out, 0xDA, ScanHeader(3, 0, 63, 0));
    // The file stops here, with no end-of-image marker.
    out.append(kEntropyBytes, '\0');
    WriteFile(file, out);
}

// Every scan after the first adds 18 bytes, a 10-byte header segment and 8 of data, yet covers all
// the blocks of the frame. With scans at 1 or below, only the DC scan is written.
void WriteManyScanProgressiveJpeg(const std::filesystem::path& file, int width, int height, int scans)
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
        // Coefficients 1 to 63; 0x10 says that bit 1 was sent before and bit 0 comes now.
        Segment(out, 0xDA, ScanHeader(1, 1, 63, 0x10));
        out.append(kEntropyBytes, '\0');
    }
    Put16(out, 0xFFD9);
    WriteFile(file, out);
}

} // namespace bench
