// The headless sway of one test, its programs and tools, and the fixture of the Wayland tests.
#include "tests/e2e/WaylandSession.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Bounds each wait in Start separately, not the start as a whole: with Xwayland there are four
// such waits, for the sockets, the display's name, the pointer and the keyboard.
constexpr Millis kSwayStartTimeout = 10s;

// The eight bytes hold '#', two hex digits for each of the three channels and the closing zero, so
// 255, 255, 255 becomes "#ffffff".
std::string Hex(Rgb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// Counts bytes, not lines or characters: a text of 3005 bytes comes back as "..." and its last
// 3000, one of exactly 3000 unchanged.
std::string Tail(const std::string& text, size_t count = 3000)
{
    return text.size() <= count ? text : "..." + text.substr(text.size() - count);
}

// Failure is an exception here, so in Start it leaves past the whyNot and nullptr path that the
// other failures take.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Names and places the outputs from their index: widths of 1024 and 800 give HEADLESS-1 at 0 0 and
// HEADLESS-2 at 1024 0. The number of outputs must agree with WLR_HEADLESS_OUTPUTS, which Start
// sets from the same list.
std::string SwayConfig(const WaylandSessionOptions& options)
{
    std::string config;
    int left = 0;
    for (size_t i = 0; i < options.outputs.size(); ++i) {
        const OutputSize& size = options.outputs[i];
        config += "output HEADLESS-" + std::to_string(i + 1) + " resolution " + std::to_string(size.width) + "x"
                  + std::to_string(size.height) + " position " + std::to_string(left) + " 0\n";
        left += size.width;
    }
    config += "output * bg " + Hex(options.background) + " solid_color\n";
    config += std::string("xwayland ") + (options.xwayland ? "enable" : "disable") + "\n";
    config += "default_border normal\n";
    // Moving the pointer over another window must not take the keyboard focus there, or a pointer
    // test would change where keys go.
    config += "focus_follows_mouse no\n";
    return config;
}

// The first entry of folder whose name starts with prefix and that is a socket; empty when none.
std::string FindSocket(const std::string& folder, const std::string& prefix)
{
    // With an error code, a folder that cannot be opened gives an empty loop rather than an
    // exception, and the polling caller simply asks again.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The type check matters as well as the prefix: libwayland keeps a plain lock file, such
        // as wayland-1.lock, beside the socket wayland-1.
        if (name.starts_with(prefix) && entry.is_socket(error)) return entry.path().string();
    }
    return {};
}

// A binary PPM (P6, 8 bits a channel), as grim writes it; empty when bytes are not one.
Image ReadPpm(const std::string& bytes)
{
    // The reading position is shared with the lambda below, so each call of field goes on where
    // the last one stopped.
    size_t at = 0;
    // Skips white space and '#' comments, then reads decimal digits; -1 when no digit follows. For
    // "P6\n1024 768\n255\n" the three calls give 1024, 768 and 255 and leave the position on the
    // line break after 255.
    const auto field = [&]() -> long {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            // A comment without a line end sets the position to npos, which ends both loops and
            // makes the header check below fail.
            if (bytes[at] == '#') at = bytes.find('\n', at);
            else ++at;
        }
        long value = 0;
        bool any = false;
        for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])); ++at, any = true)
            value = value * 10 + (bytes[at] - '0');
        return any ? value : -1;
    };
    if (!bytes.starts_with("P6")) return {};
    at = 2;
    const long width = field();
    const long height = field();
    const long maximum = field();
    // Only one byte per channel is handled, hence the maximum of 255. The last condition
    // guarantees that a byte is left for the step past the white space, so the subtraction after
    // it cannot wrap around.
    if (width <= 0 || height <= 0 || maximum != 255 || at >= bytes.size()) return {};
    ++at; // the one white space before the pixels
    // A 1024x768 picture needs 2359296 bytes here. Fewer are refused, as the loop below reads
    // without further checks; extra bytes at the end are ignored.
    if (bytes.size() - at < static_cast<size_t>(width * height * 3)) return {};
    Image image(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows follow each other without padding, top first: in a picture 4 wide, the pixel at
            // x 2, y 1 starts (1 * 4 + 2) * 3 = 18 bytes into the data.
            const auto* pixel = reinterpret_cast<const uint8_t*>(bytes.data() + at + (y * width + x) * 3);
            image.SetPixel(x, y, Rgb{pixel[0], pixel[1], pixel[2]});
        }
    }
    return image;
}

