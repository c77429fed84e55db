#pragma once
// Drives the real glowra executable as a user would: its own X server, a home of its own, pictures
// made to measure, screenshots read back pixel by pixel, input through xdotool.
//
// Xlib stays out of this header (its macros clash with Qt and gtest); windows are plain XIDs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/Environment.h"
#include "tests/support/TempFolder.h"

struct _XDisplay;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using XWindow = unsigned long;

// Looks at done() every period until it holds or timeout passes; true when it held. For what other
// processes do (glowra, the X server); a test's own Qt messages need testing_support::PumpUntil.
bool PollUntil(const std::function<bool()>& done, Millis timeout, Millis period = 20ms);

using platform::FindProgram;

// The whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

// ---- Pictures and screens ----

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};
constexpr Rgb kBlack{0, 0, 0};
std::string ToString(Rgb colour);
void PrintTo(Rgb colour, std::ostream* out);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool Contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// An RGB picture with pixel access: a screen read back, or what a test expects.
class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = kBlack);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }
    Rgb Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    void SetPixel(int x, int y, Rgb colour) { pixels_[static_cast<size_t>(y) * width_ + x] = colour; }

    // True when every pixel of area (clipped to the image) is colour.
    bool IsSolid(const Rect& area, Rgb colour) const;
    bool SavePng(const std::string& path) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// A picture of one colour, which makes every pixel on screen predictable.
struct SolidPicture {
    std::string name;
    int width = 0;
    int height = 0;
    Rgb colour;
};

// A 24-bit uncompressed BMP, bottom-up rows, written byte by byte.
void WriteSolidBmp(const std::string& path, int width, int height, Rgb colour);

// ---- What the slide show must look like on a screen ----

enum class Framing { None, Double };

// The slide window's picture at its own size, centred by halves taken separately, on black; with
// Framing::Double also the two one-pixel raised frames at 2 and 3 pixels outside it (light top and
// left, dark bottom and right, the two corners where they meet either). Every other pixel black.
testing::AssertionResult ShowsCentred(const Image& screen, const SolidPicture& picture, Framing framing);

// The picture's colour over the whole screen.
testing::AssertionResult ShowsFilled(const Image& screen, Rgb colour);

// Where ShowsCentred puts a picture of this size on this screen.
Rect CentredPlace(int screenWidth, int screenHeight, int width, int height);

// The index of the picture of pictures that the screen shows centred, -1 when none.
int ShownPicture(const Image& screen, const std::vector<SolidPicture>& pictures, Framing framing);

// Saves a screen for a person to look at, under the build tree, named after the running test and
// what; prints and returns the path.
std::string SaveTestScreenshot(const Image& screen, const std::string& what);

// ---- Processes ----

// Environment changes over the test's own: a value sets, nullopt removes.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class Process {
public:
    // Starts program with arguments; stdout and stderr go to logPath. passFd, when not -1, is
    // handed to the child as descriptor 3; every other descriptor of the test stays closed to it.
    static std::unique_ptr<Process> Start(const std::string& program, const std::vector<std::string>& arguments,
        const EnvironmentChanges& environment, const std::string& logPath, int passFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit code once the process has ended within timeout; an end by a signal gives
    // 128 + the signal's number, as a shell reports it.
    std::optional<int> WaitForExit(Millis timeout);
    // SIGTERM, then SIGKILL when it does not end soon; reaps it.
    void Kill();
    // What it printed so far.
    std::string Output() const;
    // The processor time its busiest thread has had so far (a worker's decode, say).
    Millis BusiestThreadTime() const;

private:
    Process(pid_t pid, std::string logPath) : pid_(pid), logPath_(std::move(logPath)) {}
    bool Reap(int options);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::string logPath_;
};

// Runs program to its end (at most timeout) and returns its exit code, nullopt on a timeout.
std::optional<int> RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
    const EnvironmentChanges& environment, const std::string& logPath, Millis timeout = 10s);

