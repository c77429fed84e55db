#pragma once
// A Wayland desktop of one test's own: a headless sway with outputs of the test's choosing, the
// programs under test started inside it, screenshots through grim, keys through wtype, the pointer
// through glowra_test_pointer, and what the compositor made of the windows read back over its IPC.
//
// sway refuses to run as root. When the test is root, sway, the programs it starts and the input
// tools all run as WaylandSession::kUser through setpriv, and the runtime folder must be theirs.
// That user is not the one the start tests limit to a single process, which a session running
// beside them would push over the limit.

#include "tests/e2e/Harness.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct OutputSize {
    int width = 0;
    int height = 0;
};

struct WaylandSessionOptions {
    // HEADLESS-1, HEADLESS-2, ... in this order, side by side from the left, their tops at 0.
    std::vector<OutputSize> outputs{{1024, 768}};
    // Every place that no window covers: white by default, which stands out from a slide show's black.
    Rgb background{255, 255, 255};
    bool xwayland = false;
};

// An output as the compositor reports it.
struct SwayOutput {
    std::string name;
    Rect rect;
    bool focused = false;
};

// A window (a view) as the compositor reports it.
struct View {
    pid_t pid = 0;
    std::string shell; // "xdg_shell" or "xwayland"
    std::string appId; // empty for an X11 window
    std::string title;
    Rect rect; // the whole container in layout coordinates, its title bar and borders included
    Rect content; // the client's own surface in layout coordinates
    std::string output; // the name of the output the view's workspace is on
    bool fullscreen = false;
    bool floating = false;
    bool visible = false;
    bool focused = false;
    std::string border; // "none", "normal", "pixel" or "csd"
};
std::ostream& operator<<(std::ostream& out, const View& view);

class WaylandSession {
public:
    // Whom the session's programs run as when the test is root.
    static constexpr uid_t kUser = 64124;

    // The command line prefix that runs a program as whom the session's programs run as: setpriv to
    // kUser when the test is root, nothing otherwise. Empty with whyNot set when setpriv is missing.
    static std::vector<std::string> Launcher(std::string& whyNot);
    static bool DropsRoot();

    // Starts sway with options, its runtime folder runtimeDir (which exists, 0700, owned by whom
    // the programs run as) and base (the child home's variables) as its environment; the logs of
    // the session's programs are kept under logFolder. nullptr with the reason in whyNot when a
    // program is missing or sway does not come up.
    static std::unique_ptr<WaylandSession> Start(const WaylandSessionOptions& options, const EnvironmentChanges& base,
        const std::string& runtimeDir, const std::string& logFolder, std::string& whyNot);
    // Ends the programs started in the session, then sway.
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // What a program in the session needs: the base environment with WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, SWAYSOCK and, with Xwayland, DISPLAY (else none). QT_QPA_PLATFORM is the caller's.
    EnvironmentChanges Environment() const;
    // The Xwayland display (":1"), empty without Xwayland.
    const std::string& XDisplay() const { return xDisplay_; }
    // The bounding box of the outputs, where layout coordinates live.
    Rect Layout() const { return layout_; }
    std::string SwayLog() const;

    // Starts program in the session, as whom the session's programs run as, with environment over
    // Environment(); its output goes to logPath. The session ends it when it ends, if it still runs.
    Process& StartProgram(const std::string& program, const std::vector<std::string>& arguments,
        const EnvironmentChanges& environment, const std::string& logPath);

    // What one output shows; an empty image when grim fails. The pointer is in the picture where
    // a client shows it, as the compositor draws it into the output.
    Image Screenshot(const std::string& output);
    // The whole layout, each output at its place.
    Image Screenshot();

    // One key by its keysym name ("Escape", "a", "Return") through wtype; false when wtype failed.
    bool Key(const std::string& keysym);
    // The pointer: to a place in layout coordinates, by dx, dy count times (each a motion of its
    // own, delay apart), and clicks with xdotool's numbers (1 left, 2 middle, 3 right).
    bool MovePointerTo(int x, int y);
    bool MovePointerBy(int dx, int dy, int count = 1, Millis delay = 20ms);
    bool Click(int button = 1);
    bool DoubleClick(int button = 1);
    // Runs a sway command ("focus output HEADLESS-2"); false when sway did not do it.
    bool Command(const std::string& command);

    // Every view in the compositor's tree; empty when sway does not answer. A view's place is where
    // sway has put it, which the screen shows (and input follows) once the client has drawn there.
    std::vector<View> Views();
    std::vector<SwayOutput> Outputs();

private:
    WaylandSession() = default;
    std::string NextLog(const std::string& what);
    std::optional<int> RunTool(const std::string& program, const std::vector<std::string>& arguments);
    bool Pointer(const std::vector<std::string>& arguments);
    // What swaymsg printed for arguments; empty when it failed.
    std::string Swaymsg(const std::vector<std::string>& arguments);

    std::vector<std::string> launcher_;
    EnvironmentChanges environment_;
    std::string runtimeDir_;
    std::string logFolder_;
    std::string swayLog_;
    std::string xDisplay_;
    Rect layout_;
    int logCount_ = 0;
    std::unique_ptr<Process> sway_;
    std::vector<std::unique_ptr<Process>> programs_;
};

// Each test gets its own child home and its own sway (Options() gives its shape). Tests are skipped
// when sway, grim, wtype or setpriv is missing or sway does not come up.
class WaylandTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The session's outputs and Xwayland; a fixture that needs other ones overrides this.
    virtual WaylandSessionOptions Options() const { return {}; }

    WaylandSession& Session() { return *session_; }
    ChildHome& Box() { return *home_; }

    // Starts glowra with arguments in the session and the child home, with extra over their
    // environment (QT_QPA_PLATFORM is wayland unless extra says otherwise).
    Process& StartGlowra(const std::vector<std::string>& arguments = {}, const EnvironmentChanges& extra = {});
    // Starts another program in the session and the child home, with extra over their environment.
    Process& StartInSession(
        const std::string& program, const std::vector<std::string>& arguments, const EnvironmentChanges& extra = {});

    // The first view of pid for which accept holds, once there is one within timeout.
    std::optional<View> WaitForView(pid_t pid, const std::function<bool(const View&)>& accept, Millis timeout = 20s);
    // Every view of pid once accept holds for that list within timeout; the last list seen otherwise.
    std::vector<View> WaitForViews(
        pid_t pid, const std::function<bool(const std::vector<View>&)>& accept, Millis timeout = 20s);
    // Takes screenshots of output until accept holds or timeout passes; screen receives the last one.
    bool WaitForScreen(
        const std::string& output, const std::function<bool(const Image&)>& accept, Millis timeout, Image& screen);

    // Saves a screen for a person to look at, under the build tree, named after the test and what.
    std::string SaveScreenshot(const Image& screen, const std::string& what);
    std::string LogPath(const std::string& what);

private:
    std::unique_ptr<ChildHome> home_;
    std::unique_ptr<WaylandSession> session_;
    int logCount_ = 0;
};

} // namespace e2e
