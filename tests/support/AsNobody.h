#pragma once
// Checks that need a user other than root (file modes and process limits do not bind root) run
// as nobody, in a child of the test program.
#include <filesystem>
#include <map>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Runs the DISABLED_ test named by filter of this program as nobody, in a child with these
// variables set and its home, configuration and runtime folders under sandboxRoot, which is given
// to nobody. Skips when it cannot.
inline void RunAsNobody(const std::filesystem::path& sandboxRoot, const std::string& filter,
    const std::map<std::string, std::string>& environment)
{
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed to drop root";
    const uid_t nobody = 65534;
    std::filesystem::create_directory(sandboxRoot / "runtime");
    std::filesystem::permissions(sandboxRoot / "runtime", std::filesystem::perms::owner_all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandboxRoot))
        ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
    ASSERT_EQ(chown(sandboxRoot.c_str(), nobody, nobody), 0);
    std::filesystem::permissions(sandboxRoot,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string filterOption = "--gtest_filter=" + filter;
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        setenv("HOME", sandboxRoot.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (sandboxRoot / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (sandboxRoot / "runtime").c_str(), 1);
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
            filterOption.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << filter << " failed as nobody; run it alone to see why";
}
