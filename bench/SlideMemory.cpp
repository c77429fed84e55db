// The memory one slide of a photo of 2 to 200 megapixels takes, against the decoded picture's size
// (width x height x 4 bytes). Each size and mode runs in a fresh process of its own, so that no
// earlier peak hides the slide's. Two views: the heap, counted by wrapping the allocator, which
// does not see the picture blocks the loader maps from the system itself; and the resident set,
// what the process really holds, read from the system.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/HeapCounter.h"
#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "main/Main.h"

extern char** environ;

namespace {

constexpr int kPhotoQuality = 90;
// The picture the window is created with, so that creation leaves no high peak behind; it is
// cleared before the photo comes.
constexpr int kSmallWidth = 64;
constexpr int kSmallHeight = 48;
constexpr double kMB = 1e6;
constexpr const char* kDefaultSizes = "2,12,24,50,100,200,200p";

// The resident set without the heap: a read of /proc/self/statm into the stack, so that the
// sampler below adds nothing to the heap it is measured beside.
long long ResidentNow()
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128] = {};
    const ssize_t count = read(fd, text, sizeof text - 1);
    close(fd);
    long long size = 0, resident = 0;
    if (count <= 0 || std::sscanf(text, "%lld %lld", &size, &resident) != 2) return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

// Reads the resident set every millisecond on a thread of its own, keeping the highest seen: the
// slide's peak as it happens, which a short peak between two readings can escape.
class TResidentSampler {
public:
    TResidentSampler()
        : thread_([this] {
              while (!stop_.load()) {
                  peak_ = std::max(peak_.load(), ResidentNow());
                  ++samples_;
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {}
    ~TResidentSampler() { Stop(); }
    TResidentSampler(const TResidentSampler&) = delete;
    TResidentSampler& operator=(const TResidentSampler&) = delete;

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        peak_ = std::max(peak_.load(), ResidentNow());
    }
    long long Peak() const { return peak_; }
    int Samples() const { return samples_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long long> peak_{0};
    std::atomic<int> samples_{0};
    std::thread thread_;
};

// The window's figures with no picture at all, which every slide is measured against.
struct TBaseline {
    long long resident;
    long long anonymous;
    size_t heap;
};

struct TSample {
    size_t heapPeak, heapAfter;
    long long sampledPeak, highWater, residentAfter, anonymousAfter;
    bool highWaterReset;
    int samples;
    double wallMs;
};

// One slide, with what the heap and the resident set did during it.
TSample MeasureSlide()
{
    TSample s{};
    // VmHWM starts again from the resident set now, so that it is this slide's peak alone.
    s.highWaterReset = bench::ResetResidentHighWater();
    bench::ResetHeapPeak();
    const double start = bench::WallMs();
    {
        TResidentSampler sampler;
        bench::ShowNextSlide();
        sampler.Stop();
        s.sampledPeak = sampler.Peak();
        s.samples = sampler.Samples();
    }
    s.wallMs = bench::WallMs() - start;
    s.heapPeak = bench::HeapPeakBytes();
    s.highWater = bench::ResidentHighWaterBytes();
    bench::Pump();
    s.heapAfter = bench::HeapLiveBytes();
    s.residentAfter = bench::ResidentBytes();
    s.anonymousAfter = bench::AnonymousResidentBytes();
    return s;
}

std::string Share(double bytes, double pictureBytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%7.1f MB = %.3f x picture", bytes / kMB, bytes / pictureBytes);
    return text;
}

void PrintSample(const char* what, const TBaseline& base, const TSample& s, double pictureBytes)
{
    const auto share = [&](double bytes) { return Share(bytes, pictureBytes); };
    std::printf("  %s (%.0f ms)\n", what, s.wallMs);
    std::printf("    resident, VmHWM      peak %s", share(double(s.highWater - base.resident)).c_str());
    std::printf(s.highWaterReset ? "\n" : "   (not reset: the process's peak since it started)\n");
    std::printf("    resident, sampled    peak %s   held after %s   (%d samples)\n",
        share(double(s.sampledPeak - base.resident)).c_str(), share(double(s.residentAfter - base.resident)).c_str(),
        s.samples);
    if (s.anonymousAfter >= 0 && base.anonymous >= 0)
        std::printf("    anonymous resident                                 held after %s\n",
            share(double(s.anonymousAfter - base.anonymous)).c_str());
    std::printf("    heap (allocator)     peak %s   held after %s\n",
        share(double(s.heapPeak) - double(base.heap)).c_str(), share(double(s.heapAfter) - double(base.heap)).c_str());
}

int RunChild(bool fill, int screenWidth, int screenHeight, const bench::TPhotoSize& size)
{
    bench::UseOffscreenScreen(screenWidth, screenHeight);
    const std::filesystem::path photo = bench::PhotoJpeg(size.width, size.height, kPhotoQuality, size.progressive);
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
    const TBaseline base{bench::ResidentBytes(), bench::AnonymousResidentBytes(), bench::HeapLiveBytes()};

    const std::filesystem::path retarget = folder / ".retarget";
    std::filesystem::create_symlink(photo, retarget);
    std::filesystem::rename(retarget, slide);
    TSample first{}, next{};
    std::string layout;
    // A photo the window refuses is this size's finding; the figures of a slide not shown mean nothing.
    try {
        first = MeasureSlide();
        layout = bench::PictureLayout();
        next = MeasureSlide();
    } catch (const std::exception& error) {
        std::printf("%s, %s mode: FAILED, the photo was not shown: %s\n\n", size.name.c_str(),
            fill ? "fill" : "centred", error.what());
        return 1;
    }
    const bool shown = bench::PictureOnScreen();

    std::printf("%s, %s mode: %s\n", size.name.c_str(), fill ? "fill" : "centred", layout.c_str());
    std::printf("  picture on screen: %s; errors shown by the window: %d%s\n", shown ? "yes" : "NO",
        application.ShownErrors(), application.ShownErrors() ? " (the photo was not shown: figures not valid)" : "");
    std::printf("  figures above the shown window holding no picture (resident %.1f MB, heap %.1f MB)\n",
        double(base.resident) / kMB, double(base.heap) / kMB);
    PrintSample("first photo, nothing shown before", base, first, size.PictureBytes());
    PrintSample("next photo, replacing the same photo (every later slide)", base, next, size.PictureBytes());
    std::printf("\n");
    return application.ShownErrors() == 0 ? 0 : 1;
}

int RunChildProcess(const std::string& mode, const std::string& screen, const std::string& size)
{
    std::string self = "/proc/self/exe", child = "--child", screenOption = "--screen", sizeOption = "--sizes";
    std::vector<char*> args = {self.data(), child.data(), const_cast<char*>(mode.c_str()), screenOption.data(),
        const_cast<char*>(screen.c_str()), sizeOption.data(), const_cast<char*>(size.c_str()), nullptr};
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
        std::fprintf(
            stderr, "usage: bench_slide_memory [--screen WxH] [--sizes %s (default all)]\n", bench::SizeKeys().c_str());
        return 2;
    }
    const std::vector<bench::TPhotoSize> sizes =
        bench::ChooseSizes(bench::TextOption(argc, argv, "--sizes", kDefaultSizes));
    const std::string childMode = bench::TextOption(argc, argv, "--child", "");
    if (!childMode.empty()) return RunChild(childMode == "fill", screenWidth, screenHeight, sizes.front());

    std::printf("Memory of one slide of a JPEG through the window, one fresh process per size and mode\n");
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("method    resident, VmHWM: the peak of the resident set (/proc/self/status) over the slide,\n"
                "            restarted just before it (clear_refs 5): everything the process held at its height\n"
                "          resident, sampled: /proc/self/statm read every ms during the slide (its highest) and\n"
                "            after the slide's messages are handled\n"
                "          anonymous resident: smaps_rollup's Anonymous after the slide (heap, mapped blocks)\n"
                "          heap (allocator): live bytes of malloc and new, counted at every allocation and release\n"
                "            (usable sizes); it does not see the picture blocks the loader maps from the system\n"
                "          all above the window holding no picture; x picture: against width x height x 4 bytes\n\n");
    int failures = 0;
    for (const bench::TPhotoSize& size : sizes) {
        // Made here, so that no child's figures include writing them.
        const std::filesystem::path photo = bench::PhotoJpeg(size.width, size.height, kPhotoQuality, size.progressive);
        bench::PhotoJpeg(kSmallWidth, kSmallHeight, kPhotoQuality);
        std::printf("== %s: %dx%d%s, %.1f MB file; decoded size %d x %d x 4 = %.1f MB\n", size.name.c_str(), size.width,
            size.height, size.progressive ? " progressive" : "", double(std::filesystem::file_size(photo)) / kMB,
            size.width, size.height, size.PictureBytes() / kMB);
        for (const char* mode : {"centred", "fill"}) failures += RunChildProcess(mode, screen, size.key) != 0;
    }
    return failures == 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_slide_memory: %s\n", error.what());
    return 1;
}