// Missing or non-numeric members read as 0, so an absent rectangle becomes an all-zero one instead
// of an error.
Rect RectOf(const QJsonObject& object)
{
    return Rect{object["x"].toInt(), object["y"].toInt(), object["width"].toInt(), object["height"].toInt()};
}

// The views under node, in the tree's order; output is the name of the output above them.
void CollectViews(const QJsonObject& node, const std::string& output, bool floating, std::vector<View>& views)
{
    const std::string type = node["type"].toString().toStdString();
    const std::string here = type == "output" ? node["name"].toString().toStdString() : output;
    // The presence of "shell" is what marks a node as a view. Other nodes, such as workspaces and
    // split containers, add nothing themselves but are still searched below.
    if (node.contains("shell")) {
        View view;
        view.pid = static_cast<pid_t>(node["pid"].toInt());
        view.shell = node["shell"].toString().toStdString();
        view.appId = node["app_id"].toString().toStdString();
        view.title = node["name"].toString().toStdString();
        // sway's rect leaves out the title bar, which deco_rect holds above it.
        const Rect below = RectOf(node["rect"].toObject());
        const int title = RectOf(node["deco_rect"].toObject()).height;
        // Grows the rectangle upwards by the title bar: top 30, height 700 and a title of 25 give
        // top 5 and height 725. With a title height of 0 it stays as it was.
        view.rect = Rect{below.left, below.top - title, below.width, below.height + title};
        const Rect inner = RectOf(node["window_rect"].toObject());
        // window_rect is relative to rect, so its corner is added to get layout coordinates: a
        // rect at 100, 30 with an inner corner of 2, 0 puts the content at 102, 30.
        view.content = Rect{below.left + inner.left, below.top + inner.top, inner.width, inner.height};
        view.output = here;
        view.fullscreen = node["fullscreen_mode"].toInt() != 0;
        view.floating = floating;
        view.visible = node["visible"].toBool();
        view.focused = node["focused"].toBool();
        view.border = node["border"].toString().toStdString();
        views.push_back(view);
    }
    // Tiled children inherit the flag, so windows inside a floating container count as floating
    // too; the loop after this one is where the flag first turns true.
    for (const QJsonValue child : node["nodes"].toArray()) CollectViews(child.toObject(), here, floating, views);
    for (const QJsonValue child : node["floating_nodes"].toArray()) CollectViews(child.toObject(), here, true, views);
}

} // namespace

// Lets googletest print a View readably in a failure message; rectangles appear as width x height
// + left + top, such as 1024x768+0+0.
std::ostream& operator<<(std::ostream& out, const View& view)
{
    const auto rect = [](const Rect& r) {
        return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.left) + "+"
               + std::to_string(r.top);
    };
    return out << "view of pid " << view.pid << " (" << view.shell << " app_id '" << view.appId << "', title '"
               << view.title << "') at " << rect(view.rect) << ", content " << rect(view.content) << " on "
               << view.output << (view.fullscreen ? ", fullscreen" : "") << (view.floating ? ", floating" : "")
               << (view.visible ? ", visible" : ", hidden") << (view.focused ? ", focused" : "") << ", border "
               << view.border;
}

// ---- WaylandSession ----

bool WaylandSession::DropsRoot()
{
    return geteuid() == 0;
}

