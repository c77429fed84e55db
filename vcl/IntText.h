#pragma once
// Whole-number text reading: leading spaces, then a signed decimal number or a hexadecimal one
// introduced by "$", "x", "X", "0x" or "0X" (unsigned digits, taken as signed 32 bits), up to the
// very end of the text.
#include <cstdint>
#include <optional>
#include <string>

namespace vcl {

std::optional<int32_t> TryStrToInt(const std::string& text);
// Strict form: raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
// Form with a default, returned silently when the text does not read.
int32_t StrToIntDef(const std::string& text, int32_t fallback);

} // namespace vcl
