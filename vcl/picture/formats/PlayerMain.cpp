// glowra-picture-player: decodes one picture of the formats beyond the five for the interface
// process, at the size its placement shows it, shut in a sandbox before it reads a byte of the
// file (see ../metafile/Protocol.h for what the two say).
#include "vcl/Exceptions.h"
#include "vcl/picture/DecodeOptions.h"
#include "vcl/picture/formats/Decode.h"
#include "vcl/picture/metafile/Protocol.h"
#include "vcl/picture/metafile/Request.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace vcl::picture;
using namespace vcl::picture::metafile;

std::optional<QSize> SizeOf(std::int32_t width, std::int32_t height)
{
    return width >= 0 && height >= 0 ? std::optional(QSize(width, height)) : std::nullopt;
}

// The decoded picture as its placement shows it: stretched over the fit, the part a centred
// placement shows, or whole; at the size the caller was told.
QImage Shown(QImage upright, const TPlacement& placement, QSize shown)
{
    if (placement.centredOn) upright = upright.copy(CentredPart(upright.size(), *placement.centredOn));
    if (upright.size() == shown) return upright;
    return upright.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Copies the picture into the caller's pixels; false when they would not hold it.
bool Hand(const QImage& image)
{
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    const std::size_t bytes = row * static_cast<std::size_t>(image.height());
    if (image.isNull() || bytes > static_cast<std::size_t>(kShownPixelsBytes)) return false;
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPixelsFd, 0);
    if (pixels == MAP_FAILED) return false;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(static_cast<char*>(pixels) + row * static_cast<std::size_t>(y), image.constScanLine(y), row);
    return true;
}

} // namespace

int main()
{
    if (!EnterSandbox(kPicturePlayerLimits)) return 3;
    const std::optional<TReceived> received = ReceiveRequest();
    if (!received) return 0;
    const TRequest& request = received->request;
    const std::optional<TFormat> format = FormatOfWire(request.format);
    if (!format) return 2;
    TPlacement placement;
    placement.fit = SizeOf(request.fitWidth, request.fitHeight);
    placement.centredOn = SizeOf(request.centredWidth, request.centredHeight);
    if (placement.fit && placement.centredOn) return 2;
    try {
        QSize own;
        QSize shown;
        QImage upright = DecodeFormat(received->bytes, *format, [&](QSize upright) {
            own = upright;
            shown = ShownPictureSize(own, placement);
            const TSizes sizes{kSizes, own.width(), own.height(), shown.width(), shown.height()};
            Say(&sizes, sizeof sizes);
        });
        if (upright.size() != own || upright.format() != QImage::Format_ARGB32_Premultiplied)
            throw vcl::EInvalidGraphic(FormatInvalidMessage(*format));
        const QImage image = Shown(std::move(upright), placement, shown);
        Say(kReady);
        if (!Hand(image)) std::_Exit(0);
    } catch (const vcl::EInvalidGraphic&) {
        Say(kInvalid);
        std::_Exit(0);
    }
    Say(kDone);
    // The libraries' clean-up is of no use to a process that ends here.
    std::_Exit(0);
}
