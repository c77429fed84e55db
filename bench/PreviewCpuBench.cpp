// The processor time the preview takes: glowra /p drawing into a host window for ten seconds, then
// another glowra /p waiting ten seconds for a host that stays hidden. The X server is an Xvfb of
// this program's own; the host windows are this program's, as a settings dialog's would be.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// All three are in seconds; the first two are processor time used within the span.
struct TSpan {
    double glowra = 0;
    double server = 0;
    double wall = 0;
};

// The elapsed time is measured rather than taken from seconds, since a sleep can last longer than
// asked and Print divides by it.
TSpan Measure(pid_t glowra, pid_t server, int seconds)
{
    const double glowraBefore = bench::ProcessCpuSeconds(glowra);
    const double serverBefore = bench::ProcessCpuSeconds(server);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return TSpan{bench::ProcessCpuSeconds(glowra) - glowraBefore, bench::ProcessCpuSeconds(server) - serverBefore,
        std::chrono::duration<double>(Clock::now() - start).count()};
}

void Print(const char* what, const TSpan& span)
{
    // For example, 0.50 s of processor time in 10.00 s prints as 5.0 %. A process with several
    // busy threads can exceed 100 %.
    std::printf("  %-8s glowra %.2f s of processor time in %.2f s (%.1f %% of one core); X server %.2f s (%.1f %%)\n",
        what, span.glowra, span.wall, 100 * span.glowra / span.wall, span.server, 100 * span.server / span.wall);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = bench::IntOption(argc, argv, "--seconds", 10);
    // Line by line, so that the figures and what glowra prints on stderr come in their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%s\n%s (start)\n", bench::MachineLine().c_str(), bench::LoadLine().c_str());
    std::string display;
    const pid_t server = StartXvfb(display);
    Display* x = nullptr;
    // The server may not accept connections at once, so this tries up to 100 times, 50 ms apart:
    // about 5 s.
    for (int attempt = 0; attempt < 100 && !(x = XOpenDisplay(display.c_str())); ++attempt)
        std::this_thread::sleep_for(50ms);
    if (!x) {
        std::fprintf(stderr, "cannot connect to %s\n", display.c_str());
        End(server);
        return 1;
    }
    const std::vector<std::string> environment{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};

    std::printf("Preview of %s into a 200x160 window, %d s each:\n", GLOWRA_BENCH_BINARY, seconds);
    const Window shown = MakeHost(x, true);
    const pid_t drawing = Spawn({GLOWRA_BENCH_BINARY, "/p", std::to_string(shown)}, environment);
    // The clock starts once the spawn has returned, and the screen is sampled every 5 ms, which
    // limits how finely the first frame can be timed.
    const auto started = Clock::now();
    while (!Drawn(x, shown) && Clock::now() - started < 20s) std::this_thread::sleep_for(5ms);
    // The loop also ends when its 20 s are over, so the pixel is read once more to tell the two
    // cases apart.
    if (!Drawn(x, shown)) {
        std::fprintf(stderr, "the preview drew nothing\n");
        End(drawing);
        End(server);
        return 1;
    }
    std::printf("  first frame %.0f ms after the start\n",
        std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    Print("drawing", Measure(drawing, server, seconds));
    XUnmapWindow(x, shown);
    // Sends the buffered unmap request and waits for the server to handle it, so the time below
    // starts from a window that is really gone.
    XSync(x, False);
    const auto unmapped = Clock::now();
    const std::optional<int> code = WaitForExit(drawing, 5s);
    if (code) {
        std::printf("  ended %.0f ms after its window was unmapped, exit code %d\n",
            std::chrono::duration<double, std::milli>(Clock::now() - unmapped).count(), *code);
    } else {
        std::printf("  still running 5 s after its window was unmapped\n");
        // Needed only on this path; in the other, WaitForExit has already reaped the child.
        End(drawing);
    }

    // Never mapped, so this preview spends the whole measurement waiting; only the destruction of
    // the window below ends the wait.
    const Window hidden = MakeHost(x, false);
    const pid_t waiting = Spawn({GLOWRA_BENCH_BINARY, "/p", std::to_string(hidden)}, environment);
    // Past the application's start-up, which is not the wait's.
    std::this_thread::sleep_for(2s);
    Print("waiting", Measure(waiting, server, seconds));
    XDestroyWindow(x, hidden);
    XSync(x, False);
    if (!WaitForExit(waiting, 5s)) {
        std::printf("  the waiting preview did not end when its window was destroyed\n");
        End(waiting);
    }

    // Goes before the server's end, because Xlib ends the program when it finds its connection
    // broken.
    XCloseDisplay(x);
    End(server);
    std::printf("%s (end)\n", bench::LoadLine().c_str());
    return 0;
}
