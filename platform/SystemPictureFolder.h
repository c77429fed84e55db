#pragma once

#include <string>

namespace platform {

// The fall-back picture folder: the user's Pictures folder (XDG_PICTURES_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, default $HOME/Pictures) when it is a directory, else the sample
// pictures installed with the program, <executable's folder>/../share/glowra/pictures.
std::string SystemPictureFolder();

// <executable's folder>/../share/glowra/pictures, with the ".." resolved; the build tree has the
// same layout as an installation.
std::string SamplePictureFolder();

} // namespace platform
