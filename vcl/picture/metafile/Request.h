#pragma once
// The player's side of its request (see Protocol.h), received inside the sandbox.
#include "vcl/picture/metafile/Protocol.h"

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

} // namespace vcl::picture::metafile
