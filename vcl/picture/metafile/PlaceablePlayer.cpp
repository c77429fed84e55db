// Old-style metafiles behind the placeable header: played by libwmf's gd device into an image in
// memory, at twice the target size and scaled down for smooth edges (the device does not
// anti-alias).
#include "vcl/picture/metafile/Metafile.h"

#include "vcl/Exceptions.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

#include <algorithm>

namespace vcl::picture {
namespace {

constexpr int kSupersampling = 2;
// The device fills and blends pixel by pixel into memory it allocates afresh, which takes most of
// a second beyond some four million pixels: an area larger than a quarter of that (a full-HD
// screen in fill mode) is played at its own pixels, without the smoothing.
constexpr std::int64_t kMaxDevicePixels = std::int64_t{1} << 22;
// gd keeps alpha in seven bits, 127 being fully transparent.
constexpr int kGdTransparent = 127;

// The device's private state starts with its image (libwmf's ipa/xgd.h, unchanged since 0.2.0):
// the only way to reach the image between the device's begin and end.
void*& DeviceImage(wmfAPI* api)
{
    return *static_cast<void**>(WMF_GD_GetData(api)->gd_data);
}

// The device paints its page opaque white as it begins; a metafile has no background of its own,
// so the page is made transparent before the first record draws.
void (*deviceBegin)(wmfAPI*) = nullptr;

void BeginTransparent(wmfAPI* api)
{
    deviceBegin(api);
    if (api->err != wmf_E_None || DeviceImage(api) == nullptr) return;
    const wmf_gd_t* device = WMF_GD_GetData(api);
    int* pixels = wmf_gd_image_pixels(DeviceImage(api));
    std::fill_n(pixels, static_cast<std::size_t>(device->width) * device->height, kGdTransparent << 24);
}

// One use of libwmf over the recognised records: the API object, destroyed with its image.
class TWmfSession {
public:
    explicit TWmfSession(std::vector<std::uint8_t> records) : records_(std::move(records))
    {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        // Non-fatal faults (an unknown record, a bad object index) skip the record; the library's
        // messages go nowhere.
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_ != nullptr) wmf_api_destroy(api_);
            api_ = nullptr;
            return;
        }
        auto* functions = static_cast<wmfFunctionReference*>(api_->function_reference);
        if (deviceBegin == nullptr) deviceBegin = functions->device_begin;
        functions->device_begin = BeginTransparent;
        ok_ = wmf_mem_open(api_, records_.data(), static_cast<long>(records_.size())) == wmf_E_None
              && wmf_scan(api_, 0, &extent_) == wmf_E_None;
    }
    ~TWmfSession()
    {
        if (api_ == nullptr) return;
        // The device leaves a finished image to its caller; handing it back lets the library
        // free it with the rest.
        wmf_gd_t* device = WMF_GD_GetData(api_);
        if (device->gd_image != nullptr && DeviceImage(api_) == nullptr) DeviceImage(api_) = device->gd_image;
        wmf_api_destroy(api_);
    }
    TWmfSession(const TWmfSession&) = delete;
    TWmfSession& operator=(const TWmfSession&) = delete;

    bool Scanned() const { return ok_; }

    // The drawing's extent (as the scan found it) played over device pixels and shrunk to size,
    // premultiplied; a null image when the library fails or nothing is drawn.
    QImage Play(QSize device, QSize size)
    {
        if (!(extent_.BR.x > extent_.TL.x && extent_.BR.y > extent_.TL.y)) return {};
        wmf_gd_t* data = WMF_GD_GetData(api_);
        data->type = wmf_gd_image;
        data->width = static_cast<unsigned>(device.width());
        data->height = static_cast<unsigned>(device.height());
        data->bbox = extent_;
        if (wmf_play(api_, 0, &extent_) != wmf_E_None || data->gd_image == nullptr) return {};
        const int* pixels = wmf_gd_image_pixels(data->gd_image);
        if (device == size * kSupersampling) return Halved(pixels, size);
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return image;
        for (int y = 0; y < device.height(); ++y) {
            const int* row = pixels + static_cast<std::size_t>(y) * device.width();
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < device.width(); ++x) out[x] = Premultiplied(row[x]);
        }
        return device == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

private:
    // Most pixels are either untouched (transparent) or opaque: those skip the arithmetic.
    static QRgb Premultiplied(int gdPixel)
    {
        const auto p = static_cast<unsigned>(gdPixel);
        const unsigned transparency = p >> 24 & 0x7F;
        if (transparency == 0) return 0xFF000000u | (p & 0xFFFFFFu);
        if (transparency == kGdTransparent) return 0;
        const int opacity = (kGdTransparent - static_cast<int>(transparency)) * 255 / kGdTransparent;
        return qPremultiply(qRgba(
            static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF), opacity));
    }

    // Each pixel the mean of the two by two it covers: one pass over the device's pixels, without
    // a full-size copy of them.
    static QImage Halved(const int* pixels, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return image;
        const std::size_t stride = static_cast<std::size_t>(size.width()) * kSupersampling;
        for (int y = 0; y < size.height(); ++y) {
            const int* top = pixels + static_cast<std::size_t>(y) * kSupersampling * stride;
            const int* bottom = top + stride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const std::ptrdiff_t left = 2 * static_cast<std::ptrdiff_t>(x);
                const QRgb quad[] = {Premultiplied(top[left]), Premultiplied(top[left + 1]),
                    Premultiplied(bottom[left]), Premultiplied(bottom[left + 1])};
                int a = 0, r = 0, g = 0, b = 0;
                for (const QRgb p : quad) {
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
                out[x] = qRgba((r + 2) / 4, (g + 2) / 4, (b + 2) / 4, (a + 2) / 4);
            }
        }
        return image;
    }

private:
    std::vector<std::uint8_t> records_; // libwmf reads them in place and takes no const
    wmfAPI* api_ = nullptr;
    wmfD_Rect extent_{};
    bool ok_ = false;
};

class TPlaceablePlayer : public TMetafilePlayer {
public:
    explicit TPlaceablePlayer(TRecognizedMetafile&& metafile) : session_(std::move(metafile.playable))
    {
        // A first pass over the records: what libwmf cannot scan is not a picture.
        if (!session_.Scanned()) throw EInvalidGraphic(kMetafileInvalid);
    }

    // The first pass is this kind's preparation: the playing itself can only draw. A session
    // plays once, since the library keeps no way to free an image it leaves to its caller but
    // destroying the session, and the player plays once.
    void Play(QImage& image, const std::function<void()>& ready) const override
    {
        ready();
        const QSize size = image.size();
        const bool smoothed =
            std::int64_t{size.width()} * size.height() * kSupersampling * kSupersampling <= kMaxDevicePixels;
        const QSize device = smoothed ? size * kSupersampling : CappedRenderSize(size, kMaxDevicePixels);
        const QImage played = session_.Play(device, size);
        if (!played.isNull()) std::copy_n(played.constBits(), played.sizeInBytes(), image.bits());
    }

private:
    mutable TWmfSession session_;
};

} // namespace

std::unique_ptr<TMetafilePlayer> MakePlaceablePlayer(TRecognizedMetafile metafile)
{
    return std::make_unique<TPlaceablePlayer>(std::move(metafile));
}

} // namespace vcl::picture
