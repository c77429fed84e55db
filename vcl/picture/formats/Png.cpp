// PNG through libpng: the default image (an animated file's first frame), every colour type and
// depth expanded to eight-bit BGRA, upright by an eXIf chunk before the pixels.
#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/ExifOrientation.h"

#include <png.h>

#include <cstring>

namespace vcl::picture {
namespace {

struct TSource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep into, png_size_t count)
{
    auto* source = static_cast<TSource*>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->at) png_error(png, "truncated");
    std::memcpy(into, source->bytes.data() + source->at, count);
    source->at += count;
}

[[noreturn]] void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

struct TRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~TRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Everything libpng may leave by its error jump happens here, with nothing of C++ to unwind
// between the jump and its target: the picture is the caller's, made here once the size is known.
bool Read(TRead& read, TSource& source, const TSized& sized, QImage& stored, int& orientation)
{
    png_structp png = read.png;
    png_infop info = read.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, ReadBytes);
    // The pixel limit is checked below; libpng's own limits on the sides stay in the way of less.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr)
        orientation = ReadTiffOrientation({exif, exifLength});
    decode::CheckSize(width, height); // throws nothing past libpng: no libpng frame is below
    const int type = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return false;
    sized(decode::UprightSize(QSize(static_cast<int>(width), static_cast<int>(height)), orientation));
    stored = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (stored.isNull()) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < stored.height(); ++y) png_read_row(png, stored.scanLine(y), nullptr);
    }
    return true;
}

} // namespace

QImage DecodePng(std::span<const std::uint8_t> bytes, const TSized& sized)
{
    TRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (read.png != nullptr) read.info = png_create_info_struct(read.png);
    if (read.info == nullptr) throw EInvalidGraphic("libpng");
    TSource source{bytes};
    QImage stored;
    int orientation = 1;
    if (!Read(read, source, sized, stored, orientation)) throw EInvalidGraphic("libpng");
    stored.convertTo(QImage::Format_ARGB32_Premultiplied);
    return decode::Upright(std::move(stored), orientation);
}

} // namespace vcl::picture
