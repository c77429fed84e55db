#include "vcl/picture/Graphic.h"

#include "platform/Ascii.h"
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/IconGraphic.h"
#include "vcl/picture/MetafileGraphic.h"
#include "vcl/picture/RasterGraphic.h"
#include "vcl/picture/metafile/Protocol.h"

#include <cstdint>
#include <optional>

namespace vcl {
namespace {

enum class TPictureKind { Bitmap, Jpeg, Icon, Metafile };

// The formats the slide show knows, by lower-case extension. Either metafile extension takes
// either kind of metafile: the content decides.
std::optional<TPictureKind> KindOfExtension(const std::string& extension)
{
    const std::string lower = platform::AsciiLower(extension);
    if (lower == "bmp") return TPictureKind::Bitmap;
    if (lower == "jpg" || lower == "jpeg") return TPictureKind::Jpeg;
    if (lower == "ico") return TPictureKind::Icon;
    if (lower == "emf" || lower == "wmf") return TPictureKind::Metafile;
    return std::nullopt;
}

// The text after the last "." of the file name (not of a folder); empty when there is none.
std::string Extension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    return path.substr(dot + 1);
}

} // namespace

namespace {

TPictureKind KindOfName(const std::string& name)
{
    const std::string extension = Extension(name);
    const std::optional<TPictureKind> kind = KindOfExtension(extension);
    if (!kind) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    return *kind;
}

const char* InvalidMessage(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap: return picture::kBitmapInvalid;
    case TPictureKind::Icon: return picture::kIconInvalid;
    default: return picture::metafile::kMetafileInvalid;
    }
}

std::unique_ptr<TGraphic> Raster(picture::TRaster raster, const picture::TDecodeOptions& options)
{
    auto graphic = std::make_unique<picture::TRasterGraphic>(std::move(raster.image), raster.size, raster.held);
    if (options.placement.fit) graphic->PrepareDraw(*options.placement.fit);
    return graphic;
}

std::unique_ptr<TGraphic> Decode(
    TPictureKind kind, std::span<const std::uint8_t> bytes, const picture::TDecodeOptions& options)
{
    switch (kind) {
    case TPictureKind::Bitmap: return Raster(picture::DecodeBitmap(bytes, options.budget, options.placement), options);
    case TPictureKind::Jpeg: return Raster(picture::DecodeJpeg(bytes, options), options);
    case TPictureKind::Icon: {
        const picture::TIconImage icon = picture::DecodeIcon(bytes, options.budget);
        return std::make_unique<picture::TIconGraphic>(icon.image, icon.size);
    }
    case TPictureKind::Metafile:
        return picture::DecodeMetafile(bytes, options.dpi ? *options.dpi : picture::ScreenResolution(), options);
    }
    return nullptr; // not reached: every kind is handled above
}

} // namespace

QRect TGraphic::HeldPart() const
{
    return QRect(0, 0, Width(), Height());
}

std::unique_ptr<TGraphic> LoadGraphicFromFile(
    const std::string& path, const picture::TDecodeOptions& options, std::optional<picture::TFileIdentity>* identity)
{
    const TPictureKind kind = KindOfName(path);
    const picture::TPictureFile file(path);
    if (identity) *identity = file.Identity();
    // A photo is read as libjpeg goes; the other formats need their whole file.
    if (kind == TPictureKind::Jpeg) return Raster(picture::DecodeJpegFile(file.Descriptor(), options), options);
    return Decode(kind, file.ReadAll(picture::kMaxPictureFileBytes, InvalidMessage(kind), options.budget), options);
}

std::unique_ptr<TGraphic> LoadGraphicFromData(const std::string& name, std::span<const std::uint8_t> bytes)
{
    return Decode(KindOfName(name), bytes, {});
}

} // namespace vcl
