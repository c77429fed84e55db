#pragma once
#include <string>

// The settings live under this key of the store.
inline constexpr const char* kSettingsKey = "Glowra";

// Reads one value of the key as text: the empty text when the store cannot be opened or the value
// is absent or empty; a value that is not text raises "Invalid data type for '%s'".
std::string ReadSetting(const std::string& key, const std::string& name);
