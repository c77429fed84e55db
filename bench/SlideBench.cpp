// The time to show one slide of a photo of 2 to 200 megapixels through the real window (decode,
// layout, paint) in a running show, beside djpeg decoding the same file in the same run (the whole
// file, and the least a slide must decode: the part on the screen, or the scale that covers it),
// libjpeg in this process and the picture loader on its own, in centred and in fill mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "vcl/picture/Graphic.h"

namespace {

constexpr int kPhotoQuality = 90;
// A slide of a running show costs no more than the decoder itself, within a tenth.
constexpr double kTarget = 1.1;
// Fill Screen switched over a centred photo of up to 24 MP shows the new layout within this.
constexpr double kFillSwitchGoalMs = 150;
constexpr double kFillSwitchGoalPixels = 24e6;
// Against the least decode a slide needs: the part of a centred picture on the screen, within a
// fifth (the window's layout and paint come on top of a smaller decode); the covering scale of a
// filled one, within a tenth.
constexpr double kCropGoal = 1.2;
constexpr double kScaleGoal = 1.1;

// djpeg, libjpeg's own program, decoding the file to nowhere: the peer every slide is set against.
// Its processor time, system time and faults are the child's own, from its rusage when it is
// reaped: whatever this process's threads do meanwhile is not in them.
bench::TCost Djpeg(
    const std::string& program, const std::vector<std::string>& options, const std::filesystem::path& path)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"-outfile", "/dev/null", path.string()});
    return bench::RunProgram(std::move(words));
}

// The least djpeg decode a slide of this picture needs. Centred: exactly the part that falls on
// the screen, placed as the window places it (halves taken separately, then clipped to the
// picture). Filled: the fewest eighths of the size that still cover the screen.
struct TLimit {
    std::vector<std::string> options;
    std::string label;
    bool smaller = false; // less than the whole picture at full size
};

TLimit CropLimit(int width, int height, int screenWidth, int screenHeight)
{
    const int left = screenWidth / 2 - width / 2;
    const int top = screenHeight / 2 - height / 2;
    const int x = std::max(0, -left), y = std::max(0, -top);
    const int w = std::min(width, screenWidth - left) - x;
    const int h = std::min(height, screenHeight - top) - y;
    const std::string crop =
        std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    return {{"-crop", crop}, "djpeg -crop " + crop, w < width || h < height};
}

TLimit ScaleLimit(int width, int height, int screenWidth, int screenHeight)
{
    // libjpeg's scaled size is the size times N/8, rounded up.
    const auto scaled = [](int size, int eighths) { return (static_cast<long long>(size) * eighths + 7) / 8; };
    int eighths = 1;
    while (eighths < 8 && (scaled(width, eighths) < screenWidth || scaled(height, eighths) < screenHeight)) ++eighths;
    const std::string scale = std::to_string(eighths) + "/8";
    return {{"-scale", scale}, "djpeg -scale " + scale, eighths < 8};
}

// libjpeg alone with its default settings: the file into one RGB buffer, the least work that
// turns the file into pixels. The buffer is made per decode, as a picture's must be.
unsigned BareDecode(const std::filesystem::path& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path.string());
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    const auto pixels = std::make_unique_for_overwrite<JSAMPLE[]>(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.get() + (cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    // A byte of the result, so that nothing of the decode can be left out.
    return pixels[stride * cinfo.output_height / 2];
}

// Each timed operation's series of wall time, CPU time, system time and page faults.
using bench::TSeries;

struct TModeResult {
    const char* name = "";
    TLimit limit;
    TSeries djpeg, limitDjpeg, bare, loader, slide, prepared;
    // Centred mode: Fill Screen switched on over the slide shown, until the new layout is painted.
    std::vector<double> fillSwitch;
    // This process's own processor time while djpeg ran: work of its threads that would skew the
    // figures beside it (none expected, the prepared slide being dropped first).
    std::vector<double> selfDuringDjpeg;
    int djpegCpuOverWall = 0;
    int paints = 0; // by the timed slides
    int paintsBetween = 0; // while the messages between slides were handled
    int slides = 0;
    bool onScreen = false;
    std::string layout;
};

// Waits until this process's threads have stopped working (a cancelled decode ends at its next
// row, but a scaling or a copy it began runs on), at most a few seconds: under 1 ms of processor
// time in 20 ms.
void WaitUntilIdle()
{
    constexpr double kSpanMs = 20, kIdleCpuMs = 1, kLongestMs = 5000;
    const double deadline = bench::WallMs() + kLongestMs;
    while (bench::WallMs() < deadline) {
        const double before = bench::SelfCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kSpanMs)));
        if (bench::SelfCpuMs() - before < kIdleCpuMs) break;
    }
    bench::Pump();
}

