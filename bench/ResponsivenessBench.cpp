// How quickly the real glowra answers its user, measured from outside under an Xvfb of this
// program's own (1920x1080, 24 bits, black root): the time from its start to its first picture,
// the peak memory of a running show, and the time it takes to end on a key or on SIGTERM while a
// picture is being decoded. feh, started on the same display, does the same in the same run.
//
// Every wait is bounded; a run that does not get there in time is counted as timed out, never
// waited for. Every process started here is ended and reaped, the X server included.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/PhotoVariants.h"
#include "bench/Support.h"
#include "tools/CraftedPictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The daemon's window before glowra draws in it: a colour neither glowra nor a photo shows flat.
constexpr uint32_t kHostColour = 0x008080;

// The small photo a daemon's window starts on: 2 MP, as a camera's picture scaled down for a screen.
constexpr int kSmallPhotoWidth = 1800;
constexpr int kSmallPhotoHeight = 1200;
// The daemon windows it is shown in: one smaller than the screen, and the whole screen.
constexpr std::array<std::pair<int, int>, 2> kDaemonWindowSizes{{{640, 480}, {kScreenWidth, kScreenHeight}}};

constexpr double kExitGoalMs = 100;
constexpr double kStartGoalRatio = 1.1;
// The picture on the screen and the next one being made ready, at 4 bytes a pixel, and 60 MB for
// the program itself.
constexpr double kProgramMegabytes = 60;
// A show holds what the screen shows, not the picture: at most half of feh's peak, and the same
// peak within this at every picture size.
constexpr double kPeerMemoryGoal = 0.5;
constexpr double kSizeSpreadGoalMegabytes = 20;

// A screen sample is this many points around the centre: inside the centred 6000x4000 photo, inside
// feh's picture scaled to the screen's height, clear of the control bar and the status bar.
constexpr int kPoints = 9;
constexpr int kPointsNeeded = 7;
// A channel above this is not black (a photo's darkest noise stays well above it).
constexpr int kBlackLimit = 24;
// Mean difference per channel over the points above which two samples show different pictures;
// the photo variants differ by some 30 at the centre, one picture from itself by 0.
constexpr double kChangeThreshold = 12;

struct TOptions {
    int runs = 7;
    int warmup = 2;
    int memoryRuns = 3;
    std::string memorySizes = "24,50,100,200";
    bool memoryCentred = true;
    bool memoryFilled = false;
    int slides = 10;
    int exitRuns = 10;
    int craftedRuns = 3;
    double timeoutMs = 30000;
    bool start = true;
    bool daemonStart = true;
    bool treeStart = false; // generates a tree of treeFiles files on first use: asked for by name only
    int treeFiles = 500'000;
    int treeColdRuns = 3; // runs of the tree start after the system's caches were dropped; 0: none
    bool memory = true;
    bool exit = true;
    std::string glowra = GLOWRA_BENCH_BINARY;
};

// ---- Children ----

// Every child still running, for the interrupt handler: plain slots, written outside it only.
constexpr int kMaxChildren = 32;
volatile pid_t children[kMaxChildren];
volatile pid_t xServer = 0;

