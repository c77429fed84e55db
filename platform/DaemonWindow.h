#pragma once
// The window of another program that a screen-saver daemon hands the saver: its size, followed
// as it changes, and its end. Uses a connection of its own to the display named by DISPLAY.
#include <cstdint>

struct _XDisplay;

namespace platform {

class DaemonWindow {
public:
    explicit DaemonWindow(uint32_t window);
    ~DaemonWindow();
    DaemonWindow(const DaemonWindow&) = delete;
    DaemonWindow& operator=(const DaemonWindow&) = delete;

    // False once the window is destroyed, and from the start when the id names no window or the
    // display cannot be reached.
    bool Exists() const { return exists_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Readable when the window system has news of the window; -1 when it does not exist.
    int Descriptor() const;
    // Takes in the news; true when the size changed or the window went away.
    bool Update();

private:
    _XDisplay* display_ = nullptr;
    uint32_t window_ = 0;
    bool exists_ = false;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform
