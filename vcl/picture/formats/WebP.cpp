// WebP through libwebp: a still picture, or an animation's first frame as its canvas shows it,
// upright by an EXIF chunk.
#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/ExifOrientation.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace vcl::picture {
namespace {

// Demuxes the bytes for canvas size and orientation, then fills one premultiplied image by either
// of two routes. An animation goes through libwebp's animation decoder, whose canvas is copied
// out; a still picture is decoded straight into the image's own pixels. Both leave the same
// layout, so the final turn is shared. The deleters free libwebp's objects when a step throws as
// well.
struct TDeleteDemuxer {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct TDeleteAnimation {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Gives 1, upright as stored, when the flag or the chunk is absent.
int Orientation(WebPDemuxer* demuxer)
{
    if ((WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) == 0) return 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer, "EXIF", 1, &chunk) == 0) return 1;
    // Parsed before the iterator is released; only the number outlives it.
    const int orientation = ReadTiffOrientation({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

} // namespace

QImage DecodeWebP(std::span<const std::uint8_t> bytes, const TSized& sized)
{
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, TDeleteDemuxer> demuxer(WebPDemux(&data));
    if (!demuxer) throw EInvalidGraphic("demux");
    const std::uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    decode::CheckSize(width, height);
    const int orientation = Orientation(demuxer.get());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) throw EInvalidGraphic("features");
    // Reported before any pixel is decoded, so an exception can still follow this call.
    sized(decode::UprightSize(QSize(static_cast<int>(width), static_cast<int>(height)), orientation));
    // BGRA premultiplied in memory is Qt's premultiplied ARGB32 on this byte order.
    QImage stored(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (stored.isNull()) throw EInvalidGraphic("memory");
    if (features.has_animation) {
        WebPAnimDecoderOptions options;
        if (WebPAnimDecoderOptionsInit(&options) == 0) throw EInvalidGraphic("animation");
        options.color_mode = MODE_bgrA;
        options.use_threads = 0;
        const std::unique_ptr<WebPAnimDecoder, TDeleteAnimation> decoder(WebPAnimDecoderNew(&data, &options));
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!decoder || WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr)
            throw EInvalidGraphic("frame");
        // Canvas rows are packed: at width 100, row 2 starts at byte 800. The decoder owns the
        // canvas, so the copy is made while it lives.
        for (int y = 0; y < stored.height(); ++y)
            std::memcpy(stored.scanLine(y), canvas + static_cast<std::size_t>(y) * width * 4, std::size_t{width} * 4);
    } else {
        // The image has the canvas's size; a smaller bitstream would leave some of its pixels
        // unwritten.
        if (static_cast<std::uint32_t>(features.width) != width
            || static_cast<std::uint32_t>(features.height) != height)
            throw EInvalidGraphic("size");
        WebPDecoderConfig config;
        if (WebPInitDecoderConfig(&config) == 0) throw EInvalidGraphic("config");
        config.output.colorspace = MODE_bgrA;
        // libwebp writes into the image's memory and does not own it, so freeing the output buffer
        // below leaves the pixels alone.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = stored.bits();
        config.output.u.RGBA.stride = static_cast<int>(stored.bytesPerLine());
        config.output.u.RGBA.size = static_cast<std::size_t>(stored.sizeInBytes());
        const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
        // Comes before the status test so that a failed decode is cleaned up too.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) throw EInvalidGraphic("pixels");
    }
    return decode::Upright(std::move(stored), orientation);
}

} // namespace vcl::picture
