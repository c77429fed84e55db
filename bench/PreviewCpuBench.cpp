// The processor time the preview takes, its own and the X server's: in each run glowra /p drawing
// into a host window for ten seconds, then another glowra /p waiting ten seconds for a host that
// stays hidden. The X server is an Xvfb of this program's own; the host windows are this
// program's, as a settings dialog's would be.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned long kHostColour = 0x008080; // on the 24-bit screen: teal

// Starts a program found through PATH with this process's environment, in which extraEnvironment
// replaces entries of the same name. keepFd, unless negative, becomes the child's descriptor 3. A
// failed start ends this whole program, so callers get a valid pid, which they must reap through
// WaitForExit or End.
pid_t Spawn(
    const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment, int keepFd = -1)
{
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so that DISPLAY= does not also match a longer name that begins
        // with DISPLAY.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) replaced = replaced || extra.starts_with(name);
        if (!replaced) environment.push_back(text);
    }
    // These arrays point into the strings of arguments and environment, which must not change
    // until the spawn is done.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not inherit close-on-exec, so the child keeps descriptor 3 although the
    // pipe was opened with O_CLOEXEC.
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    // The error number is the return value; errno is not used.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failed));
        std::exit(1);
    }
    return pid;
}

// Polls every millisecond and reaps the child when it has ended. Gives its exit code, or 128 plus
// the signal number, so 143 for SIGTERM (15); nullopt means it is still running and still has to
// be ended.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// Call it only for a child not yet reaped, as the pid could otherwise belong to another process.
void End(pid_t pid)
{
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, 3s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Xvfb on a display number it picks; returns its pid and sets display.
pid_t StartXvfb(std::string& display)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::exit(1);
    const pid_t pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, fds[1]);
    // With our copy of the write end closed, read reports end of file if Xvfb dies, instead of
    // leaving poll to run out its time.
    close(fds[1]);
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    // The number can arrive in pieces, so reading goes on to the newline: "99\n" gives display
    // ":99". The 20 s limit applies to each wait, not to the sum.
    while (number.find('\n') == std::string::npos && poll(&waiting, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        number.append(buffer, static_cast<size_t>(count));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::exit(1);
    }
    display = ":" + number.substr(0, number.find('\n'));
    return pid;
}

Window MakeHost(Display* x, bool mapped)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kHostColour;
    const Window host = XCreateWindow(x, DefaultRootWindow(x), 20, 20, 200, 160, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWBackPixel, &attributes);
    if (mapped) XMapWindow(x, host);
    // The server must have created the window before its id is handed to another process, which
    // talks to it over a connection of its own.
    XSync(x, False);
    return host;
}

