// Dispatch by extension and the failures that come before any decoding.
#include "PictureFixtures.h"

#include "tools/CraftedPictures.h"
#include "vcl/Exceptions.h"
#include "vcl/picture/Budget.h"
#include "vcl/picture/Decoders.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <jerror.h>

namespace glowra::test {
namespace {

TEST(PictureLoader, UnknownExtensionsAreRefusedBeforeTheFileIsOpened)
{
    // None of these files exist: the extension alone decides, so no "Cannot open file".
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/nonexistent/arrow.cur", "cur"},
        {"/nonexistent/ARROW.CUR", "CUR"},
        {"/nonexistent/readme", ""},
        {"/nonexistent/trailing.", ""},
        {"/nonexistent/album.jpg/readme", ""}, // the dot of a folder is not the file's
        {"/nonexistent/photo.jpg.gz", "gz"},
        {"/nonexistent/picture.png", "png"},
        {"/nonexistent/drawing.emz", "emz"},
        {"relative.gif", "gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THROW(vcl::LoadGraphicFromFile(c.path), vcl::EInvalidGraphic);
        EXPECT_EQ(LoadMessage(c.path), std::string("Unknown picture file extension (.") + c.extension + ")");
    }
}

TEST(PictureLoader, KnownExtensionsInAnyCaseReachTheirDecoder)
{
    TempFolder folder;
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(QColor(Qt::red));
    const TBytes jpeg = EncodeJpeg(red);
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.JpEg"}) {
        SCOPED_TRACE(name);
        const auto graphic = vcl::LoadGraphicFromFile(WriteBytes(folder / name, jpeg));
        EXPECT_EQ(graphic->Width(), 4);
        EXPECT_EQ(graphic->Height(), 2);
    }
    // Garbage under each known extension reaches that extension's decoder and its message.
    const TBytes garbage(64, 0x20);
    EXPECT_EQ(LoadMessage(WriteBytes(folder / "e.BMP", garbage)), "Bitmap image is not valid");
    EXPECT_EQ(LoadMessage(WriteBytes(folder / "f.Ico", garbage)), "Icon image is not valid");
    EXPECT_EQ(LoadMessage(WriteBytes(folder / "h.EMF", garbage)), "Metafile is not valid");
    EXPECT_EQ(LoadMessage(WriteBytes(folder / "i.Wmf", garbage)), "Metafile is not valid");
    EXPECT_THROW(vcl::LoadGraphicFromFile(WriteBytes(folder / "g.JPEG", garbage)), vcl::EJPEG);
}

TEST(PictureLoader, FilesThatCannotBeOpenedGiveThePathAsGiven)
{
    TempFolder folder;
    // Only regular files are pictures: a folder, a device and a pipe (which must not block the
    // slide show waiting for a writer) cannot be opened as one.
    std::filesystem::create_directory(folder / "folder.bmp");
    std::filesystem::create_symlink("/dev/null", folder / "device.bmp");
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    for (const std::string& path : {folder / "missing.jpg", std::string("missing-relative.ico"), folder / "folder.bmp",
             folder / "device.bmp", folder / "pipe.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(vcl::LoadGraphicFromFile(path), vcl::EFOpenError);
        EXPECT_EQ(LoadMessage(path), "Cannot open file " + path);
    }
}

TEST(PictureLoader, UnreadableFileCannotBeOpened)
{
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads files without permission";
    TempFolder folder;
    const std::string path = WriteBytes(folder / "locked.bmp", TBytes(100, 0));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(LoadMessage(path), "Cannot open file " + path);
}

TBytes ToBytes(const crafted::Bytes& bytes)
{
    return TBytes(bytes.begin(), bytes.end());
}

// The message a load gives within this budget, and how long it took.
std::pair<std::string, std::chrono::milliseconds> TimedLoad(
    const std::string& path, const vcl::picture::TBudget& budget)
{
    const auto start = std::chrono::steady_clock::now();
    std::string message = "(loaded)";
    try {
        vcl::picture::TDecodeOptions options;
        options.budget = budget;
        vcl::LoadGraphicFromFile(path, options);
    } catch (const vcl::Exception& error) {
        message = error.Message();
    }
    return {message, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

const std::string kTooMuchWork = "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG);

// A kilobyte that declares a picture of a quarter of a gigapixel: decoding it whole takes seconds
// and a gigabyte, so the decode gives up at its time limit with the format's message.
TEST(PictureLoader, CraftedPicturesAreRefusedAtTheTimeLimit)
{
    TempFolder folder;
    const struct {
        const char* name;
        TBytes bytes;
        std::string message;
    } cases[] = {
        {"end-only.bmp", ToBytes(crafted::EndOnlyRle8Bitmap(16384, 16384)), vcl::picture::kBitmapInvalid},
        {"cut-short.jpg", ToBytes(crafted::CutShortJpeg(16384, 16384)), kTooMuchWork},
        {"many-scans.jpg", ToBytes(crafted::ManyScanProgressiveJpeg(8192, 8192, 999)), kTooMuchWork},
    };
    constexpr std::chrono::milliseconds kLimit{150};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [message, took] =
            TimedLoad(WriteBytes(folder / c.name, c.bytes), vcl::picture::TBudget::Within(kLimit));
        EXPECT_EQ(message, c.message);
        // A row or a piece of the file past the limit at most; the whole picture would take seconds.
        EXPECT_LT(took, kLimit + std::chrono::milliseconds(850));
    }
}

TEST(PictureLoader, ADecodeNobodyWantsStopsAtOnce)
{
    TempFolder folder;
    const std::string path = WriteBytes(folder / "cut-short.jpg", ToBytes(crafted::CutShortJpeg(16384, 16384)));
    const std::atomic<bool> cancelled{true};
    const auto [message, took] = TimedLoad(path, vcl::picture::TBudget::Within(std::chrono::seconds(60), &cancelled));
    EXPECT_EQ(message, kTooMuchWork);
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

// A file larger than its format can need is refused before it is read; a photo is read as the
// decoder goes, so only its first bytes are. The files are sparse: they take no disk.
TEST(PictureLoader, OversizedFilesAreRefusedWithoutBeingRead)
{
    TempFolder folder;
    constexpr off_t kThreeGigabytes = off_t{3} << 30;
    const struct {
        const char* name;
        off_t size;
        std::string message;
    } cases[] = {
        {"huge.bmp", kThreeGigabytes, vcl::picture::kBitmapInvalid},
        {"huge.ico", kThreeGigabytes, vcl::picture::kIconInvalid},
        {"huge.emf", kThreeGigabytes, "Metafile is not valid"},
        {"huge.jpg", off_t{100} << 30, "JPEG error #" + std::to_string(JERR_NO_SOI)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        ::close(fd);
        const auto [message, took] = TimedLoad(path, vcl::picture::TBudget::Within(vcl::picture::kDecodeTimeLimit));
        EXPECT_EQ(message, c.message);
        EXPECT_LT(took, std::chrono::milliseconds(500));
    }
}

// The decode of one photo on one processor, beside busy loops on the same processor or alone:
// its own processor time, its wall time, and its message.
struct TBusyDecode {
    std::chrono::nanoseconds cpu{};
    std::chrono::nanoseconds wall{};
    std::string message;
};

TBusyDecode DecodeOnOneProcessor(const std::string& path, std::chrono::nanoseconds limit, int busyLoops)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (int i = 0; i < busyLoops; ++i)
        loops.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            while (!stop.load(std::memory_order_relaxed)) {}
        });
    TBusyDecode result;
    std::thread decoder([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const auto [message, took] = TimedLoad(path, vcl::picture::TBudget::Within(limit));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        result.message = message;
        result.wall = took;
        result.cpu = std::chrono::seconds(after.tv_sec - before.tv_sec)
                     + std::chrono::nanoseconds(after.tv_nsec - before.tv_nsec);
    });
    decoder.join();
    stop = true;
    for (std::thread& loop : loops) loop.join();
    return result;
}

// The time limit counts the decoding thread's own processor time: a photo that decodes well
// within it is shown however long other work on the machine makes it take.
TEST(PictureLoader, ABusyMachineDoesNotRefuseAPhoto)
{
    TempFolder folder;
    QImage photo(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 7 + y, x ^ y, (x * y) >> 5));
    const std::string path = WriteBytes(folder / "photo.jpg", EncodeJpeg(photo, {.quality = 95}));
    const TBusyDecode alone = DecodeOnOneProcessor(path, std::chrono::seconds(60), 0);
    ASSERT_EQ(alone.message, "(loaded)");
    // Twice what the decode takes alone; three loops beside it make it take four times as long.
    const auto limit = 2 * alone.cpu;
    const TBusyDecode busy = DecodeOnOneProcessor(path, limit, 3);
    EXPECT_EQ(busy.message, "(loaded)");
    // Otherwise the loops did not compete, and this showed nothing.
    EXPECT_GT(busy.wall, limit) << "alone " << alone.cpu.count() / 1000 << " us";
}

} // namespace
} // namespace glowra::test
