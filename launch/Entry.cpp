#include "launch/Entry.h"

#include "launch/CommandLine.h"
#include "launch/PasswordServices.h"
#include "main/Main.h"
#include "platform/InstanceLock.h"
#include "preview/Renderer.h"
#include "splash/Splash.h"
#include "vcl/IntText.h"

namespace {

constexpr const char* kInstanceLockName = "Glowra";

void RunMode(vcl::TApplication& application, const TCommandLine& line)
{
    switch (ModeOf(line.Switch)) {
    case TStartMode::Password:
        ChangeScreenSaverPassword(static_cast<uint32_t>(vcl::StrToInt(line.HandleArgument)));
        return;
    case TStartMode::Preview:
        RunPreview(application, line.HandleArgument);
        return;
    case TStartMode::Configuration:
    case TStartMode::Saver:
        break;
    }
    if (platform::TakeInstanceLock(kInstanceLockName) == platform::LockResult::AlreadyLocked) return;
    application.CreateForm(MainForm);
    if (ModeOf(line.Switch) == TStartMode::Configuration) MainForm->ConfigMode = true;
    application.CreateForm(SplashScreen);
    application.Run();
}

} // namespace

int GlowraMain(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    const TCommandLine line = ReadCommandLine(std::vector<std::string>(argv, argv + argc));
    try {
        RunMode(application, line);
    } catch (const std::exception& error) {
        application.ShowException(error);
    }
    return 0;
}