// ---- The X server ----

struct WindowInfo {
    XWindow id = 0;
    Rect place;
    std::string title;
};

// An Xvfb with one screen of the given geometry ("1024x768x24") and the extra arguments, on a
// display number that it picks; its output goes to logPath. nullptr with the reason in whyNot
// when it does not come up and report its display.
struct StartedXvfb {
    std::unique_ptr<Process> process;
    std::string displayName;
};
std::optional<StartedXvfb> StartXvfb(const std::string& screen, const std::vector<std::string>& extraArguments,
    const std::string& logPath, std::string& whyNot);

// An Xvfb of its own (1024 x 768, 24 bits) on a display number that the server picks, and one
// connection to it. The root window is white, so that any place no window covers stands out from
// the black of the slide show. Ends the server when destroyed.
class XServer {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    // nullptr with the reason in whyNot when the server does not come up.
    static std::unique_ptr<XServer> Start(const std::string& logPath, std::string& whyNot);
    // The same server with extra arguments and without the test's connection, until Connect: the
    // program under test is its first client, and what the server does when its last client leaves
    // (by default a reset, as Xorg and Xvfb do) happens as soon as that program leaves it.
    static std::unique_ptr<XServer> StartWithoutClient(
        const std::vector<std::string>& extraArguments, const std::string& logPath, std::string& whyNot);
    // Connects the test, which every other member needs; false when the server does not answer.
    bool Connect();
    // Runs the server at the lowest priority, as a machine busy with other work would: it is slow
    // to see what its clients do.
    void Deprioritize();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Ends the server under its clients, as a crash or a logout does, after closing the test's own
    // connection. Only DisplayName() and the destructor may be used afterwards.
    void Stop();

    const std::string& DisplayName() const { return displayName_; }
    _XDisplay* Connection() const { return display_; }

    Image Grab() const;

    std::vector<XWindow> TopLevelWindows() const;
    // Top-level windows that are viewable and carry _NET_WM_PID pid.
    std::vector<WindowInfo> MappedWindowsOf(pid_t pid) const;
    std::optional<WindowInfo> Describe(XWindow window) const;
    // _NET_WM_NAME when set, else WM_NAME.
    std::string Title(XWindow window) const;
    // Legacy WM_NAME alone, as a window manager without EWMH support shows it.
    std::string LegacyTitle(XWindow window) const;

    // The close request of a window manager: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    void SendDeleteWindow(XWindow window) const;

    // Whether the pointer's current image is fully transparent; nullopt when the build has no XFixes.
    std::optional<bool> PointerIsBlank() const;

    // Only area of the screen, at area's size: quick enough to watch a strip every few milliseconds.
    Image GrabArea(const Rect& area) const;
    // The window that holds the keyboard focus (the root or 0 when no client holds it).
    XWindow FocusWindow() const;

private:
    XServer() = default;

    std::unique_ptr<Process> server_;
    std::string displayName_;
    _XDisplay* display_ = nullptr;
};

// ---- The home of the programs one test runs ----

using StoreValue = std::pair<std::string, std::string>;

// A fresh HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR (0700) under a temporary folder, for the child
// processes of one test (glowra, xdotool), which get them through Environment(); the test's own
// environment stays as it is. Removed at the end unless Keep() was called.
class ChildHome {
public:
    ChildHome();
    ~ChildHome();
    ChildHome(const ChildHome&) = delete;
    ChildHome& operator=(const ChildHome&) = delete;

    const std::string& Root() const { return folder_.Path(); }
    std::string Home() const { return Root() + "/home"; }
    std::string ConfigHome() const { return Home() + "/.config"; }
    std::string RuntimeDir() const { return Root() + "/runtime"; }
    std::string StorePath() const { return ConfigHome() + "/glowra/registry.reg"; }

    // The environment a program of this home runs with, on display.
    EnvironmentChanges Environment(const std::string& display) const;

