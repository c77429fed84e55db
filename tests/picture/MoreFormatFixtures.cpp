/*
 * Encodes QImages into picture files through each format's own library, for tests to load back.
 * WriteMoreFormat and WriteAnimation pick a writer by format; each writer first converts the image
 * to the byte layout its library takes. PNG, TIFF and HEIF output goes to the path through the
 * library or its file handle, while GIF and WebP are built in memory and handed to Save. The
 * pixels are stored as given and the orientation is only recorded beside them. No state is kept
 * between calls.
 */
#include "tests/picture/MoreFormatFixtures.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace glowra::test {
namespace {

using vcl::picture::TFormat;

// A little-endian EXIF block (TIFF structure alone) with one orientation entry.
std::vector<std::uint8_t> ExifWithOrientation(int orientation)
{
    // After the byte order mark, 42 and the offset 8 comes a directory of one entry: tag 0x0112,
    // type 3 (a 16-bit number), count 1, then the value padded to four bytes. Orientation 6 is
    // thus stored as 6, 0, 0, 0. The last four zeros say that no directory follows.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0,
        0, 0, 0, 0, 0, 0};
}

void Save(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WritePng(const std::string& path, const QImage& stored, int orientation)
{
    // Three bytes a pixel in the order red, green, blue, as the 8-bit RGB header below declares.
    // Qt may pad its scan lines, so rows are passed one at a time.
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<std::uint8_t> exif = ExifWithOrientation(orientation);
    // Has to come before png_write_info, which writes the chunks set so far. Orientation 1 means
    // upright, so that file gets no eXIf chunk at all.
    if (orientation != 1) png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y) png_write_row(png, rgb.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// giflib's output callback: UserData is the vector given to EGifOpen. Returning the full size
// tells giflib that the block was taken; a smaller count would be a write error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// Each frame's colours are its palette, so that a GIF keeps them exactly (up to 256 a frame).
void PutGifFrame(GifFileType* gif, const QImage& frame)
{
    std::vector<QRgb> colours;
    std::vector<GifByteType> indices;
    // RGB32 makes every pixel opaque, so colours are compared by red, green and blue alone.
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            auto found = std::find(colours.begin(), colours.end(), c);
            if (found == colours.end()) {
                // An index is one byte, so 256 colours fill 0 to 255 and a 257th cannot be stored.
                if (colours.size() == 256) throw std::runtime_error("too many colours for a GIF fixture");
                colours.push_back(c);
                // push_back may move the vector's storage, so the iterator is taken afresh.
                // Colours are numbered as they first appear: pixels red, red, green give indices
                // 0, 0, 1.
                found = colours.end() - 1;
            }
            indices.push_back(static_cast<GifByteType>(found - colours.begin()));
        }
    }
    // A GIF colour table's size is a power of two; 256 serves any frame, and no index points past
    // the colours found.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (std::size_t i = 0; i < colours.size(); ++i)
        map->Colors[i] = {static_cast<GifByteType>(qRed(colours[i])), static_cast<GifByteType>(qGreen(colours[i])),
            static_cast<GifByteType>(qBlue(colours[i]))};
    EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, map);
    // The indices have no padding between rows: at a width of 64, row 2 starts at index 128.
    for (int y = 0; y < rgb.height(); ++y)
        EGifPutLine(
            gif, indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width()), rgb.width());
    GifFreeMapObject(map);
}

void WriteGif(const std::string& path, const std::vector<QImage>& frames)
{
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
    // Selects GIF89a, and must precede the screen descriptor, which writes the signature.
    EGifSetGifVersion(gif, true);
    // The first frame sets the screen's size, so frames must not be empty. There is no global
    // palette because each frame brings its own.
    EGifPutScreenDesc(gif, frames[0].width(), frames[0].height(), 8, 0, nullptr);
    for (const QImage& frame : frames) PutGifFrame(gif, frame);
    // Closing writes the trailer, so the bytes are complete only after this call.
    EGifCloseFile(gif, &error);
    Save(path, bytes.data(), bytes.size());
}

