// The time to show one slide of a 24 MP HEIC and of a 24 MP WebP photo with --all-formats, through
// the real window (the picture player's start, decode and cut to the screen, layout, paint), in
// centred and in fill mode, cold and prepared while the slide before was shown; beside, in the
// same run, each format's own command-line decoder on the same file: heif-convert to Y4M (the
// decoded planes written as they are, into memory, with no conversion to RGB) and dwebp (decoding
// to nowhere). The photos are made from the photo-like JPEG of bench_slide, by heif-enc and cwebp.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "main/ShowOptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/Graphic.h"

namespace {

namespace fs = std::filesystem;

// A slide must show within a second.
constexpr double kSlideLimitMs = 1000;

using bench::RunProgram;

std::string Need(const char* program, const char* package)
{
    std::string found = bench::FindProgram(program);
    if (found.empty()) throw std::runtime_error(std::string(program) + " not found (apt-get install " + package + ")");
    return found;
}

using bench::TSeries;

void PrintSeries(const char* what, const TSeries& s)
{
    bench::PrintSeries(what, s, 34);
}

struct TFormatCase {
    const char* name;
    fs::path file;
    std::vector<std::string> peer; // the format's own decoder, the file last
    const char* peerLabel;
};

void RunMode(
    const bench::Home& home, const fs::path& folder, const TFormatCase& c, bool fill, int warmup, int iterations)
{
    bench::CreateSlideWindow(home, folder, fill);
    for (int i = 0; i < warmup; ++i) {
        bench::ShowNextSlide();
        bench::Pump();
        RunProgram(c.peer);
    }
    TSeries peer, cold, prepared;
    for (int i = 0; i < iterations; ++i) {
        // In turn with the slides, so that the machine's state is the same for both.
        bench::DropPreparedSlide();
        peer.Add(RunProgram(c.peer));

        bench::DropPreparedSlide();
        bench::TMeter meter;
        bench::ShowNextSlide();
        cold.Add(meter.Stop());
        bench::Pump();

        bench::WaitForPreparedSlide();
        meter = bench::TMeter();
        bench::ShowNextSlide();
        prepared.Add(meter.Stop());
        bench::Pump();
    }
    std::printf("  %s mode: %s; picture on screen: %s\n", fill ? "fill" : "centred", bench::PictureLayout().c_str(),
        bench::PictureOnScreen() ? "yes" : "NO");
    bench::DestroySlideWindow();
    PrintSeries(c.peerLabel, peer);
    PrintSeries("slide: player, decode, paint", cold);
    PrintSeries("slide prepared: paint", prepared);
    const double ratio = bench::Summarise(cold.wall).median / bench::Summarise(peer.wall).median;
    std::printf("    slide / peer (medians): %.2fx\n", ratio);
    bench::PrintTarget("    slide", bench::Summarise(cold.wall), kSlideLimitMs);
}

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 10);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 2);
    int screenWidth = 0, screenHeight = 0;
    if (!bench::ParseSize(bench::TextOption(argc, argv, "--screen", "1920x1080"), screenWidth, screenHeight)) {
        std::fprintf(stderr, "usage: bench_format_slide [--iterations N] [--warmup N] [--screen WxH]\n");
        return 2;
    }
    const std::string heifEnc = Need("heif-enc", "libheif-examples");
    const std::string heifConvert = Need("heif-convert", "libheif-examples");
    const std::string cwebp = Need("cwebp", "webp");
    const std::string dwebp = Need("dwebp", "webp");

    // The 24 MP photo of bench_slide, as PNG for the encoders, then as HEIC and WebP, kept.
    const fs::path jpeg = bench::PhotoJpeg(6000, 4000, 90);
    const fs::path data = bench::DataFolder();
    const fs::path heic = data / "photo-6000x4000-q90.heic";
    const fs::path webp = data / "photo-6000x4000-q90.webp";
    if (!fs::exists(heic) || !fs::exists(webp)) {
        const fs::path png = data / "photo-6000x4000.png";
        QImage photo(QString::fromStdString(jpeg.string()));
        if (photo.isNull() || !photo.save(QString::fromStdString(png.string()), "PNG", 100))
            throw std::runtime_error("cannot make " + png.string());
        RunProgram({heifEnc, "-q", "90", "-o", heic.string(), png.string()});
        RunProgram({cwebp, "-q", "90", png.string(), "-o", webp.string()});
        fs::remove(png);
    }
    // heif-convert writes its output: into memory, so that no disc is timed.
    const std::string y4m = "/dev/shm/glowra-bench-heif-convert.y4m";
    const std::vector<TFormatCase> cases = {
        {"HEIC", heic, {heifConvert, "--quiet", heic.string(), y4m}, "heif-convert to Y4M (peer)"},
        {"WebP", webp, {dwebp, webp.string()}, "dwebp to nowhere (peer)"},
    };

    bench::UseOffscreenScreen(screenWidth, screenHeight);
    bench::TBenchApplication application;
    bench::Home home;
    ShowOptions.AllFormats = true;
    vcl::picture::TakeMoreFormats(true);

    std::printf("One slide of a 24 MP photo with --all-formats, through the window, beside the format's own decoder\n");
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("screen    %dx%d (offscreen)\n", screenWidth, screenHeight);
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf("runs      %d per mode after %d warm-up; times in ms: median [min .. max]\n\n", iterations, warmup);
    for (const TFormatCase& c : cases) {
        const fs::path folder = home.Folder(c.name);
        for (const char* copy : {"a", "b"})
            fs::copy_file(c.file, folder / (copy + c.file.extension().string()), fs::copy_options::overwrite_existing);
        const auto graphic = vcl::LoadGraphicFromFile(c.file.string());
        std::printf("%s: %s, %llu bytes, %dx%d\n", c.name, c.file.filename().c_str(),
            static_cast<unsigned long long>(fs::file_size(c.file)), graphic->Width(), graphic->Height());
        RunMode(home, folder, c, false, warmup, iterations);
        RunMode(home, folder, c, true, warmup, iterations);
        std::printf("\n");
    }
    fs::remove(y4m);
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    if (application.ShownErrors() > 0) {
        std::printf("the window showed %d errors: figures not valid\n", application.ShownErrors());
        return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_format_slide: %s\n", error.what());
    return 1;
}