    // Writes the settings store with these values, in this order.
    void WriteStore(const std::vector<StoreValue>& values) const;
    // The store's text; empty when there is none.
    std::string ReadStoreText() const;
    // The string values of the store's Glowra key in file order, unescaped.
    std::vector<StoreValue> ReadStoreValues() const;

    // Creates folder relative (under Home()) holding the pictures as BMP files; returns its path.
    std::string MakePictureFolder(const std::string& relative, const std::vector<SolidPicture>& pictures) const;
    // Creates folder relative (under Home()) holding copies of the files; returns its path.
    std::string MakeFolderFrom(const std::string& relative, const std::vector<std::string>& files) const;

    // Makes uid and gid the owners of everything in the home, so that a program running as them can
    // use it; a fatal test failure when some of it cannot be given.
    void GiveTo(uid_t uid, gid_t gid) const;

    void Keep();

private:
    testing_support::TempFolder folder_;
};

// ---- The fixture ----

// One state of the screen as a classifier names it (-1: none it knows), from when it was first seen.
struct Sighting {
    int state = -1;
    Clock::time_point since;
    Image screen;
};

// Each test gets its own X server and child home. Tests are skipped when Xvfb or xdotool is missing.
class GlowraTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    XServer& X() { return *server_; }
    ChildHome& Box() { return *home_; }

    // Starts glowra with arguments in the child home, on this test's display, with extra over the
    // home's environment. The fixture ends it at teardown if it still runs.
    Process& StartGlowra(const std::vector<std::string>& arguments = {}, const EnvironmentChanges& extra = {});
    // The same through launcher, a program that ends by running the command line after its own
    // arguments (setpriv, say); tracked and ended like StartGlowra's.
    Process& StartGlowraThrough(
        const std::vector<std::string>& launcher, const std::vector<std::string>& arguments = {});

    // The viewable window of pid that covers the whole screen, once it appears within timeout.
    std::optional<WindowInfo> WaitForFullScreenWindow(pid_t pid, Millis timeout = 20s);
    // The first viewable window of pid for which accept holds, once it appears within timeout.
    std::optional<WindowInfo> WaitForWindow(
        pid_t pid, const std::function<bool(const WindowInfo&)>& accept, Millis timeout = 20s);

    // Grabs the screen until accept holds or timeout passes; screen receives the last grab.
    bool WaitForScreen(const std::function<bool(const Image&)>& accept, Millis timeout, Image& screen);

    // Saves a screen for a person to look at, under the build tree, named after the test and
    // what; prints and returns the path.
    std::string SaveScreenshot(const Image& screen, const std::string& what);

    // A sign that a message box of a running program waits for its answer: with the pointer moved
    // over its button (at its lower right), the button lights up, which only a program that handles
    // its messages draws. True once it has within timeout.
    bool BoxAnswersThePointer(const WindowInfo& box, Millis timeout = 5s);

    // xdotool on this display; returns its exit code (nullopt when it hangs).
    std::optional<int> Xdotool(const std::vector<std::string>& arguments);
    bool MoveMouse(int x, int y);
    bool Click(int button = 1);
    bool Key(const std::string& keys);

    // Watches the screen until count states have been seen one after the other (a state is noted
    // when a grab classifies differently from the last noted one) or timeout passes. Grabs that
    // classify as -1 count as a repaint in progress; when that lasts longer than settle, -1 is noted
    // as a state of its own, so that a screen that shows none of the known states is not missed.
    std::vector<Sighting> WatchStates(
        const std::function<int(const Image&)>& classify, size_t count, Millis timeout, Millis settle = 500ms);

    // Where the output of a program this test runs is kept, named after what.
    std::string LogPath(const std::string& what);

private:
    std::unique_ptr<ChildHome> home_;
    std::unique_ptr<XServer> server_;
    std::vector<std::unique_ptr<Process>> processes_;
    int logCount_ = 0;
};

} // namespace e2e
