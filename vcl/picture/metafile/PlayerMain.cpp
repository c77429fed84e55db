// glowra-metafile-player: turns one metafile into pixels for the interface process, shut in a
// sandbox before it reads a byte of the file (see Protocol.h for what the two say).
#include "vcl/Exceptions.h"
#include "vcl/picture/metafile/Metafile.h"
#include "vcl/picture/metafile/Protocol.h"
#include "vcl/picture/metafile/Request.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <cstdlib>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace vcl::picture;
using namespace vcl::picture::metafile;

// The caller's pixels for the played size; null when they would not fit its memory.
QImage Canvas(QSize played)
{
    if (played.isEmpty() || std::int64_t{played.width()} * played.height() > kMaxPlayedPixels) return {};
    const std::size_t bytes = static_cast<std::size_t>(played.width()) * played.height() * 4;
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPixelsFd, 0);
    if (pixels == MAP_FAILED) return {};
    return QImage(static_cast<uchar*>(pixels), played.width(), played.height(),
        static_cast<qsizetype>(played.width()) * 4, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

int main()
{
    if (!EnterSandbox()) return 3;
    const std::optional<TReceived> received = ReceiveRequest();
    if (!received) return 0;
    const TRequest& request = received->request;
    if (!(request.dpi > 0 && request.dpi < 10000)) return 2;
    const std::optional<QSize> fit = request.fitWidth >= 0 && request.fitHeight >= 0
                                         ? std::optional(QSize(request.fitWidth, request.fitHeight))
                                         : std::nullopt;
    try {
        PlayMetafile(
            received->bytes, request.dpi, fit,
            [](QSize own, QSize played) {
                const TSizes sizes{kSizes, own.width(), own.height(), played.width(), played.height()};
                Say(&sizes, sizeof sizes);
                return Canvas(played);
            },
            [] { Say(kReady); });
    } catch (const vcl::EInvalidGraphic&) {
        Say(kInvalid);
        std::_Exit(0);
    }
    Say(kDone);
    // The libraries' clean-up is of no use to a process that ends here.
    std::_Exit(0);
}