// An empty result means either that no prefix is needed or that setpriv is missing. Callers tell
// the two apart by whyNot, which is written only in the second case, or by asking DropsRoot as
// well.
std::vector<std::string> WaylandSession::Launcher(std::string& whyNot)
{
    if (!DropsRoot()) return {};
    const std::string setpriv = FindProgram("setpriv");
    if (setpriv.empty()) {
        whyNot = "setpriv (Debian package util-linux) is needed to run sway, which refuses root";
        return {};
    }
    const std::string id = std::to_string(kUser);
    // setpriv replaces itself with the program, so the process id stays the same and can be
    // matched with the pid sway reports for a view. Clearing the groups drops those the root
    // process belonged to.
    return {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

// The order is fixed by what each step needs: sway's files before sway, its sockets before any
// swaymsg call, and its IPC before the Xwayland display and the input devices. An early return
// destroys the session, whose destructor ends whatever was already started.
std::unique_ptr<WaylandSession> WaylandSession::Start(const WaylandSessionOptions& options,
    const EnvironmentChanges& base, const std::string& runtimeDir, const std::string& logFolder, std::string& whyNot)
{
    std::vector<const char*> tools{"sway", "swaymsg", "grim", "wtype"};
    if (options.xwayland) tools.push_back("Xwayland");
    for (const char* tool : tools) {
        if (FindProgram(tool).empty()) {
            whyNot = std::string(tool) + " is not installed (tools/install-packages installs it)";
            return nullptr;
        }
    }
    // std::make_unique cannot reach the private constructor, so the object is created with new.
    std::unique_ptr<WaylandSession> session(new WaylandSession);
    session->launcher_ = Launcher(whyNot);
    if (DropsRoot() && session->launcher_.empty()) return nullptr;
    session->runtimeDir_ = runtimeDir;
    session->logFolder_ = logFolder;
    // Mirrors the placement in SwayConfig: outputs of 1024x768 and 800x600 make a layout of
    // 1824x768. MovePointerTo relies on this size as the extent of its coordinates.
    for (const OutputSize& size : options.outputs) {
        session->layout_.width += size.width;
        session->layout_.height = std::max(session->layout_.height, size.height);
    }

    const std::string config = runtimeDir + "/sway.config";
    WriteText(config, SwayConfig(options));
    if (DropsRoot() && lchown(config.c_str(), kUser, kUser) != 0) {
        whyNot = "cannot give " + config + " to the session's user";
        return nullptr;
    }
    // A copy for sway alone: the WLR_ settings below stay out of environment_, which the session's
    // programs get.
    EnvironmentChanges environment = base;
    environment["XDG_RUNTIME_DIR"] = runtimeDir;
    // The headless backend needs no screen, the next setting lets wlroots start without input
    // devices, and pixman renders in software, so no graphics device is needed.
    environment["WLR_BACKENDS"] = "headless";
    environment["WLR_LIBINPUT_NO_DEVICES"] = "1";
    environment["WLR_RENDERER"] = "pixman";
    environment["WLR_HEADLESS_OUTPUTS"] = std::to_string(options.outputs.size());
    if (options.xwayland && getpwuid(DropsRoot() ? kUser : geteuid()) == nullptr) {
        // Xwayland lets in only its own user, whom it names through the password database: a
        // user without an entry there would be let in by no rule at all, its own clients and
        // sway's window manager included. Access control goes, for this X server of the test's own.
        const std::string xwayland = runtimeDir + "/Xwayland";
        // exec puts Xwayland in the shell's place, and "$@" passes sway's own arguments on
        // unchanged, with -ac added after them.
        WriteText(xwayland, "#!/bin/sh\nexec " + FindProgram("Xwayland") + " \"$@\" -ac\n");
        // A file created through a stream has no execute permission, without which sway could not
        // start the script.
        chmod(xwayland.c_str(), 0755);
        if (DropsRoot() && lchown(xwayland.c_str(), kUser, kUser) != 0) {
            whyNot = "cannot give " + xwayland + " to the session's user";
            return nullptr;
        }
        environment["WLR_XWAYLAND"] = xwayland;
    }
    // sway picks its own socket name; what the test runs in must not leak into it.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "I3SOCK", "QT_QPA_PLATFORM"})
        environment[name] = std::nullopt;
    session->swayLog_ = session->NextLog("sway");
    std::vector<std::string> arguments(session->launcher_);
    // Without scan-out: sway would hand a full-screen window's buffer straight to a headless
    // output, whose screen capture then shows the background instead of the window.
    arguments.insert(arguments.end(), {FindProgram("sway"), "--verbose", "-D", "noscanout", "--config", config});
    // The first element is setpriv when root is dropped and sway itself otherwise; the rest are
    // its arguments. StartProgram and RunTool split their command lines the same way.
    session->sway_ = Process::Start(arguments.front(), std::vector<std::string>(arguments.begin() + 1, arguments.end()),
        environment, session->swayLog_);

    // The compositor is up once both its sockets are there and its IPC answers.
    std::string display;
    std::string ipc;
    const bool up = PollUntil(
        [&] {
            // Sockets found in the folder count only while this sway is alive. The two paths are
            // kept outside the lambda because the environment below is built from them.
            if (!session->sway_->Running()) return false;
            display = FindSocket(runtimeDir, "wayland-");
            ipc = FindSocket(runtimeDir, "sway-ipc.");
            return !display.empty() && !ipc.empty();
        },
        kSwayStartTimeout, 20ms);
    if (!up) {
        whyNot = std::string(session->sway_->Running() ? "sway's sockets did not appear" : "sway ended")
                 + "; the end of its log:\n" + Tail(session->SwayLog());
        return nullptr;
    }
    session->environment_ = base;
    session->environment_["XDG_RUNTIME_DIR"] = runtimeDir;
    // Clients look this name up inside XDG_RUNTIME_DIR, so the file name is enough, while SWAYSOCK
    // takes the full path.
    session->environment_["WAYLAND_DISPLAY"] = fs::path(display).filename().string();
    session->environment_["SWAYSOCK"] = ipc;
    session->environment_["DISPLAY"] = std::nullopt;
    session->environment_["QT_QPA_PLATFORM"] = std::nullopt;
    // Swaymsg runs with environment_ and the launcher, so this first call has to come after both
    // are filled in.
    if (session->Swaymsg({"-t", "get_version"}).empty()) {
        whyNot = "sway's IPC does not answer; the end of its log:\n" + Tail(session->SwayLog());
        return nullptr;
    }

    if (options.xwayland) {
        // sway sets DISPLAY for what it starts, and logs it nowhere: a command of its own reports it.
        const std::string reported = runtimeDir + "/xwayland-display";
        // Success of the command only means that sway took it, so the file has to be waited for.
        // It is written under another name and then renamed, which keeps the poll from seeing it
        // before its content is complete; printf adds no line end that would end up in DISPLAY.
        if (!session->Command("exec printf %s $DISPLAY > " + reported + ".part && mv " + reported + ".part " + reported)
            || !PollUntil([&] { return fs::exists(reported); }, kSwayStartTimeout, 20ms)
            || (session->xDisplay_ = ReadFile(reported)).empty()) {
            whyNot = "sway did not report its Xwayland display; the end of its log:\n" + Tail(session->SwayLog());
            return nullptr;
        }
        session->environment_["DISPLAY"] = session->xDisplay_;
    }

    // A seat has a pointer and a keyboard only while such a device exists, and a client that sees
    // one appear has to ask for it before events reach it: devices held for the whole session
    // keep the seat's own alive between the short-lived ones that move, click and type.
    const std::vector<std::pair<std::string, std::vector<std::string>>> holders{
        {"pointer", {GLOWRA_E2E_POINTER, "hold"}},
        // A pause of an hour, longer than any test.
        {"keyboard", {FindProgram("wtype"), "-s", "3600000"}},
    };
    for (const auto& [device, commandLine] : holders) {
        // The holders are the first entries of programs_, so the destructor, going backwards, ends
        // them after the programs a test started.
        Process& holder = session->StartProgram(commandLine.front(),
            std::vector<std::string>(commandLine.begin() + 1, commandLine.end()), {}, session->NextLog(device));
        // Searched as plain text in the answer, so the space after the colon has to match what
        // swaymsg prints.
        const std::string type = "\"type\": \"" + device + "\"";
        const bool held = PollUntil(
            [&] {
                // An ended holder also stops the wait, so that its failure is reported at once;
                // the check after the poll therefore asks again whether it runs.
                return !holder.Running() || session->Swaymsg({"-t", "get_seats"}).find(type) != std::string::npos;
            },
            kSwayStartTimeout, 20ms);
        if (!held || !holder.Running()) {
            whyNot = "the session's " + device + " did not come up: " + holder.Output();
            return nullptr;
        }
    }
    return session;
}

// Programs go in reverse order of their start and before sway, so they do not lose their
// compositor while running. sway_ is still null when Start gave up before launching it.
WaylandSession::~WaylandSession()
{
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) (*it)->Kill();
    programs_.clear();
    if (sway_) sway_->Kill();
}

EnvironmentChanges WaylandSession::Environment() const
{
    return environment_;
}

std::string WaylandSession::SwayLog() const
{
    return ReadFile(swayLog_);
}

// One counter serves all names, so a session's first logs are sway-1, pointer-2 and keyboard-3,
// and no two share a file.
std::string WaylandSession::NextLog(const std::string& what)
{
    return logFolder_ + "/" + what + "-" + std::to_string(++logCount_) + ".log";
}

Process& WaylandSession::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
    const EnvironmentChanges& environment, const std::string& logPath)
{
    EnvironmentChanges merged = environment_;
    // The caller's values win over the session's for this program only; environment_ itself is
    // unchanged.
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> commandLine(launcher_);
    commandLine.push_back(program);
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    programs_.push_back(Process::Start(
        commandLine.front(), std::vector<std::string>(commandLine.begin() + 1, commandLine.end()), merged, logPath));
    // The vector owns pointers, so this reference stays valid when later programs make it grow,
    // until the session is destroyed.
    return *programs_.back();
}

