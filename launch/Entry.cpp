#include "launch/Entry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "launch/CommandLine.h"
#include "launch/PreviewRenderer.h"
#include "main/Covers.h"
#include "main/Embedding.h"
#include "main/EndSignals.h"
#include "main/Main.h"
#include "platform/DisplayProbe.h"
#include "platform/FontConfiguration.h"
#include "platform/InstanceLock.h"
#include "platform/PasswordServices.h"
#include "platform/ScreenSaverDaemon.h"
#include "platform/WaylandProbe.h"
#include "splash/Splash.h"
#include "vcl/Application.h"
#include "vcl/IntText.h"
#include "vcl/SessionBus.h"
#include "vcl/picture/Decoders.h"

namespace {

constexpr const char* kInstanceLockName = "Glowra";

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What went wrong before any window could tell it, said once on standard error.
void Complain(const std::string& title, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), why.c_str());
}

// Wayland is chosen only once its compositor has answered; WaylandGone is one named that does not.
enum class TWindowSystem { X11, Wayland, WaylandGone, Other };

// The window system Qt is told to take, before it starts, so that what it takes does not depend on
// which of its platforms happen to be installed: the one the user names; X11 for the modes that
// work with X11 window ids; else a Wayland compositor that answers, natively; else X11.
TWindowSystem ChooseWindowSystem(bool needsX11)
{
    const std::string named = EnvironmentValue("QT_QPA_PLATFORM");
    if (!needsX11 && !named.empty()) {
        if (named.starts_with("xcb")) return TWindowSystem::X11;
        if (!named.starts_with("wayland")) return TWindowSystem::Other;
        return platform::WaylandDisplayAnswers() ? TWindowSystem::Wayland : TWindowSystem::WaylandGone;
    }
    const bool waylandSession =
        !EnvironmentValue("WAYLAND_DISPLAY").empty() || EnvironmentValue("XDG_SESSION_TYPE") == "wayland";
    if (!needsX11 && waylandSession && platform::WaylandDisplayAnswers()) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return TWindowSystem::Wayland;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return TWindowSystem::X11;
}

// Why the X server that Qt is to connect to does not answer.
std::string DisplayProblem()
{
    const std::string display = EnvironmentValue("DISPLAY");
    if (display.empty()) return "no X display: DISPLAY is not set";
    return "cannot connect to the X display \"" + display + "\"";
}

// What a mode that works with X11 window ids does for its host: empty for the modes that do not
// (a handle that does not convert is reported in a box, which any display shows).
std::string X11Purpose(const TCommandLine& line, const platform::DaemonRequest& daemon)
{
    const TStartMode mode = ModeOf(line.Switch);
    if (mode == TStartMode::Saver) return daemon.Window ? "a daemon's window" : "";
    if (mode != TStartMode::Preview && mode != TStartMode::Password) return "";
    try {
        vcl::StrToInt(line.HandleArgument);
    } catch (const std::exception&) {
        return "";
    }
    return mode == TStartMode::Preview ? "the preview" : "the password change";
}

