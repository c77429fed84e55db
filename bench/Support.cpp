/*
 * Supplies the benchmarks with their input files, a private home folder, clocks and memory
 * readings, and the printing of results. Photos, catalogues and trees are made on first use in
 * DataFolder and reused by later runs; a final rename or a marker written last tells a finished
 * one from an interrupted one. TMeter takes the difference of two readings into a TCost, while
 * Summarise reduces repeated timings to the figures the print functions show. Home and
 * UseOffscreenScreen work through environment variables, so they must come before the code that
 * reads them. The memory readings come from /proc and getrusage.
 */
#include "bench/Support.h"

#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace bench {

namespace {

// Marks a generated catalogue as complete; hidden, so the listing leaves it out.
constexpr const char* kCompleteMarker = ".complete";

// The noise a sensor adds at base sensitivity, in levels of 255: enough to give the entropy
// decoder the work a real photo gives it.
constexpr int kNoiseAmplitude = 16;

// Limits the value before the cast, since converting a double outside the range of unsigned char
// is undefined. The fraction is cut: 254.9 becomes 254.
unsigned char Clamp(double v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

// One row of the synthetic photo: smooth light, a few wave patterns, hard-edged shapes, noise.
void PhotoRow(int y, int width, int height, uint64_t& noise, std::vector<unsigned char>& row)
{
    // The light follows these fractions of the frame and so looks alike at each size; the waves
    // use pixel coordinates and keep their fineness as the photo grows.
    const double fy = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
        const double fx = static_cast<double>(x) / width;
        const double light = 50 * std::sin(3.1 * fx + 1.7 * fy) + 30 * std::cos(5.3 * fy - 2.2 * fx);
        const double waves = 18 * std::sin(x * 0.031 + y * 0.017) * std::sin(y * 0.0023 - x * 0.0011);
        // Blocks of 347 x 263 pixels, one in five along each row of blocks, plus a disc. At (1400,
        // 300) the block sum is 4 + 1 = 5, so the point is inside; at (700, 300) it is 2 + 1 = 3,
        // so only the disc could include it.
        const bool inShape =
            ((x / 347 + y / 263) % 5 == 0) || std::hypot(x - width * 0.62, y - height * 0.41) < height * 0.21;
        const double shape = inShape ? 38 : 0;
        // xorshift: cheap, deterministic noise, so every run decodes the same bytes.
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        // The low byte gives n0 from -16 (0) through 0 (128) to 15.875 (255), added alike to the
        // three channels. The next byte gives n1 from -8 to just under 8, added to red and taken
        // from green, so it varies the colour.
        const double n0 = static_cast<int>(noise & 0xFF) * kNoiseAmplitude / 128.0 - kNoiseAmplitude;
        const double n1 = static_cast<int>((noise >> 8) & 0xFF) * kNoiseAmplitude / 256.0 - kNoiseAmplitude / 2.0;
        row[3 * static_cast<size_t>(x) + 0] = Clamp(90 + 110 * fx + light + waves + shape + n0 + n1);
        row[3 * static_cast<size_t>(x) + 1] = Clamp(80 + 90 * fy + 0.8 * light - waves + shape * 0.5 + n0 - n1);
        row[3 * static_cast<size_t>(x) + 2] = Clamp(140 - 100 * fx * fy + 0.6 * light + waves * 0.5 - shape + n0);
    }
}

// Encodes row by row, so that only one row of pixels is held here even for the largest photo.
// libjpeg's standard error handler ends the process on a fatal error, which is why its calls are
// not checked.
void WritePhoto(const std::filesystem::path& path, int width, int height, int quality, bool progressive)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
    cinfo.in_color_space = JCS_RGB;
    // Defaults: baseline, Huffman, 2x2 chroma subsampling, as cameras write.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Comes after the defaults, which would otherwise put back a single sequential scan.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(3 * static_cast<size_t>(width));
    // A fixed seed, so one size gives the same picture each time. It must not be zero, because
    // xorshift never leaves zero. PhotoRow carries the state on from row to row, so the rows must
    // be made in order.
    uint64_t noise = 0x9E3779B97F4A7C15ULL;
    for (int y = 0; y < height; ++y) {
        PhotoRow(y, width, height, noise, row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::filesystem::path DataFolder()
{
    // A variable that is set but empty counts as not set.
    const char* configured = std::getenv("GLOWRA_BENCH_DATA");
    std::filesystem::path folder = configured && *configured ? std::filesystem::path(configured)
                                                             : std::filesystem::temp_directory_path() / "glowra-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// The name holds the parameters, as in photo-4000x3000-q90.jpg, and an existing file of that name
// is returned as it is. After a change to PhotoRow or WritePhoto, the old files must be deleted
// for the change to show.
std::filesystem::path PhotoJpeg(int width, int height, int quality, bool progressive)
{
    std::filesystem::path path = DataFolder()
                                 / ("photo-" + std::to_string(width) + "x" + std::to_string(height) + "-q"
                                     + std::to_string(quality) + (progressive ? "-progressive" : "") + ".jpg");
    if (std::filesystem::exists(path)) return path;
    // Written under another name and renamed, so an interrupted run leaves no half picture.
    const std::filesystem::path partial = path.string() + ".partial";
    WritePhoto(partial, width, height, quality, progressive);
    std::filesystem::rename(partial, path);
    return path;
}

// The table's order is also the order of the list "all" and of SizeKeys. Keys must stay unique,
// since ChooseSizes takes the first match.
const std::vector<TPhotoSize>& PhotoSizes()
{
    // 3:2 and 4:3 frames as cameras and scanners write them.
    static const std::vector<TPhotoSize> kSizes = {
        {"2", "2 MP", 1800, 1200, false},
        {"12", "12 MP", 4000, 3000, false},
        {"24", "24 MP", 6000, 4000, false},
        {"50", "50 MP", 8660, 5773, false},
        {"100", "100 MP", 12240, 8160, false},
        {"200", "200 MP", 16320, 12240, false},
        {"200p", "200 MP progressive", 16320, 12240, true},
    };
    return kSizes;
}

// Keeps the order and the repeats of the list: "12,2,12" gives three entries. "all" counts only as
// the whole list, and an unknown or empty key, as in "2,,12", throws. The result is never empty,
// so a caller may take its front.
std::vector<TPhotoSize> ChooseSizes(const std::string& list)
{
    if (list == "all") return PhotoSizes();
    std::vector<TPhotoSize> chosen;
    std::istringstream keys(list);
    for (std::string key; std::getline(keys, key, ',');) {
        const auto& sizes = PhotoSizes();
        const auto found = std::find_if(sizes.begin(), sizes.end(), [&](const TPhotoSize& s) { return s.key == key; });
        if (found == sizes.end()) throw std::invalid_argument("no photo size " + key + " (sizes: " + SizeKeys() + ")");
        chosen.push_back(*found);
    }
    if (chosen.empty()) throw std::invalid_argument("no photo size chosen (sizes: " + SizeKeys() + ")");
    return chosen;
}

std::string SizeKeys()
{
    std::string keys;
    for (const TPhotoSize& size : PhotoSizes()) keys += (keys.empty() ? "" : ",") + size.key;
    return keys;
}

// The patterns repeat every ten indexes but the number does not: 0 gives IMG_000001.jpg and 10
// gives IMG_000011.jpg. No two indexes therefore share a name, even where upper and lower case are
// the same.
std::string CatalogueName(int index)
{
    static const char* const kPatterns[] = {
        "IMG_%06d.jpg",
        "img_%06d.JPG",
        "DSC%06d.JPG",
        "IMG_%06d.jpeg",
        "P%06d.JPEG",
        "Scan_%06d.bmp",
        "dsc%06d.jpg",
        "IMG_%06d.JPG",
        "Holiday %06d.jpg",
        "icon_%06d.ico",
    };
    char name[64];
    std::snprintf(name, sizeof name, kPatterns[index % std::size(kPatterns)], index + 1);
    return name;
}

std::filesystem::path CatalogueFolder(int count)
{
    std::filesystem::path folder = DataFolder() / ("catalogue-" + std::to_string(count));
    if (std::filesystem::exists(folder / kCompleteMarker)) return folder;
    std::filesystem::create_directories(folder);
    // The files are left empty: only their names matter here. A run after an interruption writes
    // them again over those already there.
    for (int i = 0; i < count; ++i) {
        std::ofstream file(folder / CatalogueName(i));
        if (!file) throw std::runtime_error("cannot write in " + folder.string());
    }
    // Written last, so that its presence means the loop above reached its end.
    std::ofstream(folder / kCompleteMarker) << count << "\n";
    return folder;
}

// Builds a tree of hard links, so that many names take the space of a few files. The folder is
// chosen by count alone; picture is read only when the tree is built.
std::filesystem::path PictureTree(int count, const std::filesystem::path& picture)
{
    namespace fs = std::filesystem;
    constexpr int kFilesPerDay = 250;
    // File systems hold some 65,000 links to one file: each source takes fewer.
    constexpr int kLinksPerSource = 50'000;
    fs::path tree = DataFolder() / ("tree-" + std::to_string(count));
    const fs::path sources = DataFolder() / ("tree-" + std::to_string(count) + "-sources");
    if (fs::exists(sources / kCompleteMarker)) return tree;
    // Starts from nothing, because create_hard_link fails on a name left by an interrupted run.
    fs::remove_all(tree);
    fs::remove_all(sources);
    fs::create_directories(sources);
    int links = 0;
    fs::path photo, other;
    // Called before each link, and makes new source files at the first call and after every
    // 50,000. Call 1 makes photo-0.jpg and call 50,001 makes photo-1.jpg. Both kinds of link share
    // the counter, so neither source can pass the limit.
    const auto source = [&] {
        if (links++ % kLinksPerSource != 0) return;
        const std::string n = std::to_string(links / kLinksPerSource);
        photo = sources / ("photo-" + n + ".jpg");
        other = sources / ("other-" + n + ".txt");
        fs::copy_file(picture, photo);
        std::ofstream(other) << "x\n";
    };
    const char* kOthers[] = {"shot_%05d.png", "notes_%05d.txt", "clip_%05d.mp4", "scan_%05d.PNG", "raw_%05d.cr2"};
    const char* kPhotos[] = {"IMG_%05d.jpg", "DSC%05d.JPG", "P%05d.jpeg", "img_%05d.JPG"};
    for (int day = 0, written = 0; written < count; ++day) {
        char name[64];
        // An album spans 100 days: 25 years of 4 days each. Day 0 is "Album 00/2000/Day 1" and day
        // 101 is "Album 01/2000/Day 2", so no two days share a folder.
        std::snprintf(name, sizeof name, "Album %02d/%d/Day %d", day / 100, 2000 + (day / 4) % 25, day % 4 + 1);
        const fs::path folder = tree / name;
        fs::create_directories(folder);
        // Stops at count even within a day: 600 files make folders of 250, 250 and 100.
        for (int i = 0; i < kFilesPerDay && written < count; ++i, ++written) {
            source();
            // Four files in five are photos. The number in the name is written, which runs on
            // through the whole tree: the fifth file is shot_00004.png.
            const bool isPhoto = i % 5 != 4;
            std::snprintf(name, sizeof name, isPhoto ? kPhotos[i % 4] : kOthers[(i / 5) % 5], written);
            fs::create_hard_link(isPhoto ? photo : other, folder / name);
        }
    }
    std::ofstream(sources / kCompleteMarker) << count << "\n";
    return tree;
}

void UseOffscreenScreen(int width, int height)
{
    const std::filesystem::path config =
        DataFolder() / ("offscreen-" + std::to_string(width) + "x" + std::to_string(height) + ".json");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable names it.
    std::ofstream(config) << "{ \"screens\": [ { \"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " << width
                          << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n";
    // Qt reads this variable when the application object is created, so a later call has no effect
    // on it.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

// Text after the second number is ignored. On failure the outputs may already have changed: "1920"
// sets width and returns false.
bool ParseSize(const std::string& text, int& width, int& height)
{
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

Home::Home()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glowra-bench-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary home");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "config");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
}

Home::~Home()
{
    // With an error code remove_all reports file system errors there instead of throwing from a
    // destructor. It removes symbolic links without following them, so a linked photo in
    // DataFolder stays.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

// Replaces the whole store on each call, so valueLines must hold all the settings wanted, in the
// form StoreLine gives.
void Home::WriteStore(const std::vector<std::string>& valueLines) const
{
    const std::filesystem::path store = root_ / "config" / "glowra" / "registry.reg";
    std::filesystem::create_directories(store.parent_path());
    std::ofstream out(store, std::ios::binary);
    out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    for (const std::string& line : valueLines) out << line << "\n";
}

std::filesystem::path Home::Folder(const std::string& name) const
{
    std::filesystem::path folder = root_ / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// Gives "Frames"="1" for Frames and 1. Quotes and backslashes are not escaped, so neither argument
// should hold them.
std::string StoreLine(const std::string& name, const std::string& value)
{
    return "\"" + name + "\"=\"" + value + "\"";
}

// The monotonic clock is not moved by changes to the system's time. Its start is arbitrary, so
// only differences between readings mean anything.
double WallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Adds up the process's threads, so over an interval it can exceed the wall time.
double SelfCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double CpuMs()
{
    // Metafiles are played in child processes, which are waited for: their time counts too.
    rusage children{};
    // A child that is still running adds nothing until it has been waited for.
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3;
    };
    return SelfCpuMs() + ms(children.ru_utime) + ms(children.ru_stime);
}

namespace {

// Covers this process alone; faults are the minor and major ones together.
void Usage(double& sysMs, long& faults)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    sysMs = static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
    faults = usage.ru_minflt + usage.ru_majflt;
}

} // namespace

TMeter::TMeter(TCpuOf of)
    : of_(of), wall_(WallMs()), cpu_(of == TCpuOf::Process ? SelfCpuMs() : CpuMs()), sys_(0), faults_(0)
{
    Usage(sys_, faults_);
}

// Leaves the starting readings as they are, so it can be called again for a longer interval from
// the same start. System time and faults leave out child processes, even when the CPU time
// includes them.
TCost TMeter::Stop() const
{
    TCost cost;
    cost.wallMs = WallMs() - wall_;
    cost.cpuMs = (of_ == TCpuOf::Process ? SelfCpuMs() : CpuMs()) - cpu_;
    double sys = 0;
    long faults = 0;
    Usage(sys, faults);
    cost.sysMs = sys - sys_;
    cost.pageFaults = static_cast<double>(faults - faults_);
    return cost;
}

// Sorts its own copy, leaving the caller's order alone. For 4, 1, 3, 2 the median is (2 + 3) / 2 =
// 2.5, with 1 and 4 as the ends.
TSummary Summarise(std::vector<double> samples)
{
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.front(), samples.back()};
}

std::string Describe(const TSummary& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%8.2f ms  [%.2f .. %.2f]", s.median, s.min, s.max);
    return text;
}

namespace {
// Shorter labels are padded to this width; longer ones are printed whole and push the figures
// right.
constexpr int kLabelWidth = 44;
}

void PrintRow(const std::string& label, const TSummary& s)
{
    std::printf("  %-*s %s\n", kLabelWidth, label.c_str(), Describe(s).c_str());
}

void PrintTarget(const std::string& label, const TSummary& s, double limitMs)
{
    // The slowest run decides first: with a limit of 100 ms, a median of 80 and a maximum of 120
    // is met at the median only. A time equal to the limit does not meet it.
    const char* verdict = s.max < limitMs      ? "met in every run"
                          : s.median < limitMs ? "met at the median only"
                                               : "MISSED";
    const std::string goal = "target: " + label + " under " + std::to_string(static_cast<int>(limitMs)) + " ms";
    std::printf("  %-*s %s\n", kLabelWidth, goal.c_str(), verdict);
}

void PrintSingle(const std::string& label, const TCost& c, double limitMs)
{
    std::printf("  %-*s %8.2f ms, CPU %.2f ms (system %.2f ms, %.0f page faults); under %.0f ms: %s\n", kLabelWidth,
        label.c_str(), c.wallMs, c.cpuMs, c.sysMs, c.pageFaults, limitMs, c.wallMs < limitMs ? "met" : "MISSED");
}

std::string MachineLine()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown";
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. The first processor's line stands for them
            // all, and "unknown" remains where there is no such line.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, " + model;
}

std::string LoadLine()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The second field of statm counts pages: 2,560 pages of 4,096 bytes are 10,485,760 bytes. A file
// that cannot be read gives 0.
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long long PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes.
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

namespace {

// The value of a "Name:   123 kB" line of a /proc file, in bytes; -1 when it has none.
long long KilobyteField(const char* file, const std::string& name)
{
    std::ifstream in(file);
    // The colon is part of the match, so a longer field name that begins the same way is not
    // taken. atoll skips the blanks and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name + ":")) return std::atoll(line.c_str() + name.size() + 1) * 1024;
    return -1;
}

} // namespace

long long ResidentHighWaterBytes()
{
    return KilobyteField("/proc/self/status", "VmHWM");
}

bool ResetResidentHighWater()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
    // The stream is buffered, so only the flush sends the request and lets a refusal show in the
    // result.
    clear.flush();
    return static_cast<bool>(clear);
}

long long AnonymousResidentBytes()
{
    return KilobyteField("/proc/self/smaps_rollup", "Anonymous");
}

// The fallback is for a missing or empty value; text that is not a number gives 0.
int IntOption(int argc, char** argv, const std::string& name, int fallback)
{
    const std::string text = TextOption(argc, argv, name, "");
    return text.empty() ? fallback : std::atoi(text.c_str());
}

std::string TextOption(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    // The first match wins. An option that is the last word has no value, so it gives the
    // fallback.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}

double ProcessCpuSeconds(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Searches from the end, because the command name may itself hold a closing parenthesis. A
    // process that is gone leaves no text and gives 0.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // The command name may hold spaces; the fields after it are counted from its closing parenthesis.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Counting starts at field 3, the first after the name; 14 and 15 are user and system time in
    // clock ticks. At 100 ticks a second, 250 ticks are 2.5 s.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {

double Ms(const timeval& v)
{
    return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3;
}

} // namespace

// Runs one program to its end and returns what it cost. words must not be empty, and its first
// entry must be a path, since posix_spawn does not search PATH. The argument pointers lead into
// words, which stays unchanged until the child has started.
TCost RunProgram(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs are discarded in the child alone, so writing to a terminal does not enter the
    // timing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = WallMs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);
    int status = 0;
    rusage usage{};
    // Tries again when a signal interrupts the wait. wait4 gives this child's own usage, whereas
    // RUSAGE_CHILDREN would add up earlier ones too.
    while (wait4(child, &status, 0, &usage) < 0) {}
    TCost cost;
    cost.wallMs = WallMs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(words[0] + " failed on " + words.back());
    cost.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    cost.sysMs = Ms(usage.ru_stime);
    cost.pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    return cost;
}

// Each median is taken on its own, so the wall, CPU and fault figures of one line may come from
// different runs.
void PrintSeries(const char* what, const TSeries& s, int width)
{
    const TSummary wall = Summarise(s.wall);
    const TSummary cpu = Summarise(s.cpu);
    std::printf("    %-*s wall %7.1f [%6.1f .. %6.1f]  cpu %7.1f  faults %7.0f\n", width, what, wall.median, wall.min,
        wall.max, cpu.median, Summarise(s.faults).median);
}

} // namespace bench
