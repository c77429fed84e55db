#pragma once
// What the entry reads of the command line.
#include <string>
#include <vector>

#include "main/ShowOptions.h"

enum class TStartMode { Password, Preview, Configuration, Saver };

struct TCommandLine {
    std::string Tail; // the arguments after the program name, joined by single spaces
    std::string Switch; // the first two characters of the tail
    std::string HandleArgument; // argument 2, letters a to z upper-cased; empty when missing
    // "--subfolders", "--all-formats" and "--every-monitor", each a whole argument anywhere after
    // the program name. They leave the switch alone: "--subfolders /c" is the saver, as
    // "--window-id 5 /c" is, and "/c --subfolders" the configuration with sub-folders. Only the
    // double-dash spelling counts, since "-a..." written first is the password switch.
    TShowOptions Options;
};

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments);
// The mode table, first match wins; only the switch decides.
TStartMode ModeOf(const std::string& switchText);
