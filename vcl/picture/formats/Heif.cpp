// HEIC, HEIF and AVIF through libheif (HEVC by libde265, AV1 by dav1d or libaom): the primary
// picture, turned and cut as its own boxes say (the file's orientation), alpha and all.
#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vcl::picture {
namespace {

struct TFreeContext {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct TReleaseHandle {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TReleaseImage {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct TFreeOptions {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

void Check(const heif_error& error)
{
    if (error.code != heif_error_Ok) throw EInvalidGraphic(error.message != nullptr ? error.message : "libheif");
}

} // namespace

QImage DecodeHeif(std::span<const std::uint8_t> bytes, const TSized& sized)
{
    const std::unique_ptr<heif_context, TFreeContext> context(heif_context_alloc());
    if (!context) throw EInvalidGraphic("libheif");
    // libheif reads the caller's bytes in place, so they must stay valid for as long as context
    // lives, here until the return.
    Check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr));
    heif_image_handle* primary = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &primary));
    // Owned from here on; declared after context, so released before it.
    const std::unique_ptr<heif_image_handle, TReleaseHandle> handle(primary);
    // The size after the file's own turns and cut.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // A negative size becomes 0, which CheckSize refuses.
    decode::CheckSize(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
    sized(QSize(width, height));
    const std::unique_ptr<heif_decoding_options, TFreeOptions> options(heif_decoding_options_alloc());
    if (!options) throw EInvalidGraphic("libheif");
    // Pictures of more than eight bits a channel are brought down to eight, to fit the four bytes
    // a pixel copied below.
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()));
    std::unique_ptr<heif_image, TReleaseImage> image(decoded);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The copy below reads height rows of width * 4 bytes, and the caller was already told this
    // size, so a plane that differs is refused.
    if (plane == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != width
        || heif_image_get_height(image.get(), heif_channel_interleaved) != height || stride < width * 4)
        throw EInvalidGraphic("pixels");
    // The same byte order as libheif's interleaved RGBA, so rows can be copied as they are.
    QImage upright(width, height, QImage::Format_RGBA8888);
    if (upright.isNull()) throw EInvalidGraphic("memory");
    // Row by row, as libheif may pad its rows: at width 101 a row is 404 bytes, but with a stride
    // of 448 row 2 starts at 896.
    for (int y = 0; y < height; ++y)
        std::memcpy(upright.scanLine(y), plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
            static_cast<std::size_t>(width) * 4);
    // Frees libheif's pixels before the conversion, which may need room of its own.
    image.reset();
    upright.convertTo(QImage::Format_ARGB32_Premultiplied);
    return upright;
}

} // namespace vcl::picture
