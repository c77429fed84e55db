#pragma once
// What the entry reads of the command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TStartMode { Password, Preview, Configuration, Saver };

struct TCommandLine {
    std::string Tail;            // the arguments after the program name, joined by single spaces
    std::string Switch;          // the first two characters of the tail
    std::string HandleArgument;  // argument 2, letters a to z upper-cased; empty when missing
};

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments);
// The mode table, first match wins; only the switch decides.
TStartMode ModeOf(const std::string& switchText);

// The window a screen-saver daemon gives the saver to draw in: "--window-id <id>" or
// "-window-id <id>" anywhere among the arguments, else the daemon's environment variable
// (XSCREENSAVER_WINDOW, passed here as its text, empty when unset). An id is decimal or "0x"
// hexadecimal, the whole text, non-zero and within 32 bits. "--root" and "-root" need nothing: the
// variable already names the daemon's window.
struct TDaemonWindow {
    std::optional<uint32_t> Window;
    // The option was given but its id is missing (the empty text) or does not read: the daemon
    // meant a window that cannot be found, so no saver of any kind may start. An unreadable
    // variable, which a shell may have inherited, names no window and asks for nothing.
    std::optional<std::string> UnreadableId;

    bool operator==(const TDaemonWindow&) const = default;
};
TDaemonWindow DaemonWindowOf(const std::vector<std::string>& arguments, const std::string& windowVariable);
