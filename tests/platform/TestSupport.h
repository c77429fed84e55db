#pragma once

#include <string>
#include <sys/types.h>

#include "tests/support/TempFolder.h"

namespace platform::test {

using testing_support::TempFolder;

// Sets (or, with nullptr, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// File modes do not bind root, so tests of refused access run their checks as nobody.
bool RunningAsRoot();
constexpr uid_t kNobody = 65534;

// Runs the test suite.name of this binary (a DISABLED_ one) in a child process, as nobody when the
// tests run as root, with GLOWRA_CHILD_ARG set to argument. True when exactly that test ran and
// passed; output receives what the child printed.
bool RunChildTest(const std::string& testName, const std::string& argument, std::string& output);

// The argument given to a child test.
std::string ChildArgument();

} // namespace platform::test
