#pragma once
// A connection to the X server that $DISPLAY names, made before Qt connects to learn whether the
// server answers (Qt ends the process with a fatal error when it cannot), and to be kept until
// Qt's connection is up: a server that resets when its last client leaves would otherwise be
// resetting just as Qt arrives, and turn it away. It sets no Xlib error handlers: Qt's must hold.
// Xlib stays inside DisplayProbe.cpp.
#include <string>

struct _XDisplay;

namespace platform {

class TDisplayProbe {
public:
    TDisplayProbe();
    ~TDisplayProbe();
    TDisplayProbe(const TDisplayProbe&) = delete;
    TDisplayProbe& operator=(const TDisplayProbe&) = delete;

    bool Answers() const { return display_ != nullptr; }
    // The desktop's accessibility bus as the display advertises it (the root window's AT_SPI_BUS,
    // set by the accessibility bus launcher); empty when it does not.
    std::string AccessibilityBus() const;

private:
    _XDisplay* display_;
};

} // namespace platform
