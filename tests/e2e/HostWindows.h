#pragma once
// What the preview tests do to host windows besides what a user sees on the screen: read a window's
// own pixels in its own format, map, unmap and destroy it, count a program's connections to the X
// server and the memory it shares, and run an X server of another depth or with other options.
// Xlib stays out of this header, as in Harness.h.
#include "tests/e2e/Harness.h"

namespace e2e {

// A window's pixels as it stores them. Each channel keeps its own bits, placed high in an 8-bit
// value (a 5-bit red of 31 reads as 248).
struct WindowPixels {
    Image colours;
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int depth = 0;
    // Whether every pixel has all the bits that no colour uses set: opaque, in a visual with alpha.
    bool opaque = true;
    // The pixel values themselves, row by row.
    std::vector<unsigned long> values;

    // colour as this window stores it.
    Rgb Stored(Rgb colour) const;
};

// The whole window, which must be viewable; nullopt when it cannot be read.
std::optional<WindowPixels> ReadWindow(_XDisplay* display, XWindow window);

void MapWindow(_XDisplay* display, XWindow window);
void UnmapWindow(_XDisplay* display, XWindow window);
void DestroyWindow(_XDisplay* display, XWindow window);
void RaiseWindow(_XDisplay* display, XWindow window);
// A plain top-level window of 400 x 300 at 0, 0, as a window manager's frame would be.
XWindow CreateTopLevel(_XDisplay* display, bool mapped);
// Moves window into parent at 0, 0, as a window manager does with a top-level it frames.
void ReparentWindow(_XDisplay* display, XWindow window, XWindow parent);

// How many connections the process pid holds to the server of display; nullopt when the server
// cannot tell (no X-Resource extension of version 1.2).
std::optional<int> ConnectionsOf(_XDisplay* display, pid_t pid);

// A System V shared memory segment, as /proc/sysvipc/shm lists it.
struct SharedSegment {
    int id = 0;
    unsigned mode = 0; // the permissions, and 01000 once it is marked for removal
    unsigned long bytes = 0;
    int attachments = 0;
};
constexpr unsigned kSegmentMarkedForRemoval = 01000;

// The segments that process pid created and that are still there, ended or not.
std::vector<SharedSegment> SegmentsCreatedBy(pid_t pid);

// An Xvfb of the given depth (640 x 480) on a display number of its own, with the extra arguments,
// and one connection to it.
class OtherXServer {
public:
    static std::unique_ptr<OtherXServer> Start(int depth, const std::string& logPath, std::string& whyNot,
        const std::vector<std::string>& extraArguments = {});
    ~OtherXServer();
    OtherXServer(const OtherXServer&) = delete;
    OtherXServer& operator=(const OtherXServer&) = delete;

    const std::string& DisplayName() const { return displayName_; }
    _XDisplay* Connection() const { return display_; }
    // Ends the server, as a session's end would; the connection goes with it.
    void End();

private:
    OtherXServer() = default;
    std::unique_ptr<Process> server_;
    std::string displayName_;
    _XDisplay* display_ = nullptr;
};

} // namespace e2e
