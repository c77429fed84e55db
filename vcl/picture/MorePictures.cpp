// The formats beyond the five, decoded by the picture player (formats/) for this process.
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/MetafilePlaying.h"
#include "vcl/picture/RasterGraphic.h"

#include <atomic>

namespace vcl::picture {
namespace {

std::atomic<bool> moreFormats{false};

} // namespace

void TakeMoreFormats(bool on)
{
    moreFormats.store(on, std::memory_order_relaxed);
}

bool MoreFormatsTaken()
{
    return moreFormats.load(std::memory_order_relaxed);
}

std::unique_ptr<TGraphic> DecodeInPicturePlayer(
    std::span<const std::uint8_t> bytes, TFormat format, const TDecodeOptions& options)
{
    const TSealedBytes sealed(bytes);
    TPlayRequest request;
    request.format = format;
    request.fit = options.placement.fit;
    request.centredOn = options.placement.fit ? std::nullopt : options.placement.centredOn;
    request.budget = options.budget;
    TPlaying playing = PlayInPlayer(sealed, request);
    // A picture comes whole or not at all: a player stopped or broken before it handed the pixels
    // over refuses the file.
    if (!playing.prepared || !playing.done) throw EInvalidGraphic(FormatInvalidMessage(format));
    const QRect held = request.centredOn ? CentredPart(playing.own, *request.centredOn) : QRect();
    return std::make_unique<TRasterGraphic>(std::move(playing.image), playing.own, held);
}

} // namespace vcl::picture
