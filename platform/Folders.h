#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// folder + "/" + name, always: at the root this gives "//name", which Linux accepts.
std::string JoinPath(const std::string& folder, const std::string& name);

// Resolves a folder (relative paths against the current directory) to the form in which the system
// reports a current directory: absolute, canonical, no trailing separator except the root "/".
// Fails with errno when it does not exist, is not a directory or cannot be entered.
bool ResolveFolder(const std::string& path, std::string& out, int& error);

// True when name matches the wildcard pattern ('*' any run of bytes, '?' one byte), ASCII letters
// compared without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The sorted-list order: ASCII case folded, ties broken by byte order; independent of the locale.
bool NameOrderLess(std::string_view a, std::string_view b);

// Lists the bare names of the plain files of folder (links to plain files included; hidden names,
// starting with ".", and everything else left out) that match the ";"-separated patterns of mask,
// used exactly as written. A name matched by two patterns is listed twice. Sorted by NameOrderLess.
// A folder that can be entered but not read lists nothing. On failure names is left as it was and
// error holds errno.
bool ListFolder(const std::string& folder, const std::string& mask, std::vector<std::string>& names, int& error);

} // namespace platform
