#pragma once
// A decoded picture and the loader that picks its decoder by the file name's extension.
// Decoding knows nothing of widgets: it is a function from a file to a picture or an exception.
#include "vcl/picture/DecodeOptions.h"
#include "vcl/picture/PictureFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <QRect>

class QPainter;

namespace vcl {

class TGraphic {
public:
    virtual ~TGraphic() = default;
    // The picture's own size, which an auto-sizing image control takes.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The part of the picture (in its own pixels) that its pixels are of: all of it, but for a
    // picture decoded for the part that a centred placement shows, which draws nothing else.
    virtual QRect HeldPart() const;
    // Draws the picture into area (in painter coordinates): stretched over the whole area for
    // bitmaps, JPEG photos and metafiles (played anew at the area's size, on a transparent
    // background), at the standard icon size at the area's top-left corner for icons.
    virtual void Draw(QPainter& painter, const QRect& area) const = 0;
};

// Loads path by its extension (bmp, jpg, jpeg, ico, emf, wmf, and those of picture::TFormat once
// picture::TakeMoreFormats turned them on; compared without regard to case).
// Throws EInvalidGraphic ("Unknown picture file extension (.%s)", "Bitmap image is not valid",
// "Icon image is not valid", "Metafile is not valid", "PNG image is not valid" and the others of
// picture::FormatInvalidMessage), EFOpenError ("Cannot open file %s") or
// EJPEG ("JPEG error #%d"). A metafile's own size is taken at the primary screen's logical
// resolution when a GUI application runs, at 96 dots per inch otherwise. A file larger than its
// format can need, and a decode that spends the budget, fail with the format's message. identity,
// when given, is set to the file's as soon as it is open (it stays empty when it cannot be).
std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string& path, const picture::TDecodeOptions& options = {},
    std::optional<picture::TFileIdentity>* identity = nullptr);

// Decodes a picture held in memory (artwork built into the program), by the extension of name,
// with the same messages.
std::unique_ptr<TGraphic> LoadGraphicFromData(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace vcl