// Runs one short-lived tool to its end under the same user as the session. Callers compare the
// result with 0, which an empty optional does not equal, so a run without an exit code counts as
// failed too.
std::optional<int> WaylandSession::RunTool(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> commandLine(launcher_);
    commandLine.push_back(program);
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    const std::string name = fs::path(program).filename().string();
    return RunToEnd(commandLine.front(), std::vector<std::string>(commandLine.begin() + 1, commandLine.end()),
        environment_, logFolder_ + "/" + name + ".log");
}

std::string WaylandSession::Swaymsg(const std::vector<std::string>& arguments)
{
    // Its answer goes to a file of its own: the tool's log gathers what every call said on stderr.
    const std::string answer = runtimeDir_ + "/swaymsg.json";
    // Removed first so that a failed call cannot hand back the answer of an earlier one. All calls
    // share this file, so they must not overlap.
    fs::remove(answer);
    // The shell is there only for the redirection. The program arrives as $0 and the rest as "$@",
    // so spaces or quotes in a sway command are not parsed by it: -t get_tree runs as swaymsg
    // --raw -t get_tree.
    std::vector<std::string> shellArguments{"-c", "exec \"$0\" \"$@\" > " + answer, FindProgram("swaymsg"), "--raw"};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    if (RunTool(FindProgram("sh"), shellArguments) != 0) return {};
    return ReadFile(answer);
}

