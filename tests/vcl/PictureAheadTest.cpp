// A picture loaded before anything asks for it, and the first load that asks.
#include <future>

#include <gtest/gtest.h>

#include "tests/support/GuiTest.h"
#include "vcl/PictureWorker.h"

namespace {

using namespace std::chrono_literals;

const vcl::picture::TPlacement kCentred{.fit = std::nullopt, .centredOn = QSize(640, 480)};
const vcl::picture::TPlacement kFilled{.fit = QSize(640, 480), .centredOn = std::nullopt};

class PictureAheadTest : public testing::Test {
protected:
    void SetUp() override
    {
        file_ = testing_support::WritePicture(sandbox_.Folder("pics") / "a.bmp", 30, 20, 0x336699).string();
        other_ = testing_support::WritePicture(sandbox_.Folder("pics") / "b.bmp", 40, 20, 0x336699).string();
    }
    void TearDown() override { vcl::CancelAllPictures(); }

    std::shared_ptr<vcl::TPictureJob> Ahead()
    {
        return vcl::LoadPictureAhead([file = file_] { return std::optional<std::string>(file); }, kCentred);
    }

    testing_support::InProcessHome sandbox_;
    std::string file_, other_;
};

// The first load of the same file, placement and limit takes the job, decoded or not; a load of
// anything else starts its own and drops the one ahead.
TEST_F(PictureAheadTest, TheFirstLoadOfTheSamePictureTakesTheJobAndAnyOtherDropsIt)
{
    struct Case {
        const char* name;
        bool decoded; // whether the load comes once the picture ahead is decoded, or once it is named
        bool samePath;
        vcl::picture::TPlacement placement;
        std::chrono::milliseconds limit;
        bool taken;
    } cases[] = {
        {"the same, named", false, true, kCentred, vcl::picture::kDecodeTimeLimit, true},
        {"the same, decoded", true, true, kCentred, vcl::picture::kDecodeTimeLimit, true},
        {"another file", true, false, kCentred, vcl::picture::kDecodeTimeLimit, false},
        {"another placement", true, true, kFilled, vcl::picture::kDecodeTimeLimit, false},
        {"another limit", true, true, kCentred, 100ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<vcl::TPictureJob> ahead = Ahead();
        if (c.decoded) ASSERT_TRUE(vcl::AwaitPicture(ahead));
        else ASSERT_TRUE(testing_support::PumpUntil([&] { return ahead->Named(); }));
        const std::string path = c.samePath ? file_ : other_;
        const std::shared_ptr<vcl::TPictureJob> job = vcl::LoadPictureInBackground(path, c.placement, c.limit);
        EXPECT_EQ(job == ahead, c.taken);
        EXPECT_EQ(ahead->Cancelled(), !c.taken);
        ASSERT_TRUE(vcl::AwaitPicture(job));
        EXPECT_EQ(job->Path(), path);
        EXPECT_NE(job->Take(), nullptr);
        // Taken once: the next load of the same picture is a job of its own.
        EXPECT_NE(vcl::LoadPictureInBackground(path, c.placement, c.limit), job);
    }
}

// A load that comes while the file ahead is still being chosen cannot know whether it is the same.
TEST_F(PictureAheadTest, ALoadBeforeTheFileIsNamedDropsTheJobAhead)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::shared_ptr<vcl::TPictureJob> ahead = vcl::LoadPictureAhead(
        [released, file = file_] {
            released.wait();
            return std::optional<std::string>(file);
        },
        kCentred);
    const std::shared_ptr<vcl::TPictureJob> job = vcl::LoadPictureInBackground(file_, kCentred);
    EXPECT_NE(job, ahead);
    EXPECT_TRUE(ahead->Cancelled());
    release.set_value();
    ASSERT_TRUE(vcl::AwaitPicture(job));
    EXPECT_NE(job->Take(), nullptr);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return ahead->Done(); }));
    EXPECT_FALSE(ahead->Named());
}

// No file to choose: the job ends, cancelled, and nothing is taken from it.
TEST_F(PictureAheadTest, NoFileChosenEndsTheJobCancelled)
{
    const std::shared_ptr<vcl::TPictureJob> ahead =
        vcl::LoadPictureAhead([] { return std::optional<std::string>(); }, kCentred);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return ahead->Done(); }));
    EXPECT_TRUE(ahead->Cancelled());
    EXPECT_FALSE(ahead->Named());
    EXPECT_NE(vcl::LoadPictureInBackground(file_, kCentred), ahead);
}

} // namespace
