#pragma once
// The preview's host: a window of another program, named by its X11 id, that the preview draws
// into while it is shown. Xlib stays inside X11Host.cpp.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// A picture as 0x00RRGGBB pixels, rows from the top, no padding between them.
struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};

enum class THostState {
    Visible, // the window and every one of its ancestors are mapped
    Hidden,
    Gone, // the id names no window (any more), or the display is lost
};

// What the preview asks of the system: whether the host window is shown, drawing into it, and
// pauses. The X11 host is the real one; tests bring their own.
class TPreviewHost {
public:
    virtual ~TPreviewHost() = default;

    virtual THostState State(std::uint32_t window) = 0;
    // Ties the drawing that follows to window, and converts pictures to its pixel format, once, for
    // Draw to put there as often as it is asked; false when the window is gone.
    virtual bool Bind(std::uint32_t window, std::span<const TRgbImage> pictures) = 0;
    // Draws pictures[picture] of Bind at its own size with its top-left corner at x, y of the bound
    // window; what falls outside the window is left out. A window gone meanwhile shows up at the
    // next State.
    virtual void Draw(size_t picture, int x, int y) = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
};

// The host on the display that $DISPLAY names. X errors are caught and kept, never handed to
// Xlib's default handler, which would end the process. Without a display every window is Gone.
std::unique_ptr<TPreviewHost> OpenX11Host();

} // namespace platform