// The user's own session bus: named by the environment, or at the standard place that D-Bus looks
// in when it is not (a socket of the user's in the runtime folder).
bool UserHasSessionBus()
{
    if (!EnvironmentValue("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    struct stat bus {};
    return !runtime.empty() && stat((runtime + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)
           && bus.st_uid == getuid();
}

// Without a session bus, D-Bus starts one through the X server (dbus-launch and a dbus-daemon) for
// Qt's accessibility bridge, and it outlives the saver until the server ends. A bus that nobody
// else is on has nothing for the saver: an address of no known kind makes D-Bus fail at once
// instead. The user's own bus is left alone, for a screen reader listens there. Qt looks for the
// accessibility bus that the display advertises only once it has a session bus, so it is given
// that one directly.
void KeepDBusFromStartingABus(const platform::TDisplayProbe* display)
{
    if (UserHasSessionBus()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (!display || !EnvironmentValue("AT_SPI_BUS_ADDRESS").empty()) return;
    if (const std::string bus = display->AccessibilityBus(); !bus.empty()) setenv("AT_SPI_BUS_ADDRESS", bus.c_str(), 1);
}

// Qt waits for threads it starts without asking whether they started (its D-Bus thread, for the
// accessibility bridge): where the user's process limit leaves no thread to start, the saver would
// wait forever without a window. Empty when a thread starts; else why none does.
std::string ThreadProblem()
{
    try {
        std::thread([] {}).join();
    } catch (const std::system_error& error) {
        return "cannot start a thread: " + error.code().message();
    }
    return {};
}

// Qt's X11 connection, and Xlib's, end the process with exit(1) when the X server goes away. The
// saver ends with 0 however it ends, so an exit that is not the entry's own return becomes 0.
bool entryReturned = false;

void EndWithZero()
{
    if (entryReturned) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

void RunMode(vcl::TApplication& application, const TCommandLine& line, const platform::DaemonRequest& daemon)
{
    switch (ModeOf(line.Switch)) {
    case TStartMode::Password:
        platform::ChangeScreenSaverPassword(static_cast<uint32_t>(vcl::StrToInt(line.HandleArgument)));
        return;
    case TStartMode::Preview: RunPreview(application, line.HandleArgument); return;
    case TStartMode::Configuration: break;
    case TStartMode::Saver:
        // A daemon runs one saver per monitor, each in a window of its own: no lock between them.
        if (daemon.Window) {
            RunInDaemonWindow(application, *daemon.Window);
            return;
        }
        break;
    }
    if (platform::TakeInstanceLock(kInstanceLockName) == platform::LockResult::AlreadyLocked) return;
    TEndSignals ends;
    application.CreateForm(MainForm);
    if (ends.Closing()) return;
    if (ModeOf(line.Switch) == TStartMode::Configuration) MainForm->ConfigMode = true;
    application.CreateForm(SplashScreen);
    MainForm->Splash = SplashScreen;
    std::optional<TScreenCovers> covers;
    CoverOtherScreensWhenShown(*MainForm->Widget(), covers);
    application.Run();
}

int RunEntry(int argc, char** argv)
{
    // A write to an X server that has just gone away (or to a metafile player that has ended) must
    // fail as a write, not end the saver by the signal's default with 141: the saver ends with 0
    // however it ends.
    std::signal(SIGPIPE, SIG_IGN);
    // The whole tail is Glowra's: it is read before Qt sees anything, and Qt is given the program
    // name alone, so that "-reverse /c" is the switch "-r" and not Qt's option with "/c" left over.
    static char fallbackName[] = "glowra";
    char* programName = argc > 0 && argv[0] ? argv[0] : fallbackName;
    const std::vector<std::string> arguments(argv, argv + argc);
    const TCommandLine line = ReadCommandLine(arguments);
    const std::string title = vcl::TApplication::TitleFromExecutable(programName);

    platform::DaemonRequest daemon;
    if (ModeOf(line.Switch) == TStartMode::Saver)
        daemon = platform::ReadDaemonRequest(arguments, EnvironmentValue(platform::kDaemonWindowVariable));
    if (daemon.UnreadableId) {
        Complain(title, platform::UnreadableWindowIdMessage(*daemon.UnreadableId));
        return 0;
    }
    // Held until Qt's connection is up, so that the server never finds itself without a client
    // in between (xinit's kiosk has glowra as its only client).
    std::optional<platform::TDisplayProbe> display;
    // The window ids of these modes are the X server's; in a Wayland session, its XWayland's.
    const std::string x11Purpose = X11Purpose(line, daemon);
    switch (ChooseWindowSystem(!x11Purpose.empty())) {
    case TWindowSystem::X11:
        display.emplace();
        if (!display->Answers()) {
            Complain(title,
                x11Purpose.empty() ? DisplayProblem() : x11Purpose + " needs an X11 display: " + DisplayProblem());
            return 0;
        }
        break;
    case TWindowSystem::WaylandGone:
        Complain(title, "cannot connect to the Wayland display \"" + platform::WaylandDisplayName() + "\"");
        return 0;
    case TWindowSystem::Wayland:
    case TWindowSystem::Other: break;
    }

    if (const std::string why = ThreadProblem(); !why.empty()) {
        Complain(title, why);
        return 0;
    }
    KeepDBusFromStartingABus(display ? &*display : nullptr);

    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    // Made beside Qt's start, which needs neither, for the first window. The bus is the one the
    // environment names, or none (see above): joining it never starts one.
    std::jthread sessionBus = vcl::ConnectSessionBusInBackground();
    std::jthread fontConfiguration = platform::LoadFontConfigurationInBackground();
    vcl::TApplication application(qtArgc, qtArgv,
        daemon.Window ? vcl::TApplication::TWindows::InsideHostWindow : vcl::TApplication::TWindows::OwnWindows);
    display.reset();
    fontConfiguration.join();
    // Registered after Qt's start, so that it runs before the clean-up of what Qt set up then.
    static const bool hooked = std::atexit(EndWithZero) == 0;
    (void)hooked;
    ShowOptions = line.Options;
    vcl::picture::TakeMoreFormats(ShowOptions.AllFormats);
    try {
        RunMode(application, line, daemon);
    } catch (const std::exception& error) {
        application.ShowException(error);
    }
    // A mode that ends at once may end before the bus is reached: Qt's side of it must not
    // outlive the application object.
    sessionBus.join();
    return 0;
}

} // namespace

int GlowraMain(int argc, char** argv)
{
    const int code = RunEntry(argc, argv);
    entryReturned = true;
    return code;
}
