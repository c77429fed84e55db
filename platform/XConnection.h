#pragma once
// A connection of our own to the X display that $DISPLAY names, for windows that belong to other
// programs and may go at any moment. Its errors are expected: they end nothing and are only noted,
// and a lost connection is noted instead of ending the process. Connections that are not ours
// (Qt's, say) keep the handlers they had.
#include <functional>

struct _XDisplay;

namespace platform {

class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* Display() const { return display_; }
    // Open and not lost.
    bool Usable() const { return display_ && !lost_; }
    bool Lost() const { return lost_; }
    int Descriptor() const;

    // Makes request (true when Xlib took it) and waits for the server's answer: false when the
    // request was refused, raised an error or the connection is lost.
    bool Succeeds(const std::function<bool()>& request);

private:
    friend struct XConnectionHandlers;

    _XDisplay* display_ = nullptr;
    bool lost_ = false;
    bool failed_ = false;
};

} // namespace platform
