#pragma once
// A slide-show window built as the program builds it, in a private home with its own store and
// picture folder.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "main/Main.h"
#include "main/Random.h"
#include "tests/support/GuiTest.h"
#include "vcl/Application.h"

// File modes do not bind root: a check of refused access runs as nobody, in a child that runs the
// DISABLED_ test named by filter of this program with these variables set. Skips when it cannot.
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

class MainFormTest : public testing::Test {
protected:
    void SetUp() override { testing_support::TakeShownErrors(); }
    void TearDown() override
    {
        delete MainForm;
        MainForm = nullptr;
        SlideIndex = 0;
        MouseMoveCount = 0;
        testing_support::TakeShownErrors();
    }

    // A picture folder holding solid bitmaps named and sized as given.
    std::filesystem::path Pictures(
        const std::vector<std::tuple<std::string, int, int>>& files, const std::string& name = "pics") const
    {
        auto folder = sandbox.Folder(name);
        for (const auto& [file, width, height] : files)
            testing_support::WritePicture(folder / file, width, height, 0x336699);
        return folder;
    }

    // Stores these settings (value lines as in the store file) and creates the window, whose first
    // slide is then shown or reported.
    void Create(const std::vector<std::string>& settings = {})
    {
        if (!settings.empty()) sandbox.WriteStore(settings);
        vcl::Application->CreateForm(MainForm);
        AwaitSlide();
    }

    // A tick, as the slide timer gives it, and the wait for its picture to be shown or reported.
    // What the tick throws at once (an index out of bounds, a failure found while the picture was
    // prepared) leaves this call.
    static void Tick()
    {
        MainForm->Timer1Timer(MainForm);
        AwaitSlide();
    }

    // The picture the last tick asked for is shown, or its failure reported.
    static void AwaitSlide()
    {
        ASSERT_TRUE(testing_support::PumpUntil([] { return !MainForm || !MainForm->SlideWaiting(); }));
    }

    static std::string PathSetting(const std::filesystem::path& folder)
    {
        return "\"Path\"=\"" + folder.string() + "\"";
    }

    // The size of the picture on show, which tells the test files apart.
    static std::pair<int, int> ShownSize()
    {
        return {MainForm->Image1->Picture().Width(), MainForm->Image1->Picture().Height()};
    }

    testing_support::InProcessHome sandbox;
};
