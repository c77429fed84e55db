#pragma once
// The message that carries a request and its file's descriptor from the caller to a player, as
// sendmsg fills it and recvmsg reads it: one layout for both sides.
#include "vcl/picture/metafile/Protocol.h"

#include <sys/socket.h>

namespace vcl::picture::metafile {

class TRequestMessage {
public:
    explicit TRequestMessage(TRequest& request) : part_{&request, sizeof request}
    {
        message_.msg_iov = &part_;
        message_.msg_iovlen = 1;
        message_.msg_control = control_;
        message_.msg_controllen = sizeof control_;
    }
    // The message points into itself.
    TRequestMessage(const TRequestMessage&) = delete;
    TRequestMessage& operator=(const TRequestMessage&) = delete;

    msghdr* Message() { return &message_; }
    // The header of the one descriptor, once the message is filled or received; null when none came.
    cmsghdr* Descriptor() { return CMSG_FIRSTHDR(&message_); }
    static constexpr socklen_t kDescriptorLength = CMSG_LEN(sizeof(int));

private:
    iovec part_;
    alignas(cmsghdr) char control_[CMSG_SPACE(sizeof(int))] = {};
    msghdr message_{};
};

} // namespace vcl::picture::metafile
