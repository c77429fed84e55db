// The preview's host window over Xlib: its visibility, drawing into it, and its errors.
#include "platform/X11Host.h"

#include "platform/XConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <bit>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// How one colour channel sits in a pixel value.
struct TChannel {
    int Shift = 0;
    int Bits = 0;
};

TChannel ChannelOf(unsigned long mask)
{
    if (mask == 0) return {};
    return TChannel{std::countr_zero(mask), std::popcount(mask)};
}

// An 8-bit channel value at the channel's width: the high bits for narrower channels, the bits
// repeated for wider ones, so that full intensity stays full.
unsigned long Widen(unsigned value, int bits)
{
    if (bits <= 8) return value >> (8 - bits);
    unsigned long wide = 0;
    for (int filled = 0; filled < bits; filled += 8) wide = (wide << 8) | value;
    return wide >> (((bits + 7) / 8) * 8 - bits);
}

// Turns 0x00RRGGBB into the pixel values of a true-colour visual. Bits of the depth that no colour
// uses (the alpha of a 32-bit visual) are all set: the frame is opaque.
class TPixelFormat {
public:
    TPixelFormat() = default;
    TPixelFormat(const Visual& visual, int depth)
    {
        const TChannel red = ChannelOf(visual.red_mask);
        const TChannel green = ChannelOf(visual.green_mask);
        const TChannel blue = ChannelOf(visual.blue_mask);
        for (unsigned value = 0; value < 256; ++value) {
            red_[value] = Widen(value, red.Bits) << red.Shift;
            green_[value] = Widen(value, green.Bits) << green.Shift;
            blue_[value] = Widen(value, blue.Bits) << blue.Shift;
        }
        const unsigned long all = depth >= 64 ? ~0ul : (1ul << depth) - 1;
        unused_ = all & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
    }

    unsigned long Pixel(std::uint32_t rgb) const
    {
        return red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] | blue_[rgb & 0xFF] | unused_;
    }

private:
    std::array<unsigned long, 256> red_{};
    std::array<unsigned long, 256> green_{};
    std::array<unsigned long, 256> blue_{};
    unsigned long unused_ = 0;
};

class TX11Host final : public TPreviewHost {
public:
    TX11Host() = default;

    ~TX11Host() override
    {
        if (image_) DestroyImage();
        if (gc_ && connection_.Usable()) XFreeGC(display_, gc_);
    }

    TX11Host(const TX11Host&) = delete;
    TX11Host& operator=(const TX11Host&) = delete;

    THostState State(std::uint32_t window) override
    {
        XWindowAttributes attributes;
        if (!Connected() || !XGetWindowAttributes(display_, window, &attributes) || !Connected())
            return THostState::Gone;
        return attributes.map_state == IsViewable ? THostState::Visible : THostState::Hidden;
    }

    bool Bind(std::uint32_t window) override
    {
        XWindowAttributes attributes;
        if (!Connected() || !XGetWindowAttributes(display_, window, &attributes) || !Connected()) return false;
        window_ = window;
        // An input-only window has no pixels, and a colour-mapped visual would need colours
        // allocated from the host's map: neither is drawn into.
        const int visualClass = attributes.visual ? attributes.visual->c_class : StaticGray;
        if (attributes.c_class == InputOnly || (visualClass != TrueColor && visualClass != DirectColor)) return true;
        visual_ = attributes.visual;
        depth_ = attributes.depth;
        format_ = TPixelFormat(*visual_, depth_);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        return true;
    }

    void Draw(const TRgbImage& picture, int x, int y) override
    {
        if (!Connected() || !gc_ || picture.Width <= 0 || picture.Height <= 0) return;
        if (picture.Pixels.size() < static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height)) return;
        if (!image_ || image_->width != picture.Width || image_->height != picture.Height) {
            if (image_) DestroyImage();
            if (!CreateImage(picture.Width, picture.Height)) return;
        }
        Convert(picture);
        // The server clips to the window, its children and whatever covers it.
        XPutImage(display_, window_, gc_, image_, 0, 0, x, y, static_cast<unsigned>(picture.Width),
            static_cast<unsigned>(picture.Height));
        XFlush(display_);
    }

    void Sleep(unsigned milliseconds) override
    {
        timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
    }

private:
    // Once the server has gone away every request fails, and the host counts as gone.
    bool Connected() const { return connection_.Usable(); }

    bool CreateImage(int width, int height)
    {
        image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!image_) return false;
        // Pixels are written byte by byte, low byte first; Xlib reorders them for the server if
        // it wants the other order.
        image_->byte_order = LSBFirst;
        XInitImage(image_);
        pixels_.assign(static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height), 0);
        image_->data = pixels_.data();
        return true;
    }

    void DestroyImage()
    {
        image_->data = nullptr; // the buffer is ours
        XDestroyImage(image_);
        image_ = nullptr;
    }

    void Convert(const TRgbImage& picture)
    {
        const int bytesPerPixel = image_->bits_per_pixel / 8;
        for (int row = 0; row < picture.Height; ++row) {
            const std::uint32_t* source = picture.Pixels.data() + static_cast<size_t>(row) * picture.Width;
            char* target = image_->data + static_cast<size_t>(row) * image_->bytes_per_line;
            for (int column = 0; column < picture.Width; ++column) {
                const unsigned long pixel = format_.Pixel(source[column]);
                if (image_->bits_per_pixel % 8 != 0) {
                    XPutPixel(image_, column, row, pixel);
                    continue;
                }
                for (int byte = 0; byte < bytesPerPixel; ++byte) *target++ = static_cast<char>(pixel >> (8 * byte));
            }
        }
    }

    XConnection connection_;
    Display* display_ = connection_.Display();
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    TPixelFormat format_;
    XImage* image_ = nullptr;
    std::vector<char> pixels_;
};

} // namespace

std::unique_ptr<TPreviewHost> OpenX11Host()
{
    return std::make_unique<TX11Host>();
}

} // namespace platform
