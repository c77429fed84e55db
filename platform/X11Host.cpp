// The preview's host window over Xlib: its visibility, drawing into it, and its errors.
#include "platform/X11Host.h"

#include "platform/XConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <bit>
#include <cerrno>
#include <ctime>
#include <optional>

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

    // Asked before every pass, so it asks the server nothing while nothing has changed: the
    // server reports each change that can matter, and a look only takes what it has sent.
    THostState State(std::uint32_t window) override
    {
        if (!Connected()) return THostState::Gone;
        if (window != watched_ || !watching_ || ChainChanged()) Watch(window);
        return Connected() ? state_ : THostState::Gone;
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
        const auto width = static_cast<unsigned>(image->width);
        const auto height = static_cast<unsigned>(image->height);
        // The server clips to the window, its children and whatever covers it. No completion
        // event is asked for: nothing writes the pixels after they are kept.
        if (shared_) {
            XShmPutImage(display_, window_, gc_, image, 0, 0, x, y, width, height, False);
        } else {
            XPutImage(display_, window_, gc_, image, 0, 0, x, y, width, height);
        }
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

    // Being viewable changes only when the window or one of its ancestors is mapped, unmapped,
    // reparented or destroyed, and the server tells each of those to whoever selected structure
    // events on that window. So those are selected on the window and each ancestor first, and the
    // state is read after, which leaves no change unseen. Where the chain cannot be watched (an
    // ancestor going meanwhile, say) every look reads the state again.
    void Watch(std::uint32_t window)
    {
        watched_ = window;
        watching_ = connection_.Succeeds([&] { return SelectOnChain(window); });
        XWindowAttributes attributes;
        if (!Connected() || !XGetWindowAttributes(display_, window, &attributes) || !Connected()) {
            state_ = THostState::Gone;
        } else {
            state_ = attributes.map_state == IsViewable ? THostState::Visible : THostState::Hidden;
        }
    }

    // Each window is selected before its parent is asked for, so that a reparenting in between
    // is reported too. The root is always mapped.
    bool SelectOnChain(Window window)
    {
        for (Window current = window;;) {
            XSelectInput(display_, current, StructureNotifyMask);
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == None || parent == root) return true;
            current = parent;
        }
    }

    // Takes every event the server has sent, without waiting for more: true when one of them
    // may have changed the state (a move or a resize cannot).
    bool ChainChanged()
    {
        bool changed = false;
        while (Connected() && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case MapNotify:
            case UnmapNotify:
            case ReparentNotify:
            case DestroyNotify: changed = true; break;
            default: break;
            }
        }
        return changed;
    }

    // The pictures in the window's pixel format, one image each, converted here once: the passes
    // put the same two frames again and again. Their pixels go in a segment of memory shared with
    // the server where it takes one, so that a pass sends a request of a few bytes instead of the
    // pixels; else in a block of ours, copied through the socket on every pass. A picture without
    // pixels gets no image and is never drawn.
    void KeepImages(std::span<const TRgbImage> pictures)
    {
        if (XShmQueryExtension(display_)) {
            const std::optional<size_t> bytes = CreateImages(pictures, true);
            if (bytes && *bytes > 0 && ShareSegment(*bytes)) {
                PlaceImages(pictures, segment_.shmaddr);
                return;
            }
            ReleaseImages();
        }
        pixels_.assign(CreateImages(pictures, false).value_or(0), 0);
        PlaceImages(pictures, pixels_.data());
    }

    // An image without pixels for each picture; their pixels' bytes together, or nullopt when a
    // shared one cannot be made.
    std::optional<size_t> CreateImages(std::span<const TRgbImage> pictures, bool shared)
    {
        size_t bytes = 0;
        for (const TRgbImage& picture : pictures) {
            const bool whole =
                picture.Width > 0 && picture.Height > 0
                && picture.Pixels.size() >= static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
            const auto width = static_cast<unsigned>(picture.Width);
            const auto height = static_cast<unsigned>(picture.Height);
            const auto depth = static_cast<unsigned>(depth_);
            XImage* image = !whole ? nullptr
                            : shared
                                ? XShmCreateImage(display_, visual_, depth, ZPixmap, nullptr, &segment_, width, height)
                                : XCreateImage(display_, visual_, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
            images_.push_back(image);
            if (image) bytes += ImageBytes(*image);
            if (whole && !image && shared) return std::nullopt;
        }
        return bytes;
    }

    // A segment of bytes that this process and the server have both attached. It is marked for
    // removal at once, so that the system frees it when both have let go of it, however either
    // ends. False, with nothing left, when the server refuses it: a server on another machine, or
    // one that may not read this user's memory.
    bool ShareSegment(size_t bytes)
    {
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return false;
        void* address = shmat(segment_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            return false;
        }
        segment_.shmaddr = static_cast<char*>(address);
        segment_.readOnly = True;
        shared_ = connection_.Succeeds([this] { return XShmAttach(display_, &segment_) != 0; });
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (!shared_) {
            shmdt(segment_.shmaddr);
            segment_ = {};
        }
        return shared_;
    }

    // Gives each image its place in block, one after the other, and its pixels.
    void PlaceImages(std::span<const TRgbImage> pictures, char* block)
    {
        for (size_t index = 0; index < images_.size(); ++index) {
            if (!images_[index]) continue;
            images_[index]->data = block;
            block += ImageBytes(*images_[index]);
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

    // On every way out: the server lets go of the segment when told so here, or when this
    // connection closes, or when it ends itself.
    void ReleaseImages()
    {
        for (XImage* image : images_) {
            if (!image) continue;
            image->data = nullptr; // the pixels are ours
            XDestroyImage(image);
        }
        images_.clear();
        pixels_.clear();
        if (shared_ && Connected()) XShmDetach(display_, &segment_);
        if (segment_.shmaddr) shmdt(segment_.shmaddr);
        segment_ = {};
        shared_ = false;
    }

    XConnection connection_;
    Display* display_ = connection_.Display();
    Window watched_ = 0; // the window whose state State keeps
    bool watching_ = false; // the server reports every change of it
    THostState state_ = THostState::Gone;
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    TPixelFormat format_;
    std::vector<XImage*> images_; // one for each picture of Bind, or none
    std::vector<char> pixels_; // the images' pixels, unless they are shared
    XShmSegmentInfo segment_{};
    bool shared_ = false; // the server has the segment attached
};

} // namespace

std::unique_ptr<TPreviewHost> OpenX11Host()
{
    return std::make_unique<TX11Host>();
}

} // namespace platform
