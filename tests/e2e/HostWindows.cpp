// Host windows read back in their own format, and X servers of other depths.
#include "tests/e2e/HostWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Xlib's default error handler ends the whole process. With this one installed by
// OtherXServer::Start, a request on a window that has vanished just fails, and ReadWindow can
// answer nullopt.
int ErrorsEndNothing(Display*, XErrorEvent*)
{
    return 0;
}

// Shifts the masked bits down to a plain number, then scales it to 8 bits. With a green mask of
// 0x07E0 (6 bits), a full channel is 63 and gives 63 << 2 = 252, not 255; a 10-bit channel loses
// its two lowest bits.
uint8_t ChannelValue(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// Clears the bits that a narrow channel cannot hold, to match what ChannelValue yields: 205 in 5
// bits is 205 & 0xF8 = 200, the same as 25 << 3.
uint8_t KeepHighBits(uint8_t value, int bits)
{
    return bits >= 8 ? value : static_cast<uint8_t>(value & (0xFF << (8 - bits)));
}

} // namespace

Rgb WindowPixels::Stored(Rgb colour) const
{
    return Rgb{KeepHighBits(colour.r, redBits), KeepHighBits(colour.g, greenBits), KeepHighBits(colour.b, blueBits)};
}

std::optional<WindowPixels> ReadWindow(Display* display, XWindow window)
{
    XWindowAttributes attributes;
    // XGetImage raises an error on a window that is not viewable, so that case is turned away
    // before asking.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!shot) return std::nullopt;
    const Visual* visual = attributes.visual;
    const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
    // Shifting by the full width of the type is undefined, hence the separate case for 64 and
    // above.
    const unsigned long depthBits = attributes.depth >= 64 ? ~0ul : (1ul << attributes.depth) - 1;
    // At depth 32 with 8-bit colour masks in the low 24 bits this leaves 0xFF000000; at depth 24
    // it is 0, so the test in the loop cannot fail and opaque stays true.
    const unsigned long otherBits = depthBits & ~colourBits;
    WindowPixels pixels;
    pixels.colours = Image(attributes.width, attributes.height);
    pixels.redBits = std::popcount(visual->red_mask);
    pixels.greenBits = std::popcount(visual->green_mask);
    pixels.blueBits = std::popcount(visual->blue_mask);
    pixels.depth = attributes.depth;
    pixels.values.reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            pixels.values.push_back(pixel);
            pixels.colours.SetPixel(x, y,
                Rgb{ChannelValue(pixel, visual->red_mask), ChannelValue(pixel, visual->green_mask),
                    ChannelValue(pixel, visual->blue_mask)});
            if ((pixel & otherBits) != otherBits) pixels.opaque = false;
        }
    }
    XDestroyImage(shot);
    return pixels;
}

void MapWindow(Display* display, XWindow window)
{
    XMapWindow(display, window);
    // XSync waits until the server has handled the request, so its effect is in place for other
    // clients and any error has reached the handler before the return. The helpers below do the
    // same.
    XSync(display, False);
}

void UnmapWindow(Display* display, XWindow window)
{
    XUnmapWindow(display, window);
    XSync(display, False);
}

void DestroyWindow(Display* display, XWindow window)
{
    XDestroyWindow(display, window);
    XSync(display, False);
}

void RaiseWindow(Display* display, XWindow window)
{
    XRaiseWindow(display, window);
    XSync(display, False);
}

XWindow CreateTopLevel(Display* display, bool mapped)
{
    const XWindow window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    if (mapped) XMapWindow(display, window);
    // Needed for an unmapped window too: the server must know the id before another connection can
    // use it.
    XSync(display, False);
    return window;
}

void ReparentWindow(Display* display, XWindow window, XWindow parent)
{
    XReparentWindow(display, window, parent, 0, 0);
    XSync(display, False);
}

// Gives an empty list when the table cannot be opened, and skips lines that do not parse.
std::vector<SharedSegment> SegmentsCreatedBy(pid_t pid)
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // the heading
    std::vector<SharedSegment> segments;
    while (std::getline(table, line)) {
        // key shmid perms size cpid lpid nattch ...; perms in octal
        std::istringstream fields(line);
        long long key = 0;
        SharedSegment segment;
        pid_t creator = 0;
        pid_t last = 0;
        // std::oct stays in force on the stream, so std::dec must come back before the size; last
        // is read only to reach the attachment count.
        if (!(fields >> key >> segment.id >> std::oct >> segment.mode >> std::dec >> segment.bytes >> creator >> last
                >> segment.attachments))
            continue;
        if (creator == pid) segments.push_back(segment);
    }
    return segments;
}

std::unique_ptr<OtherXServer> OtherXServer::Start(
    int depth, const std::string& logPath, std::string& whyNot, const std::vector<std::string>& extraArguments)
{
    std::optional<StartedXvfb> started = StartXvfb("640x480x" + std::to_string(depth), extraArguments, logPath, whyNot);
    if (!started) return nullptr;
    // Owned from here on, so a failed connection below also ends the server, through the
    // destructor.
    std::unique_ptr<OtherXServer> server(new OtherXServer);
    server->server_ = std::move(started->process);
    server->displayName_ = started->displayName;
    // The handler is process-wide, applies to other connections as well, and stays installed after
    // End.
    XSetErrorHandler(ErrorsEndNothing);
    // The predicate keeps the connection it opens, so the successful attempt is the one used
    // later.
    PollUntil([&] { return (server->display_ = XOpenDisplay(server->displayName_.c_str())) != nullptr; }, 10s, 50ms);
    if (!server->display_) {
        whyNot = "cannot connect to Xvfb on " + server->displayName_;
        return nullptr;
    }
    return server;
}

void OtherXServer::End()
{
    // The connection is closed while the server still runs, because Xlib ends the process when it
    // finds a connection broken. Clearing display_ keeps the destructor, which calls End again,
    // from closing it twice.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_) server_->Kill();
}

OtherXServer::~OtherXServer()
{
    End();
}

} // namespace e2e
