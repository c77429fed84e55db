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

// libjpeg may keep this much working memory (the whole-image coefficient buffers of progressive
// files); a file that needs more fails with libjpeg's own message instead of exhausting memory.
constexpr long kMaxWorkingMemory = 512L << 20;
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

// Four-component files are taken as Adobe writes them, inks inverted; the few that are not
// (Intel's library writing RGB plus an opaque fourth channel) then show right as well.
void InvertedCmykToRgb32(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
}

bool SwapsSides(int orientation)
{
    return orientation >= 5;
}

// Writes rows first..first+count-1 of the picture as stored (width by height, one row every
// width pixels in strip) to where the EXIF orientation puts them in the upright image. Each
// target row gets a run of count neighbouring pixels, which keeps the turn cache-friendly.
void PutOriented(const QRgb* strip, int first, int count, int width, int height, int orientation, QImage& upright)
{
    for (int r = 0; r < count; ++r) {
        const int y = first + r;
        const QRgb* src = strip + static_cast<std::ptrdiff_t>(r) * width;
        switch (orientation) {
        case 1: std::copy(src, src + width, reinterpret_cast<QRgb*>(upright.scanLine(y))); break;
        case 2:
        case 3:
        case 4: {
            const int ty = orientation == 2 ? y : height - 1 - y;
            auto* dst = reinterpret_cast<QRgb*>(upright.scanLine(ty));
            if (orientation == 4) std::copy(src, src + width, dst);
            else std::reverse_copy(src, src + width, dst);
            break;
        }
        default: {
            // 5 transposes, 6 turns a quarter clockwise, 7 transposes the other way, 8 turns back.
            const int tx = orientation == 5 || orientation == 8 ? y : height - 1 - y;
            const bool reversed = orientation == 7 || orientation == 8;
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb*>(upright.scanLine(reversed ? width - 1 - x : x))[tx] = src[x];
            break;
        }
        }
    }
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
        orientation_ = Orientation();
        const bool swaps = SwapsSides(orientation_);
        out.size = swaps ? QSize(static_cast<int>(cinfo_.image_height), static_cast<int>(cinfo_.image_width))
                         : QSize(static_cast<int>(cinfo_.image_width), static_cast<int>(cinfo_.image_height));
        std::optional<QSize> storedFit = options_.fit;
        if (storedFit && swaps) storedFit->transpose();
        cinfo_.scale_num = static_cast<unsigned>(EighthsFor(cinfo_.image_width, cinfo_.image_height, storedFit));
        cinfo_.scale_denom = 8;

        cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        cinfo_.out_color_space = cmyk_ ? JCS_CMYK : kRgb32ColorSpace;
        jpeg_start_decompress(&cinfo_);
        const int width = static_cast<int>(cinfo_.output_width);
        const int height = static_cast<int>(cinfo_.output_height);
        out.image =
            swaps ? NewImage(height, width, QImage::Format_RGB32) : NewImage(width, height, QImage::Format_RGB32);
        if (out.image.isNull()) ERREXIT1(&cinfo_, JERR_OUT_OF_MEMORY, 0);
        if (orientation_ == 1 && !cmyk_) ReadRows(out.image);
        else ReadStrips(out.image);
        // Not jpeg_finish_decompress: every row is read, and what follows the last scan can only
        // raise complaints about data that is not shown.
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

    void ReadRows(QImage& image)
    {
        JSAMPROW rows[kRowsPerRead];
        while (cinfo_.output_scanline < cinfo_.output_height) {
            CheckBudget();
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, cinfo_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = image.scanLine(static_cast<int>(first + i));
            jpeg_read_scanlines(&cinfo_, rows, count);
        }
    }

    // Rows that cannot go straight into the picture (inks to convert, an orientation to apply)
    // pass through a strip of a few rows in libjpeg's own memory.
    void ReadStrips(QImage& image)
    {
        const JDIMENSION width = cinfo_.output_width;
        const int bytesPerPixel = 4; // BGRX or CMYK alike
        JSAMPARRAY strip = (*cinfo_.mem->alloc_sarray)(
            reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE, width * bytesPerPixel * kRowsPerRead, 1);
        QRgb* pixels = reinterpret_cast<QRgb*>(strip[0]);
        JSAMPROW rows[kRowsPerRead];
        while (cinfo_.output_scanline < cinfo_.output_height) {
            CheckBudget();
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION wanted = std::min<JDIMENSION>(kRowsPerRead, cinfo_.output_height - first);
            for (JDIMENSION i = 0; i < wanted; ++i)
                rows[i] = strip[0] + static_cast<std::size_t>(i) * width * bytesPerPixel;
            const JDIMENSION count = jpeg_read_scanlines(&cinfo_, rows, wanted);
            if (cmyk_)
                for (JDIMENSION i = 0; i < count; ++i)
                    InvertedCmykToRgb32(rows[i], pixels + static_cast<std::size_t>(i) * width, width);
            PutOriented(pixels, static_cast<int>(first), static_cast<int>(count), static_cast<int>(width),
                static_cast<int>(cinfo_.output_height), orientation_, image);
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
