/*
 * Receives the one request packet, maps the file whose descriptor came with it, and writes the
 * player's words to the caller.
 */
#include "vcl/picture/metafile/Request.h"

#include "vcl/picture/metafile/RequestMessage.h"

#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl::picture::metafile {

std::optional<TReceived> ReceiveRequest()
{
    TReceived received;
    // recvmsg fills received.request in place through this.
    TRequestMessage message(received.request);
    ssize_t n = -1;
    do {
        n = ::recvmsg(kRequestFd, message.Message(), MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    const cmsghdr* header = message.Descriptor();
    // A closed socket gives n = 0, a failed call -1; both end here.
    if (n != static_cast<ssize_t>(sizeof received.request) || header == nullptr || header->cmsg_level != SOL_SOCKET
        || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != TRequestMessage::kDescriptorLength)
        return std::nullopt;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses length zero, so an empty file keeps null, which differs from MAP_FAILED, and
    // gives an empty span.
    const void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return std::nullopt;
    // The mapping outlives the closed descriptor, so the span stays valid.
    received.bytes = {static_cast<const std::uint8_t*>(mapped), size};
    return received;
}

void Say(const void* word, std::size_t size)
{
    [[maybe_unused]] const ssize_t written = ::write(kWordsFd, word, size);
}

void Say(char word)
{
    Say(&word, 1);
}

} // namespace vcl::picture::metafile
