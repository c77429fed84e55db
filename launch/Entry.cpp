#include "launch/Entry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "launch/CommandLine.h"
#include "launch/PreviewRenderer.h"
#include "main/Covers.h"
#include "main/Embedding.h"
#include "main/Main.h"
#include "platform/FontConfiguration.h"
#include "platform/InstanceLock.h"
#include "platform/PasswordServices.h"
#include "platform/ScreenSaverDaemon.h"
#include "platform/X11Host.h"
#include "splash/Splash.h"
#include "vcl/Application.h"
#include "vcl/IntText.h"
#include "vcl/SessionBus.h"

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

// Qt takes X11 unless told otherwise, or unless a Wayland session makes it choose Wayland.
bool QtTakesX11()
{
    const std::string platform = EnvironmentValue("QT_QPA_PLATFORM");
    if (!platform.empty()) return platform.starts_with("xcb");
    return EnvironmentValue("XDG_SESSION_TYPE") != "wayland";
}

// Empty when the window system is there; else why it is not.
std::string DisplayProblem()
{
    if (!QtTakesX11() || platform::DisplayAnswers()) return {};
    const std::string display = EnvironmentValue("DISPLAY");
    if (display.empty()) return "no X display: DISPLAY is not set";
    return "cannot connect to the X display \"" + display + "\"";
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
    application.CreateForm(MainForm);
    if (ModeOf(line.Switch) == TStartMode::Configuration) MainForm->ConfigMode = true;
    application.CreateForm(SplashScreen);
    MainForm->Splash = SplashScreen;
    std::optional<TScreenCovers> covers;
    if (ModeOf(line.Switch) == TStartMode::Saver) CoverOtherScreensWhenShown(*MainForm->Widget(), covers);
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
    if (const std::string why = DisplayProblem(); !why.empty()) {
        Complain(title, why);
        return 0;
    }

    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    // Made beside Qt's start, which needs neither, for the first window.
    std::jthread sessionBus = vcl::ConnectSessionBusInBackground();
    std::jthread fontConfiguration = platform::LoadFontConfigurationInBackground();
    vcl::TApplication application(qtArgc, qtArgv,
        daemon.Window ? vcl::TApplication::TWindows::InsideHostWindow : vcl::TApplication::TWindows::OwnWindows);
    fontConfiguration.join();
    // Registered after Qt's start, so that it runs before the clean-up of what Qt set up then.
    static const bool hooked = std::atexit(EndWithZero) == 0;
    (void)hooked;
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