void Track(pid_t pid)
{
    for (volatile pid_t& slot : children) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void Untrack(pid_t pid)
{
    for (volatile pid_t& slot : children)
        if (slot == pid) slot = 0;
}

// On Ctrl-C or a kill: nothing of ours may live on, and the X server must remove its lock files.
extern "C" void OnInterrupt(int signalNumber)
{
    for (volatile pid_t& slot : children)
        if (slot > 0 && slot != xServer) kill(-slot, SIGKILL);
    if (xServer > 0) kill(xServer, SIGTERM);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}

int OpenExitDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

class TChild {
public:
    // Starts command in a process group of its own, stdin from /dev/null, stdout and stderr to log.
    // passFd, when not -1, becomes the child's descriptor 3; no other descriptor of ours reaches it.
    static std::unique_ptr<TChild> Start(
        const Strings& command, const Strings& environment, const fs::path& log, int passFd = -1)
    {
        const std::string program = bench::FindProgram(command.front());
        if (program.empty()) throw std::runtime_error(command.front() + " is not installed");
        std::vector<char*> argv;
        for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        int passed = passFd;
        if (passFd == 3) passed = fcntl(passFd, F_DUPFD_CLOEXEC, 10);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (passed >= 0) posix_spawn_file_actions_adddup2(&actions, passed, 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, passed >= 0 ? 4 : 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (passed != passFd) close(passed);
        if (failed) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
        Track(pid);
        return std::unique_ptr<TChild>(new TChild(pid, log));
    }

    ~TChild() { End(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return pid_; }
    // Readable once the child has ended; -1 when the kernel offers no such descriptor.
    int ExitFd() const { return ended_ ? -1 : exitFd_; }

    // Reaps it without waiting; true once it has ended.
    bool Ended()
    {
        if (ended_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        endedAt_ = bench::WallMs();
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ended_ = true;
        Untrack(pid_);
        if (exitFd_ >= 0) close(exitFd_);
        exitFd_ = -1;
        return true;
    }

    // Waits at most ms for its end; true when it has ended.
    bool WaitFor(double ms)
    {
        const double deadline = bench::WallMs() + ms;
        while (!Ended()) {
            const double left = deadline - bench::WallMs();
            if (left <= 0) return false;
            if (exitFd_ >= 0) {
                pollfd waiting{exitFd_, POLLIN, 0};
                poll(&waiting, 1, static_cast<int>(std::ceil(std::min(left, 1000.0))));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        return true;
    }

    // When the end was seen (bench::WallMs), and how: the exit code, or 128 + the signal.
    double EndedAt() const { return endedAt_; }
    std::optional<int> Code() const { return code_; }

    // SIGTERM to its group, SIGKILL when it has not ended after grace; always reaped.
    void End(double graceMs = 3000)
    {
        if (Ended()) return;
        kill(-pid_, SIGTERM);
        if (WaitFor(graceMs)) return;
        kill(-pid_, SIGKILL);
        WaitFor(10000);
    }

    // The last lines it printed, each on a line of its own, for a report of what went wrong.
    std::string Tail(size_t lines = 4) const
    {
        std::ifstream file(log_);
        std::vector<std::string> all;
        for (std::string line; std::getline(file, line);) all.push_back(line);
        std::string text;
        for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) text += "\n      | " + all[i];
        return text;
    }

private:
    TChild(pid_t pid, fs::path log) : pid_(pid), exitFd_(OpenExitDescriptor(pid)), log_(std::move(log)) {}

    pid_t pid_;
    int exitFd_;
    fs::path log_;
    bool ended_ = false;
    double endedAt_ = 0;
    std::optional<int> code_;
};

// Our environment without what could lead a child to another display or session, plus changes.
Strings Environment(const Strings& changes)
{
    static const Strings kRemoved{"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
        "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "XSCREENSAVER_WINDOW",
        "QT_QPA_PLATFORM", "DISPLAY"};
    Strings result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool drop = std::find(kRemoved.begin(), kRemoved.end(), name) != kRemoved.end();
        for (const std::string& change : changes) drop = drop || change.starts_with(name + "=");
        if (!drop) result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// ---- The X server and the screen ----

int IgnoreXErrors(Display*, XErrorEvent*)
{
    // Windows of the programs measured come and go while they are looked at.
    return 0;
}

std::unique_ptr<TChild> StartXvfb(const fs::path& log, std::string& display)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    auto server = TChild::Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0",
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp", "-br"},
        Environment({}), log, fds[1]);
    xServer = server->Pid();
    close(fds[1]);
    std::string number;
    const double deadline = bench::WallMs() + 20000;
    while (number.find('\n') == std::string::npos && bench::WallMs() < deadline) {
        pollfd waiting{fds[0], POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        number.append(buffer, static_cast<size_t>(count));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not report its display" + server->Tail());
    display = ":" + number.substr(0, number.find('\n'));
    return server;
}

using TSample = std::array<uint32_t, kPoints>;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
    return shift;
}

class TScreen {
public:
    explicit TScreen(Display* x) : x_(x), root_(DefaultRootWindow(x))
    {
        for (int row = -1; row <= 1; ++row)
            for (int column = -1; column <= 1; ++column)
                points_.push_back({kScreenWidth / 2 + 240 * column, kScreenHeight / 2 + 135 * row});
    }

    Display* Connection() const { return x_; }

    // The colours at the points, as 0xRRGGBB.
    TSample Take() const
    {
        TSample sample{};
        for (int i = 0; i < kPoints; ++i) {
            XImage* shot = XGetImage(x_, root_, points_[i].first, points_[i].second, 1, 1, AllPlanes, ZPixmap);
            if (!shot) continue;
            const unsigned long pixel = XGetPixel(shot, 0, 0);
            sample[i] = static_cast<uint32_t>((((pixel & shot->red_mask) >> ShiftOf(shot->red_mask)) << 16)
                                              | (((pixel & shot->green_mask) >> ShiftOf(shot->green_mask)) << 8)
                                              | ((pixel & shot->blue_mask) >> ShiftOf(shot->blue_mask)));
            XDestroyImage(shot);
        }
        return sample;
    }

    // A picture: nearly every point lit, and not one flat colour as a bare window would be. A point
    // still in the host window's colour is not the picture's: a sample read while the saver's black
    // window maps over the host can mix the two, and would pass for a picture.
    static bool ShowsPicture(const TSample& s)
    {
        int lit = 0;
        int spread = 0;
        for (const uint32_t p : s) {
            lit += p != kHostColour && std::max({Channel(p, 16), Channel(p, 8), Channel(p, 0)}) > kBlackLimit;
            for (const int shift : {16, 8, 0})
                spread = std::max(spread, std::abs(Channel(p, shift) - Channel(s[0], shift)));
        }
        return lit >= kPointsNeeded && spread > kBlackLimit;
    }

    static bool AllBlack(const TSample& s)
    {
        return std::all_of(s.begin(), s.end(), [](uint32_t p) { return p == 0; });
    }

    // Whether at least kPointsNeeded points are no longer colour.
    static bool LeftColour(const TSample& s, uint32_t colour)
    {
        return std::count_if(s.begin(), s.end(), [&](uint32_t p) { return p != colour; }) >= kPointsNeeded;
    }

    // Mean difference per channel.
    static double Distance(const TSample& a, const TSample& b)
    {
        double sum = 0;
        for (int i = 0; i < kPoints; ++i)
            for (const int shift : {16, 8, 0}) sum += std::abs(Channel(a[i], shift) - Channel(b[i], shift));
        return sum / (3.0 * kPoints);
    }

    // Sizes of the viewable top-level windows that carry _NET_WM_PID pid.
    std::vector<std::pair<int, int>> WindowsOf(pid_t pid) const
    {
        std::vector<std::pair<int, int>> sizes;
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, root_, &root, &parent, &list, &count)) return sizes;
        const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x_, list[i], &attributes) || attributes.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            bool ours = false;
            if (XGetWindowProperty(
                    x_, list[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data)
                    == Success
                && data) {
                ours = format == 32 && items == 1 && *reinterpret_cast<long*>(data) == pid;
                XFree(data);
            }
            if (ours) sizes.push_back({attributes.width, attributes.height});
        }
        if (list) XFree(list);
        return sizes;
    }

    // How many top-level windows are on the screen, whoever made them.
    int ViewableWindows() const
    {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, root_, &root, &parent, &list, &count)) return 0;
        int viewable = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            viewable += XGetWindowAttributes(x_, list[i], &attributes) && attributes.map_state == IsViewable;
        }
        if (list) XFree(list);
        return viewable;
    }

    // Names of the keys held down now.
    std::vector<std::string> KeysDown() const
    {
        char keys[32] = {};
        XQueryKeymap(x_, keys);
        std::vector<std::string> names;
        for (int code = 8; code < 256; ++code) {
            if (!(keys[code / 8] & (1 << (code % 8)))) continue;
            int perCode = 0;
            KeySym* symbols = XGetKeyboardMapping(x_, static_cast<KeyCode>(code), 1, &perCode);
            const char* name = symbols && perCode > 0 ? XKeysymToString(symbols[0]) : nullptr;
            names.push_back(name ? name : std::to_string(code));
            if (symbols) XFree(symbols);
        }
        return names;
    }

    // The window a key goes to: the focus window, or the top-level under the pointer when the
    // focus follows the pointer. 0 when there is none.
    Window KeyTarget() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        if (focus != None && focus != PointerRoot && focus != root_) return focus;
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(x_, root_, &root, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    }

    // A mapped window in colour at the centre of the screen, standing for a screen-saver daemon's;
    // by default it is the whole screen.
    Window MakeHost(int width = kScreenWidth, int height = kScreenHeight) const
    {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = kHostColour;
        attributes.override_redirect = True;
        const Window host = XCreateWindow(x_, root_, (kScreenWidth - width) / 2, (kScreenHeight - height) / 2,
            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWBackPixel | CWOverrideRedirect, &attributes);
        XMapWindow(x_, host);
        XSync(x_, False);
        return host;
    }

    void DestroyHost(Window host) const
    {
        XDestroyWindow(x_, host);
        XSync(x_, False);
    }

private:
    Display* x_;
    Window root_;
    std::vector<std::pair<int, int>> points_;
};

// ---- Waiting for what the screen shows ----

enum class THow { Seen, Ended, TimedOut };

struct TSeen {
    THow how = THow::TimedOut;
    double at = 0;
    TSample sample{};
};

const char* Why(THow how)
{
    return how == THow::Ended ? "ended by itself" : "timed out";
}

