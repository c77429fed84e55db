/*
 * Helpers for the platform tests: scoped environment changes, whole-file reading and writing, and
 * running a single test in a child process. RunChildTest starts this same executable again with a
 * filter, without root rights if it has them, and passes its argument in an environment variable
 * that ChildArgument reads on the other side.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace platform::test {
namespace {

std::string SelfExecutable()
{
    return fs::read_symlink("/proc/self/exe").string();
}

} // namespace

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    const char* old = std::getenv(name);
    // Kept apart from the value, so a variable that was set but empty is restored as empty and not
    // removed.
    hadOld_ = old != nullptr;
    // Copied before setenv or unsetenv, which may invalidate the pointer from getenv.
    if (old) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (hadOld_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of this statement, so the content can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

std::string ChildArgument()
{
    const char* argument = std::getenv("GLOWRA_CHILD_ARG");
    return argument ? argument : "";
}

// Child output is appended to whatever the output parameter already holds, and is there for a
// failed run too.
bool RunChildTest(const std::string& testName, const std::string& argument, std::string& output)
{
    // The build folder may be closed to nobody: run a copy from a folder everyone can enter.
    TempFolder copyFolder("glowra-test", "/tmp");
    std::string executable = SelfExecutable();
    std::vector<std::string> args;
    if (RunningAsRoot()) {
        chmod(copyFolder.Path().c_str(), 0755);
        const std::string copy = copyFolder / "platform_tests";
        fs::copy_file(executable, copy);
        executable = copy;
        args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    args.insert(args.end(), {executable, "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName});

    int pipeFds[2];
    // Both pipe ends close on exec, but the dup2 copies in the child don't inherit that flag and
    // stay open as its stdout and stderr.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        setenv("GLOWRA_CHILD_ARG", argument.c_str(), 1);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails; _exit avoids flushing stdio buffers and running exit
        // handlers inherited from the parent.
        _exit(127);
    }
    // While the parent holds a write end, read would never report end of file.
    close(pipeFds[1]);
    char buffer[4096];
    // Drained before waitpid, because a child blocked on a full pipe would never exit.
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(count));
    close(pipeFds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return false;
    // A filter that matched nothing also exits 0: insist on one test run and passed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

} // namespace platform::test