// Looks at the top-left pixel alone; anything but the host's background colour counts as drawing.
// The window must be mapped, because XGetImage raises an X error on one that is not viewable.
bool Drawn(Display* x, Window host)
{
    XImage* shot = XGetImage(x, host, 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return false;
    const bool drawn = (XGetPixel(shot, 0, 0) & 0xFFFFFF) != kHostColour;
    XDestroyImage(shot);
    return drawn;
}

// A point of the lettering, red in frame 0 and blue in frame 1.
constexpr int kLetteringX = 13;
constexpr int kLetteringY = 58;

// 'R' or 'B' for the frame the host shows, '?' for anything else.
char ShownFrame(Display* x, Window host)
{
    XImage* shot = XGetImage(x, host, kLetteringX, kLetteringY, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return '?';
    const unsigned long pixel = XGetPixel(shot, 0, 0);
    XDestroyImage(shot);
    const unsigned long red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
    return red > 200 && blue < 150 ? 'R' : blue > 200 && red < 150 ? 'B' : '?';
}

// Milliseconds until the host shows frame, polled every millisecond; none after timeout.
std::optional<double> UntilShown(Display* x, Window host, char frame, std::chrono::milliseconds timeout)
{
    const auto start = Clock::now();
    while (Clock::now() - start < timeout) {
        if (ShownFrame(x, host) == frame)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// Processor seconds a running process has used so far, every thread of it: the threads' run times
// from schedstat, in nanoseconds. /proc/<pid>/stat counts in ticks of 10 ms, which over ten seconds
// is 0.1 % of a core, a fifth of the goal; it is the fallback where the kernel keeps no schedstat.
// A thread that ends within a span drops out of the sum; the preview's threads live as long as it.
double RunSeconds(pid_t pid)
{
    const std::string process = "/proc/" + std::to_string(pid);
    if (!std::filesystem::exists(process + "/schedstat")) return bench::ProcessCpuSeconds(pid);
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
        std::ifstream file(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        // A thread that has just ended has none to read.
        if (file >> nanoseconds) seconds += static_cast<double>(nanoseconds) / 1e9;
    }
    return seconds;
}

// Shares of one core, in percent, over one span.
struct TSpan {
    double glowra = 0;
    double server = 0;
    double Together() const { return glowra + server; }
};

TSpan Measure(pid_t glowra, pid_t server, int seconds)
{
    const double glowraBefore = RunSeconds(glowra);
    const double serverBefore = RunSeconds(server);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double glowraUsed = RunSeconds(glowra) - glowraBefore;
    const double serverUsed = RunSeconds(server) - serverBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return TSpan{100 * glowraUsed / wall, 100 * serverUsed / wall};
}

// The least a pass can cost while it sends a frame: a bare Xlib client doing what the preview's
// pass does and nothing else (takes the server's events, puts a frame of the preview's size from
// shared memory, flushes, sleeps 10 ms), on the same server. Its share and the server's; none when
// the server takes no segment.
std::optional<TSpan> MeasureFloor(const std::string& display, pid_t server, int seconds)
{
    constexpr unsigned kFrameWidth = 156;
    constexpr unsigned kFrameHeight = 124;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return std::nullopt;
    const Window window = MakeHost(x, true);
    GC gc = XCreateGC(x, window, 0, nullptr);
    XShmSegmentInfo segment{};
    const int screen = DefaultScreen(x);
    XImage* image = XShmQueryExtension(x)
                        ? XShmCreateImage(x, DefaultVisual(x, screen), static_cast<unsigned>(DefaultDepth(x, screen)),
                            ZPixmap, nullptr, &segment, kFrameWidth, kFrameHeight)
                        : nullptr;
    std::optional<TSpan> span;
    if (image) {
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * kFrameHeight;
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* address = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            segment.shmaddr = image->data = static_cast<char*>(address);
            segment.readOnly = True;
            std::memset(segment.shmaddr, 0xFF, bytes);
            XShmAttach(x, &segment);
            XSync(x, False);
            shmctl(segment.shmid, IPC_RMID, nullptr);
            const double clientBefore = RunSeconds(getpid());
            const double serverBefore = RunSeconds(server);
            const auto start = Clock::now();
            const timespec pass{0, 10'000'000};
            while (Clock::now() - start < std::chrono::seconds(seconds)) {
                XPending(x);
                XShmPutImage(x, window, gc, image, 0, 0, 0, 0, kFrameWidth, kFrameHeight, False);
                XFlush(x);
                nanosleep(&pass, nullptr);
            }
            const double clientUsed = RunSeconds(getpid()) - clientBefore;
            const double serverUsed = RunSeconds(server) - serverBefore;
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            span = TSpan{100 * clientUsed / wall, 100 * serverUsed / wall};
            XShmDetach(x, &segment);
            XSync(x, False);
            shmdt(segment.shmaddr);
        } else if (segment.shmid >= 0) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
        }
        image->data = nullptr;
        XDestroyImage(image);
    }
    XFreeGC(x, gc);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return span;
}

// What one run saw of each glowra: the one drawing, and the one waiting for a hidden window.
struct TRun {
    TSpan drawing;
    TSpan waiting;
    double firstFrameMs = 0;
    // The first round's passes (101 red, 99 blue) over its length, from the first frame seen to
    // the red one's return; none when the frames did not come in their order.
    std::optional<double> passesPerSecond;
    std::optional<double> endedMs; // after its window was unmapped; none when it went on
    std::optional<TSpan> floor; // the bare client's, in the same run
};

void PrintRun(int number, const TRun& run)
{
    std::printf("  run %d: drawing: glowra %.3f %%, X server %.3f %%, together %.3f %%; waiting: glowra %.3f %%, X "
                "server %.3f %%; first frame %.0f ms",
        number, run.drawing.glowra, run.drawing.server, run.drawing.Together(), run.waiting.glowra, run.waiting.server,
        run.firstFrameMs);
    if (run.passesPerSecond) {
        std::printf(", %.1f passes a second", *run.passesPerSecond);
    } else {
        std::printf(", the frames not in their order");
    }
    if (run.endedMs) {
        std::printf(", ended %.0f ms after its window was unmapped", *run.endedMs);
    } else {
        std::printf(", still running 5 s after its window was unmapped");
    }
    if (run.floor) {
        std::printf("; floor: client %.3f %%, X server %.3f %%\n", run.floor->glowra, run.floor->server);
    } else {
        std::printf("; no floor: the server takes no shared memory\n");
    }
}

void PrintShare(const char* label, const std::vector<double>& shares)
{
    const bench::TSummary s = bench::Summarise(shares);
    std::printf("    %-10s %6.3f %%  [%.3f .. %.3f]\n", label, s.median, s.min, s.max);
}

constexpr double kGoalPercent = 0.5; // glowra and the X server together, while drawing

// One run: a glowra drawing into a shown window for seconds, then another waiting as long for one
// that stays unmapped. False when the preview drew nothing.
bool RunOnce(const std::string& glowra, const std::string& display, Display* x, pid_t server,
    const std::vector<std::string>& environment, int seconds, TRun& run)
{
    const Window shown = MakeHost(x, true);
    const pid_t drawing = Spawn({glowra, "/p", std::to_string(shown)}, environment);
    const auto started = Clock::now();
    while (!Drawn(x, shown) && Clock::now() - started < 20s) std::this_thread::sleep_for(5ms);
    if (!Drawn(x, shown)) {
        std::fprintf(stderr, "the preview drew nothing\n");
        End(drawing);
        return false;
    }
    run.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Before the span: the server's answers to these looks are not the preview's cost.
    if (const std::optional<double> red = UntilShown(x, shown, 'B', 5s)) {
        if (const std::optional<double> blue = UntilShown(x, shown, 'R', 5s))
            run.passesPerSecond = (101 + 99) / ((*red + *blue) / 1000);
    }
    run.drawing = Measure(drawing, server, seconds);
    XUnmapWindow(x, shown);
    XSync(x, False);
    const auto unmapped = Clock::now();
    if (WaitForExit(drawing, 5s)) {
        run.endedMs = std::chrono::duration<double, std::milli>(Clock::now() - unmapped).count();
    } else {
        End(drawing);
    }
    XDestroyWindow(x, shown);

    const Window hidden = MakeHost(x, false);
    const pid_t waiting = Spawn({glowra, "/p", std::to_string(hidden)}, environment);
    // Past the application's start-up, which is not the wait's.
    std::this_thread::sleep_for(2s);
    run.waiting = Measure(waiting, server, seconds);
    XDestroyWindow(x, hidden);
    XSync(x, False);
    if (!WaitForExit(waiting, 5s)) {
        std::printf("  the waiting preview did not end when its window was destroyed\n");
        End(waiting);
    }
    run.floor = MeasureFloor(display, server, seconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = bench::IntOption(argc, argv, "--seconds", 10);
    const int runs = std::max(1, bench::IntOption(argc, argv, "--runs", 5));
    const std::string glowra = bench::TextOption(argc, argv, "--glowra", GLOWRA_BENCH_BINARY);
    // Line by line, so that the figures and what glowra prints on stderr come in their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%s\n%s (start)\n", bench::MachineLine().c_str(), bench::LoadLine().c_str());
    std::string display;
    const pid_t server = StartXvfb(display);
    Display* x = nullptr;
    for (int attempt = 0; attempt < 100 && !(x = XOpenDisplay(display.c_str())); ++attempt)
        std::this_thread::sleep_for(50ms);
    if (!x) {
        std::fprintf(stderr, "cannot connect to %s\n", display.c_str());
        End(server);
        return 1;
    }
    const std::vector<std::string> environment{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};

    std::printf("Preview of %s into a 200x160 window, %d runs of %d s drawing, %d s waiting and %d s of the floor:\n",
        glowra.c_str(), runs, seconds, seconds, seconds);
    std::vector<TRun> done;
    for (int number = 1; number <= runs; ++number) {
        TRun run;
        if (!RunOnce(glowra, display, x, server, environment, seconds, run)) break;
        PrintRun(number, run);
        done.push_back(run);
    }
    XCloseDisplay(x);
    End(server);
    if (done.empty()) return 1;

    const auto shares = [&](double (*of)(const TRun&)) {
        std::vector<double> values;
        for (const TRun& run : done) values.push_back(of(run));
        return values;
    };
    std::printf("Share of one core over %zu runs, median [min .. max]:\n  drawing\n", done.size());
    PrintShare("glowra", shares([](const TRun& r) { return r.drawing.glowra; }));
    PrintShare("X server", shares([](const TRun& r) { return r.drawing.server; }));
    const std::vector<double> together = shares([](const TRun& r) { return r.drawing.Together(); });
    PrintShare("together", together);
    const bench::TSummary sum = bench::Summarise(together);
    std::printf("    goal: together under %.1f %%: %s\n", kGoalPercent,
        sum.max < kGoalPercent      ? "met in every run"
        : sum.median < kGoalPercent ? "met at the median only"
                                    : "MISSED");
    std::vector<double> rates;
    for (const TRun& run : done)
        if (run.passesPerSecond) rates.push_back(*run.passesPerSecond);
    if (!rates.empty()) {
        const bench::TSummary rate = bench::Summarise(rates);
        std::printf("    passes a second over the first round: %.1f [%.1f .. %.1f] (10 ms of sleep each)\n",
            rate.median, rate.min, rate.max);
    }
    std::vector<double> floorClient, floorServer, floorTogether;
    for (const TRun& run : done) {
        if (!run.floor) continue;
        floorClient.push_back(run.floor->glowra);
        floorServer.push_back(run.floor->server);
        floorTogether.push_back(run.floor->Together());
    }
    if (!floorTogether.empty()) {
        std::printf("  floor: a bare client's pass, one frame put from shared memory\n");
        PrintShare("client", floorClient);
        PrintShare("X server", floorServer);
        PrintShare("together", floorTogether);
    }
    std::printf("  waiting\n");
    PrintShare("glowra", shares([](const TRun& r) { return r.waiting.glowra; }));
    PrintShare("X server", shares([](const TRun& r) { return r.waiting.server; }));
    std::printf("%s (end)\n", bench::LoadLine().c_str());
    return 0;
}
