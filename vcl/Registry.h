#pragma once
// Access to one key of the settings store, opened for full access.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SettingsStore.h"
#include "vcl/Classes.h"

namespace vcl {

enum class HKEY { HKEY_LOCAL_MACHINE };

class TRegistry : public TObject {
public:
    ~TRegistry() override { CloseKey(); }
    void SetRootKey(HKEY root) { root_ = root; }
    // Opens the key below the root with full access, creating it when allowed; false when the
    // store cannot be opened so.
    bool OpenKey(const std::string& key, bool canCreate);
    // The text of a string value; the empty text when the key is not open or the value is absent or
    // has no data. A value of another type raises ERegistryException "Invalid data type for '%s'".
    std::string ReadString(const std::string& name) const;
    // Raises ERegistryException "Failed to set data for '%s'" when the write fails.
    void WriteString(const std::string& name, const std::string& value);
    // The values in one replace of the store: all written or none. A failure raises the error of
    // WriteString naming the first value, the one a write in turn would have failed on first.
    void WriteStrings(const std::vector<std::pair<std::string, std::string>>& values);
    void CloseKey() { key_.reset(); }

private:
    HKEY root_ = HKEY::HKEY_LOCAL_MACHINE;
    std::unique_ptr<platform::RegistryKey> key_;
};

} // namespace vcl
