#pragma once

#include <string>

namespace platform {

// The user's home folder: $HOME, else the password database's entry; empty when neither is known.
std::string HomeFolder();

// The base folder for configuration files: $XDG_CONFIG_HOME when it is an absolute path, else
// <home>/.config; empty without a home folder. Read from the environment at each call.
std::string ConfigHome();

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

bool IsDirectory(const std::string& path);

// The program's full path: a name with a slash when it is executable, else the first executable
// of that name in the folders of $PATH (a plain default without it); empty when there is none.
std::string FindProgram(const std::string& program);

} // namespace platform
