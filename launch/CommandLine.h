#pragma once
// What the entry reads of the command line.
#include <string>
#include <vector>

enum class TStartMode { Password, Preview, Configuration, Saver };

struct TCommandLine {
    std::string Tail; // the arguments after the program name, joined by single spaces
    std::string Switch; // the first two characters of the tail
    std::string HandleArgument; // argument 2, letters a to z upper-cased; empty when missing
};

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments);
// The mode table, first match wins; only the switch decides.
TStartMode ModeOf(const std::string& switchText);
