// The start-up catalogue of a folder of 100,000 pictures, as the window's creation builds it:
// File1 pointed at the folder (a listing), ShuffleList (a shuffle and a second listing), and the
// second ShuffleList that the Randomize default sets off through RandomCheckBoxClick.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "main/Main.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace {

constexpr int kFiles = 100000;
constexpr double kTargetMs = 1000;

void Expect(bool holds, const char* what)
{
    if (!holds) throw std::runtime_error(what);
}

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 7);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 1);
    bench::UseOffscreenScreen(1920, 1080);
    const std::filesystem::path catalogue = bench::CatalogueFolder(kFiles);
    const std::filesystem::path tiny = bench::PhotoJpeg(64, 48, 90);

    bench::TBenchApplication application;
    bench::Home home;
    // The window starts on a one-picture folder; each round then points it at the catalogue.
    const std::filesystem::path start = home.Folder("start");
    std::filesystem::copy_file(tiny, start / "start.jpg");
    home.WriteStore({bench::StoreLine("Path", start.string()), bench::StoreLine("AutoPlay", "0")});
    vcl::Application->CreateForm(MainForm);

    std::printf("Start-up catalogue of %s (%d files), on the slide-show window\n", catalogue.c_str(), kFiles);
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf("runs      %d after %d warm-up; the first round (a warm-up) is also shown alone; the folder's\n"
                "          entries are in the system's cache\n\n",
        iterations, warmup);

    // The first round runs on a heap that has not grown yet, as at the program's start.
    bench::TCost first;
    std::vector<double> point, shuffle, reshuffle, total, totalCpu;
    for (int i = 0; i < warmup + iterations; ++i) {
        // Away from the catalogue first: the folder in use already is not read again.
        MainForm->File1->SetDirectory(start.string());
        MainForm->PicturePath = catalogue.string();
        const bench::TMeter round;
        const double t0 = bench::WallMs();
        MainForm->ResolveStartFolder();
        const double t1 = bench::WallMs();
        MainForm->ShuffleList();
        const double t2 = bench::WallMs();
        MainForm->RandomCheckBoxClick(MainForm->RandomCheckBox);
        const double t3 = bench::WallMs();
        const bench::TCost cost = round.Stop();
        Expect(MainForm->File1->Items().Count() == kFiles, "the listing does not hold every file");
        Expect(MainForm->List1->Items().Count() == kFiles, "the play list does not hold every file");
        if (i == 0) first = cost;
        if (i < warmup) continue;
        point.push_back(t1 - t0);
        shuffle.push_back(t2 - t1);
        reshuffle.push_back(t3 - t2);
        total.push_back(cost.wallMs);
        totalCpu.push_back(cost.cpuMs);
    }
    bench::PrintRow("File1 pointed at the folder (listing)", bench::Summarise(point));
    bench::PrintRow("ShuffleList (shuffle, paths, listing again)", bench::Summarise(shuffle));
    bench::PrintRow("RandomCheckBoxClick (ShuffleList again)", bench::Summarise(reshuffle));
    bench::PrintRow("all three", bench::Summarise(total));
    bench::PrintRow("all three, CPU time", bench::Summarise(totalCpu));
    bench::PrintTarget("all three", bench::Summarise(total), kTargetMs);
    bench::PrintSingle("all three, first round in the process", first, kTargetMs);
    std::printf("\n");
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    return application.ShownErrors() == 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_catalogue: %s\n", error.what());
    return 1;
}
