#include "vcl/picture/Graphic.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/IconGraphic.h"
#include "vcl/picture/MetafileGraphic.h"
#include "vcl/picture/RasterGraphic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {
namespace {

enum class TPictureKind { Bitmap, Jpeg, Icon, Metafile };

// The formats the slide show knows, by lower-case extension. Either metafile extension takes
// either kind of metafile: the content decides.
std::optional<TPictureKind> KindOfExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "bmp")
        return TPictureKind::Bitmap;
    if (lower == "jpg" || lower == "jpeg")
        return TPictureKind::Jpeg;
    if (lower == "ico")
        return TPictureKind::Icon;
    if (lower == "emf" || lower == "wmf")
        return TPictureKind::Metafile;
    return std::nullopt;
}

// The text after the last "." of the file name (not of a folder); empty when there is none.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return path.substr(dot + 1);
}

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Only regular files are pictures: a folder, a device or a pipe cannot be opened as one (and
// O_NONBLOCK keeps a pipe without a writer from blocking the slide show).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError("Cannot open file " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError("Cannot open file " + path);
        if (n == 0)
            break;  // the file shrank while being read
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

namespace {

TPictureKind KindOfName(const std::string& name) {
    const std::string extension = Extension(name);
    const std::optional<TPictureKind> kind = KindOfExtension(extension);
    if (!kind)
        throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    return *kind;
}

std::unique_ptr<TGraphic> Decode(TPictureKind kind, std::span<const std::uint8_t> bytes) {
    switch (kind) {
    case TPictureKind::Bitmap:
        return std::make_unique<picture::TRasterGraphic>(picture::DecodeBitmap(bytes));
    case TPictureKind::Jpeg:
        return std::make_unique<picture::TRasterGraphic>(picture::DecodeJpeg(bytes));
    case TPictureKind::Icon: {
        const picture::TIconImage icon = picture::DecodeIcon(bytes);
        return std::make_unique<picture::TIconGraphic>(icon.image, icon.size);
    }
    case TPictureKind::Metafile:
        return picture::DecodeMetafile(bytes, picture::ScreenResolution());
    }
    return nullptr;  // not reached: every kind is handled above
}

} // namespace

std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string& path) {
    const TPictureKind kind = KindOfName(path);
    return Decode(kind, ReadWholeFile(path));
}

std::unique_ptr<TGraphic> LoadGraphicFromData(const std::string& name, std::span<const std::uint8_t> bytes) {
    return Decode(KindOfName(name), bytes);
}

} // namespace vcl
