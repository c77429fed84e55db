#pragma once
// What the timing programs share: their generated data (made once, kept in a temp folder for
// later runs), a private home with a settings store, the offscreen screen, clocks and figures.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace bench {

// Where generated pictures and folders are kept between runs: $GLOWRA_BENCH_DATA, else
// <temp>/glowra-bench.
std::filesystem::path DataFolder();

// A JPEG of a photo-like picture (gradients, waves, edges and noise), written once: baseline, or
// progressive with the same pixels. The progressive encoder holds the whole picture's coefficients
// (some 3 bytes a pixel) while it writes; the baseline one a row at a time.
std::filesystem::path PhotoJpeg(int width, int height, int quality, bool progressive = false);

// The photo sizes the programs measure, from 2 to 200 megapixels, and a progressive 200.
struct TPhotoSize {
    std::string key; // as --sizes names it: "24", "200p"
    std::string name; // as the report names it: "24 MP", "200 MP progressive"
    int width, height;
    bool progressive;
    double PictureBytes() const { return 4.0 * width * height; }
};
const std::vector<TPhotoSize>& PhotoSizes();
// The sizes named by a comma-separated list of keys ("24,200p"); every one when list is "all".
// Throws std::invalid_argument on a key it does not know.
std::vector<TPhotoSize> ChooseSizes(const std::string& list);
// The keys, for a usage line: "2,12,24,50,100,200,200p".
std::string SizeKeys();

// The name of the index-th file of the generated catalogue: camera-style names in mixed case
// over the extensions the slide show lists.
std::string CatalogueName(int index);
// A folder of count empty files named by CatalogueName, written once.
std::filesystem::path CatalogueFolder(int count);

// A tree of about count files as a home's picture folders hold them, written once: 20 albums of
// 25 years of 4 days, each day 250 files, 4 in 5 JPEGs (hard links to picture) and the rest other
// files (PNG, text, video names; links to one small file). A day's folder is "Album 07/2014/Day 3".
std::filesystem::path PictureTree(int count, const std::filesystem::path& picture);

// Puts Qt on its offscreen platform with one screen of this size; call before the application
// object exists.
void UseOffscreenScreen(int width, int height);
// Parses "WxH"; false when it is not that.
bool ParseSize(const std::string& text, int& width, int& height);

// A fresh HOME and XDG_CONFIG_HOME for the settings store, removed afterwards.
class Home {
public:
    Home();
    ~Home();
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // Writes the store with these value lines (e.g. "Path"="/x") under the slide show's key.
    void WriteStore(const std::vector<std::string>& valueLines) const;
    std::filesystem::path Folder(const std::string& name) const;

private:
    std::filesystem::path root_;
};

// A string value line of the store.
std::string StoreLine(const std::string& name, const std::string& value);

using platform::FindProgram;

// User and system processor seconds (every thread) a running process has used so far, from /proc.
double ProcessCpuSeconds(int pid);

double WallMs();
// CPU time of the whole process (every thread) and of the children it has waited for.
double CpuMs();
// CPU time of this process alone, every thread of it, user and system.
double SelfCpuMs();

// What one operation cost the process.
struct TCost {
    double wallMs = 0;
    double cpuMs = 0; // every thread, user and system
    double sysMs = 0; // in the kernel: page faults, reads, unmapping
    double pageFaults = 0;
};

// Whose processor time a meter counts: a program that plays metafiles in children it waits for
// counts theirs too; one that times its own work beside a peer's must not, or a child's time
// lands on whatever this process was doing.
enum class TCpuOf { ProcessAndChildren, Process };

// Measures from its construction to Stop.
class TMeter {
public:
    explicit TMeter(TCpuOf of = TCpuOf::ProcessAndChildren);
    TCost Stop() const;

private:
    TCpuOf of_;
    double wall_, cpu_, sys_;
    long faults_;
};

// A program run to its end, its output to /dev/null: its wall time, and its processor time,
// system time and faults from its own rusage when it is reaped, so that whatever this process's
// threads do meanwhile is not in them. Throws when it cannot start or does not exit with 0.
TCost RunProgram(std::vector<std::string> words);

// The costs of a series of runs.
struct TSeries {
    std::vector<double> wall, cpu, sys, faults;
    void Add(const TCost& c)
    {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
        sys.push_back(c.sysMs);
        faults.push_back(c.pageFaults);
    }
};

struct TSummary {
    double median = 0;
    double min = 0;
    double max = 0;
};
TSummary Summarise(std::vector<double> samples);
// "median [min .. max]" in milliseconds.
std::string Describe(const TSummary& s);
// Prints "  label  median [min .. max]", the label padded to a column.
void PrintRow(const std::string& label, const TSummary& s);
// Prints the verdict on a time that must stay under limitMs, over the summarised runs.
void PrintTarget(const std::string& label, const TSummary& s, double limitMs);
// Prints one run's cost and the verdict on it.
void PrintSingle(const std::string& label, const TCost& c, double limitMs);
// Prints "    what  wall median [min .. max]  cpu median  faults median", what padded to width.
void PrintSeries(const char* what, const TSeries& s, int width);

// Processor count and model, from the system.
std::string MachineLine();
// The load averages over 1, 5 and 15 minutes: other work on the machine skews wall-clock figures.
std::string LoadLine();

// Resident set now and its peak so far, in bytes.
long long ResidentBytes();
long long PeakResidentBytes();
// The peak of the resident set (VmHWM) from /proc/self/status, in bytes, and its reset to the
// resident set now (Linux's clear_refs); false when the kernel does not offer the reset.
long long ResidentHighWaterBytes();
bool ResetResidentHighWater();
// Anonymous resident memory (heap, mmapped blocks, stacks) from /proc/self/smaps_rollup, in bytes;
// -1 when the kernel does not give it.
long long AnonymousResidentBytes();

// Reads an integer option "--name value" from the command line; fallback when absent.
int IntOption(int argc, char** argv, const std::string& name, int fallback);
std::string TextOption(int argc, char** argv, const std::string& name, const std::string& fallback);

} // namespace bench