Image WaylandSession::Screenshot(const std::string& output)
{
    const std::string path = runtimeDir_ + "/screenshot.ppm";
    fs::remove(path);
    std::vector<std::string> arguments{"-t", "ppm"};
    // Without -o grim captures all outputs together, which is how the overload without a name gets
    // the whole layout.
    if (!output.empty()) arguments.insert(arguments.end(), {"-o", output});
    arguments.push_back(path);
    if (RunTool(FindProgram("grim"), arguments) != 0) return {};
    return ReadPpm(ReadFile(path));
}

Image WaylandSession::Screenshot()
{
    return Screenshot(std::string());
}

bool WaylandSession::Key(const std::string& keysym)
{
    return RunTool(FindProgram("wtype"), {"-k", keysym}) == 0;
}

bool WaylandSession::Pointer(const std::vector<std::string>& arguments)
{
    return RunTool(GLOWRA_E2E_POINTER, arguments) == 0;
}

// glowra_test_pointer accepts only places inside the extent: in a layout 1024 wide, x may be 0 to
// 1023, and 1024 or a negative value makes this return false without moving.
bool WaylandSession::MovePointerTo(int x, int y)
{
    return Pointer({"--extent", std::to_string(layout_.width), std::to_string(layout_.height), "moveto",
        std::to_string(x), std::to_string(y)});
}

