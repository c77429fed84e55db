// glowra-metafile-player: turns one metafile into pixels for the interface process, shut in a
// sandbox before it reads a byte of the file (see Protocol.h for what the two say).
#include "vcl/Exceptions.h"
#include "vcl/picture/metafile/Metafile.h"
#include "vcl/picture/metafile/Protocol.h"
#include "vcl/picture/metafile/Sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vcl::picture;
using namespace vcl::picture::metafile;

struct TArguments {
    double dpi = 96;
    std::optional<QSize> fit;
    int seconds = 5;
};

std::optional<TArguments> ParseArguments(int argc, char** argv) {
    TArguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (name == "--dpi") {
            arguments.dpi = std::strtod(value, &end);
            if (*end != '\0' || !(arguments.dpi > 0 && arguments.dpi < 10000))
                return std::nullopt;
        } else if (name == "--fit") {
            int width = 0;
            int height = 0;
            char tail = 0;
            if (std::sscanf(value, "%dx%d%c", &width, &height, &tail) != 2 || width < 0 || height < 0)
                return std::nullopt;
            arguments.fit = QSize(width, height);
        } else if (name == "--seconds") {
            arguments.seconds = static_cast<int>(std::strtol(value, &end, 10));
            if (*end != '\0' || arguments.seconds < 1)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

void Say(const void* word, std::size_t size) {
    // One write each: a pipe keeps a write of this size whole.
    [[maybe_unused]] const ssize_t written = ::write(kWordsFd, word, size);
}

void Say(char word) { Say(&word, 1); }

// The caller's pixels for the played size; null when they would not fit its memory.
QImage Canvas(QSize played) {
    if (played.isEmpty() || std::int64_t{played.width()} * played.height() > kMaxPlayedPixels)
        return {};
    const std::size_t bytes = static_cast<std::size_t>(played.width()) * played.height() * 4;
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPixelsFd, 0);
    if (pixels == MAP_FAILED)
        return {};
    return QImage(static_cast<uchar*>(pixels), played.width(), played.height(), played.width() * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<TArguments> arguments = ParseArguments(argc, argv);
    if (!arguments)
        return 2;
    struct stat input {};
    if (::fstat(kBytesFd, &input) != 0)
        return 2;
    const auto size = static_cast<std::size_t>(input.st_size);
    if (!EnterSandbox({.inputBytes = size, .seconds = arguments->seconds}))
        return 3;
    const void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, kBytesFd, 0);
    if (mapped == MAP_FAILED)
        return 4;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapped), size);
    try {
        PlayMetafile(bytes, arguments->dpi, arguments->fit,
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
