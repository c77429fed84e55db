// Processes, the X server, the child home and the fixture of the end-to-end tests.
#include "tests/e2e/Harness.h"
#include "tests/support/Waits.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef GLOWRA_E2E_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the program under test as a real child process on a private Xvfb display with a throwaway
// home, and observes it from outside through Xlib calls, xdotool, its log and its store file.
// GlowraTest ties the parts together: SetUp makes the home, then the server whose log lies in it;
// the start methods launch children with the home's environment; TearDown takes everything down in
// reverse. Waiting is done by polling with a timeout, so a wait that runs out gives false, an
// empty optional or a shorter list. Process owns its child, and destroying the object ends the
// child.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

bool PollUntil(const std::function<bool()>& done, Millis timeout, Millis period)
{
    return testing_support::RepeatUntil(done, timeout, [period] { std::this_thread::sleep_for(period); });
}

// Gives an empty string for a file that is missing or cannot be opened, so callers cannot tell
// that from an empty file. BusiestThreadTime relies on this when a thread ends between the listing
// and the read.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

namespace {

void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Starts from this process's own environment and applies the changes on top: a value sets or
// replaces a variable, an empty optional removes it. The map leaves one entry for each name.
std::vector<std::string> MergedEnvironment(const EnvironmentChanges& changes)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Only the first equals sign splits the entry, so "A=b=c" becomes name "A" with value
        // "b=c".
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) merged[name] = *value;
        else merged.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
    return result;
}

// Builds the null-terminated array that execve expects. The pointers lead into the given strings,
// so the vector must outlive the result and must not be changed after this call.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

// ---- Process ----

std::unique_ptr<Process> Process::Start(const std::string& program, const std::vector<std::string>& arguments,
    const EnvironmentChanges& environment, const std::string& logPath, int passFd)
{
    // Everything the child needs is made before the fork: it may only make plain system calls.
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envTexts = MergedEnvironment(environment);
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<char*> envp = Pointers(envTexts);
    // O_APPEND keeps what the log already holds, and close-on-exec keeps this descriptor out of
    // other children.
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) throw std::runtime_error("cannot open " + logPath + ": " + std::strerror(errno));

    const pid_t pid = fork();
    if (pid < 0) {
        close(logFd);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    // From here to execve the child allocates nothing and throws nothing, since a lock held by
    // another thread at the fork would stay locked in it forever. The log goes to 1 and 2 before
    // descriptor 3 is filled, because logFd may itself be 3 and would then be overwritten.
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        int firstToClose = 3;
        if (passFd >= 0) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so a
            // descriptor that is already 3 has its flag cleared instead. In the other case the
            // copy made by dup2 starts without the flag.
            if (passFd == 3) fcntl(3, F_SETFD, 0);
            else dup2(passFd, 3);
            firstToClose = 4;
        }
        // Closes everything above the standard streams, or above 3 when a descriptor is passed, so
        // the child inherits no stray files or sockets of the test run.
        close_range(static_cast<unsigned>(firstToClose), ~0u, 0);
        // execve does not search PATH, so program has to be a path. It returns only on failure,
        // and the child then ends with 127, which the parent sees as an ordinary exit code.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(logFd);
    return std::unique_ptr<Process>(new Process(pid, logPath));
}

Process::~Process()
{
    Kill();
}

// Collects the child's exit status once and remembers it; later calls answer from exitCode_
// without touching the pid. With WNOHANG, waitpid gives 0 for a child that still runs, which
// counts as not reaped.
bool Process::Reap(int options)
{
    if (exitCode_) return true;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, options);
    if (done != pid_) return false;
    // A child ended by a signal is reported the way shells do it: SIGKILL, number 9, gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Process::Running()
{
    return !Reap(WNOHANG);
}

// Returns an empty optional if the child still runs at the timeout; the child is left running.
std::optional<int> Process::WaitForExit(Millis timeout)
{
    PollUntil([this] { return !Running(); }, timeout, 10ms);
    return exitCode_;
}

// Asks with SIGTERM first and forces the end with SIGKILL after three seconds, so a call can block
// for about that long. It may be called again once the child is gone.
void Process::Kill()
{
    // Once a child has been reaped the system may give its pid to another process, so no signal
    // may be sent after that point.
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (WaitForExit(3s)) return;
    kill(pid_, SIGKILL);
    // Waits without WNOHANG, so that the killed child is collected and does not remain as a
    // zombie.
    Reap(0);
}

