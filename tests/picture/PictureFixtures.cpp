/*
 * Builds small JPEG and BMP files in memory, puts them on disk, and loads and draws pictures so
 * that tests can look at single pixels. The encoders turn a QImage into the bytes of a whole file,
 * which a test can damage with Patched before WriteBytes stores them. The JPEG path goes through
 * libjpeg, whose calls must keep their order, while the BMP path lays out each field by hand
 * through TByteWriter. LoadMessage and Render cover the other direction, from a file to its error
 * text and from a loaded graphic to an image that Near can compare.
 */
#include "PictureFixtures.h"

#include "vcl/Exceptions.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace glowra::test {

std::string WriteBytes(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through the write, so this check also catches a
    // path that cannot be created.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

TByteWriter& TByteWriter::U8(unsigned v)
{
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}

TByteWriter& TByteWriter::U16(unsigned v)
{
    // Low byte first: 0x1234 is appended as 34 12, and U32 builds on this to store 0x12345678 as
    // 78 56 34 12.
    return U8(v & 0xFF).U8(v >> 8 & 0xFF);
}

TByteWriter& TByteWriter::U32(std::uint32_t v)
{
    return U16(v & 0xFFFF).U16(v >> 16);
}

TByteWriter& TByteWriter::Append(const TBytes& more)
{
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
}

TBytes Patched(TBytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> values)
{
    // Patching overwrites and never grows the file: at() throws std::out_of_range once a value
    // would land past the last byte.
    for (std::uint8_t v : values) bytes.at(offset++) = v;
    return bytes;
}

TBytes EncodeJpeg(const QImage& image, const TJpegOptions& options)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which can already report
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself and the caller owns it
    // afterwards, hence the std::free at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = options.gray ? 1 : options.cmyk ? 4 : 3;
    cinfo.in_color_space = options.gray ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // jpeg_set_defaults gives RGB input a first component sampled 2 by 2, so the factors are reset
    // after it, not before.
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.comp_info[0].h_samp_factor = options.hSampling;
    cinfo.comp_info[0].v_samp_factor = options.vSampling;
    // Declared outside the branches because cinfo keeps a pointer into it until compression
    // finishes.
    std::vector<jpeg_scan_info> script;
    if (options.coding == TJpegCoding::Progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (options.coding == TJpegCoding::ThousandsOfScans) {
        constexpr int kFinestBit = 10; // libjpeg's limit for successive approximation
        jpeg_scan_info dc{cinfo.num_components, {0, 1, 2, 3}, 0, 0, 0, 0};
        script.push_back(dc);
        // A progressive scan of AC coefficients may hold one component only. Each of the 63
        // coefficients takes one first scan and ten refinements, so three components give 1 + 3 *
        // 63 * 11 = 2080 scans.
        for (int c = 0; c < cinfo.num_components; ++c)
            for (int k = 1; k < DCTSIZE2; ++k) {
                script.push_back({1, {c}, k, k, 0, kFinestBit});
                for (int bit = kFinestBit; bit > 0; --bit) script.push_back({1, {c}, k, k, bit, bit - 1});
            }
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    if (!options.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.app1.data(), static_cast<unsigned>(options.app1.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            JSAMPLE* out = &row[static_cast<std::size_t>(x) * cinfo.input_components];
            out[0] = static_cast<JSAMPLE>(qRed(p));
            if (options.gray) continue;
            out[1] = static_cast<JSAMPLE>(qGreen(p));
            out[2] = static_cast<JSAMPLE>(qBlue(p));
            // Adobe stores inks inverted: without black ink, C, M and Y are stored as R, G and B,
            // and K as 255.
            if (options.cmyk) out[3] = 255;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    TBytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

TBytes EncodeBmp24(const QImage& image)
{
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width()) * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(image.height());
    TByteWriter file;
    file.U8('B').U8('M').U32(54 + pixelBytes).U32(0).U32(54);
    file.U32(40).I32(image.width()).I32(image.height()).U16(1).U16(24).U32(0).U32(pixelBytes);
    file.U32(2835).U32(2835).U32(0).U32(0);
    // A positive height in the header means the bottom row is stored first.
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            file.U8(qBlue(p)).U8(qGreen(p)).U8(qRed(p));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width()) * 3; pad < stride; ++pad) file.U8(0);
    }
    return file.Bytes();
}

std::string LoadMessage(const std::string& path)
{
    // Only vcl::Exception becomes a message; an exception of another type passes on to the test.
    try {
        vcl::LoadGraphicFromFile(path);
        return {};
    } catch (const vcl::Exception& e) {
        return e.Message();
    }
}

QImage Render(const vcl::TGraphic& graphic, QSize canvas, QRect area, QRgb background)
{
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    graphic.Draw(painter, area);
    painter.end();
    return image;
}

bool Near(QRgb actual, QRgb expected, int tolerance)
{
    // The tolerance is inclusive and alpha counts too: with 8, a channel of 247 passes for 255 and
    // 246 does not.
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
           && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance
           && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

} // namespace glowra::test
