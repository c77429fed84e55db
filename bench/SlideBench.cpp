// The time to show one slide of a 24-megapixel photo through the real window (decode, layout,
// paint), beside libjpeg decoding the same file on its own and the picture loader on its own,
// in centred and in fill mode.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "vcl/picture/Graphic.h"

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kPhotoQuality = 90;
constexpr double kCentredTarget = 1.2;
constexpr double kFillTarget = 1.5;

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
struct TSeries {
    std::vector<double> wall, cpu, sys, faults;
    void Add(const bench::TCost& c)
    {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
        sys.push_back(c.sysMs);
        faults.push_back(c.pageFaults);
    }
};

struct TModeResult {
    const char* name = "";
    double target = 0;
    TSeries bare, loader, slide;
    int paints = 0;         // by the timed slides
    int paintsBetween = 0;  // while the messages between slides were handled
    int slides = 0;
    bool onScreen = false;
    std::string layout;
};

TModeResult RunMode(const bench::Home& home, const std::filesystem::path& folder, const std::filesystem::path& photo,
                    bool fill, int warmup, int iterations)
{
    TModeResult result;
    result.name = fill ? "fill" : "centred";
    result.target = fill ? kFillTarget : kCentredTarget;
    bench::CreateSlideWindow(home, folder, fill);
    unsigned sink = 0;
    for (int i = 0; i < warmup; ++i) {
        sink += BareDecode(photo);
        sink += vcl::LoadGraphicFromFile(photo.string())->Width();
        bench::ShowNextSlide();
        bench::Pump();
    }
    const int paintsAtStart = bench::PicturePaints();
    for (int i = 0; i < iterations; ++i) {
        bench::TMeter meter;
        sink += BareDecode(photo);
        result.bare.Add(meter.Stop());

        // The decoder through the picture library, without the window; its picture is released
        // inside the timing, as the bare decode's buffer is.
        meter = bench::TMeter();
        sink += vcl::LoadGraphicFromFile(photo.string())->Width();
        result.loader.Add(meter.Stop());

        const int paintsBefore = bench::PicturePaints();
        meter = bench::TMeter();
        bench::ShowNextSlide();
        result.slide.Add(meter.Stop());
        result.paints += bench::PicturePaints() - paintsBefore;
        ++result.slides;
        bench::Pump();
    }
    result.paintsBetween = bench::PicturePaints() - paintsAtStart - result.paints;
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
    std::printf("  %-30s wall %7.1f [%6.1f .. %6.1f]  cpu %7.1f [%6.1f .. %6.1f]  sys %5.1f  faults %6.0f\n", what,
                wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max, bench::Summarise(s.sys).median,
                bench::Summarise(s.faults).median);
}

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 10);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 2);
    // One mode alone, for profiling.
    const std::string only = bench::TextOption(argc, argv, "--mode", "both");
    int screenWidth = 0, screenHeight = 0;
    if (!bench::ParseSize(bench::TextOption(argc, argv, "--screen", "1920x1080"), screenWidth, screenHeight) ||
        (only != "both" && only != "centred" && only != "fill")) {
        std::fprintf(stderr,
                     "usage: bench_slide [--iterations N] [--warmup N] [--screen WxH] [--mode centred|fill|both]\n");
        return 2;
    }
    bench::UseOffscreenScreen(screenWidth, screenHeight);
    const std::filesystem::path photo = bench::PhotoJpeg(kPhotoWidth, kPhotoHeight, kPhotoQuality);
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(photo));

    bench::TBenchApplication application;
    bench::Home home;
    const std::filesystem::path folder = home.Folder("pictures");
    std::filesystem::copy_file(photo, folder / "photo.jpg");

    std::printf("One slide of a %dx%d baseline JPEG: decode, layout, paint, through the window\n", kPhotoWidth,
                kPhotoHeight);
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("picture   %s, %.1f MB, %.2f bits a pixel\n", photo.c_str(), fileBytes / 1e6,
                8.0 * fileBytes / (double(kPhotoWidth) * kPhotoHeight));
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf("runs      %d per mode after %d warm-up, bare decode and slide taken in turn\n\n", iterations, warmup);

    std::vector<TModeResult> modes;
    if (only != "fill") modes.push_back(RunMode(home, folder, photo, false, warmup, iterations));
    if (only != "centred") modes.push_back(RunMode(home, folder, photo, true, warmup, iterations));
    std::printf("times in ms: median [min .. max]; sys and faults: medians per operation\n\n");
    for (const TModeResult& m : modes) {
        const double ratio = bench::Summarise(m.slide.wall).median / bench::Summarise(m.bare.wall).median;
        const double cpuRatio = bench::Summarise(m.slide.cpu).median / bench::Summarise(m.bare.cpu).median;
        std::printf("%s mode: %s\n", m.name, m.layout.c_str());
        std::printf("  picture on screen: %s; picture painted %d times in %d timed slides, %d times between them\n",
                    m.onScreen ? "yes" : "NO", m.paints, m.slides, m.paintsBetween);
        PrintSeries("bare libjpeg decode (RGB)", m.bare);
        PrintSeries("picture loader alone", m.loader);
        PrintSeries("slide: decode, layout, paint", m.slide);
        std::printf("  slide / bare, medians: wall %.3f (target <= %.1f: %s), cpu %.3f\n\n", ratio, m.target,
                    ratio <= m.target ? "met" : "MISSED", cpuRatio);
    }
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    if (application.ShownErrors() > 0) {
        std::printf("the window showed %d errors: figures not valid\n", application.ShownErrors());
        return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_slide: %s\n", error.what());
    return 1;
}