std::string Process::Output() const
{
    return ReadFile(logPath_);
}

// Returns the processor time, user plus system, of the one thread that has used the most since it
// started, not the sum over the threads. If the process is gone, the error code keeps the iterator
// from throwing on opening the folder and the result is zero.
Millis Process::BusiestThreadTime() const
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    long long busiest = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
        // After the command's name in parentheses, which may hold anything, utime and stime are
        // the 12th and 13th fields.
        const std::string stat = ReadFile(task.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Skips the parenthesis and the space after it, so the first field read is the process
        // state.
        std::istringstream fields(stat.substr(close + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        long long user = 0, system = 0;
        if (fields >> user >> system) busiest = std::max(busiest, user + system);
    }
    // Multiplies before dividing to keep fractions of a second: at 100 ticks a second, 250 ticks
    // give 2500 ms.
    return Millis(busiest * 1000 / ticksPerSecond);
}

std::optional<int> RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
    const EnvironmentChanges& environment, const std::string& logPath, Millis timeout)
{
    // The process lives only as long as this call. If the timeout passes, the result is an empty
    // optional and the destructor kills the program, which can add up to about three seconds.
    auto process = Process::Start(program, arguments, environment, logPath);
    return process->WaitForExit(timeout);
}

// ---- XServer ----

namespace {

// Windows come and go while the tests look at them; a request on one that has just gone must not
// end the test run, as Xlib's default handler would.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Counts the zero bits below a colour mask: 0xFF0000 gives 16, 0xFF gives 0. A mask of zero gives
// 0, and without that check the loop would never end.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Reads the display number that Xvfb writes to its -displayfd descriptor, up to the newline.
std::optional<int> ReadDisplayNumber(int fd, Millis timeout)
{
    std::string text;
    const auto deadline = Clock::now() + timeout;
    // The number may arrive in pieces, such as "9" and then "9" with the newline, so text is
    // collected until the newline shows that it is complete. A poll that fails or times out only
    // leads back to the deadline check.
    while (Clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (poll(&waiting, 1, static_cast<int>(std::max<Millis::rep>(left.count(), 1))) <= 0) continue;
        char buffer[32];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // End of file means that every write end is closed, as when Xvfb has exited before
        // reporting. This works only because StartXvfb closes its own write end first.
        if (count <= 0) return std::nullopt;
        text.append(buffer, static_cast<size_t>(count));
        if (text.find('\n') != std::string::npos) return std::atoi(text.c_str());
    }
    return std::nullopt;
}

// Gives an empty string when the property is missing, has another type or is not made of 8-bit
// units. The length of 4096 counts 32-bit units, so at most 16384 bytes are read.
std::string TextProperty(Display* display, XWindow window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        if (actualType == type && format == 8) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

// Asks for zero bytes of content, which is enough to learn the type; the server reports type None
// for a property that does not exist.
bool HasProperty(Display* display, XWindow window, Atom property)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data)
                           == Success
                       && actualType != None;
    if (data) XFree(data);
    return found;
}

