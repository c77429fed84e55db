// The password services over real shared objects named as the system's: which directory of
// stand-ins LD_LIBRARY_PATH names is set per run of this program (see CMakeLists.txt).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/Modules.h"
#include "platform/PasswordServices.h"

namespace {

class PasswordServices : public testing::Test {
protected:
    void SetUp() override
    {
        log_ = std::filesystem::temp_directory_path() / ("glowra-modules-" + std::to_string(getpid()) + ".log");
        std::filesystem::remove(log_);
        setenv("GLOWRA_TEST_MODULE_LOG", log_.c_str(), 1);
    }
    void TearDown() override
    {
        // The platform id is state of the whole process; without this the later tests, which count
        // on the NT family, would see the other one.
        platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_NT);
        std::filesystem::remove(log_);
    }
    // A log that was never written cannot be opened and reads as "", so "nothing was loaded" and
    // "nothing was logged" look the same.
    std::string Log() const
    {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string Stand()
    {
        return std::getenv("GLOWRA_TEST_STAND_INS") ? std::getenv("GLOWRA_TEST_STAND_INS") : "";
    }

    std::filesystem::path log_;
};

TEST_F(PasswordServices, OnLinuxTheCheckAllowsAtOnceWithoutLoadingAnything)
{
    EXPECT_TRUE(platform::VerifyScreenSaverPassword(42));
    EXPECT_EQ(Log(), "");
}

TEST_F(PasswordServices, TheOtherFamilyAsksTheServiceEachTimeAfresh)
{
    platform::SetPlatformIdForTesting(platform::VER_PLATFORM_WIN32_WINDOWS);
    const std::string stand = Stand();
    if (stand == "refusing") {
        EXPECT_FALSE(platform::VerifyScreenSaverPassword(42));
        EXPECT_FALSE(platform::VerifyScreenSaverPassword(43));
        EXPECT_EQ(Log(),
            "load PASSWORD.CPL\nverify 42\nunload PASSWORD.CPL\nload PASSWORD.CPL\nverify 43\nunload PASSWORD.CPL\n");
    } else if (stand == "allowing") {
        EXPECT_TRUE(platform::VerifyScreenSaverPassword(7));
        EXPECT_EQ(Log(), "load PASSWORD.CPL\nverify 7\nunload PASSWORD.CPL\n");
    } else if (stand == "without-entries") {
        EXPECT_TRUE(platform::VerifyScreenSaverPassword(7));
        EXPECT_EQ(Log(), "load PASSWORD.CPL\nunload PASSWORD.CPL\n");
    } else {
        // No stand-in anywhere: the check cannot be asked and allows.
        EXPECT_TRUE(platform::VerifyScreenSaverPassword(7));
        EXPECT_EQ(Log(), "");
    }
}

TEST_F(PasswordServices, TheChangeCallsTheServiceWhenItIsThereWhateverTheFamily)
{
    // The platform id is left at NT here, where the check loads nothing, and yet the change does
    // load its service. The window 0x1a2b is logged in decimal as 6699.
    platform::ChangeScreenSaverPassword(0x1a2b);
    const std::string stand = Stand();
    if (stand == "refusing" || stand == "allowing")
        EXPECT_EQ(Log(), "load MPR.DLL\nchange SCRSAVE 6699\nunload MPR.DLL\n");
    else if (stand == "without-entries") EXPECT_EQ(Log(), "load MPR.DLL\nunload MPR.DLL\n");
    else EXPECT_EQ(Log(), "");
}

TEST(Version, RecordOfTheWrongSizeIsRefused)
{
    platform::OSVERSIONINFOA info;
    // The caller states the size of its record before the call, and a size that does not fit makes
    // the call fail.
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(platform::GetVersionExA(&info));
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(platform::GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, platform::VER_PLATFORM_WIN32_NT);
}

} // namespace
