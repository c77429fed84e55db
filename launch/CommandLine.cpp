#include "launch/CommandLine.h"

#include <cctype>
#include <charconv>

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine line;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) line.Tail += ' ';
        line.Tail += arguments[i];
    }
    line.Switch = line.Tail.substr(0, 2);
    if (arguments.size() > 2) line.HandleArgument = arguments[2];
    for (char& c : line.HandleArgument)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return line;
}

TStartMode ModeOf(const std::string& switchText)
{
    if (switchText == "/a" || switchText == "/A" || switchText == "-a" || switchText == "-A") return TStartMode::Password;
    if (switchText == "/p" || switchText == "/P" || switchText == "-p" || switchText == "-P") return TStartMode::Preview;
    if (switchText == "/c" || switchText == "/C" || switchText == "-c" || switchText == "-C") return TStartMode::Configuration;
    return TStartMode::Saver;
}

namespace {

std::optional<uint32_t> ReadWindowId(const std::string& text)
{
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    // from_chars would take a sign; an id has none.
    if (first == last || !((*first >= '0' && *first <= '9') || (hex && std::isxdigit(static_cast<unsigned char>(*first)))))
        return std::nullopt;
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(first, last, id, hex ? 16 : 10);
    if (error != std::errc() || end != last || id == 0) return std::nullopt;
    return id;
}

} // namespace

TDaemonWindow DaemonWindowOf(const std::vector<std::string>& arguments, const std::string& windowVariable)
{
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != "--window-id" && arguments[i] != "-window-id") continue;
        const std::string id = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        if (const auto window = ReadWindowId(id)) return {window, std::nullopt};
        return {std::nullopt, id};
    }
    return {ReadWindowId(windowVariable), std::nullopt};
}