std::optional<long> PidOf(Display* display, XWindow window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(
            display, window, pidAtom, 0, 1, False, XA_CARDINAL, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so the
        // value must be read as long and not as a 32-bit integer.
        if (actualType == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

} // namespace

// Lets Xvfb choose a free display number itself and reads it back through a pipe, so parallel runs
// do not compete for a fixed one. On failure whyNot holds the reason, and a server that was
// already started is killed as started goes out of scope.
std::optional<StartedXvfb> StartXvfb(const std::string& screen, const std::vector<std::string>& extraArguments,
    const std::string& logPath, std::string& whyNot)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        whyNot = "Xvfb is not installed";
        return std::nullopt;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        whyNot = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::string> arguments{"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // The write end becomes descriptor 3 in the child, which is the number given after -displayfd.
    StartedXvfb started{Process::Start(xvfb, arguments, {}, logPath, fds[1]), {}};
    close(fds[1]);
    const std::optional<int> number = ReadDisplayNumber(fds[0], 20s);
    close(fds[0]);
    if (!number) {
        whyNot = "Xvfb did not report its display: " + started.process->Output();
        return std::nullopt;
    }
    started.displayName = ":" + std::to_string(*number);
    return started;
}

std::unique_ptr<XServer> XServer::Start(const std::string& logPath, std::string& whyNot)
{
    std::unique_ptr<XServer> server = StartWithoutClient({}, logPath, whyNot);
    // On failure the returned null also destroys server, which stops the Xvfb it had started.
    if (server && !server->Connect()) {
        whyNot = "cannot connect to Xvfb on " + server->displayName_;
        return nullptr;
    }
    return server;
}

// Leaves the new object without an Xlib connection. Connect must succeed before any method that
// uses display_ is called.
std::unique_ptr<XServer> XServer::StartWithoutClient(
    const std::vector<std::string>& extraArguments, const std::string& logPath, std::string& whyNot)
{
    std::vector<std::string> arguments{"-wr"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // A depth of 24 gives eight bits to each colour, which GrabArea counts on when it narrows the
    // channels to bytes.
    std::optional<StartedXvfb> started =
        StartXvfb(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", arguments, logPath, whyNot);
    if (!started) return nullptr;
    std::unique_ptr<XServer> server(new XServer);
    server->server_ = std::move(started->process);
    server->displayName_ = started->displayName;
    return server;
}

bool XServer::Connect()
{
    // The handler applies to the whole test process and not just to this connection, and it is in
    // place before the first request.
    XSetErrorHandler(IgnoreXErrors);
    PollUntil([&] { return (display_ = XOpenDisplay(displayName_.c_str())) != nullptr; }, 10s, 50ms);
    return display_ != nullptr;
}

void XServer::Deprioritize()
{
    // 19 is the weakest nice value, so the server gets processor time after processes of normal
    // priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(server_->Pid()), 19);
}

XServer::~XServer()
{
    Stop();
}

// Closes the connection while the server still lives, because Xlib ends the whole process when it
// finds a connection broken. Clearing display_ lets the destructor call this again after an
// explicit stop.
void XServer::Stop()
{
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_) server_->Kill();
}

Image XServer::Grab() const
{
    return GrabArea(Rect{0, 0, kWidth, kHeight});
}

// Lists the direct children of the root window, mapped or not, from the bottom of the stack to the
// top. A window may be gone by the time the caller uses it.
std::vector<XWindow> XServer::TopLevelWindows() const
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<XWindow> windows;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

// Gives an empty optional when the window no longer exists. An unmapped window is still described.
std::optional<WindowInfo> XServer::Describe(XWindow window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    return WindowInfo{window, Rect{attributes.x, attributes.y, attributes.width, attributes.height}, Title(window)};
}

std::vector<WindowInfo> XServer::MappedWindowsOf(pid_t pid) const
{
    std::vector<WindowInfo> found;
    for (const XWindow window : TopLevelWindows()) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) continue;
        // A window without a process id gives an empty optional, which differs from any pid, so it
        // is passed over.
        if (PidOf(display_, window) != pid) continue;
        found.push_back(
            WindowInfo{window, Rect{attributes.x, attributes.y, attributes.width, attributes.height}, Title(window)});
    }
    return found;
}

std::string XServer::Title(XWindow window) const
{
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // The mere presence of _NET_WM_NAME decides: if it is there but empty or not UTF8_STRING, the
    // title is empty and the legacy name is not used in its place.
    if (HasProperty(display_, window, netName)) return TextProperty(display_, window, netName, utf8);
    return LegacyTitle(window);
}

std::string XServer::LegacyTitle(XWindow window) const
{
    return TextProperty(display_, window, XA_WM_NAME, XA_STRING);
}

// Asks a window to close the way a window manager does when its close button is pressed. It does
// not wait for the program to react.
void XServer::SendDeleteWindow(XWindow window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The flush is needed because no reply is awaited that would push the request out.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

// Blank means that each pixel of the current pointer image has alpha zero. An empty optional means
// that this cannot be told, because XFixes is absent from the build or the server or gave no
// image.
std::optional<bool> XServer::PointerIsBlank() const
{
#ifdef GLOWRA_E2E_HAVE_XFIXES
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase, &errorBase)) return std::nullopt;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (!cursor) return std::nullopt;
    bool blank = true;
    const size_t count = static_cast<size_t>(cursor->width) * cursor->height;
    for (size_t i = 0; i < count && blank; ++i) blank = ((cursor->pixels[i] >> 24) & 0xFF) == 0;
    XFree(cursor);
    return blank;
#else
    return std::nullopt;
#endif
}