// djpeg with options, its cost and this process's own processor time meanwhile noted.
void TimeDjpeg(TModeResult& result, TSeries& series, const std::string& djpeg, const std::vector<std::string>& options,
    const std::filesystem::path& photo)
{
    const double selfBefore = bench::SelfCpuMs();
    const bench::TCost cost = Djpeg(djpeg, options, photo);
    result.selfDuringDjpeg.push_back(bench::SelfCpuMs() - selfBefore);
    // A single-threaded child cannot use more processor than wall time, beyond the clocks' grain.
    result.djpegCpuOverWall += cost.cpuMs > cost.wallMs + 1;
    series.Add(cost);
}

TModeResult RunMode(const bench::Home& home, const std::filesystem::path& folder, const std::filesystem::path& photo,
    const TLimit& limit, const std::string& djpeg, bool fill, int warmup, int iterations)
{
    TModeResult result;
    result.name = fill ? "fill" : "centred";
    result.limit = limit;
    bench::CreateSlideWindow(home, folder, fill);
    unsigned sink = 0;
    for (int i = 0; i < warmup; ++i) {
        if (!djpeg.empty()) {
            Djpeg(djpeg, {}, photo);
            Djpeg(djpeg, limit.options, photo);
        }
        sink += BareDecode(photo);
        sink += vcl::LoadGraphicFromFile(photo.string())->Width();
        bench::DropPreparedSlide();
        bench::ShowNextSlide();
        bench::Pump();
    }
    const int paintsAtStart = bench::PicturePaints();
    for (int i = 0; i < iterations; ++i) {
        // The slide shown last started preparing the next; that decode would run on the workers
        // beside the peers' and the loader's timing. It is dropped, as the unprepared slide
        // below drops it anyway, and its end waited for.
        bench::DropPreparedSlide();
        WaitUntilIdle();
        if (!djpeg.empty()) {
            TimeDjpeg(result, result.djpeg, djpeg, {}, photo);
            TimeDjpeg(result, result.limitDjpeg, djpeg, limit.options, photo);
        }

        bench::TMeter meter(bench::TCpuOf::Process);
        sink += BareDecode(photo);
        result.bare.Add(meter.Stop());

        // The decoder through the picture library, without the window; its picture is released
        // inside the timing, as the bare decode's buffer is.
        meter = bench::TMeter(bench::TCpuOf::Process);
        sink += vcl::LoadGraphicFromFile(photo.string())->Width();
        result.loader.Add(meter.Stop());

        // A tick whose picture was not prepared: the whole decode through the workers, the
        // layout and the paint, in the show's steady state (its memory that of earlier slides).
        bench::DropPreparedSlide();
        int paintsBefore = bench::PicturePaints();
        meter = bench::TMeter(bench::TCpuOf::Process);
        bench::ShowNextSlide();
        result.slide.Add(meter.Stop());
        result.paints += bench::PicturePaints() - paintsBefore;
        ++result.slides;
        bench::Pump();

        // A tick whose picture was prepared during the delay, as in a running show.
        bench::WaitForPreparedSlide();
        paintsBefore = bench::PicturePaints();
        meter = bench::TMeter(bench::TCpuOf::Process);
        bench::ShowNextSlide();
        result.prepared.Add(meter.Stop());
        result.paints += bench::PicturePaints() - paintsBefore;
        ++result.slides;
        bench::Pump();
    }
    result.paintsBetween = bench::PicturePaints() - paintsAtStart - result.paints;
    for (int i = 0; i < iterations && !fill; ++i) {
        // A centred slide shown, nothing else working, then the switch.
        bench::SwitchFillScreen(false);
        bench::ShowNextSlide();
        bench::DropPreparedSlide();
        WaitUntilIdle();
        result.fillSwitch.push_back(bench::SwitchFillScreen(true));
        bench::DropPreparedSlide();
        WaitUntilIdle();
    }
    result.onScreen = bench::PictureOnScreen();
    result.layout = bench::PictureLayout();
    bench::DestroySlideWindow();
    if (sink == 0xFFFFFFFF) std::printf("\n");
    return result;
}