// Samples the screen until accept holds, the child ends or the deadline passes; a sample's time is
// taken just before it is read. A tight loop with a millisecond's rest between samples, so that
// the X server and the program measured keep the two processors.
TSeen WaitForScreen(
    const TScreen& screen, TChild& child, double deadline, const std::function<bool(const TSample&)>& accept)
{
    while (true) {
        if (child.Ended()) return {THow::Ended, bench::WallMs(), {}};
        const double at = bench::WallMs();
        const TSample sample = screen.Take();
        if (accept(sample)) return {THow::Seen, at, sample};
        if (at >= deadline) return {THow::TimedOut, at, sample};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The next picture that differs from last, confirmed by a second sample that shows the same (a
// screen caught half repainted must not count as a slide); its time is that of its first sight.
TSeen WaitForNextPicture(const TScreen& screen, TChild& child, double deadline, const TSample& last)
{
    while (true) {
        TSeen seen = WaitForScreen(screen, child, deadline, [&](const TSample& s) {
            return TScreen::ShowsPicture(s) && TScreen::Distance(s, last) > kChangeThreshold;
        });
        if (seen.how != THow::Seen) return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (TScreen::Distance(screen.Take(), seen.sample) < 3) return seen;
    }
}

// The saver's splash: a window of glowra's smaller than the screen, seen and then gone while its
// full-screen window stays.
TSeen WaitForSplashEnd(const TScreen& screen, TChild& child, double deadline)
{
    bool splashSeen = false;
    while (true) {
        if (child.Ended()) return {THow::Ended, bench::WallMs(), {}};
        const double at = bench::WallMs();
        bool full = false, small = false;
        for (const auto& [width, height] : screen.WindowsOf(child.Pid())) {
            full = full || (width == kScreenWidth && height == kScreenHeight);
            small = small || width < kScreenWidth || height < kScreenHeight;
        }
        splashSeen = splashSeen || small;
        if (splashSeen && full && !small) return {THow::Seen, at, {}};
        if (at >= deadline) return {THow::TimedOut, at, {}};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Any viewable top-level window: the one program running has put up its window.
TSeen WaitForWindow(const TScreen& screen, TChild& child, double deadline)
{
    while (true) {
        if (child.Ended()) return {THow::Ended, bench::WallMs(), {}};
        const double at = bench::WallMs();
        if (screen.ViewableWindows() > 0) return {THow::Seen, at, {}};
        if (at >= deadline) return {THow::TimedOut, at, {}};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// After a program has gone, its windows must have left the screen black before the next starts.
bool WaitForBlack(const TScreen& screen)
{
    const double deadline = bench::WallMs() + 3000;
    while (bench::WallMs() < deadline) {
        if (TScreen::AllBlack(screen.Take())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("    (the screen did not turn black again within 3 s)\n");
    return false;
}

void SleepUntil(double at)
{
    const double left = at - bench::WallMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(left * 1000)));
}

// ---- The runs ----

struct TFigures {
    std::vector<double> values;
    std::vector<std::string> notes; // runs that gave no figure, and why
    std::vector<std::string> details; // one entry a run, in run order
};

void PrintMs(const std::string& label, const TFigures& f)
{
    if (!f.values.empty()) bench::PrintRow(label, bench::Summarise(f.values));
    else std::printf("  %-44s no figure\n", label.c_str());
    if (!f.details.empty()) {
        std::string line;
        for (const std::string& d : f.details) line += " " + d;
        std::printf("    runs:%s\n", line.c_str());
    }
    for (const std::string& note : f.notes) std::printf("    %s\n", note.c_str());
}

class TBench {
public:
    TBench(const TOptions& options, Display* x, std::string display, const bench::Home& home)
        : options_(options),
          screen_(x),
          display_(std::move(display)),
          home_(home),
          logs_(home.Folder("logs")),
          runtime_(home.Folder("runtime"))
    {
        chmod(runtime_.c_str(), 0700);
        glowraEnvironment_ =
            Environment({"HOME=" + home.Root().string(), "XDG_CONFIG_HOME=" + (home.Root() / "config").string(),
                "XDG_RUNTIME_DIR=" + runtime_.string(), "XDG_CACHE_HOME=" + (home.Root() / "cache").string(),
                "XDG_DATA_HOME=" + (home.Root() / "data").string(), "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"});
        feh_ = bench::FindProgram("feh");
        xdotool_ = bench::FindProgram("xdotool");
    }

    void Run()
    {
        PrepareFolders();
        if (options_.start) StartToFirstPicture();
        if (options_.daemonStart) StartInDaemonWindow();
        if (options_.treeStart) StartOverATree();
        if (options_.memory) PeakMemory();
        if (options_.exit) ExitWhileDecoding();
    }

private:
    // ---- The picture folders ----

    static void LinkOrCopy(const fs::path& from, const fs::path& to)
    {
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }

    void PrepareFolders()
    {
        std::printf("Pictures (generated on first use, kept in %s):\n", bench::DataFolder().c_str());
        const fs::path photo = bench::PhotoJpeg(6000, 4000, 90);
        onePhoto_ = home_.Folder("one-photo");
        LinkOrCopy(photo, onePhoto_ / "photo.jpg");
        std::printf("  one-photo: %s, 6000x4000 baseline JPEG q90, %.1f MB\n", photo.filename().c_str(),
            static_cast<double>(fs::file_size(photo)) / 1e6);
        const fs::path small = bench::PhotoJpeg(kSmallPhotoWidth, kSmallPhotoHeight, 90);
        smallPhoto_ = home_.Folder("small-photo");
        LinkOrCopy(small, smallPhoto_ / "photo.jpg");
        std::printf("  small-photo: %s, %dx%d baseline JPEG q90, %.1f MB\n", small.filename().c_str(), kSmallPhotoWidth,
            kSmallPhotoHeight, static_cast<double>(fs::file_size(small)) / 1e6);
        fourPhotos_ = home_.Folder("four-photos");
        std::string sizes;
        for (const fs::path& variant : bench::PhotoVariants(4)) {
            LinkOrCopy(variant, fourPhotos_ / variant.filename());
            char text[32];
            std::snprintf(text, sizeof text, " %.1f", static_cast<double>(fs::file_size(variant)) / 1e6);
            sizes += text;
        }
        std::printf("  four-photos: 4 different 6000x4000 baseline JPEGs q90 (colours turned), MB:%s\n", sizes.c_str());
        crafted_ = {
            {"RLE8 BMP 16384x16384, end code only", "end-only-rle8.bmp", {}},
            {"baseline JPEG 16384x16384, cut after 8 bytes of scan", "truncated-baseline.jpg", {}},
            {"progressive JPEG 8192x8192, 999 scans", "progressive-999-scans.jpg", {}},
        };
        for (size_t i = 0; i < crafted_.size(); ++i) {
            crafted_[i].folder = home_.Folder("crafted-" + std::to_string(i));
            const fs::path file = crafted_[i].folder / crafted_[i].file;
            if (i == 0) crafted::WriteBytes(file, crafted::EndOnlyRle8Bitmap(16384, 16384));
            if (i == 1) crafted::WriteBytes(file, crafted::CutShortJpeg(16384, 16384));
            if (i == 2) crafted::WriteBytes(file, crafted::ManyScanProgressiveJpeg(8192, 8192, 999));
            std::printf("  crafted-%zu: %s, %ju bytes\n", i, crafted_[i].label.c_str(),
                static_cast<uintmax_t>(fs::file_size(file)));
        }
    }

    void WriteStore(const fs::path& folder, int delay, bool fill)
    {
        home_.WriteStore({bench::StoreLine("Path", folder.string()), bench::StoreLine("Delay", std::to_string(delay)),
            bench::StoreLine("Randomize", "0"), bench::StoreLine("Frames", "1"), bench::StoreLine("AutoPlay", "0"),
            bench::StoreLine("FillScreen", fill ? "1" : "0")});
    }

    fs::path Log(const std::string& what) { return logs_ / (what + "-" + std::to_string(++logCount_) + ".log"); }

    std::unique_ptr<TChild> StartGlowra(const Strings& arguments, const Strings& extraEnvironment = {})
    {
        Strings command{options_.glowra};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Strings environment = glowraEnvironment_;
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return TChild::Start(command, environment, Log("glowra"));
    }

    std::unique_ptr<TChild> StartFeh(const Strings& arguments)
    {
        Strings command{feh_};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return TChild::Start(command, glowraEnvironment_, Log("feh"));
    }

    bool HaveFeh(const char* what) const
    {
        if (!feh_.empty()) return true;
        std::printf("  feh is not installed (Debian package feh): no peer figure for %s\n", what);
        return false;
    }

    // ---- 1. Start to first picture ----

    // Milliseconds from the spawn until the picture shows; nullopt (with note) when it does not.
    // With a host size, a daemon's window of that size is mapped before the clock starts and
    // handed to start; otherwise start is given 0.
    std::optional<double> TimeToPicture(const std::function<std::unique_ptr<TChild>(Window host)>& start,
        std::string& note, std::optional<std::pair<int, int>> hostSize = std::nullopt)
    {
        WaitForBlack(screen_);
        const Window host = hostSize ? screen_.MakeHost(hostSize->first, hostSize->second) : 0;
        const double started = bench::WallMs();
        auto child = start(host);
        const TSeen seen = WaitForScreen(screen_, *child, started + options_.timeoutMs, TScreen::ShowsPicture);
        child->End();
        if (host) screen_.DestroyHost(host);
        if (seen.how == THow::Seen) return seen.at - started;
        note = std::string(Why(seen.how)) + " before its picture showed" + child->Tail();
        return std::nullopt;
    }

    using TStart = std::function<std::unique_ptr<TChild>(Window host)>;

    // Times one run of start into figures once the warm-up runs are over.
    void MeasureStart(
        TFigures& figures, int run, const TStart& start, std::optional<std::pair<int, int>> hostSize = std::nullopt)
    {
        std::string note;
        const std::optional<double> ms = TimeToPicture(start, note, hostSize);
        if (run < options_.warmup) return;
        if (ms) figures.values.push_back(*ms);
        else figures.notes.push_back("run " + std::to_string(run - options_.warmup + 1) + ": " + note);
    }

    // The verdict on a start against feh's median.
    static void PrintStartGoal(const char* label, const TFigures& figures, const TFigures& peer)
    {
        if (figures.values.empty() || peer.values.empty()) return;
        const double ratio = bench::Summarise(figures.values).median / bench::Summarise(peer.values).median;
        std::printf("  goal: within %.1fx feh (medians): %-12s %.2fx  %s\n", kStartGoalRatio, label, ratio,
            ratio <= kStartGoalRatio ? "met" : "MISSED");
    }

    static std::string WindowId(Window window)
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
        return text;
    }

    void StartToFirstPicture()
    {
        std::printf("\n1. Start to first picture: from the spawn until the centre of the screen shows the photo\n"
                    "   glowra /c over one-photo (Randomize 0, AutoPlay 0, Delay 60000), centred and filled;\n"
                    "   feh -F FILE. %d warm-up + %d timed runs each, taken in turn.\n",
            options_.warmup, options_.runs);
        const bool feh = HaveFeh("the start");
        TFigures centred, filled, peer;
        const fs::path file = onePhoto_ / "photo.jpg";
        for (int run = 0; run < options_.warmup + options_.runs; ++run) {
            for (const bool fill : {false, true}) {
                WriteStore(onePhoto_, 60000, fill);
                MeasureStart(fill ? filled : centred, run, [&](Window) { return StartGlowra({"/c"}); });
            }
            if (feh) MeasureStart(peer, run, [&](Window) { return StartFeh({"-F", file.string()}); });
        }
        PrintMs("glowra /c, centred", centred);
        PrintMs("glowra /c, filled", filled);
        if (feh) PrintMs("feh -F", peer);
        if (feh) {
            PrintStartGoal("centred", centred, peer);
            PrintStartGoal("filled", filled, peer);
        }
    }

    // The saver as a daemon starts it, on a small photo: in a window the daemon made (this
    // program's), named by --window-id. feh shows the same file in a window of its own of the
    // same size and place, at the picture's own size as glowra's centred show draws it.
    void StartInDaemonWindow()
    {
        std::printf("1b. In a daemon's window: from the spawn until the centre of the window shows the photo\n"
                    "   glowra --window-id ID over small-photo (%dx%d; Randomize 0, AutoPlay 0, Delay 60000,\n"
                    "   centred) in a window of this program's at the screen's centre; feh -g WxH+X+Y FILE\n"
                    "   (its own window, same size and place, picture at its own size). %d warm-up + %d timed\n"
                    "   runs each, taken in turn.\n",
            kSmallPhotoWidth, kSmallPhotoHeight, options_.warmup, options_.runs);
        const bool feh = HaveFeh("the start in a daemon's window");
        const fs::path file = smallPhoto_ / "photo.jpg";
        for (const auto& [width, height] : kDaemonWindowSizes) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const std::string geometry = size + "+" + std::to_string((kScreenWidth - width) / 2) + "+"
                                         + std::to_string((kScreenHeight - height) / 2);
            TFigures glowra, peer;
            for (int run = 0; run < options_.warmup + options_.runs; ++run) {
                WriteStore(smallPhoto_, 60000, false);
                MeasureStart(
                    glowra, run,
                    [&](Window host) {
                        return StartGlowra({"--window-id", WindowId(host)});
                    },
                    std::pair{width, height});
                if (feh) MeasureStart(peer, run, [&](Window) { return StartFeh({"-g", geometry, file.string()}); });
            }
            PrintMs("glowra --window-id, " + size, glowra);
            if (feh) PrintMs("feh -g " + geometry, peer);
            if (feh) PrintStartGoal(size.c_str(), glowra, peer);
        }
    }

    // The saver over a picture tree, as a daemon starts it: its folder and every folder below it,
    // in a full-screen window of this program's; feh -r over the same tree in a window of its own.
    // Both show whichever picture comes first, and every picture of the tree is the same photo.
    void StartOverATree()
    {
        const fs::path tree = bench::PictureTree(options_.treeFiles, smallPhoto_ / "photo.jpg");
        std::printf("\n1c. Over a tree of %d files (%s; 4 in 5 JPEGs of %dx%d, hard links): from the spawn\n"
                    "   until the centre of the screen shows the photo. glowra --window-id ID --subfolders\n"
                    "   (Randomize 0 and 1, AutoPlay 0, Delay 60000, centred) in a %dx%d window of this\n"
                    "   program's; feh -r -g %dx%d+0+0 TREE. The tree's entries are in the system's cache\n"
                    "   after the first run. %d warm-up + %d timed runs each, taken in turn.\n",
            options_.treeFiles, tree.c_str(), kSmallPhotoWidth, kSmallPhotoHeight, kScreenWidth, kScreenHeight,
            kScreenWidth, kScreenHeight, options_.warmup, options_.runs);
        std::printf("   load at start %s\n", bench::LoadLine().c_str());
        const bool feh = HaveFeh("the start over a tree");
        const std::string geometry = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "+0+0";
        TFigures ordered, shuffled, peer;
        for (int run = 0; run < options_.warmup + options_.runs; ++run) {
            for (const bool randomize : {false, true}) {
                home_.WriteStore({bench::StoreLine("Path", tree.string()), bench::StoreLine("Delay", "60000"),
                    bench::StoreLine("Randomize", randomize ? "1" : "0"), bench::StoreLine("Frames", "1"),
                    bench::StoreLine("AutoPlay", "0"), bench::StoreLine("FillScreen", "0")});
                MeasureStart(
                    randomize ? shuffled : ordered, run,
                    [&](Window host) {
                        return StartGlowra({"--window-id", WindowId(host), "--subfolders"});
                    },
                    std::pair{kScreenWidth, kScreenHeight});
            }
            if (feh) MeasureStart(peer, run, [&](Window) { return StartFeh({"-r", "-g", geometry, tree.string()}); });
        }
        for (TFigures* figures : {&ordered, &shuffled, &peer}) ListRuns(*figures);
        PrintMs("glowra --subfolders, in order", ordered);
        PrintMs("glowra --subfolders, shuffled", shuffled);
        if (feh) PrintMs("feh -r", peer);
        if (feh) {
            PrintStartGoal("in order", ordered, peer);
            PrintStartGoal("shuffled", shuffled, peer);
        }
        std::printf("   load at end %s\n", bench::LoadLine().c_str());
        if (options_.treeColdRuns > 0) StartOverAColdTree(tree, feh, geometry);
    }

    // The same from a cold cache: before each run every clean page the system caches is dropped
    // (the tree's folders, and the programs and their libraries too, for both alike), as after a
    // reboot. Needs the right to write /proc/sys/vm/drop_caches.
    void StartOverAColdTree(const fs::path& tree, bool feh, const std::string& geometry)
    {
        std::printf("\n1d. The same from a cold cache: sync and drop_caches (3) before each run; %d runs each,\n"
                    "   taken in turn, no warm-up.\n",
            options_.treeColdRuns);
        std::string why;
        if (!DropCaches(why)) {
            std::printf("   not measured: %s\n", why.c_str());
            return;
        }
        std::printf("   load at start %s\n", bench::LoadLine().c_str());
        TFigures ordered, shuffled, peer;
        const auto cold = [&](TFigures& figures, int run, const TStart& start) {
            if (!DropCaches(why)) {
                figures.notes.push_back("run " + std::to_string(run + 1) + ": " + why);
                return;
            }
            MeasureStart(figures, options_.warmup + run, start, std::pair{kScreenWidth, kScreenHeight});
        };
        for (int run = 0; run < options_.treeColdRuns; ++run) {
            for (const bool randomize : {false, true}) {
                home_.WriteStore({bench::StoreLine("Path", tree.string()), bench::StoreLine("Delay", "60000"),
                    bench::StoreLine("Randomize", randomize ? "1" : "0"), bench::StoreLine("Frames", "1"),
                    bench::StoreLine("AutoPlay", "0"), bench::StoreLine("FillScreen", "0")});
                cold(randomize ? shuffled : ordered, run, [&](Window host) {
                    return StartGlowra({"--window-id", WindowId(host), "--subfolders"});
                });
            }
            if (feh) cold(peer, run, [&](Window) { return StartFeh({"-r", "-g", geometry, tree.string()}); });
        }
        for (TFigures* figures : {&ordered, &shuffled, &peer}) ListRuns(*figures);
        PrintMs("glowra --subfolders, in order, cold", ordered);
        PrintMs("glowra --subfolders, shuffled, cold", shuffled);
        if (feh) PrintMs("feh -r, cold", peer);
        if (feh) {
            PrintStartGoal("in order", ordered, peer);
            PrintStartGoal("shuffled", shuffled, peer);
        }
        std::printf("   load at end %s\n", bench::LoadLine().c_str());
    }

    // Each run's time, in run order, beside the summary: a start that took another path shows.
    static void ListRuns(TFigures& figures)
    {
        for (const double ms : figures.values) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", ms);
            figures.details.push_back(text);
        }
    }

    static bool DropCaches(std::string& why)
    {
        sync();
        const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
        if (fd < 0 || write(fd, "3", 1) != 1) {
            why = std::string("cannot write /proc/sys/vm/drop_caches: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        close(fd);
        return true;
    }

    // ---- 2. Peak memory ----

    static double PeakMegabytes(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) * 1024 / 1e6;
        }
        return -1;
    }

    // Counts slides after the first picture until count more have shown; the number seen.
    int CountSlides(TChild& child, int count, double deadline)
    {
        TSeen seen = WaitForScreen(screen_, child, deadline, TScreen::ShowsPicture);
        int slides = 0;
        while (seen.how == THow::Seen && slides < count) {
            seen = WaitForNextPicture(screen_, child, deadline, seen.sample);
            slides += seen.how == THow::Seen;
        }
        return slides;
    }

    // A key left down would reach the next program and end it at once.
    void ReleaseKeys()
    {
        for (const std::string& key : screen_.KeysDown()) {
            std::printf("    (the key %s was still down; released)\n", key.c_str());
            if (xdotool_.empty()) continue;
            auto release = TChild::Start({xdotool_, "keyup", key}, glowraEnvironment_, Log("xdotool"));
            release->WaitFor(5000);
        }
    }

    // Lets xdotool end by itself: stopped between the press and the release, it would leave the key
    // down in the X server, and every later program would get it.
    void FinishTool(TChild& tool, const std::string& key)
    {
        if (tool.WaitFor(5000)) return;
        tool.End();
        auto release = TChild::Start({xdotool_, "keyup", key}, glowraEnvironment_, Log("xdotool"));
        release->WaitFor(5000);
    }

    void PressAndForget(TChild& child, const std::string& key)
    {
        if (!xdotool_.empty()) {
            auto tool = TChild::Start({xdotool_, "key", key}, glowraEnvironment_, Log("xdotool"));
            FinishTool(*tool, key);
        }
        if (!child.WaitFor(10000)) child.End();
    }

    // One run of a show over folder, its VmHWM after the slide changes noted in figures.
    void MemoryRun(TFigures& figures, int run, const fs::path& folder, std::optional<bool> glowraFill, double slideMs)
    {
        WaitForBlack(screen_);
        ReleaseKeys();
        std::unique_ptr<TChild> child;
        const std::string runName = "run " + std::to_string(run + 1) + ": ";
        if (glowraFill) {
            WriteStore(folder, 1000, *glowraFill);
            child = StartGlowra({});
            const TSeen splash = WaitForSplashEnd(screen_, *child, bench::WallMs() + options_.timeoutMs);
            if (splash.how != THow::Seen) {
                figures.notes.push_back(runName + Why(splash.how) + " before the splash ended" + child->Tail());
                child->End();
                return;
            }
        } else {
            child = StartFeh({"-F", "-D", "1", folder.string()});
        }
        const double slideDeadline = options_.timeoutMs + options_.slides * slideMs;
        const int slides = CountSlides(*child, options_.slides, bench::WallMs() + slideDeadline);
        const double peak = child->Ended() ? -1 : PeakMegabytes(child->Pid());
        if (glowraFill) PressAndForget(*child, "a");
        child->End();
        if (peak < 0) {
            figures.notes.push_back(runName + "ended by itself" + child->Tail());
            return;
        }
        figures.values.push_back(peak);
        char detail[48];
        std::snprintf(detail, sizeof detail, "%.0f MB (%d slides)", peak, slides);
        figures.details.push_back(detail);
        if (slides < options_.slides)
            figures.notes.push_back(runName + "only " + std::to_string(slides) + " slide changes seen in time");
    }

    static void PrintMegabytes(const char* label, const TFigures& f)
    {
        if (!f.values.empty()) {
            const bench::TSummary s = bench::Summarise(f.values);
            std::printf("  %-44s %8.1f MB  [%.1f .. %.1f]\n", label, s.median, s.min, s.max);
        } else {
            std::printf("  %-44s no figure\n", label);
        }
        std::string line;
        for (const std::string& d : f.details) line += "  " + d;
        if (!line.empty()) std::printf("    runs:%s\n", line.c_str());
        for (const std::string& note : f.notes) std::printf("    %s\n", note.c_str());
    }

    void PeakMemory()
    {
        const std::vector<bench::TPhotoSize> sizes = bench::ChooseSizes(options_.memorySizes);
        std::vector<std::pair<const char*, bool>> modes;
        if (options_.memoryCentred) modes.push_back({"centred", false});
        if (options_.memoryFilled) modes.push_back({"filled", true});
        std::printf("\n2. Peak memory (VmHWM) of a running show, read after %d slide changes\n"
                    "   glowra (saver, 6 s splash first) over four photos of one size (its colours turned four\n"
                    "   ways), Delay 1000, Randomize 0, %s, ended by a key; feh -F -D 1 over the same\n"
                    "   folder. Runs: %d each, in turn, at each size.\n",
            options_.slides,
            options_.memoryFilled ? (options_.memoryCentred ? "centred and filled" : "filled") : "centred",
            options_.memoryRuns);
        const bool feh = HaveFeh("the memory");
        // Each mode's median peak at each size, for the spread over the sizes.
        std::vector<std::vector<std::pair<std::string, double>>> medians(modes.size());
        for (const bench::TPhotoSize& size : sizes) {
            const fs::path folder = home_.Folder("four-photos-" + size.key);
            std::string fileSizes;
            for (const fs::path& variant : bench::PhotoVariants(4, size)) {
                LinkOrCopy(variant, folder / variant.filename());
                char text[32];
                std::snprintf(text, sizeof text, " %.1f", static_cast<double>(fs::file_size(variant)) / 1e6);
                fileSizes += text;
            }
            const double pictureMegabytes = size.PictureBytes() / 1e6;
            std::printf("== %s: 4 different %dx%d %s JPEGs q90, MB:%s; decoded %.0f MB each\n", size.name.c_str(),
                size.width, size.height, size.progressive ? "progressive" : "baseline", fileSizes.c_str(),
                pictureMegabytes);
            // A slide of a larger photo may take its decode's time on top of the delay.
            const double slideMs = 5000 + 25 * pictureMegabytes / 4;
            std::vector<TFigures> glowra(modes.size());
            TFigures peer;
            for (int run = 0; run < options_.memoryRuns; ++run) {
                for (size_t m = 0; m < modes.size(); ++m) MemoryRun(glowra[m], run, folder, modes[m].second, slideMs);
                if (feh) MemoryRun(peer, run, folder, std::nullopt, slideMs);
            }
            for (size_t m = 0; m < modes.size(); ++m)
                PrintMegabytes((std::string("glowra, ") + modes[m].first).c_str(), glowra[m]);
            if (feh) PrintMegabytes("feh -F -D 1", peer);
            const double goal = 2 * pictureMegabytes + kProgramMegabytes;
            for (size_t m = 0; m < modes.size(); ++m) {
                if (glowra[m].values.empty()) continue;
                const bench::TSummary s = bench::Summarise(glowra[m].values);
                medians[m].push_back({size.name, s.median});
                std::printf(
                    "  goal %-8s no more than shown + prepared picture + %.0f MB (%.0f MB): highest %.1f MB, %s\n",
                    modes[m].first, kProgramMegabytes, goal, s.max, s.max <= goal ? "met in every run" : "MISSED");
                if (!feh || peer.values.empty()) continue;
                const double ratio = s.median / bench::Summarise(peer.values).median;
                std::printf("  goal %-8s glowra / feh, medians: %.2fx (goal <= %.1fx: %s)\n", modes[m].first, ratio,
                    kPeerMemoryGoal, ratio <= kPeerMemoryGoal ? "met" : "MISSED");
            }
        }
        for (size_t m = 0; m < modes.size(); ++m) {
            if (medians[m].size() < 2) continue;
            const auto [low, high] = std::minmax_element(
                medians[m].begin(), medians[m].end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            const double spread = high->second - low->second;
            std::printf(
                "  goal %-8s the same peak at every size, within %.0f MB: medians from %.1f MB (%s) to %.1f MB\n"
                "                (%s), %.1f MB apart: %s\n",
                modes[m].first, kSizeSpreadGoalMegabytes, low->second, low->first.c_str(), high->second,
                high->first.c_str(), spread, spread <= kSizeSpreadGoalMegabytes ? "met" : "MISSED");
        }
    }

    // ---- 3. Ending while a picture is being decoded ----

    struct TExit {
        bool ended = false;
        double ms = 0;
        std::optional<int> code;
        bool keySeen = false;
        double toolMs = 0; // from xdotool's start to the key's arrival
    };

    // Sends key with xdotool and times from the key's arrival (this program watches the key press
    // on the same window as the program measured) to the end of child. When the arrival cannot be
    // watched, from xdotool's start.
    TExit PressKey(TChild& child, const std::string& key, double limitMs)
    {
        Display* x = screen_.Connection();
        const Window target = screen_.KeyTarget();
        if (target) XSelectInput(x, target, KeyPressMask);
        XSync(x, False);
        XEvent event;
        while (XPending(x)) XNextEvent(x, &event);

        const double start = bench::WallMs();
        auto tool = TChild::Start({xdotool_, "key", key}, glowraEnvironment_, Log("xdotool"));
        const double deadline = start + limitMs;
        std::optional<double> keyAt, toolEnded;
        while (true) {
            const double now = bench::WallMs();
            if (child.Ended() && (keyAt || (toolEnded && now - *toolEnded > 500))) break;
            if (now >= deadline) break;
            pollfd fds[3] = {
                {ConnectionNumber(x), POLLIN, 0}, {child.ExitFd(), POLLIN, 0}, {tool->ExitFd(), POLLIN, 0}};
            poll(fds, 3, static_cast<int>(std::clamp(deadline - now, 0.0, 5.0)));
            const double woke = bench::WallMs();
            while (XPending(x)) {
                XNextEvent(x, &event);
                if (event.type == KeyPress && !keyAt) keyAt = woke;
            }
            child.Ended();
            if (!toolEnded && tool->Ended()) toolEnded = woke;
        }
        FinishTool(*tool, key);
        TExit result;
        result.keySeen = keyAt.has_value();
        result.toolMs = keyAt ? *keyAt - start : 0;
        result.ended = child.Ended();
        if (result.ended) {
            result.ms = child.EndedAt() - (keyAt ? *keyAt : start);
            result.code = child.Code();
        }
        return result;
    }

    TExit Terminate(TChild& child, double limitMs)
    {
        TExit result;
        const double sent = bench::WallMs();
        kill(child.Pid(), SIGTERM);
        result.ended = child.WaitFor(limitMs);
        if (result.ended) {
            result.ms = child.EndedAt() - sent;
            result.code = child.Code();
        }
        return result;
    }

    // What a run's key or signal came to, in words.
    static std::string Outcome(const TExit& exit, bool byKey, double limitMs)
    {
        char text[96];
        if (exit.ended)
            std::snprintf(text, sizeof text, "ended %.0f ms after it, exit code %d", exit.ms, exit.code.value_or(-1));
        else std::snprintf(text, sizeof text, "still running %.0f s after it", limitMs / 1000);
        return std::string(text) + (byKey && !exit.keySeen ? " (its arrival at a window was not seen)" : "");
    }

    // Notes one run's end in figures; busy is the program's processor use just before, in % of a core
    // (negative: not measured).
    void Record(
        TFigures& figures, int offset, const TExit& exit, TChild& child, bool byKey, double limitMs, double busy)
    {
        char detail[48];
        const std::string run = "offset " + std::to_string(offset) + " ms: ";
        const std::string use = busy >= 0 ? "/" + std::to_string(std::lround(busy)) + "%" : "";
        if (exit.ended) {
            figures.values.push_back(exit.ms);
            std::snprintf(detail, sizeof detail, "%d:%.0f%s", offset, exit.ms, use.c_str());
            // SIGTERM's own end (its default action) is an answer to the signal, not a failure.
            if (exit.code && *exit.code != 0 && !(!byKey && *exit.code == 128 + SIGTERM))
                figures.notes.push_back(run + "exit code " + std::to_string(*exit.code));
        } else {
            std::snprintf(detail, sizeof detail, "%d:timeout%s", offset, use.c_str());
            figures.notes.push_back(run + Outcome(exit, byKey, limitMs) + child.Tail());
            child.End();
        }
        if (byKey && exit.ended && !exit.keySeen) ++keyUnseen_;
        if (byKey && exit.keySeen) toolLatency_.push_back(exit.toolMs);
        figures.details.push_back(detail);
    }

    void Skip(TFigures& figures, int offset, const std::string& why, TChild& child)
    {
        figures.details.push_back(std::to_string(offset) + ":-");
        figures.notes.push_back("offset " + std::to_string(offset) + " ms: " + why + child.Tail());
        child.End();
    }

    // The sizes of glowra's own windows on the screen, for a run whose show did not come up.
    std::string WindowsOf(const TChild& child) const
    {
        std::string text;
        for (const auto& [width, height] : screen_.WindowsOf(child.Pid()))
            text += (text.empty() ? "" : ", ") + std::to_string(width) + "x" + std::to_string(height);
        return text.empty() ? "no window of its own on the screen" : "its windows on the screen: " + text;
    }

    static int Offset(int run, int runs) { return run * 1000 / std::max(runs, 1); }

    // Crafted pictures take seconds each before the show is up, and as long again to end.
    double StartLimit(bool photos) const { return photos ? options_.timeoutMs : 2 * options_.timeoutMs; }
    double ExitLimit(bool photos) const { return photos ? options_.timeoutMs : 2 * options_.timeoutMs; }

    enum class TProgram { GlowraSaver, GlowraDaemon, Feh };

    // The next change of slide after the first picture.
    TSeen WaitForSlideChange(TChild& child)
    {
        const TSeen first = WaitForScreen(screen_, child, bench::WallMs() + options_.timeoutMs, TScreen::ShowsPicture);
        if (first.how != THow::Seen) return first;
        return WaitForNextPicture(screen_, child, bench::WallMs() + options_.timeoutMs, first.sample);
    }

    // One run: program over folder, ended by a key (byKey) or SIGTERM offset ms into a slide. Over
    // the photos, offset ms after a change of slide; over a crafted picture, which shows nothing to
    // tell one slide from the next, 1000 + offset ms after the show came up (glowra's splash ended,
    // its first drawing in the daemon's window, feh's window mapped): in the first tick's decode.
    // The program's processor use over the 250 ms before the key or signal tells whether it was
    // at work then. A show that does not come up gets its key or signal all the same, as a user or
    // a daemon would send it; what follows is noted, not counted.
    void ExitRun(TFigures& figures, TProgram program, bool byKey, const fs::path& folder, bool photos, int offset)
    {
        WaitForBlack(screen_);
        ReleaseKeys();
        Window host = 0;
        std::unique_ptr<TChild> child;
        TSeen shown;
        std::string before;
        const double started = bench::WallMs();
        switch (program) {
        case TProgram::GlowraSaver:
            WriteStore(folder, 1000, false);
            child = StartGlowra({});
            shown = WaitForSplashEnd(screen_, *child, started + StartLimit(photos));
            before = "before the splash ended";
            break;
        case TProgram::GlowraDaemon:
            WriteStore(folder, 1000, false);
            host = screen_.MakeHost();
            child = StartGlowra({}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
            shown = WaitForScreen(screen_, *child, started + StartLimit(photos),
                [](const TSample& s) { return TScreen::LeftColour(s, kHostColour); });
            before = "before it drew in the window";
            break;
        case TProgram::Feh:
            child = StartFeh({"-F", "-D", "1", folder.string()});
            shown = WaitForWindow(screen_, *child, started + StartLimit(photos));
            before = "before its window showed";
            break;
        }
        double reference = shown.at + 1000;
        if (shown.how == THow::Seen && photos) {
            const TSeen change = WaitForSlideChange(*child);
            if (change.how != THow::Seen) before = "before a slide change";
            shown = change;
            reference = change.at;
        }
        const std::string key = program == TProgram::Feh ? "Escape" : "a";
        if (shown.how == THow::Seen) {
            const double action = reference + offset;
            SleepUntil(std::max(shown.at, action - 250));
            const double cpuBefore = bench::ProcessCpuSeconds(child->Pid());
            const double from = bench::WallMs();
            SleepUntil(action);
            const double span = bench::WallMs() - from;
            // Too short a span says nothing at the clock's 10 ms ticks.
            const double busy =
                span >= 80 ? 100 * (bench::ProcessCpuSeconds(child->Pid()) - cpuBefore) / (span / 1000) : -1;
            if (child->Ended()) {
                Skip(figures, offset, std::string("ended by itself before the ") + (byKey ? "key" : "signal"), *child);
            } else {
                const double limit = ExitLimit(photos);
                const TExit exit = byKey ? PressKey(*child, key, limit) : Terminate(*child, limit);
                Record(figures, offset, exit, *child, byKey, limit, busy);
            }
        } else if (shown.how == THow::TimedOut) {
            const std::string state = std::string(Why(shown.how)) + " " + before
                                      + (program == TProgram::Feh ? "" : " (" + WindowsOf(*child) + ")");
            const TExit exit =
                byKey ? PressKey(*child, key, options_.timeoutMs) : Terminate(*child, options_.timeoutMs);
            Skip(figures, offset,
                state + "; the " + (byKey ? "key" : "signal") + " then: " + Outcome(exit, byKey, options_.timeoutMs),
                *child);
        } else {
            Skip(figures, offset, std::string(Why(shown.how)) + " " + before, *child);
        }
        child->End();
        if (host) screen_.DestroyHost(host);
    }

    void PrintExit(const std::string& label, const TFigures& figures, bool goal)
    {
        PrintMs(label, figures);
        if (goal && !figures.values.empty()) bench::PrintTarget("exit", bench::Summarise(figures.values), kExitGoalMs);
    }

    void ExitWhileDecoding()
    {
        const bool keys = !xdotool_.empty();
        const bool feh = HaveFeh("the exits");
        std::printf(
            "\n3. Time to exit while a picture is being decoded (runs: offset ms:exit ms/the program's processor\n"
            "   use over the 250 ms before the key or signal, in %% of one core: near 0 when it was idle)\n"
            "   Over the photos, the key or signal comes offset ms after a change of slide; over a crafted\n"
            "   picture (alone in its folder, so every tick decodes it again), which shows nothing to tell\n"
            "   one slide from the next, 1000 + offset ms after the show came up: in the first tick's decode.\n");
        if (!keys) std::printf("  xdotool is not installed (Debian package xdotool): no key figures\n");
        const auto series = [&](TProgram program, bool byKey, const fs::path& folder, bool photos, TFigures& figures) {
            const int runs = photos ? options_.exitRuns : options_.craftedRuns;
            for (int run = 0; run < runs; ++run) ExitRun(figures, program, byKey, folder, photos, Offset(run, runs));
        };
        if (keys) {
            std::printf("3a. Key (xdotool key a) to exit: glowra as the saver (after its splash), Delay 1000; timed\n"
                        "    from the key press's arrival at the window (this program watches it there too) to the\n"
                        "    process's end. feh -F -D 1 over the same folder: Escape, its quit key.\n");
            TFigures glowra, peer;
            for (int run = 0; run < options_.exitRuns; ++run) {
                const int offset = Offset(run, options_.exitRuns);
                ExitRun(glowra, TProgram::GlowraSaver, true, fourPhotos_, true, offset);
                if (feh) ExitRun(peer, TProgram::Feh, true, fourPhotos_, true, offset);
            }
            PrintExit("glowra, key, 24 MP photos", glowra, true);
            if (feh) PrintExit("feh, Escape, 24 MP photos", peer, false);
            std::printf("3b. The same over each crafted picture\n");
            for (const TCrafted& crafted : crafted_) {
                TFigures cGlowra, cPeer;
                series(TProgram::GlowraSaver, true, crafted.folder, false, cGlowra);
                if (feh) series(TProgram::Feh, true, crafted.folder, false, cPeer);
                std::printf("  %s:\n", crafted.label.c_str());
                PrintExit("glowra, key", cGlowra, true);
                if (feh) PrintExit("feh, Escape", cPeer, false);
            }
            if (!toolLatency_.empty())
                bench::PrintRow("(xdotool's start to the key's arrival)", bench::Summarise(toolLatency_));
            if (keyUnseen_)
                std::printf("  %d runs timed from xdotool's start: the key press was not seen arriving\n", keyUnseen_);
        }

        std::printf("3c. SIGTERM to exit: glowra drawing in a full-screen window of this program's, named by\n"
                    "    XSCREENSAVER_WINDOW (no splash), Delay 1000; feh -F -D 1 in its own window.\n");
        {
            TFigures glowra, peer;
            for (int run = 0; run < options_.exitRuns; ++run) {
                const int offset = Offset(run, options_.exitRuns);
                ExitRun(glowra, TProgram::GlowraDaemon, false, fourPhotos_, true, offset);
                if (feh) ExitRun(peer, TProgram::Feh, false, fourPhotos_, true, offset);
            }
            PrintExit("glowra, SIGTERM, 24 MP photos", glowra, true);
            if (feh) PrintExit("feh, SIGTERM, 24 MP photos", peer, false);
        }
        for (const TCrafted& crafted : crafted_) {
            TFigures glowra, peer;
            series(TProgram::GlowraDaemon, false, crafted.folder, false, glowra);
            if (feh) series(TProgram::Feh, false, crafted.folder, false, peer);
            std::printf("  %s:\n", crafted.label.c_str());
            PrintExit("glowra, SIGTERM", glowra, true);
            if (feh) PrintExit("feh, SIGTERM", peer, false);
        }
    }

    struct TCrafted {
        std::string label;
        std::string file;
        fs::path folder;
    };

    const TOptions& options_;
    TScreen screen_;
    std::string display_;
    const bench::Home& home_;
    fs::path logs_, runtime_;
    Strings glowraEnvironment_;
    std::string feh_, xdotool_;
    fs::path onePhoto_, smallPhoto_, fourPhotos_;
    std::vector<TCrafted> crafted_;
    int logCount_ = 0;
    int keyUnseen_ = 0;
    std::vector<double> toolLatency_;
};

std::string FirstLine(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256] = {};
    if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
    pclose(pipe);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: bench_responsiveness [--runs 7] [--warmup 2] [--memory-runs 3] [--slides 10] [--exit-runs 10]\n"
        "                            [--crafted-runs 3] [--timeout 30] [--only start|daemon-start|memory|exit[,...]]\n"
        "                            [--glowra PATH] [--only tree-start [--tree-files 500000] [--tree-cold-runs 3]]\n"
        "                            [--memory-sizes 24,50,100,200 (of %s)] [--memory-modes centred|filled|both]\n"
        "       bench_responsiveness --make-pictures FOLDER   (writes the crafted pictures there and ends)\n",
        bench::SizeKeys().c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return Usage();
        if (!argument.starts_with("--") || i + 1 >= argc) return Usage();
        ++i;
    }
    const std::string pictures = bench::TextOption(argc, argv, "--make-pictures", "");
    if (!pictures.empty()) {
        fs::create_directories(pictures);
        crafted::WriteBytes(fs::path(pictures) / "end-only-rle8.bmp", crafted::EndOnlyRle8Bitmap(16384, 16384));
        crafted::WriteBytes(fs::path(pictures) / "truncated-baseline.jpg", crafted::CutShortJpeg(16384, 16384));
        crafted::WriteBytes(
            fs::path(pictures) / "progressive-999-scans.jpg", crafted::ManyScanProgressiveJpeg(8192, 8192, 999));
        std::printf("crafted pictures written to %s\n", pictures.c_str());
        return 0;
    }
    TOptions options;
    options.runs = std::max(1, bench::IntOption(argc, argv, "--runs", options.runs));
    options.warmup = std::max(0, bench::IntOption(argc, argv, "--warmup", options.warmup));
    options.memoryRuns = std::max(1, bench::IntOption(argc, argv, "--memory-runs", options.memoryRuns));
    options.slides = std::max(1, bench::IntOption(argc, argv, "--slides", options.slides));
    options.exitRuns = std::max(1, bench::IntOption(argc, argv, "--exit-runs", options.exitRuns));
    options.craftedRuns = std::max(1, bench::IntOption(argc, argv, "--crafted-runs", options.craftedRuns));
    options.timeoutMs = 1000.0 * std::max(1, bench::IntOption(argc, argv, "--timeout", 30));
    options.treeFiles = std::max(1, bench::IntOption(argc, argv, "--tree-files", options.treeFiles));
    options.treeColdRuns = std::max(0, bench::IntOption(argc, argv, "--tree-cold-runs", options.treeColdRuns));
    options.memorySizes = bench::TextOption(argc, argv, "--memory-sizes", options.memorySizes);
    try {
        bench::ChooseSizes(options.memorySizes);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return Usage();
    }
    const std::string memoryModes = bench::TextOption(argc, argv, "--memory-modes", "centred");
    if (memoryModes != "centred" && memoryModes != "filled" && memoryModes != "both") return Usage();
    options.memoryCentred = memoryModes != "filled";
    options.memoryFilled = memoryModes != "centred";
    // Another build of glowra, say one kept from before a change, to set beside this one.
    options.glowra = bench::TextOption(argc, argv, "--glowra", options.glowra);
    if (access(options.glowra.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s is not a program\n", options.glowra.c_str());
        return 1;
    }
    const std::string only = bench::TextOption(argc, argv, "--only", "");
    if (!only.empty()) {
        std::vector<std::string> parts;
        std::stringstream list(only);
        for (std::string part; std::getline(list, part, ',');) parts.push_back(part);
        const auto named = [&](const char* part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };
        // "start" is both starts; "daemon-start" the one in a daemon's window alone.
        options.start = named("start");
        options.daemonStart = named("start") || named("daemon-start");
        options.memory = named("memory");
        options.exit = named("exit");
        options.treeStart = named("tree-start");
        for (const std::string& part : parts)
            if (part != "start" && part != "daemon-start" && part != "memory" && part != "exit" && part != "tree-start")
                return Usage();
    }

    if (bench::FindProgram("Xvfb").empty()) {
        std::fprintf(stderr, "Xvfb is not installed (Debian package xvfb)\n");
        return 1;
    }
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigemptyset(&interrupt.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &interrupt, nullptr);

    const std::string feh = bench::FindProgram("feh");
    std::printf("Responsiveness of %s, beside %s, each under an Xvfb of this program's own (%dx%d, 24 bits)\n",
        options.glowra.c_str(), feh.empty() ? "no peer (feh is not installed)" : FirstLine(feh + " --version").c_str(),
        kScreenWidth, kScreenHeight);
    std::printf("%s\nload average %s (start)\n", bench::MachineLine().c_str(), bench::LoadLine().c_str());
    std::printf("Times: median [min .. max] over the timed runs.\n");

    int status = 0;
    {
        bench::Home home;
        std::string display;
        std::unique_ptr<TChild> server;
        Display* x = nullptr;
        try {
            server = StartXvfb(home.Folder("logs") / "xvfb.log", display);
            XSetErrorHandler(IgnoreXErrors);
            for (int attempt = 0; attempt < 200 && !(x = XOpenDisplay(display.c_str())); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!x) throw std::runtime_error("cannot connect to Xvfb on " + display);
            TBench bench(options, x, display, home);
            bench.Run();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_responsiveness: %s\n", error.what());
            status = 1;
        }
        if (x) XCloseDisplay(x);
        if (server) server->End();
        xServer = 0;
    }
    std::printf("load average %s (end)\n", bench::LoadLine().c_str());
    return status;
}
