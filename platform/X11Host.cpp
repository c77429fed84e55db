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
        ReleaseImages();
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

    bool Bind(std::uint32_t window, std::span<const TRgbImage> pictures) override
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
        KeepImages(pictures);
        return true;
    }

    void Draw(size_t picture, int x, int y) override
    {
        if (!Connected() || !gc_ || picture >= images_.size() || !images_[picture]) return;
        XImage* image = images_[picture];
        // The server clips to the window, its children and whatever covers it.
        XPutImage(display_, window_, gc_, image, 0, 0, x, y, static_cast<unsigned>(image->width),
            static_cast<unsigned>(image->height));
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

    // The pictures in the window's pixel format, one image each in a block of their own, converted
    // here once: the passes put the same two frames again and again. A picture without pixels gets
    // no image and is never drawn.
    void KeepImages(std::span<const TRgbImage> pictures)
    {
        size_t bytes = 0;
        for (const TRgbImage& picture : pictures) {
            const bool whole =
                picture.Width > 0 && picture.Height > 0
                && picture.Pixels.size() >= static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
            XImage* image = whole ? XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                static_cast<unsigned>(picture.Width), static_cast<unsigned>(picture.Height), 32, 0)
                                  : nullptr;
            images_.push_back(image);
            if (image) bytes += ImageBytes(*image);
        }
        pixels_.assign(bytes, 0);
        char* next = pixels_.data();
        for (size_t index = 0; index < images_.size(); ++index) {
            if (!images_[index]) continue;
            images_[index]->data = next;
            next += ImageBytes(*images_[index]);
            Convert(pictures[index], *images_[index]);
        }
    }

    static size_t ImageBytes(const XImage& image)
    {
        return static_cast<size_t>(image.bytes_per_line) * static_cast<size_t>(image.height);
    }

    // XPutPixel writes each pixel in the image's own byte order and bits per pixel, those of the
    // server, so that Xlib has nothing to reorder on the way.
    void Convert(const TRgbImage& picture, XImage& image) const
    {
        for (int row = 0; row < picture.Height; ++row) {
            const std::uint32_t* source = picture.Pixels.data() + static_cast<size_t>(row) * picture.Width;
            for (int column = 0; column < picture.Width; ++column)
                XPutPixel(&image, column, row, format_.Pixel(source[column]));
        }
    }

    void ReleaseImages()
    {
        for (XImage* image : images_) {
            if (!image) continue;
            image->data = nullptr; // the pixels are ours
            XDestroyImage(image);
        }
        images_.clear();
        pixels_.clear();
    }

    XConnection connection_;
    Display* display_ = connection_.Display();
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    TPixelFormat format_;
    std::vector<XImage*> images_; // one for each picture of Bind, or none
    std::vector<char> pixels_;
};

} // namespace

std::unique_ptr<TPreviewHost> OpenX11Host()
{
    return std::make_unique<TX11Host>();
}

bool DisplayAnswers()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

} // namespace platform
