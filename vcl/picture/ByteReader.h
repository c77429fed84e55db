#pragma once
// Bounds-checked little-endian reads over a picture file's bytes. Every read outside the bytes
// throws EInvalidGraphic with the format's message, so a decoder never walks past the end of
// its input whatever a header claims.
#include "vcl/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vcl::picture {

class TByteReader {
public:
    TByteReader(std::span<const std::uint8_t> bytes, const char* invalidMessage)
        : bytes_(bytes), invalidMessage_(invalidMessage)
    {}

    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    const char* InvalidMessage() const { return invalidMessage_; }

    // Offsets and lengths are 64-bit so that header fields added together cannot wrap.
    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    void Require(bool condition) const
    {
        if (!condition) throw EInvalidGraphic(invalidMessage_);
    }
    std::span<const std::uint8_t> Slice(std::uint64_t offset, std::uint64_t length) const
    {
        Require(Has(offset, length));
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    std::uint8_t U8(std::uint64_t offset) const { return Slice(offset, 1)[0]; }
    std::uint16_t U16(std::uint64_t offset) const
    {
        auto b = Slice(offset, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32(std::uint64_t offset) const
    {
        auto b = Slice(offset, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
               | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

private:
    std::span<const std::uint8_t> bytes_;
    const char* invalidMessage_;
};

} // namespace vcl::picture
