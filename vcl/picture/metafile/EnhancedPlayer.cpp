// Enhanced metafiles: converted to SVG by libemf2svg, then drawn by librsvg through cairo straight
// into the picture's pixels.
// glib's headers come before Qt's: Qt's keyword macros (signals, slots) break them otherwise.
#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include "vcl/picture/metafile/Metafile.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libemf2svg finalises fontconfig after every text it draws by glyph index, under the feet of Qt
// and cairo, which still hold fontconfig's caches (fontconfig then aborts the process, and the
// next text reloads its whole configuration). Finalising only frees memory before the process
// ends, so this process never does it: this definition takes the place of fontconfig's.
extern "C" void FcFini() {}

namespace vcl::picture {
namespace {

struct TFree {
    void operator()(char* p) const { std::free(p); }
};

struct TUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

// The converter writes its own root element, sized to the header's bounds; ours puts the frame
// onto the viewport, stretched as the picture is.
// None when the converter wrote no root element.
std::optional<std::string> WithFrameAsViewBox(std::string_view svg, const QRectF& frame)
{
    const std::size_t root = svg.find("<svg");
    const std::size_t rootEnd = root == std::string_view::npos ? root : svg.find('>', root);
    if (rootEnd == std::string_view::npos) return std::nullopt;
    const QByteArray box = QByteArray::number(frame.x(), 'f', 4) + ' ' + QByteArray::number(frame.y(), 'f', 4) + ' '
                           + QByteArray::number(frame.width(), 'f', 4) + ' '
                           + QByteArray::number(frame.height(), 'f', 4);
    std::string out(svg.substr(0, root));
    out += R"(<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")";
    out += R"( preserveAspectRatio="none" viewBox=")" + box.toStdString() + R"(">)";
    out += svg.substr(rootEnd + 1);
    return out;
}

// cairo lays every dash of a dashed stroke out, drawn or not: a tiny dash along a path of a
// hostile length (a coordinate of a hundred million) takes minutes. Such a stroke is drawn solid.
// A path is no longer than its points' count times the spread of their coordinates, which bounds
// the count of dashes without parsing the path.
constexpr double kMaxDashes = 100000;

std::vector<double> Numbers(std::string_view text)
{
    std::vector<double> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && (text[end] == '.' || (text[end] >= '0' && text[end] <= '9'))) ++end;
        numbers.push_back(std::strtod(std::string(text.substr(at, end - at)).c_str(), nullptr));
        at = end;
    }
    return numbers;
}

std::string WithoutEndlessDashes(std::string svg)
{
    constexpr std::string_view attribute = "stroke-dasharray=\"";
    std::size_t at = 0;
    while ((at = svg.find(attribute, at)) != std::string::npos) {
        const std::size_t valueEnd = svg.find('"', at + attribute.size());
        const std::size_t start = svg.rfind('<', at);
        const std::size_t end = svg.find('>', at);
        if (valueEnd == std::string::npos || start == std::string::npos || end == std::string::npos) break;
        const std::string_view value(svg.data() + at + attribute.size(), valueEnd - at - attribute.size());
        double period = 0;
        for (const double dash : Numbers(value)) period += std::abs(dash);
        const std::vector<double> geometry =
            Numbers(svg.substr(start, at - start) + svg.substr(valueEnd, end - valueEnd));
        double low = 0;
        double high = 0;
        if (!geometry.empty()) {
            const auto [least, most] = std::minmax_element(geometry.begin(), geometry.end());
            low = *least;
            high = *most;
        }
        const double longest = (high - low) * static_cast<double>(geometry.size());
        if (!(period > 0) || longest / period > kMaxDashes) {
            svg.erase(at, valueEnd + 1 - at);
            continue;
        }
        at = valueEnd;
    }
    return svg;
}

// librsvg lays text out in pango's units, 1/1024 of its own, in 32-bit integers: in a font of
// some two million units the layout overflows them, and at some scales of drawing librsvg then
// aborts. Text in a font beyond a million units, taller than any page a metafile describes, is
// left out.
constexpr double kMaxFontSize = 1 << 20;

