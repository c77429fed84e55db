// TIFF through libtiff: the first page, of any photometric kind and compression libtiff reads into
// RGBA, upright by its orientation tag (which EXIF took its values from).
#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vcl::picture {
namespace {

struct TSource {
    std::span<const std::uint8_t> bytes;
    std::uint64_t at = 0;
};

TSource& SourceOf(thandle_t handle)
{
    return *static_cast<TSource*>(handle);
}

tmsize_t ReadBytes(thandle_t handle, void* into, tmsize_t count)
{
    TSource& source = SourceOf(handle);
    if (count < 0 || source.at > source.bytes.size()) return -1;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source.bytes.size() - source.at);
    std::memcpy(into, source.bytes.data() + source.at, n);
    source.at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteBytes(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence)
{
    TSource& source = SourceOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = source.at;
    else if (whence == SEEK_END) base = source.bytes.size();
    // An offset past the end is allowed, as for a file; reading there reads nothing.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    source.at = base + offset;
    return source.at;
}

int Close(thandle_t)
{
    return 0;
}

toff_t Size(thandle_t handle)
{
    return SourceOf(handle).bytes.size();
}

// The file's bytes are in memory already: libtiff reads its strips and tiles straight from them
// (and its copying of them into buffers of its own, which the fuzz target found Debian 12's
// libtiff overflowing on hostile strip sizes, is not taken).
int Map(thandle_t handle, void** base, toff_t* size)
{
    const TSource& source = SourceOf(handle);
    *base = const_cast<std::uint8_t*>(source.bytes.data());
    *size = source.bytes.size();
    return 1;
}

void Unmap(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere (the player's standard error is /dev/null anyway).
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TCloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TFreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

QImage DecodeTiff(std::span<const std::uint8_t> bytes, const TSized& sized)
{
    const std::unique_ptr<TIFFOpenOptions, TFreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options) throw EInvalidGraphic("libtiff");
    // No single block libtiff takes may be larger than the largest picture's pixels.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPixels * 4));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    TSource source{bytes};
    const std::unique_ptr<TIFF, TCloseTiff> tiff(TIFFClientOpenExt(
        "picture", "r", &source, ReadBytes, WriteBytes, Seek, Close, Size, Map, Unmap, options.get()));
    if (!tiff) throw EInvalidGraphic("libtiff");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1
        || TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
        throw EInvalidGraphic("size");
    decode::CheckSize(width, height);
    std::uint16_t tag = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &tag);
    const int orientation = tag >= 1 && tag <= 8 ? tag : 1;
    char message[1024] = {};
    if (TIFFRGBAImageOK(tiff.get(), message) != 1) throw EInvalidGraphic("kind");
    sized(decode::UprightSize(QSize(static_cast<int>(width), static_cast<int>(height)), orientation));
    // Read as stored, the first row first: the orientation is applied afterwards, whole, as for
    // the other formats (libtiff's own handling of it turns no picture by a quarter).
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // libtiff's RGBA is R, G, B, A in memory, premultiplied as it hands it out.
    QImage stored(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888_Premultiplied);
    if (stored.isNull() || stored.bytesPerLine() != static_cast<qsizetype>(width) * 4) throw EInvalidGraphic("memory");
    if (TIFFReadRGBAImageOriented(
            tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(stored.bits()), ORIENTATION_TOPLEFT, 1)
        != 1)
        throw EInvalidGraphic("pixels");
    stored.convertTo(QImage::Format_ARGB32_Premultiplied);
    return decode::Upright(std::move(stored), orientation);
}

} // namespace vcl::picture
