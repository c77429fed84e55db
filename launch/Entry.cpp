#include "launch/Entry.h"

#include <cstdlib>
#include <optional>

#include "launch/CommandLine.h"
#include "launch/PasswordServices.h"
#include "main/Covers.h"
#include "main/Embedding.h"
#include "main/Main.h"
#include "platform/InstanceLock.h"
#include "launch/PreviewRenderer.h"
#include "splash/Splash.h"
#include "vcl/IntText.h"

namespace {

constexpr const char* kInstanceLockName = "Glowra";

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void RunMode(vcl::TApplication& application, const std::vector<std::string>& arguments, const TCommandLine& line)
{
    switch (ModeOf(line.Switch)) {
    case TStartMode::Password:
        ChangeScreenSaverPassword(static_cast<uint32_t>(vcl::StrToInt(line.HandleArgument)));
        return;
    case TStartMode::Preview:
        RunPreview(application, line.HandleArgument);
        return;
    case TStartMode::Configuration:
        break;
    case TStartMode::Saver:
        // A daemon runs one saver per monitor, each in a window of its own: no lock between them.
        if (const auto window = DaemonWindowOf(arguments, EnvironmentValue("XSCREENSAVER_WINDOW"))) {
            RunInDaemonWindow(application, *window);
            return;
        }
        break;
    }
    if (platform::TakeInstanceLock(kInstanceLockName) == platform::LockResult::AlreadyLocked) return;
    application.CreateForm(MainForm);
    if (ModeOf(line.Switch) == TStartMode::Configuration) MainForm->ConfigMode = true;
    application.CreateForm(SplashScreen);
    std::optional<TScreenCovers> covers;
    if (ModeOf(line.Switch) == TStartMode::Saver) covers.emplace();
    application.Run();
}

} // namespace

int GlowraMain(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    const std::vector<std::string> arguments(argv, argv + argc);
    const TCommandLine line = ReadCommandLine(arguments);
    try {
        RunMode(application, arguments, line);
    } catch (const std::exception& error) {
        application.ShowException(error);
    }
    return 0;
}
