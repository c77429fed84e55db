#include "platform/SystemPictureFolder.h"

#include "platform/Environment.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kPicturesKey = "XDG_PICTURES_DIR";

// Reads one line of user-dirs.dirs, which holds shell assignments written by xdg-user-dirs:
// XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path in double quotes, '\' escaping a character.
// Other forms are not valid there and are ignored, as xdg-user-dirs does.
bool ParsePicturesLine(std::string_view line, const std::string& home, std::string& folder)
{
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, kPicturesKey.size()) != kPicturesKey) return false;
    line.remove_prefix(start + kPicturesKey.size());
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    if (line.substr(0, 2) != "=\"") return false;
    line.remove_prefix(2);

    std::string value;
    if (line.substr(0, 5) == "$HOME") {
        line.remove_prefix(5);
        if (!line.empty() && line.front() != '/' && line.front() != '"') return false;
        value = home;
    } else if (line.substr(0, 1) != "/") {
        return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            folder = value;
            return true;
        }
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return false; // no closing quote
}

std::string UserPicturesFolder()
{
    const std::string home = HomeFolder();
    std::string folder = home.empty() ? std::string() : home + "/Pictures";
    if (const std::string config = ConfigHome(); !config.empty()) {
        std::ifstream dirs(config + "/user-dirs.dirs");
        // Later assignments override earlier ones, as in the shell.
        for (std::string line; std::getline(dirs, line);) ParsePicturesLine(line, home, folder);
    }
    return folder;
}

std::string ExecutablePath()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string SamplePictureFolder()
{
    // The kernel reports the executable's canonical path, so the folder above bin/ is a plain
    // lexical step.
    const std::string prefix = FolderOf(FolderOf(ExecutablePath()));
    return (prefix == "/" ? std::string() : prefix) + "/share/glowra/pictures";
}

std::string SystemPictureFolder()
{
    std::string folder = UserPicturesFolder();
    return IsDirectory(folder) ? folder : SamplePictureFolder();
}

} // namespace platform
