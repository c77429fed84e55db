/*
 * Turns a file name and its bytes into a drawable picture: the extension gives a kind, and the
 * kind picks the decoder. Files and in-memory data share this path, except that a JPEG file is
 * decoded straight from its descriptor. Bitmaps and photos are wrapped in one raster graphic and
 * icons in their own, while metafiles and the further formats return the graphic their decoders
 * build.
 */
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

enum class TPictureKind { Bitmap, Jpeg, Icon, Metafile, More };

struct TKind {
    TPictureKind kind;
    picture::TFormat format{}; // of the kind More
};

// The formats the slide show knows, by lower-case extension: the five, and the more of
// formats/Formats.h when they are taken. Either metafile extension takes either kind of
// metafile: the content decides.
std::optional<TKind> KindOfExtension(const std::string& extension)
{
    const std::string lower = platform::AsciiLower(extension);
    if (lower == "bmp") return TKind{TPictureKind::Bitmap};
    if (lower == "jpg" || lower == "jpeg") return TKind{TPictureKind::Jpeg};
    if (lower == "ico") return TKind{TPictureKind::Icon};
    if (lower == "emf" || lower == "wmf") return TKind{TPictureKind::Metafile};
    // Until the further formats are turned on, their extensions count as unknown.
    if (picture::MoreFormatsTaken()) {
        if (const std::optional<picture::TFormat> format = picture::FormatOfExtension(lower))
            return TKind{TPictureKind::More, *format};
    }
    return std::nullopt;
}

// The text after the last "." of the file name (not of a folder); empty when there is none.
std::string Extension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the name's start belongs to a folder: in "a.b/c" the dot is at 1 and the name
    // starts at 4, so the result is empty.
    if (dot == std::string::npos || dot < nameStart) return {};
    return path.substr(dot + 1);
}

} // namespace

namespace {

TKind KindOfName(const std::string& name)
{
    const std::string extension = Extension(name);
    const std::optional<TKind> kind = KindOfExtension(extension);
    // The message quotes the extension as written, not in lower case.
    if (!kind) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    return *kind;
}

const char* InvalidMessage(TKind kind)
{
    switch (kind.kind) {
    case TPictureKind::Bitmap: return picture::kBitmapInvalid;
    case TPictureKind::Icon: return picture::kIconInvalid;
    case TPictureKind::More: return picture::FormatInvalidMessage(kind.format);
    // Serves metafiles; loading a JPEG file returns before it asks for a message.
    default: return picture::metafile::kMetafileInvalid;
    }
}

std::unique_ptr<TGraphic> Raster(picture::TRaster raster, const picture::TDecodeOptions& options)
{
    auto graphic = std::make_unique<picture::TRasterGraphic>(std::move(raster.image), raster.size, raster.held);
    // Runs while loading, before the caller gets the graphic, and only when the placement names a
    // size to fit.
    if (options.placement.fit) graphic->PrepareDraw(*options.placement.fit);
    return graphic;
}

std::unique_ptr<TGraphic> Decode(
    TKind kind, std::span<const std::uint8_t> bytes, const picture::TDecodeOptions& options)
{
    switch (kind.kind) {
    case TPictureKind::Bitmap: return Raster(picture::DecodeBitmap(bytes, options.budget, options.placement), options);
    case TPictureKind::Jpeg: return Raster(picture::DecodeJpeg(bytes, options), options);
    case TPictureKind::Icon: {
        const picture::TIconImage icon = picture::DecodeIcon(bytes, options.budget);
        // The size comes from the chosen directory entry and can differ from the decoded image's
        // own.
        return std::make_unique<picture::TIconGraphic>(icon.image, icon.size);
    }
    case TPictureKind::Metafile:
        // A resolution given in the options wins over the screen's.
        return picture::DecodeMetafile(bytes, options.dpi ? *options.dpi : picture::ScreenResolution(), options);
    case TPictureKind::More: return picture::DecodeInPicturePlayer(bytes, kind.format, options);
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
    // Settled before the file is opened, so an unknown extension throws without touching the disk.
    const TKind kind = KindOfName(path);
    const picture::TPictureFile file(path);
    // Set ahead of decoding, so the caller has it even when the decoder throws.
    if (identity) *identity = file.Identity();
    // A photo is read as libjpeg goes; the other formats need their whole file.
    if (kind.kind == TPictureKind::Jpeg) return Raster(picture::DecodeJpegFile(file.Descriptor(), options), options);
    return Decode(kind, file.ReadAll(picture::kMaxPictureFileBytes, InvalidMessage(kind), options.budget), options);
}

std::unique_ptr<TGraphic> LoadGraphicFromData(const std::string& name, std::span<const std::uint8_t> bytes)
{
    // Default options apply, and here a JPEG too is decoded from memory.
    return Decode(KindOfName(name), bytes, {});
}

} // namespace vcl
