#pragma once
// What a screen-saver daemon and its saver agree on, all of it: how the daemon names the window the
// saver draws in (an option, or an environment variable for "--root"), the window's size as it
// changes and its end, and SIGTERM as the end of the saver.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/XConnection.h"

namespace platform {

// Set by the daemon to the id of its window; "--root" and "-root" add nothing to it.
inline constexpr const char* kDaemonWindowVariable = "XSCREENSAVER_WINDOW";

// The window the daemon gives the saver: "--window-id <id>" or "-window-id <id>" anywhere among the
// arguments, else the variable (passed here as its text, empty when unset). An id is decimal or
// "0x" hexadecimal, the whole text, non-zero and within 32 bits.
struct DaemonRequest {
    std::optional<uint32_t> Window;
    // The option was given but its id is missing (the empty text) or does not read: the daemon
    // meant a window that cannot be found, so no saver of any kind may start. An unreadable
    // variable, which a shell may have inherited, names no window and asks for nothing.
    std::optional<std::string> UnreadableId;

    bool operator==(const DaemonRequest&) const = default;
};
DaemonRequest ReadDaemonRequest(const std::vector<std::string>& arguments, const std::string& windowVariable);
// Why the saver does not start for an unreadable id, in one line.
std::string UnreadableWindowIdMessage(const std::string& id);

// The daemon's window: its size, followed as it changes, and its end. Uses a connection of its own.
class DaemonWindow {
public:
    explicit DaemonWindow(uint32_t window);

    // False once the window is destroyed or the connection lost, and from the start when the id
    // names no window or the display cannot be reached.
    bool Exists() const { return exists_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Readable when the window system has news of the window; -1 when it does not exist.
    int Descriptor() const;
    // Takes in the news; true when the size changed or the window went away.
    bool Update();

private:
    XConnection connection_;
    uint32_t window_ = 0;
    bool exists_ = false;
    int width_ = 0;
    int height_ = 0;
};

// The signals that end a saver from outside (SIGTERM from a daemon or an idle manager, SIGINT from a
// terminal, SIGHUP from a session that ends) turned into something an event loop can wait for: a
// descriptor that becomes readable once one of them has arrived. Installs the handlers once; later
// calls return the same descriptor. -1 when no pipe could be made, in which case the signals keep
// their default actions.
int WatchEndSignals();
// Empties the descriptor after the event loop saw it readable.
void AcknowledgeEndSignals();

} // namespace platform
