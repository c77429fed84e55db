// The memory one slide of a 24-megapixel photo takes, against the decoded picture's size
// (width x height x 4 bytes). Each mode runs in a fresh process of its own, so that no earlier
// peak hides the slide's: the heap is counted by wrapping the allocator, the resident set is
// read from the system.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/HeapCounter.h"
#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "main/Main.h"

extern char** environ;

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kPhotoQuality = 90;
// The picture the window is created with, so that creation leaves no high peak behind; it is
// cleared before the photo comes.
constexpr int kSmallWidth = 64;
constexpr int kSmallHeight = 48;
constexpr double kPictureBytes = 4.0 * kPhotoWidth * kPhotoHeight;
constexpr double kMB = 1e6;

// The window's figures with no picture at all, which every slide is measured against.
struct TBaseline {
    long long resident;
    size_t heap;
};

struct TSample {
    long long peakBefore, residentPeak, residentAfter;
    size_t heapPeak, heapAfter;
};

// One slide, with what the heap and the resident set did during it.
TSample MeasureSlide()
{
    TSample s{};
    s.peakBefore = bench::PeakResidentBytes();
    bench::ResetHeapPeak();
    bench::ShowNextSlide();
    s.heapPeak = bench::HeapPeakBytes();
    s.residentPeak = bench::PeakResidentBytes();
    bench::Pump();
    s.heapAfter = bench::HeapLiveBytes();
    s.residentAfter = bench::ResidentBytes();
    return s;
}

std::string Share(double bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%7.1f MB = %.2f x picture", bytes / kMB, bytes / kPictureBytes);
    return text;
}

void PrintSample(const char* what, const TBaseline& base, const TSample& s)
{
    std::printf("  %s\n", what);
    std::printf("    heap      peak %s   held after %s\n", Share(double(s.heapPeak) - double(base.heap)).c_str(),
        Share(double(s.heapAfter) - double(base.heap)).c_str());
    const std::string held = Share(double(s.residentAfter - base.resident));
    if (s.residentPeak > s.peakBefore)
        std::printf("    resident  peak %s   held after %s\n", Share(double(s.residentPeak - base.resident)).c_str(),
            held.c_str());
    else
        std::printf(
            "    resident  peak not above the process's earlier peak: not measurable; held after %s\n", held.c_str());
}

int RunChild(bool fill, int screenWidth, int screenHeight)
{
    bench::UseOffscreenScreen(screenWidth, screenHeight);
    const std::filesystem::path photo = bench::PhotoJpeg(kPhotoWidth, kPhotoHeight, kPhotoQuality);
    const std::filesystem::path small = bench::PhotoJpeg(kSmallWidth, kSmallHeight, kPhotoQuality);
    bench::TBenchApplication application;
    bench::Home home;
    const std::filesystem::path folder = home.Folder("pictures");
    // One listed name whose target changes: the window keeps its listing and reads the file anew.
    const std::filesystem::path slide = folder / "slide.jpg";
    std::filesystem::create_symlink(small, slide);
    bench::CreateSlideWindow(home, folder, fill);
    MainForm->Image1->Picture().Clear();
    bench::Pump();
    const TBaseline base{bench::ResidentBytes(), bench::HeapLiveBytes()};

    const std::filesystem::path retarget = folder / ".retarget";
    std::filesystem::create_symlink(photo, retarget);
    std::filesystem::rename(retarget, slide);
    const TSample first = MeasureSlide();
    const std::string layout = bench::PictureLayout();
    const TSample next = MeasureSlide();

    std::printf("%s mode: %s\n", fill ? "fill" : "centred", layout.c_str());
    std::printf("  figures above the shown window holding no picture\n");
    PrintSample("first photo, nothing shown before:", base, first);
    PrintSample("next photo, replacing the same photo (every later slide):", base, next);
    std::printf("\n");
    return application.ShownErrors() == 0 ? 0 : 1;
}

int RunChildProcess(const std::string& mode, const std::string& screen)
{
    std::string self = "/proc/self/exe", child = "--child", screenOption = "--screen";
    std::vector<char*> args = {self.data(), child.data(), const_cast<char*>(mode.c_str()), screenOption.data(),
        const_cast<char*>(screen.c_str()), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
try {
    const std::string screen = bench::TextOption(argc, argv, "--screen", "1920x1080");
    int screenWidth = 0, screenHeight = 0;
    if (!bench::ParseSize(screen, screenWidth, screenHeight)) {
        std::fprintf(stderr, "usage: bench_slide_memory [--screen WxH]\n");
        return 2;
    }
    const std::string childMode = bench::TextOption(argc, argv, "--child", "");
    if (!childMode.empty()) return RunChild(childMode == "fill", screenWidth, screenHeight);

    // Made here, so that no child's figures include writing them.
    bench::PhotoJpeg(kPhotoWidth, kPhotoHeight, kPhotoQuality);
    bench::PhotoJpeg(kSmallWidth, kSmallHeight, kPhotoQuality);
    std::printf("Memory of one slide of a %dx%d JPEG through the window, one fresh process per mode\n", kPhotoWidth,
        kPhotoHeight);
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("picture   decoded size %d x %d x 4 = %.1f MB\n", kPhotoWidth, kPhotoHeight, kPictureBytes / kMB);
    std::printf("method    heap: live bytes counted at every allocation and release (usable sizes), their peak\n"
                "          during the slide; resident: getrusage ru_maxrss after the slide; the held figures\n"
                "          after the slide's messages are handled; resident set from /proc/self/statm\n\n");
    int failures = 0;
    for (const char* mode : {"centred", "fill"}) failures += RunChildProcess(mode, screen) != 0;
    return failures == 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_slide_memory: %s\n", error.what());
    return 1;
}