// The delay falls between motions, not after the last: three moves at 20 ms pause for 40 ms. A
// count of 0 moves nothing and still succeeds.
bool WaylandSession::MovePointerBy(int dx, int dy, int count, Millis delay)
{
    return Pointer({"--delay", std::to_string(delay.count()), "move", std::to_string(dx), std::to_string(dy),
        std::to_string(count)});
}

bool WaylandSession::Click(int button)
{
    return Pointer({"click", std::to_string(button)});
}

// No --delay is passed, so the tool's default of 20 ms separates the two clicks.
bool WaylandSession::DoubleClick(int button)
{
    return Pointer({"doubleclick", std::to_string(button)});
}

bool WaylandSession::Command(const std::string& command)
{
    const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(Swaymsg({command})));
    const QJsonArray results = answer.array();
    // sway reports one result for each command in the string, and all must have succeeded. The
    // check for an empty array is needed because all_of holds for no elements, which is what a
    // failed swaymsg call leads to.
    return !results.isEmpty() && std::all_of(results.begin(), results.end(), [](const QJsonValue& result) {
        return result.toObject()["success"].toBool();
    });
}

std::vector<View> WaylandSession::Views()
{
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(Swaymsg({"-t", "get_tree"})));
    std::vector<View> views;
    if (tree.isObject()) CollectViews(tree.object(), std::string(), false, views);
    return views;
}

std::vector<SwayOutput> WaylandSession::Outputs()
{
    const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(Swaymsg({"-t", "get_outputs"})));
    std::vector<SwayOutput> outputs;
    for (const QJsonValue value : answer.array()) {
        const QJsonObject output = value.toObject();
        outputs.push_back(SwayOutput{
            output["name"].toString().toStdString(), RectOf(output["rect"].toObject()), output["focused"].toBool()});
    }
    return outputs;
}

// ---- WaylandTest ----

void WaylandTest::SetUp()
{
    // Comes first, since the logs, the runtime folder and the base environment below are all taken
    // from it.
    home_ = std::make_unique<ChildHome>();
    std::string whyNot;
    const std::vector<std::string> launcher = WaylandSession::Launcher(whyNot);
    // Judged by whyNot and not by the launcher, which is rightly empty when the test is not root.
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    if (WaylandSession::DropsRoot()) {
        // Runs "test -x" as the session's user, because a build folder that root can read may be
        // closed to that user. The launcher's first element is the program, so only the rest goes
        // into the arguments.
        std::vector<std::string> check(launcher.begin() + 1, launcher.end());
        check.insert(check.end(), {"test", "-x", GLOWRA_E2E_BINARY});
        if (RunToEnd(launcher.front(), check, {}, LogPath("setpriv")) != 0)
            GTEST_SKIP() << "user " << WaylandSession::kUser << " may not run glowra";
        ASSERT_NO_FATAL_FAILURE(home_->GiveTo(WaylandSession::kUser, WaylandSession::kUser));
    }
    EnvironmentChanges base = home_->Environment(std::string());
    session_ = WaylandSession::Start(Options(), base, home_->RuntimeDir(), home_->Root(), whyNot);
    // googletest still calls TearDown after a skip, so session_ may be null there.
    if (!session_) GTEST_SKIP() << whyNot;
}

