// What glowra does with D-Bus, which only Qt's accessibility bridge asks for: it is on the user's
// bus when there is one, or on the accessibility bus that the display advertises, and without
// either it starts none; in every case nothing of the run outlives glowra.
#include "tests/e2e/Harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace e2e {
namespace {

// Every process that carries variable=value in its environment, as whatever a program starts
// inherits it. Its own pid is left out.
std::vector<pid_t> ProcessesCarrying(const std::string& variable, const std::string& value)
{
    const std::string entry = variable + "=" + value;
    std::vector<pid_t> found;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::string environment = ReadFile(process.path() / "environ");
        for (size_t at = 0; at < environment.size();) {
            const size_t end = std::min(environment.find('\0', at), environment.size());
            if (environment.compare(at, end - at, entry) == 0) found.push_back(std::stoi(name));
            at = end + 1;
        }
    }
    std::erase(found, getpid());
    return found;
}

std::string Described(const std::vector<pid_t>& processes)
{
    std::string text;
    for (const pid_t pid : processes) {
        std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        text += "  " + std::to_string(pid) + " " + command + "\n";
    }
    return text;
}

// How the bus that glowra may use is made known to it.
enum class BusGiven {
    NoBus,
    Named, // DBUS_SESSION_BUS_ADDRESS
    StandardPlace, // a socket at $XDG_RUNTIME_DIR/bus, where D-Bus looks without the variable
    OnTheDisplay, // the root window's AT_SPI_BUS, as the accessibility bus launcher sets it
};

struct BusCase {
    const char* label;
    BusGiven given;
};

void PrintTo(const BusCase& row, std::ostream* out)
{
    *out << row.label;
}

class SessionBusTest : public GlowraTest, public testing::WithParamInterface<BusCase> {
protected:
    void TearDown() override
    {
        // Whatever a failed run left is ended here, not at the end of the X server.
        for (const pid_t pid : ProcessesCarrying(kRunVariable, Box().Root())) kill(pid, SIGKILL);
        if (daemon_) daemon_->Kill();
        GlowraTest::TearDown();
    }

    // A bus daemon of the test's own, listening at path; its address, empty when it does not come up.
    std::string StartBus(const std::string& path)
    {
        const std::string program = FindProgram("dbus-daemon");
        std::string address = "unix:path=" + path;
        daemon_ = Process::Start(program, {"--session", "--nofork", "--address=" + address},
            Box().Environment(X().DisplayName()), LogPath("dbus-daemon"));
        struct stat socket {};
        if (!PollUntil([&] { return stat(path.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode); }, 10s)) return {};
        return address;
    }

    // The processes connected to the bus at address, as its daemon knows them.
    std::vector<pid_t> ClientsOf(const std::string& address)
    {
        const std::string send = FindProgram("dbus-send");
        const std::vector<std::string> ask{
            "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus"};
        const std::string names = LogPath("dbus-names");
        std::vector<std::string> listing = ask;
        listing.push_back("org.freedesktop.DBus.ListNames");
        if (RunToEnd(send, listing, {}, names) != 0) return {};
        std::vector<pid_t> clients;
        const std::string text = ReadFile(names);
        const std::regex uniqueName("string \"(:[0-9.]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), uniqueName); it != std::sregex_iterator(); ++it) {
            std::vector<std::string> asking = ask;
            asking.push_back("org.freedesktop.DBus.GetConnectionUnixProcessID");
            asking.push_back("string:" + (*it)[1].str());
            const std::string reply = LogPath("dbus-pid");
            if (RunToEnd(send, asking, {}, reply) != 0) continue;
            std::smatch pid;
            const std::string answer = ReadFile(reply);
            if (std::regex_search(answer, pid, std::regex("uint32 ([0-9]+)"))) clients.push_back(std::stoi(pid[1]));
        }
        return clients;
    }

    // Marks everything the run starts, so that what outlives it can be found.
    static constexpr const char* kRunVariable = "GLOWRA_E2E_RUN";

private:
    std::unique_ptr<Process> daemon_;
};

TEST_P(SessionBusTest, GlowraIsOnTheBusItIsGivenAndLeavesNothingBehind)
{
    if (FindProgram("dbus-launch").empty()) {
        GTEST_SKIP() << "dbus-launch is not installed (Debian package dbus-x11): no bus would be started";
    }
    const SolidPicture picture{"only.bmp", 150, 100, {220, 160, 90}};
    Box().WriteStore({{"Path", Box().MakePictureFolder("one", {picture})}, {"Delay", "60000"}, {"Randomize", "0"},
        {"Frames", "1"}, {"AutoPlay", "0"}, {"FillScreen", "0"}});
    EnvironmentChanges environment{{kRunVariable, Box().Root()}};
    std::string bus;
    switch (GetParam().given) {
    case BusGiven::NoBus: break;
    case BusGiven::Named:
        bus = StartBus(Box().Root() + "/named-bus");
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus;
        break;
    case BusGiven::StandardPlace: bus = StartBus(Box().RuntimeDir() + "/bus"); break;
    case BusGiven::OnTheDisplay: {
        bus = StartBus(Box().Root() + "/accessibility-bus");
        Display* display = X().Connection();
        XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "AT_SPI_BUS", False), XA_STRING, 8,
            PropModeReplace, reinterpret_cast<const unsigned char*>(bus.data()), static_cast<int>(bus.size()));
        XSync(display, False);
        break;
    }
    }
    if (GetParam().given != BusGiven::NoBus) {
        ASSERT_FALSE(bus.empty()) << "the test's bus did not come up";
    }

    Process& glowra = StartGlowra({}, environment);
    ASSERT_TRUE(WaitForFullScreenWindow(glowra.Pid())) << glowra.Output();
    if (!bus.empty()) {
        std::vector<pid_t> clients;
        EXPECT_TRUE(PollUntil(
            [&] {
                clients = ClientsOf(bus);
                return std::find(clients.begin(), clients.end(), glowra.Pid()) != clients.end();
            },
            10s, 100ms))
            << "glowra is not on the bus it was given";
    }
    Image screen;
    ASSERT_TRUE(
        WaitForScreen([&](const Image& s) { return bool(ShowsCentred(s, picture, Framing::Double)); }, 10s, screen));
    ASSERT_TRUE(Key("Escape"));
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "the saver runs on after the key";
    EXPECT_EQ(*code, 0);

    std::vector<pid_t> left;
    PollUntil(
        [&] {
            left = ProcessesCarrying(kRunVariable, Box().Root());
            return left.empty();
        },
        3s);
    EXPECT_TRUE(left.empty()) << "outlived glowra:\n" << Described(left);
}

INSTANTIATE_TEST_SUITE_P(Start, SessionBusTest,
    testing::Values(BusCase{"none", BusGiven::NoBus}, BusCase{"named", BusGiven::Named},
        BusCase{"standard_place", BusGiven::StandardPlace}, BusCase{"on_the_display", BusGiven::OnTheDisplay}),
    [](const testing::TestParamInfo<BusCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
