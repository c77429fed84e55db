#pragma once
// The one temporary folder of the tests: made fresh, removed with everything in it at the end of
// its scope, even where a test took its rights away.
#include <string>

namespace testing_support {

class TempFolder {
public:
    // A new folder prefix-XXXXXX under under (by default the system's temporary folder: TMPDIR, else
    // /tmp); throws when it cannot be made.
    explicit TempFolder(const std::string& prefix = "glowra-test", const std::string& under = SystemTempFolder());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Leaves the folder behind at the end, for a person to look into.
    void Keep() { keep_ = true; }

    static std::string SystemTempFolder();

private:
    std::string path_;
    bool keep_ = false;
};

} // namespace testing_support