// The log is read while the session still exists, and the session ends before the home its
// programs work in is released. Keep has to be called before home_ is reset.
void WaylandTest::TearDown()
{
    if (HasFailure() && session_)
        std::cout << "[ sway     ] the end of its log:\n" << Tail(session_->SwayLog()) << "\n";
    session_.reset();
    if (HasFailure() && home_) home_->Keep();
    home_.reset();
}

std::string WaylandTest::LogPath(const std::string& what)
{
    // The session writes its logs into the same folder with a counter of its own; "-test-" keeps
    // the two sets of names apart.
    return home_->Root() + "/" + what + "-test-" + std::to_string(++logCount_) + ".log";
}

Process& WaylandTest::StartInSession(
    const std::string& program, const std::vector<std::string>& arguments, const EnvironmentChanges& extra)
{
    // What the test wrote into the home since the last start must be the user's too.
    if (WaylandSession::DropsRoot()) home_->GiveTo(WaylandSession::kUser, WaylandSession::kUser);
    return Session().StartProgram(program, arguments, extra, LogPath(fs::path(program).filename().string()));
}

Process& WaylandTest::StartGlowra(const std::vector<std::string>& arguments, const EnvironmentChanges& extra)
{
    EnvironmentChanges environment{{"QT_QPA_PLATFORM", "wayland"}};
    // Applied last, so a test can choose another platform: an extra QT_QPA_PLATFORM of "xcb"
    // replaces "wayland".
    for (const auto& [name, value] : extra) environment[name] = value;
    return StartInSession(GLOWRA_E2E_BINARY, arguments, environment);
}

// Each attempt reads the whole tree anew and takes the first match in tree order; found stays
// empty when the time runs out.
std::optional<View> WaylandTest::WaitForView(pid_t pid, const std::function<bool(const View&)>& accept, Millis timeout)
{
    std::optional<View> found;
    PollUntil(
        [&] {
            for (const View& view : Session().Views()) {
                if (view.pid == pid && accept(view)) {
                    found = view;
                    return true;
                }
            }
            return false;
        },
        timeout, 50ms);
    return found;
}

std::vector<View> WaylandTest::WaitForViews(
    pid_t pid, const std::function<bool(const std::vector<View>&)>& accept, Millis timeout)
{
    std::vector<View> views;
    PollUntil(
        [&] {
            views.clear();
            for (const View& view : Session().Views())
                if (view.pid == pid) views.push_back(view);
            // accept also sees an empty list, so a test can wait for windows to disappear; a call
            // that sway did not answer looks the same.
            return accept(views);
        },
        timeout, 50ms);
    return views;
}

bool WaylandTest::WaitForScreen(
    const std::string& output, const std::function<bool(const Image&)>& accept, Millis timeout, Image& screen)
{
    return PollUntil(
        [&] {
            screen = Session().Screenshot(output);
            // accept is not called with the empty image of a failed capture. screen is replaced on
            // each attempt, so after a timeout it can be empty.
            return !screen.Empty() && accept(screen);
        },
        timeout, 30ms);
}

std::string WaylandTest::SaveScreenshot(const Image& screen, const std::string& what)
{
    return SaveTestScreenshot(screen, what);
}

} // namespace e2e