Image XServer::GrabArea(const Rect& area) const
{
    // The area must lie within the screen; otherwise the server refuses the request, the error
    // handler swallows the error, and the null result is turned into an exception here.
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), area.left, area.top,
        static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!shot) throw std::runtime_error("XGetImage failed");
    const int redShift = ShiftOf(shot->red_mask);
    const int greenShift = ShiftOf(shot->green_mask);
    const int blueShift = ShiftOf(shot->blue_mask);
    Image image(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.SetPixel(x, y,
                Rgb{static_cast<uint8_t>((pixel & shot->red_mask) >> redShift),
                    static_cast<uint8_t>((pixel & shot->green_mask) >> greenShift),
                    static_cast<uint8_t>((pixel & shot->blue_mask) >> blueShift)});
        }
    }
    XDestroyImage(shot);
    return image;
}

// May also return the special values None or PointerRoot, which are not real windows.
XWindow XServer::FocusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

// ---- ChildHome ----

namespace {

// Puts a backslash before quotes and backslashes, so C:\x is written as "C:\\x". Unquote reverses
// this.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted string of a store line from position at; false when it is not one.
bool Unquote(const std::string& line, size_t& at, std::string& text)
{
    if (at >= line.size() || line[at] != '"') return false;
    text.clear();
    for (++at; at < line.size(); ++at) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // string.
        if (line[at] == '\\' && at + 1 < line.size()) {
            text += line[++at];
        } else if (line[at] == '"') {
            // Leaves at just behind the closing quote, where ReadStoreValues expects the equals
            // sign or the end of the line.
            ++at;
            return true;
        } else {
            text += line[at];
        }
    }
    return false;
}

} // namespace

ChildHome::ChildHome() : folder_("glowra-e2e")
{
    fs::create_directories(ConfigHome());
    fs::create_directories(RuntimeDir());
    // The XDG rules want the runtime folder to be open to its owner alone, and create_directories
    // leaves the mode to the umask.
    chmod(RuntimeDir().c_str(), 0700);
}

ChildHome::~ChildHome() = default;

// Uses lchown so that a symbolic link changes owner itself and not the file it points to. A failed
// assertion only leaves this method, so the caller has to check for failure if it depends on the
// result.
void ChildHome::GiveTo(uid_t uid, gid_t gid) const
{
    ASSERT_EQ(lchown(Root().c_str(), uid, gid), 0) << Root();
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    }
}

void ChildHome::Keep()
{
    folder_.Keep();
    std::cout << "[ home     ] kept at " << Root() << "\n";
}

EnvironmentChanges ChildHome::Environment(const std::string& display) const
{
    return {
        {"HOME", Home()},
        {"XDG_CONFIG_HOME", ConfigHome()},
        {"XDG_RUNTIME_DIR", RuntimeDir()},
        {"XDG_CACHE_HOME", Home() + "/.cache"},
        {"XDG_DATA_HOME", Home() + "/.local/share"},
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        // Nothing of the desktop the tests happen to run in may reach the program.
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XAUTHORITY", std::nullopt},
        {"SESSION_MANAGER", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
        {"QT_SCALE_FACTOR", std::nullopt},
        {"QT_SCREEN_SCALE_FACTORS", std::nullopt},
        {"QT_AUTO_SCREEN_SCALE_FACTOR", std::nullopt},
    };
}

// Replaces the whole store with a single key holding the given values; nothing from an earlier
// store is merged in.
void ChildHome::WriteStore(const std::vector<StoreValue>& values) const
{
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Glowra]\n";
    for (const auto& [name, value] : values) text += Quoted(name) + "=" + Quoted(value) + "\n";
    fs::create_directories(fs::path(StorePath()).parent_path());
    WriteWholeFile(StorePath(), text + "\n");
}

std::string ChildHome::ReadStoreText() const
{
    return ReadFile(StorePath());
}

