// GIF through giflib: the first frame, drawn where it lies on the logical screen, transparent
// where it is not and where its graphic control says so. The frames after it are not read.
#include "vcl/picture/formats/Decode.h"

#include "vcl/Exceptions.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vcl::picture {
namespace {

struct TSource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// Feeds giflib from memory: copies at most what is left and moves at on by that much, so at never
// passes the end. A short count tells giflib the data ran out; a negative request counts as zero.
int ReadBytes(GifFileType* gif, GifByteType* into, int count)
{
    auto* source = static_cast<TSource*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), source->bytes.size() - source->at);
    std::memcpy(into, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct TClose {
    void operator()(GifFileType* gif) const
    {
        // giflib reports the outcome of closing here; it is dropped, since a deleter may run while
        // an exception unwinds.
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

void Check(int result)
{
    if (result == GIF_ERROR) throw EInvalidGraphic("giflib");
}

} // namespace

QImage DecodeGif(std::span<const std::uint8_t> bytes, const TSized& sized)
{
    TSource source{bytes};
    int error = 0;
    // Opening already calls ReadBytes for the header and screen size. source is declared before
    // gif so that it outlives the closing.
    const std::unique_ptr<GifFileType, TClose> gif(DGifOpen(&source, ReadBytes, &error));
    if (!gif) throw EInvalidGraphic("giflib");
    decode::CheckSize(
        static_cast<std::uint64_t>(std::max(gif->SWidth, 0)), static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
    const QSize screen(gif->SWidth, gif->SHeight);
    // -1 equals no colour index, so nothing is transparent until a graphic control says so.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        Check(DGifGetRecordType(gif.get(), &type));
        if (type == TERMINATE_RECORD_TYPE) throw EInvalidGraphic("no frame");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            // A block starts with its length, so its data begin at 1: the bytes 4, 1, 0, 0, 7 have
            // the flag set and make index 7 transparent. The blocks must be read up to the null
            // that ends them before the next record can be asked for.
            Check(DGifGetExtension(gif.get(), &code, &extension));
            // Only the graphic control before the first frame matters to it.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4)
                transparent = (extension[1] & 1) != 0 ? extension[4] : -1;
            while (extension != nullptr) Check(DGifGetExtensionNext(gif.get(), &extension));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        Check(DGifGetImageDesc(gif.get()));
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr || frame.Width <= 0 || frame.Height <= 0) throw EInvalidGraphic("frame");
        // Told only once a frame with colours and a size is found, and before the picture's pixels
        // are allocated.
        sized(screen);
        QImage image(screen, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) throw EInvalidGraphic("memory");
        image.fill(Qt::transparent);
        std::vector<GifByteType> line(static_cast<std::size_t>(frame.Width));
        const auto put = [&](int row) {
            // The row is decoded even when it lies off the screen: the compressed rows follow one
            // another, and skipping one would shift those after it.
            Check(DGifGetLine(gif.get(), line.data(), frame.Width));
            const int y = frame.Top + row;
            if (y < 0 || y >= screen.height()) return;
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < frame.Width; ++x) {
                const int at = frame.Left + x;
                const int index = line[static_cast<std::size_t>(x)];
                if (at < 0 || at >= screen.width() || index == transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                // Opaque, so the premultiplied value is the colour itself.
                pixels[at] = qRgb(c.Red, c.Green, c.Blue);
            }
        };
        if (frame.Interlace) {
            // The four passes of an interlaced frame: every eighth row from 0, from 4, then every
            // fourth from 2, every second from 1.
            static constexpr int kStart[] = {0, 4, 2, 1};
            // For ten rows the passes take 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) put(row);
            }
        } else {
            for (int row = 0; row < frame.Height; ++row) put(row);
        }
        return image;
    }
}

} // namespace vcl::picture
