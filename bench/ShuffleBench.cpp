// The shuffle alone over 100,000 names: DrawOrder and the building of the play list's full paths,
// as ShuffleList does them, without the folder's listing.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/Support.h"
#include "main/Random.h"
#include "platform/Folders.h"
#include "vcl/Strings.h"

namespace {

constexpr int kNames = 100000;
constexpr double kTargetMs = 100;

} // namespace

int main(int argc, char** argv)
try {
    const int iterations = bench::IntOption(argc, argv, "--iterations", 15);
    const int warmup = bench::IntOption(argc, argv, "--warmup", 2);
    // The names and folder of the generated catalogue, in the listing's order; no file is read.
    const std::string folder = (bench::DataFolder() / ("catalogue-" + std::to_string(kNames))).string();
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i) names.push_back(bench::CatalogueName(i));
    std::sort(names.begin(), names.end(), platform::NameOrderLess);

    std::printf("Shuffle of %d names in %s\n", kNames, folder.c_str());
    std::printf("machine   %s\n", bench::MachineLine().c_str());
    std::printf("load      %s (at start)\n", bench::LoadLine().c_str());
    std::printf(
        "runs      %d after %d warm-up; the first round (a warm-up) is also shown alone\n\n", iterations, warmup);

    vcl::TStrings list;
    // The first round runs on a heap that has not grown yet, as at the program's start.
    bench::TCost first;
    std::vector<double> release, draw, paths, total, totalCpu;
    for (int i = 0; i < warmup + iterations; ++i) {
        // The steps of ShuffleList up to the play list's assignment.
        const bench::TMeter round;
        const double t0 = bench::WallMs();
        list.Clear();
        const double t1 = bench::WallMs();
        SeedRandom(static_cast<uint32_t>(i + 1));
        const std::vector<size_t> order = DrawOrder(names.size());
        const double t2 = bench::WallMs();
        std::vector<std::string> shuffled;
        shuffled.reserve(names.size());
        for (size_t k : order) shuffled.push_back(platform::JoinPath(folder, names[k]));
        list.Assign(std::move(shuffled));
        const double t3 = bench::WallMs();
        const bench::TCost cost = round.Stop();
        if (list.Count() != kNames) throw std::runtime_error("the play list does not hold every name");
        if (i == 0) first = cost;
        if (i < warmup) continue;
        release.push_back(t1 - t0);
        draw.push_back(t2 - t1);
        paths.push_back(t3 - t2);
        total.push_back(cost.wallMs);
        totalCpu.push_back(cost.cpuMs);
    }
    bench::PrintRow("the previous play list released", bench::Summarise(release));
    bench::PrintRow("DrawOrder(" + std::to_string(kNames) + ")", bench::Summarise(draw));
    bench::PrintRow("full paths into the play list", bench::Summarise(paths));
    bench::PrintRow("all", bench::Summarise(total));
    bench::PrintRow("all, CPU time", bench::Summarise(totalCpu));
    bench::PrintTarget("all", bench::Summarise(total), kTargetMs);
    bench::PrintSingle("all, first round in the process", first, kTargetMs);
    std::printf("\n");
    std::printf("load      %s (at end)\n", bench::LoadLine().c_str());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_shuffle: %s\n", error.what());
    return 1;
}