// Returns the values of the one Glowra key in file order, duplicates included. Other keys and
// lines that do not start with a quoted name and an equals sign are skipped.
std::vector<StoreValue> ChildHome::ReadStoreValues() const
{
    std::istringstream lines(ReadStoreText());
    std::vector<StoreValue> values;
    std::string line;
    bool inKey = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inKey = line == "[HKEY_LOCAL_MACHINE\\Glowra]";
            continue;
        }
        size_t at = 0;
        StoreValue value;
        if (!inKey || !Unquote(line, at, value.first)) continue;
        if (at >= line.size() || line[at] != '=') continue;
        ++at;
        // A value of another kind is kept in a visible form, so a comparison in a test fails with
        // a readable text: dword:00000001 becomes "<not a string: dword:00000001>".
        if (!Unquote(line, at, value.second)) value.second = "<not a string: " + line.substr(at) + ">";
        values.push_back(value);
    }
    return values;
}

std::string ChildHome::MakePictureFolder(const std::string& relative, const std::vector<SolidPicture>& pictures) const
{
    std::string folder = Home() + "/" + relative;
    fs::create_directories(folder);
    for (const SolidPicture& picture : pictures) {
        WriteSolidBmp(folder + "/" + picture.name, picture.width, picture.height, picture.colour);
    }
    return folder;
}

// Only the file name of each source is kept, so of two sources with the same name the later one
// replaces the earlier.
std::string ChildHome::MakeFolderFrom(const std::string& relative, const std::vector<std::string>& files) const
{
    std::string folder = Home() + "/" + relative;
    fs::create_directories(folder);
    for (const std::string& file : files) {
        fs::copy_file(file, folder + "/" + fs::path(file).filename().string(), fs::copy_options::overwrite_existing);
    }
    return folder;
}

// ---- GlowraTest ----