// Where the start tag that begins at tag ends (its quoted values may hold '>'), its attribute
// name's value put in value; npos when it does not end.
std::size_t StartTagEnd(std::string_view svg, std::size_t tag, std::string_view name, std::string_view& value)
{
    std::size_t at = svg.find_first_of(" \t\r\n/>", tag);
    while (at < svg.size()) {
        at = svg.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return at;
        if (svg[at] == '>') return at + 1;
        if (svg.compare(at, 2, "/>") == 0) return at + 2;
        const std::size_t equals = svg.find('=', at);
        const std::size_t quote = equals == std::string_view::npos ? equals : svg.find_first_of("\"'", equals);
        const std::size_t valueEnd = quote == std::string_view::npos ? quote : svg.find(svg[quote], quote + 1);
        if (valueEnd == std::string_view::npos) return valueEnd;
        const std::string_view attribute = svg.substr(at, equals - at);
        if (attribute.substr(0, attribute.find_last_not_of(" \t\r\n") + 1) == name)
            value = svg.substr(quote + 1, valueEnd - quote - 1);
        at = valueEnd + 1;
    }
    return std::string_view::npos;
}

std::string WithoutOversizedText(std::string svg)
{
    constexpr std::string_view element = "<text";
    constexpr std::string_view close = "</text>";
    std::size_t at = 0;
    while ((at = svg.find(element, at)) != std::string::npos) {
        std::string_view size;
        const std::size_t tagEnd = StartTagEnd(svg, at, "font-size", size);
        if (tagEnd == std::string::npos) break;
        if (std::abs(std::strtod(std::string(size).c_str(), nullptr)) <= kMaxFontSize) {
            at = tagEnd;
            continue;
        }
        const bool empty = svg.compare(tagEnd - 2, 2, "/>") == 0;
        const std::size_t closeAt = empty ? tagEnd : svg.find(close, tagEnd);
        if (closeAt == std::string::npos) break;
        svg.erase(at, closeAt + (empty ? 0 : close.size()) - at);
    }
    return svg;
}

// The converter's SVG of the records, parsed; null when the converter or the parser refuses them.
std::unique_ptr<RsvgHandle, TUnref> Converted(const TRecognizedMetafile& metafile)
{
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    // The converter draws no EMF+ record: dual files carry plain records beside them, and
    // recognition translates a drawing made only of EMF+ records into plain ones.
    options.emfplus = false;
    options.svgDelimiter = true;
    // The converter writes into its input on big-endian machines only; it takes no const.
    std::vector<std::uint8_t> records = metafile.playable;
    char* converted = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(reinterpret_cast<char*>(records.data()), records.size(), &converted, &length, &options);
    const std::unique_ptr<char, TFree> owned(converted);
    if (!ok || converted == nullptr || length == 0) return nullptr;
    std::optional<std::string> framed =
        WithFrameAsViewBox(std::string_view(converted, length), metafile.frameInDrawing);
    if (!framed) return nullptr;
    const std::string drawing = WithoutOversizedText(WithoutEndlessDashes(std::move(*framed)));
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, TUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(drawing.data()), drawing.size(), &error));
    if (error != nullptr) g_error_free(error);
    return handle;
}

class TEnhancedPlayer : public TMetafilePlayer {
public:
    explicit TEnhancedPlayer(TRecognizedMetafile metafile) : metafile_(std::move(metafile)) {}

    void Play(QImage& image, const std::function<void()>& ready) const override
    {
        const std::unique_ptr<RsvgHandle, TUnref> handle = Converted(metafile_);
        if (!handle) return;
        ready();
        // Qt's premultiplied ARGB32 is cairo's ARGB32: cairo draws into the image's own pixels.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            image.bits(), CAIRO_FORMAT_ARGB32, image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
        const RsvgRectangle viewport{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
        GError* error = nullptr;
        rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
        if (error != nullptr) g_error_free(error);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }

private:
    TRecognizedMetafile metafile_;
};

} // namespace

std::unique_ptr<TMetafilePlayer> MakeEnhancedPlayer(TRecognizedMetafile metafile)
{
    return std::make_unique<TEnhancedPlayer>(std::move(metafile));
}

} // namespace vcl::picture
