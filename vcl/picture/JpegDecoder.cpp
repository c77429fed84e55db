#include "vcl/picture/Decoders.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/ExifOrientation.h"
#include "vcl/picture/PixelBuffers.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

namespace vcl::picture {
namespace {

// libjpeg may keep this much working memory: the whole-image coefficient buffers of a progressive
// file of the most pixels the limit allows, three full-resolution components of two bytes a
// sample (a 200-megapixel photo needs 600 MB of them at the usual 4:2:0 sampling, 1.2 GB at
// 4:4:4), and its row buffers. A header that claims more pixels is refused before anything is
// allocated; only a progressive file needs the buffers, and only while it is decoded.
constexpr long kMaxWorkingMemory = static_cast<long>(kMaxPixels * 3 * sizeof(JCOEF)) + (64L << 20);
// Every scan of a progressive file is a pass over the whole picture; photos have about ten, and
// a crafted file with thousands would keep the slide show busy for minutes.
constexpr int kMaxScans = 1000;
constexpr int kRowsPerRead = 16;
// A file is read in pieces of this size as libjpeg asks for them.
constexpr std::size_t kSourcePiece = std::size_t{64} << 10;
// The message of a decode that has run past its time: libjpeg has no number of its own for a
// picture that asks for more work than a slide may take, and this one says nearly that.
constexpr int kTimeLimitCode = JERR_IMAGE_TOO_BIG;

// QImage::Format_RGB32 in memory order, so that libjpeg writes straight into the picture's rows.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32ColorSpace = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32ColorSpace = JCS_EXT_XRGB;
#endif

struct TErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The one place where libjpeg's fatal errors land: back to the setjmp in TJpegSession::Decode,
// which turns the message number into an EJPEG.
[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are neither printed nor fatal: on a file cut short libjpeg warns and fills the
// missing rows itself, and the picture is shown as far as it goes.
void OutputMessage(j_common_ptr) {}

struct TProgress {
    jpeg_progress_mgr pub;
    const TBudget* budget;
};

// libjpeg calls this between rows and between scans: the place to give up on a picture nobody
// waits for any more, or one that has taken too long.
void ProgressMonitor(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
    if (reinterpret_cast<TProgress*>(cinfo->progress)->budget->Spent())
        ERREXIT1(cinfo, kTimeLimitCode, JPEG_MAX_DIMENSION);
}

// A file read piece by piece as libjpeg asks for it: a photo is never held twice in memory,
// and a file far longer than its picture is read no further than the picture goes.
struct TFileSource {
    jpeg_source_mgr pub;
    int fd;
    bool started;
    std::vector<JOCTET> buffer;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<TFileSource*>(cinfo->src);
    ssize_t n;
    do n = ::read(source->fd, source->buffer.data(), source->buffer.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (!source->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The end of a file cut short reads as the end of the picture, as libjpeg's own sources do.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->started = true;
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

// A pixel of QImage::Format_RGB888, as libjpeg writes JCS_EXT_RGB.
struct TRgb888 {
    std::uint8_t r, g, b;
};
static_assert(sizeof(TRgb888) == 3);

QRgb MakePixel(QRgb*, int r, int g, int b)
{
    return qRgb(r, g, b);
}

TRgb888 MakePixel(TRgb888*, int r, int g, int b)
{
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Four-component files are taken as Adobe writes them, inks inverted; the few that are not
// (Intel's library writing RGB plus an opaque fourth channel) then show right as well. In place
// works: a pixel is never wider than its inks.
template <class Pixel>
void InvertedCmykToPixels(const JSAMPLE* cmyk, Pixel* out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = MakePixel(out, cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
}

bool SwapsSides(int orientation)
{
    return orientation >= 5;
}

// Where the EXIF orientation puts the stored pixel (x, y) of a picture stored width by height.
QPoint Upright(int x, int y, int width, int height, int orientation)
{
    switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    // 5 transposes, 6 turns a quarter clockwise, 7 transposes the other way, 8 turns back.
    case 5: return {y, x};
    case 6: return {height - 1 - y, x};
    case 7: return {height - 1 - y, width - 1 - x};
    case 8: return {y, width - 1 - x};
    default: return {x, y};
    }
}

// The stored pixel that the orientation puts at the upright pixel (x, y).
QPoint Stored(int x, int y, int width, int height, int orientation)
{
    switch (orientation) {
    case 6: return {y, height - 1 - x};
    case 8: return {width - 1 - y, x};
    case 7: return {width - 1 - y, height - 1 - x};
    default: return Upright(x, y, width, height, orientation); // the others undo themselves
    }
}

// The rectangle of one picture's pixels that the orientation makes of rect of the other's.
template <class Map>
QRect MapRect(const QRect& rect, Map map)
{
    const QPoint a = map(rect.left(), rect.top());
    const QPoint b = map(rect.right(), rect.bottom());
    return QRect(
        QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Writes rows first..first+count-1 of the picture as stored (width by height; a strip of rows of
// the stored columns from left on, one row every stripWidth pixels) to where the EXIF orientation
// puts them in the upright image, which holds the upright picture from origin on. Each target row
// gets a run of neighbouring pixels, which keeps the turn cache-friendly.
template <class Pixel>
void PutOriented(const Pixel* strip, int stripWidth, int left, int first, int count, QSize stored, int orientation,
    QPoint origin, QImage& upright)
{
    const int width = stored.width();
    const int height = stored.height();
    const auto line = [&](int y) { return reinterpret_cast<Pixel*>(upright.scanLine(y)); };
    for (int r = 0; r < count; ++r) {
        const int y = first + r;
        const Pixel* src = strip + static_cast<std::ptrdiff_t>(r) * stripWidth;
        switch (orientation) {
        case 1: std::copy(src, src + stripWidth, line(y - origin.y()) + left - origin.x()); break;
        case 2:
        case 3:
        case 4: {
            const QPoint start = Upright(left, y, width, height, orientation) - origin;
            Pixel* dst = line(start.y());
            if (orientation == 4) std::copy(src, src + stripWidth, dst + start.x());
            else std::reverse_copy(src, src + stripWidth, dst + start.x() - stripWidth + 1);
            break;
        }
        default: {
            // A stored row is an upright column.
            for (int x = 0; x < stripWidth; ++x) {
                const QPoint at = Upright(left + x, y, width, height, orientation) - origin;
                line(at.y())[at.x()] = src[x];
            }
            break;
        }
        }
    }
}

// The part of image within rect, sharing its pixels. Its first pixel must start on four bytes.
QImage Window(QImage image, const QRect& rect)
{
    auto* whole = new QImage(std::move(image));
    uchar* first = whole->bits() + static_cast<qsizetype>(rect.y()) * whole->bytesPerLine()
                   + static_cast<qsizetype>(rect.x()) * whole->depth() / 8;
    return QImage(
        first, rect.width(), rect.height(), whole->bytesPerLine(), whole->format(),
        [](void* info) { delete static_cast<QImage*>(info); }, whole);
}

// The eighths of the full size libjpeg decodes at: the fewest that still cover the area the
// picture will be stretched over (libjpeg then reads every byte all the same, only its inverse
// transforms are smaller).
int EighthsFor(JDIMENSION width, JDIMENSION height, const std::optional<QSize>& fit)
{
    if (!fit) return 8;
    for (int n = 1; n < 8; ++n) {
        const auto scaled = [n](JDIMENSION side) { return (std::uint64_t{side} * n + 7) / 8; };
        if (scaled(width) >= static_cast<std::uint64_t>(fit->width())
            && scaled(height) >= static_cast<std::uint64_t>(fit->height()))
            return n;
    }
    return 8;
}

class TJpegSession {
public:
    explicit TJpegSession(const TDecodeOptions& options) : options_(options)
    {
        cinfo_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = ErrorExit;
        errors_.pub.output_message = OutputMessage;
        progress_.pub.progress_monitor = ProgressMonitor;
        progress_.budget = &options_.budget;
    }
    ~TJpegSession()
    {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }
    TJpegSession(const TJpegSession&) = delete;
    TJpegSession& operator=(const TJpegSession&) = delete;

    int MessageCode() const { return errors_.pub.msg_code; }

    // False when libjpeg gave up. Between the setjmp and libjpeg's calls live only objects
    // without destructors, or made before the setjmp, so the longjmp skips nothing.
    bool Decode(std::span<const std::uint8_t> bytes, int fd, TRaster& out)
    {
        if (setjmp(errors_.jump)) return false;
        created_ = true; // destroying a struct that creation left half-made is safe
        jpeg_create_decompress(&cinfo_);
        cinfo_.progress = &progress_.pub;
        cinfo_.mem->max_memory_to_use = kMaxWorkingMemory;
        if (fd >= 0) UseFile(fd);
        else jpeg_mem_src(&cinfo_, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&cinfo_, TRUE);
        if (std::uint64_t{cinfo_.image_width} * cinfo_.image_height > kMaxPixels)
            ERREXIT1(&cinfo_, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
        // A large photo is given time for its pixels.
        options_.budget = options_.budget.ForPixels(std::uint64_t{cinfo_.image_width} * cinfo_.image_height);
        orientation_ = Orientation();
        const bool swaps = SwapsSides(orientation_);
        stored_ = QSize(static_cast<int>(cinfo_.image_width), static_cast<int>(cinfo_.image_height));
        out.size = swaps ? stored_.transposed() : stored_;
        std::optional<QSize> storedFit = options_.placement.fit;
        if (storedFit && swaps) storedFit->transpose();
        cinfo_.scale_num = static_cast<unsigned>(EighthsFor(cinfo_.image_width, cinfo_.image_height, storedFit));
        cinfo_.scale_denom = 8;

        cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        // A centred part is drawn pixel for pixel, never scaled: three bytes a pixel hold it in a
        // quarter less memory and draw as fast. Scaled pictures keep four, which Qt scales directly.
        const bool centred = !storedFit && options_.placement.centredOn.has_value();
        packed_ = centred;
        cinfo_.out_color_space = cmyk_ ? JCS_CMYK : packed_ ? JCS_EXT_RGB : kRgb32ColorSpace;
        jpeg_start_decompress(&cinfo_);
        stored_ = QSize(static_cast<int>(cinfo_.output_width), static_cast<int>(cinfo_.output_height));
        // The stored rows and columns to keep: all, or those of the part that will be seen.
        const QRect all(QPoint(0, 0), stored_);
        QRect kept = all;
        if (centred) {
            const QRect seen = CentredPart(out.size, *options_.placement.centredOn);
            kept = MapRect(seen, [&](int x, int y) {
                return Stored(x, y, stored_.width(), stored_.height(), orientation_);
            }).intersected(all);
        }
        QRect decoded = kept;
        if (kept.width() < stored_.width()) {
            // libjpeg widens the columns to its blocks' edges, and decodes no other. The colours
            // of the first and last columns of its cut are drawn from samples it did not decode,
            // so a block more is cut on each side and not kept.
            const int margin = DCTSIZE * cinfo_.max_h_samp_factor;
            decoded = kept.adjusted(-margin, 0, margin, 0).intersected(all);
            auto left = static_cast<JDIMENSION>(decoded.left());
            auto width = static_cast<JDIMENSION>(decoded.width());
            jpeg_crop_scanline(&cinfo_, &left, &width);
            decoded.setLeft(static_cast<int>(left));
            decoded.setWidth(static_cast<int>(width));
        }
        const auto upright = [&](const QRect& r) {
            return MapRect(
                r, [&](int x, int y) { return Upright(x, y, stored_.width(), stored_.height(), orientation_); });
        };
        const QRect uprightDecoded = upright(decoded);
        // A member, not a local: a longjmp out of libjpeg must not skip its destructor.
        pixels_ = NewImage(
            uprightDecoded.width(), uprightDecoded.height(), packed_ ? QImage::Format_RGB888 : QImage::Format_RGB32);
        if (pixels_.isNull()) ERREXIT1(&cinfo_, JERR_OUT_OF_MEMORY, 0);
        Skip(static_cast<JDIMENSION>(decoded.top()));
        const auto last = static_cast<JDIMENSION>(decoded.bottom()) + 1;
        if (orientation_ == 1 && !cmyk_) ReadRows(pixels_, last);
        else ReadStrips(pixels_, decoded, uprightDecoded.topLeft(), last);
        QRect held = upright(kept);
        QPoint offset = held.topLeft() - uprightDecoded.topLeft();
        // A picture's rows start on four bytes: a part of three-byte pixels starts on a multiple of
        // four of them, taking up to three more columns of the margin, which are exact all the same.
        if (packed_ && offset.x() % 4 != 0) {
            held.setLeft(held.left() - offset.x() % 4);
            offset.setX(offset.x() - offset.x() % 4);
        }
        out.image =
            held == uprightDecoded ? std::move(pixels_) : Window(std::move(pixels_), QRect(offset, held.size()));
        // Held is in the picture's own pixels: a scaled decode, never cut, holds the whole picture.
        out.held = storedFit ? QRect(QPoint(0, 0), out.size) : held;
        // The rows below are decoded all the same, unshown, so that a fault anywhere in the file
        // fails it as a whole decode would. Not jpeg_finish_decompress: what follows the last scan
        // can only raise complaints about data that is not shown.
        Skip(cinfo_.output_height - cinfo_.output_scanline);
        return true;
    }

private:
    void UseFile(int fd)
    {
        source_.pub.init_source = InitSource;
        source_.pub.fill_input_buffer = FillInputBuffer;
        source_.pub.skip_input_data = SkipInputData;
        source_.pub.resync_to_restart = jpeg_resync_to_restart;
        source_.pub.term_source = TermSource;
        source_.pub.bytes_in_buffer = 0;
        source_.pub.next_input_byte = nullptr;
        source_.fd = fd;
        source_.started = false;
        cinfo_.src = &source_.pub;
    }

    int Orientation() const
    {
        for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next)
            if (m->marker == JPEG_APP0 + 1) {
                const int orientation = ReadExifOrientation({m->data, m->data_length});
                if (orientation != 1) return orientation;
            }
        return 1;
    }

    void CheckBudget()
    {
        if (options_.budget.Spent()) ERREXIT1(&cinfo_, kTimeLimitCode, JPEG_MAX_DIMENSION);
    }

    // Skips count rows without their inverse transforms. In one call: each call with fewer rows
    // costs a block row at the picture's whole width (a tenth of the whole decode of a large
    // photo in pieces of a thousand rows), so the budget is asked only before and after.
    void Skip(JDIMENSION count)
    {
        if (count == 0) return;
        CheckBudget();
        jpeg_skip_scanlines(&cinfo_, count);
        CheckBudget();
    }

    // Stored rows up to last, straight into the picture's rows: kept from the first row read on.
    void ReadRows(QImage& image, JDIMENSION last)
    {
        const JDIMENSION top = cinfo_.output_scanline;
        JSAMPROW rows[kRowsPerRead];
        while (cinfo_.output_scanline < last) {
            CheckBudget();
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, last - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = image.scanLine(static_cast<int>(first + i - top));
            jpeg_read_scanlines(&cinfo_, rows, count);
        }
    }

    // Rows that cannot go straight into the picture (inks to convert, an orientation to apply)
    // pass through a strip of a few rows in libjpeg's own memory. decoded: the stored pixels
    // read; origin: where the picture's pixels start in the upright picture.
    void ReadStrips(QImage& image, const QRect& decoded, QPoint origin, JDIMENSION last)
    {
        if (packed_) ReadStripsOf<TRgb888>(image, decoded, origin, last);
        else ReadStripsOf<QRgb>(image, decoded, origin, last);
    }

    template <class Pixel>
    void ReadStripsOf(QImage& image, const QRect& decoded, QPoint origin, JDIMENSION last)
    {
        const JDIMENSION width = cinfo_.output_width;
        const std::size_t rowBytes = std::size_t{width} * static_cast<unsigned>(cinfo_.output_components);
        JSAMPARRAY strip = (*cinfo_.mem->alloc_sarray)(
            reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes * kRowsPerRead), 1);
        auto* pixels = reinterpret_cast<Pixel*>(strip[0]);
        JSAMPROW rows[kRowsPerRead];
        while (cinfo_.output_scanline < last) {
            CheckBudget();
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION wanted = std::min<JDIMENSION>(kRowsPerRead, last - first);
            for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = strip[0] + i * rowBytes;
            const JDIMENSION count = jpeg_read_scanlines(&cinfo_, rows, wanted);
            if (cmyk_)
                for (JDIMENSION i = 0; i < count; ++i)
                    InvertedCmykToPixels(rows[i], pixels + static_cast<std::size_t>(i) * width, width);
            PutOriented(pixels, static_cast<int>(width), decoded.left(), static_cast<int>(first),
                static_cast<int>(count), stored_, orientation_, origin, image);
        }
    }

    TDecodeOptions options_;
    jpeg_decompress_struct cinfo_{};
    TErrorManager errors_{};
    TProgress progress_{};
    TFileSource source_{{}, -1, false, std::vector<JOCTET>(kSourcePiece)};
    bool created_ = false;
    int orientation_ = 1;
    bool cmyk_ = false;
    bool packed_ = false; // three bytes a pixel
    QImage pixels_; // the rows and columns decoded
    QSize stored_; // the picture as stored, at the size decoded
};

TRaster Decode(std::span<const std::uint8_t> bytes, int fd, const TDecodeOptions& options)
{
    TJpegSession session(options);
    TRaster raster;
    if (!session.Decode(bytes, fd, raster)) throw EJPEG("JPEG error #" + std::to_string(session.MessageCode()));
    return raster;
}

} // namespace

TRaster DecodeJpeg(std::span<const std::uint8_t> bytes, const TDecodeOptions& options)
{
    return Decode(bytes, -1, options);
}

TRaster DecodeJpegFile(int fd, const TDecodeOptions& options)
{
    return Decode({}, fd, options);
}

} // namespace vcl::picture
