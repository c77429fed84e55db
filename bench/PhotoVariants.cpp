/*
 * Makes up to four recoloured copies of one benchmark photo, at a given size and as baseline or
 * progressive JPEG. PhotoVariants gets the source from PhotoJpeg and looks in a folder named after
 * the size and kind; WriteVariant makes each file missing there, passing one row at a time through
 * ApplyVariant between libjpeg's decoder and encoder. Finished files stay in the data folder and
 * are taken by name alone, so a change to the colours or the encoding shows only once the old
 * files are deleted.
 */
#include "bench/PhotoVariants.h"

#include "bench/Support.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace bench {
namespace {

// Works in place on three-byte pixels, so the old values are copied out first. Variant 0 leaves
// the row alone. Variant 3 inverts and rotates: 200, 100, 50 becomes 155, 205, 55.
void ApplyVariant(int variant, JSAMPROW row, int width)
{
    for (int x = 0; x < width; ++x) {
        JSAMPLE* p = row + 3 * static_cast<size_t>(x);
        const JSAMPLE r = p[0], g = p[1], b = p[2];
        switch (variant) {
        case 1: p[0] = 255 - r, p[1] = 255 - g, p[2] = 255 - b; break;
        case 2: p[0] = b, p[1] = r, p[2] = g; break;
        case 3: p[0] = 255 - g, p[1] = 255 - b, p[2] = 255 - r; break;
        default: break;
        }
    }
}

// Decodes the photo row by row and encodes the turned rows as it goes: no whole picture in memory.
// A progressive target holds the whole picture's coefficients until it is written.
void WriteVariant(
    const std::filesystem::path& source, const std::filesystem::path& target, int variant, bool progressive)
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
    // Must come after the header is read, which sets a default, and before decompression starts.
    reader.out_color_space = JCS_RGB;
    jpeg_start_decompress(&reader);

    jpeg_stdio_dest(&writer, out);
    writer.image_width = reader.output_width;
    writer.image_height = reader.output_height;
    writer.input_components = 3;
    writer.in_color_space = JCS_RGB;
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, 90, TRUE);
    // Builds the list of scans from the components that jpeg_set_defaults has set up, so it goes
    // after that call and before compression starts.
    if (progressive) jpeg_simple_progression(&writer);
    jpeg_start_compress(&writer, TRUE);
    // Tells the files apart to whoever looks inside; the pictures differ anyway.
    const std::string comment = "glowra bench variant " + std::to_string(variant);
    // Has to stand before the first row is written; libjpeg refuses markers later.
    jpeg_write_marker(
        &writer, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()), static_cast<unsigned>(comment.size()));

    std::vector<JSAMPLE> row(3 * static_cast<size_t>(reader.output_width));
    while (reader.output_scanline < reader.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&reader, rows, 1);
        ApplyVariant(variant, row.data(), static_cast<int>(reader.output_width));
        jpeg_write_scanlines(&writer, rows, 1);
    }
    jpeg_finish_compress(&writer);
    // Valid only once every row has been read, which the loop above sees to.
    jpeg_finish_decompress(&reader);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&reader);
    std::fclose(in);
    // The last buffered bytes are written on closing, so the result is checked before the caller
    // renames the file.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + target.string());
}

} // namespace

std::vector<std::filesystem::path> PhotoVariants(int count)
{
    // Only the width, the height and the progressive flag affect the files made.
    return PhotoVariants(count, {"24", "24 MP", 6000, 4000, false});
}

std::vector<std::filesystem::path> PhotoVariants(int count, const TPhotoSize& size)
{
    if (count < 1 || count > 4) throw std::invalid_argument("PhotoVariants: 1 to 4 variants");
    const std::filesystem::path source = PhotoJpeg(size.width, size.height, 90, size.progressive);
    // Size and kind are in the name so that sets do not mix: 6000x4000 baseline gives
    // photo-variants-6000x4000-q90, and progressive adds its own ending. The 90 is also passed to
    // PhotoJpeg and set in WriteVariant, so the three must change together.
    const std::filesystem::path folder =
        DataFolder()
        / ("photo-variants-" + std::to_string(size.width) + "x" + std::to_string(size.height) + "-q90"
            + (size.progressive ? "-progressive" : ""));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (int variant = 0; variant < count; ++variant) {
        const std::filesystem::path path = folder / ("variant-" + std::to_string(variant) + ".jpg");
        if (!std::filesystem::exists(path)) {
            // Under another name first, so that an interrupted run leaves no half picture.
            const std::filesystem::path partial = path.string() + ".partial";
            WriteVariant(source, partial, variant, size.progressive);
            // Both names are in the same folder, so the finished file appears under its final name
            // in one step.
            std::filesystem::rename(partial, path);
        }
        paths.push_back(path);
    }
    return paths;
}

} // namespace bench
