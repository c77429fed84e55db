// The picture workers where no thread can start, the user's process limit reached: the job fails
// with the reason and is told as any failed job, and nothing waits for a worker that never started.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/AsNobody.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempFolder.h"
#include "vcl/Exceptions.h"
#include "vcl/PictureWorker.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSandboxVariable = "GLOWRA_WORKERS_SANDBOX";

// The workers start as jobs come, so the check needs a process in which none has started yet; and
// the limit binds any user but root. Hence a child, as nobody.
TEST(PictureWorkersTest, AJobThatNoWorkerCanTakeFailsWithTheReason)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the check as nobody in a process of its own";
    const testing_support::TempFolder sandbox("glowra-workers");
    RunAsNobody(
        sandbox.Path(), "PictureWorkersAsNobody.DISABLED_NoThreadCanStart", {{kSandboxVariable, sandbox.Path()}});
}

// Runs only in the child of the test above (disabled, so that it is not run on its own).
TEST(PictureWorkersAsNobody, DISABLED_NoThreadCanStart)
{
    const char* root = std::getenv(kSandboxVariable);
    if (!root) GTEST_SKIP() << "runs as a child of PictureWorkersTest.AJobThatNoWorkerCanTakeFailsWithTheReason";
    ASSERT_NE(geteuid(), 0u);
    const std::string path =
        testing_support::WritePicture(std::filesystem::path(root) / "red.bmp", 40, 30, 0xFF0000).string();
    rlimit limits{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limits), 0);
    const rlimit none{0, limits.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);

    std::shared_ptr<vcl::TPictureJob> job;
    bool told = false;
    EXPECT_NO_THROW({
        job = vcl::LoadPictureInBackground(path);
        vcl::WhenPictureDone(job, [&] { told = true; });
    });
    const bool waited = job && testing_support::PumpUntil([&] { return told; }, 5s);
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &limits), 0);
    ASSERT_TRUE(waited) << "the job waits for a worker that never started";
    try {
        job->Take();
        ADD_FAILURE() << "the job has a picture";
    } catch (const vcl::Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot start a thread: Resource temporarily unavailable");
    }

    // Once threads can start again, so do the workers.
    EXPECT_TRUE(vcl::LoadPictureResponsively(path));
}

} // namespace