void WriteTiff(const std::string& path, const QImage& stored, int orientation)
{
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rgb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rgb.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // TIFF numbers orientations 1 to 8 as EXIF does, so the value goes in unchanged, 1 included.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation));
    // Eight rows a strip: a picture 48 rows high gets six strips. Rows are then written in
    // ascending order, as compressed strips require.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
    for (int y = 0; y < rgb.height(); ++y)
        TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(y)), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tiff);
}

void WriteWebP(const std::string& path, const QImage& stored, int orientation)
{
    const QImage rgba = stored.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(
        rgba.constBits(), rgba.width(), rgba.height(), static_cast<int>(rgba.bytesPerLine()), &encoded);
    if (size == 0) throw std::runtime_error("WebP encoding failed");
    const WebPData image{encoded, size};
    // The 1 makes the mux copy the data, here and for the EXIF chunk below.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    const std::vector<std::uint8_t> exif = ExifWithOrientation(orientation);
    const WebPData exifData{exif.data(), exif.size()};
    if (orientation != 1) WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    Save(path, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    WebPFree(encoded);
}

void WriteWebPAnimation(const std::string& path, const QImage& first, const QImage& second)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(first.width(), first.height(), &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    // Frames must have the canvas size, which is that of the first.
    for (const QImage* frame : {&first, &second}) {
        const QImage rgba = frame->convertToFormat(QImage::Format_RGBA8888);
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before the import so that the pixels are kept as ARGB, which lossless encoding works
        // from, and not turned into YUV.
        picture.use_argb = 1;
        picture.width = rgba.width();
        picture.height = rgba.height();
        WebPPictureImportRGBA(&picture, rgba.constBits(), static_cast<int>(rgba.bytesPerLine()));
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame ends the animation and gives the last frame its duration: the frames start at 0
    // and 100 ms, and this call marks the end at 200.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled{};
    WebPAnimEncoderAssemble(encoder, &assembled);
    Save(path, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
}

void WriteHeif(const std::string& path, heif_compression_format compression, const QImage& stored, int orientation)
{
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, compression, &encoder).code != heif_error_Ok)
        throw std::runtime_error("no HEIF encoder");
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The library chooses the plane's stride, which may exceed the row's width times 3 bytes, so
    // each row is copied to its own start.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, rgb.constScanLine(y),
            static_cast<std::size_t>(rgb.width()) * 3);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // heif_orientation uses EXIF's numbers, so the cast keeps the meaning.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    const heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    if (encoded.code != heif_error_Ok) throw std::runtime_error(encoded.message);
    heif_context_write_to_file(context, path.c_str());
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

} // namespace

const char* ExtensionOf(TFormat format)
{
    switch (format) {
    case TFormat::Png: return "png";
    case TFormat::Gif: return "gif";
    case TFormat::Tiff: return "tif";
    case TFormat::WebP: return "webp";
    case TFormat::Heic: return "heic";
    case TFormat::Heif: return "heif";
    case TFormat::Avif: return "avif";
    }
    return "";
}

std::string WriteMoreFormat(const std::string& path, TFormat format, const QImage& stored, int orientation)
{
    switch (format) {
    case TFormat::Png: WritePng(path, stored, orientation); break;
    case TFormat::Gif: WriteGif(path, {stored}); break;
    case TFormat::Tiff: WriteTiff(path, stored, orientation); break;
    case TFormat::WebP: WriteWebP(path, stored, orientation); break;
    // HEIC and HEIF are both written with HEVC and differ here only in the path the caller gives.
    case TFormat::Heic:
    case TFormat::Heif: WriteHeif(path, heif_compression_HEVC, stored, orientation); break;
    case TFormat::Avif: WriteHeif(path, heif_compression_AV1, stored, orientation); break;
    }
    return path;
}

std::string WriteAnimation(const std::string& path, TFormat format, const QImage& first, const QImage& second)
{
    if (format == TFormat::Gif) WriteGif(path, {first, second});
    else WriteWebPAnimation(path, first, second);
    return path;
}

} // namespace glowra::test