void GlowraTest::SetUp()
{
    // Skipping or failing here keeps the test body from running, but TearDown still runs, which is
    // why it must cope with a home that was never made.
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    if (FindProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    home_ = std::make_unique<ChildHome>();
    std::string whyNot;
    server_ = XServer::Start(LogPath("xvfb"), whyNot);
    ASSERT_TRUE(server_) << whyNot;
}

void GlowraTest::TearDown()
{
    for (auto& process : processes_) {
        // On failure the log is printed before the home that holds it can go away. The children
        // are ended before the server, so that they do not lose their display while still running.
        if (HasFailure()) std::cout << "[ output   ] glowra " << process->Pid() << ":\n" << process->Output();
        process->Kill();
    }
    processes_.clear();
    server_.reset();
    if (HasFailure() && home_) home_->Keep();
    home_.reset();
}

// The counter gives each log its own name even when the same program is started several times. It
// needs home_, so SetUp creates that first.
std::string GlowraTest::LogPath(const std::string& what)
{
    return home_->Root() + "/" + what + "-" + std::to_string(++logCount_) + ".log";
}

Process& GlowraTest::StartGlowra(const std::vector<std::string>& arguments, const EnvironmentChanges& extra)
{
    EnvironmentChanges environment = home_->Environment(X().DisplayName());
    // The extra changes win over the home's own, and an empty optional in them removes a variable.
    for (const auto& [name, value] : extra) environment[name] = value;
    processes_.push_back(Process::Start(GLOWRA_E2E_BINARY, arguments, environment, LogPath("glowra")));
    // The vector holds pointers, so this reference stays valid when more processes are started,
    // until TearDown clears the list.
    return *processes_.back();
}

// The first element of launcher is the program to run, so the list must not be empty. The returned
// process is the launcher, and its pid is that of glowra only if the launcher replaces itself by
// exec.
Process& GlowraTest::StartGlowraThrough(
    const std::vector<std::string>& launcher, const std::vector<std::string>& arguments)
{
    std::vector<std::string> rest(launcher.begin() + 1, launcher.end());
    rest.push_back(GLOWRA_E2E_BINARY);
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    processes_.push_back(
        Process::Start(launcher.front(), rest, home_->Environment(X().DisplayName()), LogPath("glowra")));
    return *processes_.back();
}

std::optional<WindowInfo> GlowraTest::WaitForWindow(
    pid_t pid, const std::function<bool(const WindowInfo&)>& accept, Millis timeout)
{
    std::optional<WindowInfo> found;
    PollUntil(
        [&] {
            for (const WindowInfo& window : X().MappedWindowsOf(pid)) {
                if (accept(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout, 50ms);
    return found;
}

std::optional<WindowInfo> GlowraTest::WaitForFullScreenWindow(pid_t pid, Millis timeout)
{
    return WaitForWindow(
        pid,
        [](const WindowInfo& window) {
            return window.place.left == 0 && window.place.top == 0 && window.place.width == XServer::kWidth
                   && window.place.height == XServer::kHeight;
        },
        timeout);
}

// The last grab stays in screen even when the wait times out, so the caller can save what was
// shown instead.
bool GlowraTest::WaitForScreen(const std::function<bool(const Image&)>& accept, Millis timeout, Image& screen)
{
    return PollUntil(
        [&] {
            screen = X().Grab();
            return accept(screen);
        },
        timeout, 30ms);
}

std::string GlowraTest::SaveScreenshot(const Image& screen, const std::string& what)
{
    return SaveTestScreenshot(screen, what);
}

std::string SaveTestScreenshot(const Image& screen, const std::string& what)
{
    // There is a current test only while one runs, so this must not be called outside a test.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" + what + ".png";
    // Parameterised tests have slashes in their names, which would otherwise be taken for folders:
    // "All/Box.Opens/0-end.png" becomes "All_Box.Opens_0-end.png".
    std::replace(name.begin(), name.end(), '/', '_');
    fs::create_directories(GLOWRA_E2E_SCREENSHOT_DIR);
    std::string path = std::string(GLOWRA_E2E_SCREENSHOT_DIR) + "/" + name;
    if (screen.SavePng(path)) std::cout << "[ screen   ] " << path << "\n";
    else ADD_FAILURE() << "cannot save " << path;
    return path;
}

// Takes any changed pixel within the box after the pointer has moved as the answer. The pointer
// itself is not part of a grab, so its arrival alone does not count.
bool GlowraTest::BoxAnswersThePointer(const WindowInfo& box, Millis timeout)
{
    const Rect& place = box.place;
    const Image before = X().GrabArea(place);
    // A box's buttons stand right-aligned along its foot, with a margin of some ten pixels.
    if (!MoveMouse(place.left + place.width - 45, place.top + place.height - 22)) return false;
    return PollUntil([&] { return X().GrabArea(place) != before; }, timeout, 10ms);
}

std::optional<int> GlowraTest::Xdotool(const std::vector<std::string>& arguments)
{
    // A timeout gives an empty optional, which does not equal 0, so the callers below treat it as
    // a failure just like a non-zero exit code.
    return RunToEnd(FindProgram("xdotool"), arguments, home_->Environment(X().DisplayName()), LogPath("xdotool"));
}

bool GlowraTest::MoveMouse(int x, int y)
{
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0;
}

bool GlowraTest::Click(int button)
{
    return Xdotool({"click", std::to_string(button)}) == 0;
}

bool GlowraTest::Key(const std::string& keys)
{
    return Xdotool({"key", keys}) == 0;
}

// Records each change of the screen's state until count sightings are held or the time is up, so
// the result may be shorter than count. A negative state from classify means unknown and is
// recorded only once it has lasted for settle.
std::vector<Sighting> GlowraTest::WatchStates(
    const std::function<int(const Image&)>& classify, size_t count, Millis timeout, Millis settle)
{
    std::vector<Sighting> seen;
    std::optional<Clock::time_point> unknownSince;
    PollUntil(
        [&] {
            const auto now = Clock::now();
            Image screen = X().Grab();
            const int state = classify(screen);
            if (state < 0) {
                if (!unknownSince) unknownSince = now;
                // With a settle of 200 ms, an unknown screen from 1000 to 1100 ms leaves no trace,
                // while one that lasts to 1200 ms is recorded.
                if (now - *unknownSince < settle) return false;
            } else {
                unknownSince.reset();
            }
            if (seen.empty() || seen.back().state != state) {
                // An unknown state is dated from when it began, not from when it had settled,
                // though the picture kept is the later one. Repeats of the last state are not
                // added.
                seen.push_back(Sighting{state, state < 0 ? *unknownSince : now, std::move(screen)});
            }
            return seen.size() >= count;
        },
        timeout, 10ms);
    return seen;
}

} // namespace e2e