void PrintSeries(const char* what, const TSeries& s)
{
    const bench::TSummary wall = bench::Summarise(s.wall);
    const bench::TSummary cpu = bench::Summarise(s.cpu);
    std::printf("  %-40s wall %7.1f [%6.1f .. %6.1f]  cpu %7.1f [%6.1f .. %6.1f]  sys %5.1f  faults %6.0f\n", what,
        wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max, bench::Summarise(s.sys).median,
        bench::Summarise(s.faults).median);
}

// One ratio of wall medians, with the verdict on its goal; no verdict when goal is 0.
bool PrintRatio(const char* what, const TSeries& s, const TSeries& peer, double goal)
{
    const double ratio = bench::Summarise(s.wall).median / bench::Summarise(peer.wall).median;
    const double cpuRatio = bench::Summarise(s.cpu).median / bench::Summarise(peer.cpu).median;
    std::printf("  %-44s wall %.3f", what, ratio);
    if (goal > 0) std::printf(" (goal <= %.1f: %s)", goal, ratio <= goal ? "met" : "MISSED");
    std::printf(", cpu %.3f\n", cpuRatio);
    return goal <= 0 || ratio <= goal;
}

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 10);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 2);
    // One mode alone, for profiling.
    const std::string only = bench::TextOption(argc, argv, "--mode", "both");
    int screenWidth = 0, screenHeight = 0;
    if (!bench::ParseSize(bench::TextOption(argc, argv, "--screen", "1920x1080"), screenWidth, screenHeight)
        || (only != "both" && only != "centred" && only != "fill")) {
        std::fprintf(stderr,
            "usage: bench_slide [--iterations N] [--warmup N] [--screen WxH] [--mode centred|fill|both]\n"
            "                   [--sizes %s (default 2,12,24,50,100,200)]\n",
            bench::SizeKeys().c_str());
        return 2;
    }
    const std::vector<bench::TPhotoSize> sizes =
        bench::ChooseSizes(bench::TextOption(argc, argv, "--sizes", "2,12,24,50,100,200"));
    bench::UseOffscreenScreen(screenWidth, screenHeight);
    const std::string djpeg = bench::FindProgram("djpeg");

    bench::TBenchApplication application;
    std::printf("One slide of a JPEG in a running show: decode, layout, paint, through the window\n");
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf(
        "runs      %d per mode after %d warm-up, the decoders and the slides taken in turn\n", iterations, warmup);
    if (djpeg.empty())
        std::printf("djpeg     not found (apt-get install libjpeg-turbo-progs): no peer to set the slides against\n");
    std::printf("times in ms: median [min .. max]; sys and faults: medians per operation\n");
    std::printf("cpu       djpeg: the child's own (wait4's rusage); this process's: every thread of it, children\n"
                "          not counted\n\n");
    bool missed = false;
    for (const bench::TPhotoSize& size : sizes) {
        const std::filesystem::path photo = bench::PhotoJpeg(size.width, size.height, kPhotoQuality, size.progressive);
        const auto fileBytes = static_cast<double>(std::filesystem::file_size(photo));
        bench::Home home;
        const std::filesystem::path folder = home.Folder("pictures");
        // Two files of the same photo, so that every tick changes the picture.
        std::filesystem::copy_file(photo, folder / "photo-1.jpg");
        std::filesystem::copy_file(photo, folder / "photo-2.jpg");
        std::printf("== %s: %dx%d%s, %.1f MB, %.2f bits a pixel\n", size.name.c_str(), size.width, size.height,
            size.progressive ? " progressive" : "", fileBytes / 1e6,
            8.0 * fileBytes / (double(size.width) * size.height));
        std::vector<TModeResult> modes;
        for (const bool fill : {false, true}) {
            if (only == (fill ? "centred" : "fill")) continue;
            const TLimit limit = fill ? ScaleLimit(size.width, size.height, screenWidth, screenHeight)
                                      : CropLimit(size.width, size.height, screenWidth, screenHeight);
            // A photo the loader refuses is a finding of this size, not the end of the run.
            try {
                modes.push_back(RunMode(home, folder, photo, limit, djpeg, fill, warmup, iterations));
            } catch (const std::exception& error) {
                bench::DestroySlideWindow();
                std::printf("%s mode: FAILED: %s\n\n", fill ? "fill" : "centred", error.what());
                missed = true;
            }
        }
        for (const TModeResult& m : modes) {
            const bool fill = std::string(m.name) == "fill";
            std::printf("%s mode: %s\n", m.name, m.layout.c_str());
            std::printf("  picture on screen: %s; picture painted %d times in %d timed slides, %d times between them\n",
                m.onScreen ? "yes" : "NO", m.paints, m.slides, m.paintsBetween);
            if (!m.djpeg.wall.empty()) {
                PrintSeries("djpeg -outfile /dev/null (whole)", m.djpeg);
                PrintSeries((m.limit.label + " (limit)").c_str(), m.limitDjpeg);
                const bench::TSummary self = bench::Summarise(m.selfDuringDjpeg);
                std::printf("  this process while djpeg ran: cpu %.1f [%.1f .. %.1f] ms (its threads' work beside the\n"
                            "  peer, near 0 expected); djpeg's cpu above its wall time in %d of %zu runs\n",
                    self.median, self.min, self.max, m.djpegCpuOverWall,
                    m.djpeg.wall.size() + m.limitDjpeg.wall.size());
            }
            PrintSeries("libjpeg in this process (RGB)", m.bare);
            PrintSeries("picture loader alone", m.loader);
            PrintSeries("slide, nothing prepared", m.slide);
            PrintSeries("slide, prepared in the delay", m.prepared);
            if (!m.fillSwitch.empty()) {
                const bench::TSummary s = bench::Summarise(m.fillSwitch);
                std::printf(
                    "  Fill Screen switched on over the slide  wall %7.1f [%6.1f .. %6.1f]", s.median, s.min, s.max);
                // The goal is set for photos of up to 24 MP; larger ones take the time of their decode.
                if (double(size.width) * size.height <= kFillSwitchGoalPixels) {
                    std::printf(
                        "  (goal <= %.0f: %s)\n", kFillSwitchGoalMs, s.median <= kFillSwitchGoalMs ? "met" : "MISSED");
                    missed = missed || s.median > kFillSwitchGoalMs;
                } else {
                    std::printf("  (no goal at this size)\n");
                }
            }
            if (m.djpeg.wall.empty()) continue;
            missed = !PrintRatio("slide (nothing prepared) / djpeg whole", m.slide, m.djpeg, kTarget) || missed;
            // Against the limit, a goal only where the limit is less than the whole decode.
            const double goal = m.limit.smaller ? (fill ? kScaleGoal : kCropGoal) : 0;
            const std::string against = fill ? "scale limit" : "crop limit";
            missed =
                !PrintRatio(("slide (nothing prepared) / " + against).c_str(), m.slide, m.limitDjpeg, goal) || missed;
            PrintRatio(("picture loader alone / " + against).c_str(), m.loader, m.limitDjpeg, 0);
            if (!m.limit.smaller)
                std::printf("  (the limit decodes the whole picture at full size: no goal against it)\n");
            std::printf("\n");
        }
    }
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    if (missed) std::printf("a slide missed its target\n");
    if (application.ShownErrors() > 0) {
        std::printf("the window showed %d errors: figures not valid\n", application.ShownErrors());
        return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_slide: %s\n", error.what());
    return 1;
}
