#pragma once
// The player's side of its request (see Protocol.h), received inside the sandbox, and of its words.
#include "vcl/picture/metafile/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vcl::picture::metafile {

struct TReceived {
    TRequest request;
    std::span<const std::uint8_t> bytes; // the file's, mapped read-only
};

// Waits for the request; none when the caller ended first or sent something else.
std::optional<TReceived> ReceiveRequest();

// Says a word of the protocol to the caller, in one write (a pipe keeps a write of this size whole).
void Say(const void* word, std::size_t size);
void Say(char word);

} // namespace vcl::picture::metafile
