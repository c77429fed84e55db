#include "vcl/picture/Decoders.h"

#include "vcl/Exceptions.h"
#include "vcl/picture/ExifOrientation.h"

#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace vcl::picture {
namespace {

// libjpeg may keep this much working memory (the whole-image coefficient buffers of progressive
// files); a file that needs more fails with libjpeg's own message instead of exhausting memory.
constexpr long kMaxWorkingMemory = 512L << 20;
// Every scan of a progressive file is a pass over the whole picture; photos have about ten, and
// a crafted file with thousands would keep the slide show busy for minutes.
constexpr int kMaxScans = 1000;
constexpr int kRowsPerRead = 16;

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
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are neither printed nor fatal: on a file cut short libjpeg warns and fills the
// missing rows itself, and the picture is shown as far as it goes.
void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

// Four-component files are taken as Adobe writes them, inks inverted; the few that are not
// (Intel's library writing RGB plus an opaque fourth channel) then show right as well.
void InvertedCmykToRgb32(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
}

class TJpegSession {
public:
    TJpegSession() {
        cinfo_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = ErrorExit;
        errors_.pub.output_message = OutputMessage;
        progress_.progress_monitor = ProgressMonitor;
    }
    ~TJpegSession() {
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
    }
    TJpegSession(const TJpegSession&) = delete;
    TJpegSession& operator=(const TJpegSession&) = delete;

    int MessageCode() const { return errors_.pub.msg_code; }

    // False when libjpeg gave up. Between the setjmp and libjpeg's calls live only objects
    // without destructors, so the longjmp skips nothing.
    bool Decode(std::span<const std::uint8_t> bytes, QImage& image, int& orientation) {
        if (setjmp(errors_.jump))
            return false;
        created_ = true;  // destroying a struct that creation left half-made is safe
        jpeg_create_decompress(&cinfo_);
        cinfo_.progress = &progress_;
        cinfo_.mem->max_memory_to_use = kMaxWorkingMemory;
        jpeg_mem_src(&cinfo_, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&cinfo_, TRUE);
        if (std::uint64_t{cinfo_.image_width} * cinfo_.image_height > kMaxPixels)
            ERREXIT1(&cinfo_, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
        orientation = Orientation();

        const bool cmyk = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        cinfo_.out_color_space = cmyk ? JCS_CMYK : kRgb32ColorSpace;
        jpeg_start_decompress(&cinfo_);
        image = QImage(static_cast<int>(cinfo_.output_width), static_cast<int>(cinfo_.output_height),
                       QImage::Format_RGB32);
        if (image.isNull())
            ERREXIT1(&cinfo_, JERR_OUT_OF_MEMORY, 0);
        if (cmyk)
            ReadCmykRows(image);
        else
            ReadRows(image);
        // Not jpeg_finish_decompress: every row is read, and what follows the last scan can only
        // raise complaints about data that is not shown.
        return true;
    }

private:
    int Orientation() const {
        for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next)
            if (m->marker == JPEG_APP0 + 1) {
                const int orientation = ReadExifOrientation({m->data, m->data_length});
                if (orientation != 1)
                    return orientation;
            }
        return 1;
    }

    void ReadRows(QImage& image) {
        JSAMPROW rows[kRowsPerRead];
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, cinfo_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = image.scanLine(static_cast<int>(first + i));
            jpeg_read_scanlines(&cinfo_, rows, count);
        }
    }

    void ReadCmykRows(QImage& image) {
        JSAMPARRAY row = (*cinfo_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE,
                                                     cinfo_.output_width * 4, 1);
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const JDIMENSION y = cinfo_.output_scanline;
            jpeg_read_scanlines(&cinfo_, row, 1);
            InvertedCmykToRgb32(row[0], reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y))),
                                cinfo_.output_width);
        }
    }

    jpeg_decompress_struct cinfo_{};
    TErrorManager errors_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
};

} // namespace

QImage DecodeJpeg(std::span<const std::uint8_t> bytes) {
    TJpegSession session;
    QImage image;
    int orientation = 1;
    if (!session.Decode(bytes, image, orientation))
        throw EJPEG("JPEG error #" + std::to_string(session.MessageCode()));
    return ApplyExifOrientation(image, orientation);
}

} // namespace vcl::picture
