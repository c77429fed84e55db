// The connections of a process to an X server, as the server's X-Resource extension tells them.
// Xlib's internals, which a request of an extension without a client library needs, stay here.
#include "tests/e2e/HostWindows.h"

#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>

#include <vector>

namespace e2e {

// Xlib's request macros name the display dpy.
std::optional<int> ConnectionsOf(Display* dpy, pid_t pid)
{
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(dpy, XRES_NAME, &opcode, &firstEvent, &firstError)) return std::nullopt;

    LockDisplay(dpy);
    xXResQueryClientIdsReq* request = nullptr;
    GetReqExtra(XResQueryClientIds, sz_xXResClientIdSpec, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->XResReqType = X_XResQueryClientIds;
    request->numSpecs = 1;
    auto* wanted = reinterpret_cast<xXResClientIdSpec*>(request + 1);
    wanted->client = 0; // every client
    wanted->mask = X_XResLocalClientPIDMask;
    xXResQueryClientIdsReply reply{};
    std::optional<int> count;
    if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
        // Each id: the client, the kind of id, its length in bytes, then the id itself.
        std::vector<CARD32> words(reply.length);
        _XRead(dpy, reinterpret_cast<char*>(words.data()), static_cast<long>(words.size() * 4));
        count = 0;
        size_t at = 0;
        for (CARD32 id = 0; id < reply.numIds && at + 3 <= words.size(); ++id) {
            const CARD32 kind = words[at + 1];
            const size_t length = words[at + 2] / 4;
            at += 3;
            if (kind == X_XResLocalClientPIDMask && length == 1 && at < words.size()
                && words[at] == static_cast<CARD32>(pid))
                ++*count;
            at += length;
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return count;
}

} // namespace e2e
