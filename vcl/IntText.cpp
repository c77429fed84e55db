/*
 * Reads whole numbers in one forward pass. TryStrToInt skips spaces and picks the hexadecimal or
 * decimal reader by prefix; the strict and default forms only differ in how they treat its empty
 * result.
 */
#include "vcl/IntText.h"

#include "platform/Ascii.h"
#include "vcl/Exceptions.h"

namespace vcl {

namespace {

std::optional<int32_t> ReadHex(const std::string& text, size_t i)
{
    if (i == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = platform::HexDigitValue(text[i]);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
        // Checking after each digit keeps the next multiplication far from 64-bit overflow.
        // "FFFFFFFF" passes and becomes -1; "100000000" is refused.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ReadDecimal(const std::string& text, size_t i)
{
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // One above INT32_MAX is let through because the sign is applied later: "-2147483648"
        // reads, while the unsigned "2147483648" fails the check below.
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

std::optional<int32_t> TryStrToInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // A sign is not skipped here, so "-$10" goes to ReadDecimal and is refused at the "$".
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) return ReadHex(text, i + 1);
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        return ReadHex(text, i + 2);
    return ReadDecimal(text, i);
}

int32_t StrToInt(const std::string& text)
{
    if (const auto value = TryStrToInt(text)) return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

int32_t StrToIntDef(const std::string& text, int32_t fallback)
{
    return TryStrToInt(text).value_or(fallback);
}

} // namespace vcl
