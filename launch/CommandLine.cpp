/*
 * Joins the arguments into one tail whose first two characters choose the start mode, and scans
 * the separate arguments for whole-word options.
 */
#include "launch/CommandLine.h"

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine line;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) line.Tail += ' ';
        line.Tail += arguments[i];
    }
    // "/c:1234" gives "/c"; an empty tail gives an empty switch, which ModeOf takes as the saver.
    line.Switch = line.Tail.substr(0, 2);
    if (arguments.size() > 2) line.HandleArgument = arguments[2];
    // Works on ASCII letters alone, whatever the locale: "0x1f" becomes "0X1F".
    for (char& c : line.HandleArgument)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--subfolders") line.Options.SubFolders = true;
        if (arguments[i] == "--all-formats") line.Options.AllFormats = true;
        if (arguments[i] == "--every-monitor") line.Options.EveryMonitor = true;
    }
    return line;
}

TStartMode ModeOf(const std::string& switchText)
{
    if (switchText == "/a" || switchText == "/A" || switchText == "-a" || switchText == "-A")
        return TStartMode::Password;
    if (switchText == "/p" || switchText == "/P" || switchText == "-p" || switchText == "-P")
        return TStartMode::Preview;
    if (switchText == "/c" || switchText == "/C" || switchText == "-c" || switchText == "-C")
        return TStartMode::Configuration;
    return TStartMode::Saver;
}
