/*
 * Keeps one key of the settings store open in key_ and moves text values through it. OpenKey has
 * to succeed first: without a key, reads give the empty text and writing a value raises
 * ERegistryException.
 */
#include "vcl/Registry.h"

#include <algorithm>

#include "vcl/Exceptions.h"

namespace vcl {

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    // Dropping the old key first means a failed open leaves none, so later calls cannot reach the
    // previous key by mistake.
    CloseKey();
    // The store is one file: keys exist as soon as they are asked for with full access.
    if (!canCreate) return false;
    const std::string store = platform::SettingsStorePath();
    if (store.empty()) return false;
    if (auto opened = platform::RegistryKey::OpenOrCreate(store, "HKEY_LOCAL_MACHINE\\" + key))
        key_ = std::make_unique<platform::RegistryKey>(std::move(*opened));
    return key_ != nullptr;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    if (!key_) return {};
    const std::optional<platform::RegistryValue> value = key_->Query(name);
    if (!value || value->data.empty()) return {};
    if (value->type != platform::kRegSz && value->type != platform::kRegExpandSz)
        throw ERegistryException("Invalid data type for '" + name + "'");
    // The text ends at the first NUL, or with the data when there is none: the bytes a, b, NUL, c
    // give "ab".
    const auto end = std::find(value->data.begin(), value->data.end(), '\0');
    return std::string(value->data.begin(), end);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    if (!key_ || !key_->Set(name, platform::StringValue(value)))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteStrings(const std::vector<std::pair<std::string, std::string>>& values)
{
    // An empty batch succeeds even with no key open, and values.front() below needs at least one
    // entry.
    if (values.empty()) return;
    std::vector<std::pair<std::string, platform::RegistryValue>> data;
    for (const auto& [name, text] : values) data.emplace_back(name, platform::StringValue(text));
    if (!key_ || !key_->Set(data)) throw ERegistryException("Failed to set data for '" + values.front().first + "'");
}

} // namespace vcl
