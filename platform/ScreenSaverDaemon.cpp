/*
 * Settles which window a saver draws in, follows that window through X, and turns the signals that
 * end a saver into a readable descriptor. The id that ReadDaemonRequest accepts is what
 * DaemonWindow takes; its constructor asks for structure events, and Update reads them once
 * Descriptor becomes readable. The signal half is separate: WatchEndSignals makes a pipe and
 * installs OnTerminate, which writes to it, and AcknowledgeEndSignals empties it. These three
 * share pipeEnds, so the pipe must exist before a handler can run.
 */
#include "platform/ScreenSaverDaemon.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <charconv>
#include <iterator>

#include "platform/Ascii.h"

namespace platform {
namespace {

std::optional<uint32_t> ReadWindowId(const std::string& text)
{
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    // Empty text and a bare "0x" end here, before *first is read.
    if (first == last) return std::nullopt;
    // from_chars would take a sign; an id has none.
    const bool leadingDigit = hex ? HexDigitValue(*first) >= 0 : *first >= '0' && *first <= '9';
    if (!leadingDigit) return std::nullopt;
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(first, last, id, hex ? 16 : 10);
    // "12ab" stops at the 'a', so end differs from last; 4294967296 gives a range error.
    if (error != std::errc() || end != last || id == 0) return std::nullopt;
    return id;
}

// Read end, then write end; a read end of 0 or more also marks the handlers as installed.
int pipeEnds[2] = {-1, -1};

// Only async-signal-safe calls here: one write to a non-blocking pipe, errno kept for the code
// the signal interrupted. A full pipe already says what one more byte would.
void OnTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

DaemonRequest ReadDaemonRequest(const std::vector<std::string>& arguments, const std::string& windowVariable)
{
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != "--window-id" && arguments[i] != "-window-id") continue;
        const std::string id = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        // The first option found decides: even when its id does not read, the variable is not
        // consulted.
        if (const auto window = ReadWindowId(id)) return {window, std::nullopt};
        return {std::nullopt, id};
    }
    return {ReadWindowId(windowVariable), std::nullopt};
}

std::string UnreadableWindowIdMessage(const std::string& id)
{
    if (id.empty()) return "--window-id needs a window id; the saver does not start";
    return "'" + id
           + "' is not a window id (decimal or 0x hexadecimal, not 0, within 32 bits); the saver does not start";
}

DaemonWindow::DaemonWindow(uint32_t window) : window_(window)
{
    Display* display = connection_.Display();
    XWindowAttributes attributes;
    exists_ = connection_.Succeeds([&] {
        return XGetWindowAttributes(display, window_, &attributes) != 0
               && XSelectInput(display, window_, StructureNotifyMask) != 0;
    });
    // attributes is filled only when the query succeeded.
    if (exists_) {
        width_ = attributes.width;
        height_ = attributes.height;
    }
}

int DaemonWindow::Descriptor() const
{
    return exists_ ? connection_.Descriptor() : -1;
}

bool DaemonWindow::Update()
{
    Display* display = connection_.Display();
    bool changed = false;
    // Empties Xlib's queue, since events already taken off the socket no longer make the
    // descriptor readable. Checking XPending first keeps XNextEvent from blocking.
    while (exists_ && !connection_.Lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            exists_ = false;
            changed = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_
                   && (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            // Stays true for the whole batch: 800 to 900 and back to 800 still reports a change.
            changed = true;
        }
    }
    // With the server gone the window is gone too.
    if (exists_ && connection_.Lost()) {
        exists_ = false;
        changed = true;
    }
    return changed;
}

int WatchEndSignals()
{
    if (pipeEnds[0] >= 0) return pipeEnds[0];
    // O_NONBLOCK serves both ends: the handler cannot stall on a full pipe, nor the emptying read
    // on an empty one.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction before[std::size(kEndSignals)]{};
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (sigaction(kEndSignals[i], &action, &before[i]) == 0) continue;
        // All or none: a signal left to its default action must not find a half-watched saver.
        while (i-- > 0) sigaction(kEndSignals[i], &before[i], nullptr);
        // Closed only after the earlier actions are restored, so no handler writes to a closed
        // descriptor.
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return -1;
    }
    return pipeEnds[0];
}

void AcknowledgeEndSignals()
{
    char bytes[64];
    while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {}
}

} // namespace platform
