// The heap a picture tree's catalogue takes: the listing alone (platform::ListFolderTree), and the
// slide-show window's catalogue with --subfolders, File1's walk and the shuffled play list (List1,
// full paths), from ResolveStartFolder until the walk has ended and the list is drawn. Peaks and
// what stays, counted by wrapping the allocator, over the tree the responsiveness bench starts on.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench/HeapCounter.h"
#include "bench/SlideWindow.h"
#include "bench/Support.h"
#include "main/Main.h"
#include "main/ShowOptions.h"
#include "platform/Folders.h"
#include "vcl/Application.h"

namespace {

constexpr double kMB = 1e6;
constexpr const char* kMask = "*.jpg;*.bmp;*.wmf;*.jpeg;*.ico;*.emf";

// Throws rather than asserts, so the checks hold in every build; main's handler turns the message
// into exit code 1.
void Expect(bool holds, const char* what)
{
    if (!holds) throw std::runtime_error(what);
}

// Both sizes are growth over the live heap at the start of the measured work, not totals for the
// process.
struct THeap {
    double peakMB;
    double keptMB;
    double wallMs;
};

// Runs work once. The live heap is read first and the peak reset after it, so earlier, higher
// peaks do not count. What work builds must outlive the call, held by the caller, or it is missing
// from keptMB.
template <class Work>
THeap Measure(Work&& work)
{
    const size_t before = bench::HeapLiveBytes();
    bench::ResetHeapPeak();
    const double t0 = bench::WallMs();
    work();
    const double t1 = bench::WallMs();
    return {static_cast<double>(bench::HeapPeakBytes() - before) / kMB,
        static_cast<double>(bench::HeapLiveBytes() - before) / kMB, t1 - t0};
}

void Print(const char* label, const THeap& heap, size_t entries)
{
    // Entries must not be zero. 50 MB kept over 400,000 entries prints as 125 bytes an entry.
    std::printf("  %-52s peak %7.1f MB  kept %7.1f MB  (%.0f bytes an entry kept)  %6.0f ms\n", label, heap.peakMB,
        heap.keptMB, heap.keptMB * kMB / static_cast<double>(entries), heap.wallMs);
}

} // namespace

// The try spans the whole function, so the locals, the temporary home among them, are already
// destroyed when the handler prints.
int main(int argc, char** argv)
try {
    const int files = bench::IntOption(argc, argv, "--tree-files", 500'000);
    bench::UseOffscreenScreen(1920, 1080);
    const std::filesystem::path tree = bench::PictureTree(files, bench::PhotoJpeg(1800, 1200, 90));
    std::vector<std::string> names;
    int error = 0;
    // An unmeasured first listing: it gives the count that the later checks compare with.
    Expect(platform::ListFolderTree(tree, kMask, names, error), "the tree cannot be listed");
    const size_t pictures = names.size();
    std::vector<std::string>().swap(names); // its buffer too, which "= {}" would keep
    std::printf("Heap of the catalogue of %s (%d files, %zu pictures the mask takes)\n", tree.c_str(), files, pictures);
    std::printf("machine   %s\nload      %s\n", bench::MachineLine().c_str(), bench::LoadLine().c_str());
    std::printf("  (the tree's entries are in the system's cache: it was just listed)\n");

    // names starts without a buffer, so the vector's own growth is counted, and it lives outside
    // the lambda, so the strings count as kept.
    const THeap listing = Measure([&] {
        Expect(platform::ListFolderTree(tree, kMask, names, error), "the tree cannot be listed");
        Expect(names.size() == pictures, "the listing changed");
    });
    Print("platform::ListFolderTree (relative paths)", listing, pictures);
    std::vector<std::string>().swap(names); // its buffer too, which "= {}" would keep

    bench::TBenchApplication application;
    bench::Home home;
    const std::filesystem::path start = home.Folder("start");
    std::filesystem::copy_file(bench::PhotoJpeg(64, 48, 90), start / "start.jpg");
    home.WriteStore({bench::StoreLine("Path", start.string()), bench::StoreLine("AutoPlay", "0"),
        bench::StoreLine("Randomize", "1"), bench::StoreLine("Delay", "60000")});
    vcl::Application->CreateForm(MainForm);
    // Lets the form settle on its one-picture folder before the baseline is read, so that the
    // window's own start is not charged to the catalogue.
    bench::Pump();
    ShowOptions.SubFolders = true;
    const THeap catalogue = Measure([&] {
        MainForm->PicturePath = tree.string();
        MainForm->ResolveStartFolder();
        MainForm->ShuffleList();
        // The walk and the shuffled list finish through events, so both are waited for here:
        // stopping at either alone could measure half a catalogue.
        while (MainForm->File1->Listing() || MainForm->List1->Items().Count() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });
    // A partial list would pass for a cheap one, so both counts must equal the plain listing's.
    Expect(MainForm->File1->Items().Count() == static_cast<int>(pictures), "File1 does not hold the tree");
    Expect(MainForm->List1->Items().Count() == static_cast<int>(pictures), "List1 does not hold the tree");
    Print("the window: File1's walk and List1's shuffle", catalogue, pictures);
    // Deleted by hand while home and application still exist, since these locals go only when main
    // returns.
    delete MainForm;
    MainForm = nullptr;
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_tree_memory: %s\n", error.what());
    return 1;
}
