// The time to show one slide of a metafile through the real window (recognition, conversion,
// playing at the area's size, layout, paint), beside the picture loader alone, in centred and in
// fill mode; and the time to show it when it was prepared while the slide before was shown. The metafiles come from the shared picture corpus: an enhanced one that exercises
// most record types and a placeable clip-art one, unless --file names others.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "vcl/picture/Graphic.h"

namespace {

namespace fs = std::filesystem;

// A slide must show within a second, whatever the metafile holds.
constexpr double kSlideLimitMs = 1000;

using bench::TSeries;

void PrintSeries(const char* what, const TSeries& s)
{
    bench::PrintSeries(what, s, 28);
}

void RunMode(
    const bench::Home& home, const fs::path& folder, const fs::path& metafile, bool fill, int warmup, int iterations)
{
    bench::CreateSlideWindow(home, folder, fill);
    int sink = 0;
    for (int i = 0; i < warmup; ++i) {
        bench::ShowNextSlide();
        bench::Pump();
    }
    TSeries loader, cold, prepared;
    for (int i = 0; i < iterations; ++i) {
        // Nothing plays behind the loader or the cold slide: the next slide's preparation is dropped.
        bench::DropPreparedSlide();
        bench::TMeter meter;
        sink += vcl::LoadGraphicFromFile(metafile.string())->Width();
        loader.Add(meter.Stop());

        bench::DropPreparedSlide();
        meter = bench::TMeter();
        bench::ShowNextSlide();
        cold.Add(meter.Stop());
        bench::Pump();

        // As a running show has it: played in the background while the slide before was shown.
        bench::WaitForPreparedSlide();
        meter = bench::TMeter();
        bench::ShowNextSlide();
        prepared.Add(meter.Stop());
        bench::Pump();
    }
    std::printf("  %s mode: %s; picture on screen: %s\n", fill ? "fill" : "centred", bench::PictureLayout().c_str(),
        bench::PictureOnScreen() ? "yes" : "NO");
    bench::DestroySlideWindow();
    PrintSeries("picture loader alone", loader);
    PrintSeries("slide: load, play, paint", cold);
    PrintSeries("slide prepared: paint", prepared);
    bench::PrintTarget("    slide", bench::Summarise(cold.wall), kSlideLimitMs);
    if (sink == -1) std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 10);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 2);
    const fs::path corpus = bench::TextOption(argc, argv, "--corpus", GLOWRA_CORPUS_DIR);
    const std::string only = bench::TextOption(argc, argv, "--file", "");
    int screenWidth = 0, screenHeight = 0;
    if (!bench::ParseSize(bench::TextOption(argc, argv, "--screen", "1920x1080"), screenWidth, screenHeight)) {
        std::fprintf(stderr, "usage: bench_metafile_slide [--iterations N] [--warmup N] [--screen WxH] "
                             "[--corpus DIR] [--file METAFILE]\n");
        return 2;
    }
    const std::vector<fs::path> metafiles =
        only.empty() ? std::vector<fs::path>{corpus / "emf/valid/libuemf-test_libuemf_ref.emf",
            corpus / "wmf/valid/imagemagick-clock.wmf"}
                     : std::vector<fs::path>{only};
    for (const fs::path& m : metafiles) {
        if (!fs::is_regular_file(m)) throw std::runtime_error("no metafile " + m.string() + " (see --corpus, --file)");
    }
    bench::UseOffscreenScreen(screenWidth, screenHeight);
    bench::TBenchApplication application;
    bench::Home home;

    std::printf("One slide of a metafile: load, play at the area's size, layout, paint, through the window\n");
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("screen    %dx%d (offscreen)\n", screenWidth, screenHeight);
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf("runs      %d per mode after %d warm-up; times in ms: median [min .. max]\n\n", iterations, warmup);
    for (const fs::path& m : metafiles) {
        const fs::path folder = home.Folder(m.stem().string());
        fs::copy_file(m, folder / m.filename(), fs::copy_options::overwrite_existing);
        const auto graphic = vcl::LoadGraphicFromFile(m.string());
        std::printf("%s, %llu bytes, own size %dx%d\n", m.filename().c_str(),
            static_cast<unsigned long long>(fs::file_size(m)), graphic->Width(), graphic->Height());
        RunMode(home, folder, folder / m.filename(), false, warmup, iterations);
        RunMode(home, folder, folder / m.filename(), true, warmup, iterations);
        std::printf("\n");
    }
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    if (application.ShownErrors() > 0) {
        std::printf("the window showed %d errors: figures not valid\n", application.ShownErrors());
        return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_metafile_slide: %s\n", error.what());
    return 1;
}
