// Glowra inside a screen-saver daemon's window: a window of another process (the test's own),
// named by --window-id or by XSCREENSAVER_WINDOW, ended by SIGTERM as daemons end their savers.
#include <QImage>

#include "tests/e2e/Harness.h"
#include "tools/CraftedPictures.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace e2e {
namespace {

const SolidPicture kPicture{"kite.bmp", 121, 81, {230, 120, 20}};
constexpr Rgb kWhite{255, 255, 255};

std::string Hex(XWindow window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

// Whether every pixel of screen outside area is white: the root and the hosts' own background.
testing::AssertionResult WhiteOutside(const Image& screen, const Rect& area)
{
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            if (!area.Contains(x, y) && screen.Pixel(x, y) != kWhite)
                return testing::AssertionFailure() << "(" << x << "," << y << ") is " << ToString(screen.Pixel(x, y));
    return testing::AssertionSuccess();
}

class DaemonWindowTest : public GlowraTest {
protected:
    void SetUp() override
    {
        GlowraTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = Box().MakePictureFolder("daemon", {kPicture});
        Box().WriteStore({{"Path", folder_}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
            {"FillScreen", "0"}});
    }

    void TearDown() override
    {
        for (auto& process : started_) process->Kill();
        started_.clear();
        GlowraTest::TearDown();
    }

    // A white top-level window of the test's own, as a daemon makes it.
    XWindow MakeHost(const Rect& place)
    {
        Display* display = X().Connection();
        const XWindow window = XCreateSimpleWindow(display, DefaultRootWindow(display), place.left, place.top,
            static_cast<unsigned>(place.width), static_cast<unsigned>(place.height), 0,
            BlackPixel(display, DefaultScreen(display)), WhitePixel(display, DefaultScreen(display)));
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    void ResizeHost(XWindow host, int width, int height)
    {
        XResizeWindow(X().Connection(), host, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(X().Connection(), False);
    }

    size_t ChildrenOf(XWindow window)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(X().Connection(), window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        return count;
    }

    // glowra as a daemon that names its window through the environment starts it.
    Process& StartWithVariable(const std::string& window, const std::vector<std::string>& arguments)
    {
        EnvironmentChanges environment = Box().Environment(X().DisplayName());
        environment["XSCREENSAVER_WINDOW"] = window;
        started_.push_back(Process::Start(GLOWRA_E2E_BINARY, arguments, environment,
            Box().Root() + "/glowra-" + std::to_string(started_.size()) + ".log"));
        return *started_.back();
    }

    // Waits until the host's area shows the picture centred in its frames on black.
    bool WaitForPictureIn(const Rect& place, Image& area)
    {
        return PollUntil(
            [&] {
                area = X().GrabArea(place);
                return static_cast<bool>(ShowsCentred(area, kPicture, Framing::Double));
            },
            15s, 50ms);
    }

    // The store is whole: its six values, nothing left beside it.
    void ExpectStoreWhole()
    {
        EXPECT_EQ(
            Box().ReadStoreValues(), (std::vector<StoreValue>{{"Path", folder_}, {"Delay", "1000"}, {"Randomize", "0"},
                                         {"Frames", "1"}, {"AutoPlay", "0"}, {"FillScreen", "0"}}))
            << Box().ReadStoreText();
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Box().ConfigHome() + "/glowra"))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"registry.reg"});
    }

    std::string folder_;
    std::vector<std::unique_ptr<Process>> started_;
};

TEST_F(DaemonWindowTest, DrawsInTheWindowFollowsItsSizeAndEndsCleanlyOnSigterm)
{
    const Rect small{100, 80, 400, 300};
    const XWindow host = MakeHost(small);
    Process& glowra = StartGlowra({"--window-id", Hex(host)});

    Image area;
    ASSERT_TRUE(WaitForPictureIn(small, area)) << ShowsCentred(area, kPicture, Framing::Double) << "\n"
                                               << glowra.Output();
    Image screen = X().Grab();
    SaveScreenshot(screen, "inside");
    EXPECT_TRUE(WhiteOutside(screen, small));
    // No splash, no window of its own: everything it shows is inside the host.
    EXPECT_TRUE(X().MappedWindowsOf(glowra.Pid()).empty());

    const Rect large{100, 80, 640, 480};
    ResizeHost(host, large.width, large.height);
    ASSERT_TRUE(WaitForPictureIn(large, area)) << ShowsCentred(area, kPicture, Framing::Double);
    screen = X().Grab();
    SaveScreenshot(screen, "resized");
    EXPECT_TRUE(WhiteOutside(screen, large));

    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(3s), 0) << glowra.Output();
    EXPECT_EQ(ChildrenOf(host), 0u);
    ExpectStoreWhole();
}

// The option reaches the show from the daemon's command line: the folder's only picture is two
// folders down, and the store keeps its six values.
TEST_F(DaemonWindowTest, WithSubFoldersShowsThePicturesBelowTheFolder)
{
    const std::string top = Box().Home() + "/tree";
    Box().MakePictureFolder("tree/2019/kites", {kPicture});
    const std::vector<StoreValue> store = {
        {"Path", top}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"}, {"FillScreen", "0"}};
    Box().WriteStore(store);
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--root", "--subfolders", "--window-id", Hex(host)});

    Image area;
    ASSERT_TRUE(WaitForPictureIn(place, area)) << ShowsCentred(area, kPicture, Framing::Double) << "\n"
                                               << glowra.Output();
    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(3s), 0) << glowra.Output();
    EXPECT_EQ(Box().ReadStoreValues(), store) << Box().ReadStoreText();
}

// The option reaches the show from the daemon's command line: the folder's only picture is a PNG,
// which the picture player decodes; without the option the folder has nothing to show.
TEST_F(DaemonWindowTest, WithAllFormatsShowsAPng)
{
    const std::string folder = Box().Home() + "/formats";
    std::filesystem::create_directories(folder);
    const SolidPicture png{"kite.png", kPicture.width, kPicture.height, kPicture.colour};
    QImage image(png.width, png.height, QImage::Format_RGB32);
    image.fill(QColor(png.colour.r, png.colour.g, png.colour.b));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + png.name), "PNG"));
    Box().WriteStore({{"Path", folder}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--root", "--all-formats", "--window-id", Hex(host)});

    Image area;
    ASSERT_TRUE(WaitForPictureIn(place, area)) << ShowsCentred(area, png, Framing::Double) << "\n" << glowra.Output();
    SaveScreenshot(X().Grab(), "png");
    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(3s), 0) << glowra.Output();
}

// A daemon runs one saver per monitor at once, each told its window by the environment.
TEST_F(DaemonWindowTest, SeveralRunAtOnceInTheWindowsTheVariableNames)
{
    const Rect left{20, 100, 400, 300};
    const Rect right{560, 100, 400, 300};
    const XWindow leftHost = MakeHost(left);
    const XWindow rightHost = MakeHost(right);
    Process& first = StartWithVariable(Hex(leftHost), {"--root"});
    Process& second = StartWithVariable(std::to_string(rightHost), {"-root"});

    Image area;
    ASSERT_TRUE(WaitForPictureIn(left, area)) << ShowsCentred(area, kPicture, Framing::Double) << first.Output();
    ASSERT_TRUE(WaitForPictureIn(right, area)) << ShowsCentred(area, kPicture, Framing::Double) << second.Output();
    SaveScreenshot(X().Grab(), "both");

    ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
    ASSERT_EQ(kill(second.Pid(), SIGTERM), 0);
    EXPECT_EQ(first.WaitForExit(3s), 0) << first.Output();
    EXPECT_EQ(second.WaitForExit(3s), 0) << second.Output();
    ExpectStoreWhole();
}

TEST_F(DaemonWindowTest, EndsQuietlyWhenTheWindowIsGone)
{
    // An id that names no window: nothing to draw in, nothing shown.
    Process& unnamed = StartGlowra({"-window-id", "0x3fffff0"});
    EXPECT_EQ(unnamed.WaitForExit(10s), 0) << unnamed.Output();

    // A window that goes away while the show runs in it.
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--window-id", std::to_string(host)});
    Image area;
    ASSERT_TRUE(WaitForPictureIn(place, area)) << glowra.Output();
    XDestroyWindow(X().Connection(), host);
    XSync(X().Connection(), False);
    EXPECT_EQ(glowra.WaitForExit(5s), 0) << glowra.Output();
}

// The X server goes away under the daemon's window: the saver ends with 0, as every other end.
TEST_F(DaemonWindowTest, EndsWithZeroWhenTheServerGoes)
{
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--window-id", Hex(host)});
    Image area;
    ASSERT_TRUE(WaitForPictureIn(place, area)) << glowra.Output();
    X().Stop();
    const std::optional<int> code = glowra.WaitForExit(10s);
    ASSERT_TRUE(code) << "glowra outlived its X server\n" << glowra.Output();
    EXPECT_EQ(*code, 0) << glowra.Output();
}

// The daemon ends the saver while the next slide, a hostile picture that takes seconds, is being
// decoded: the end does not wait for the picture.
TEST_F(DaemonWindowTest, SigtermDuringAHostileDecodeEndsAtOnce)
{
    // Only the part in the window is decoded of a centred photo, but every scan of a progressive
    // one is a pass over the whole picture: a thousand of them take seconds.
    crafted::WriteBytes(folder_ + "/zz-hostile.jpg", crafted::ManyScanProgressiveJpeg(8192, 8192, 999));
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--window-id", Hex(host)});
    Image area;
    ASSERT_TRUE(WaitForPictureIn(place, area)) << glowra.Output();
    // Its decode began with the first slide and takes seconds: once a worker has had more of the
    // processor than the delay, the first tick (a second after the first slide) has come and
    // waits for the picture.
    ASSERT_TRUE(PollUntil([&] { return glowra.BusiestThreadTime() > 1200ms; }, 15s)) << glowra.Output();
    ASSERT_TRUE(glowra.Running());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(5s), 0) << glowra.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ExpectStoreWhole();
}

// A broken picture is said on standard error and along the foot of the daemon's window, in no box
// (nobody inside a daemon could answer one), and the show goes on past it, at every round.
TEST_F(DaemonWindowTest, ABrokenPictureIsReportedWithoutABoxAndTheShowGoesOn)
{
    // First in the listing: the slide of the window's creation, and then every other tick.
    crafted::WriteBytes(folder_ + "/broken.bmp", "not a bitmap");
    const Rect place{100, 80, 400, 300};
    const XWindow host = MakeHost(place);
    Process& glowra = StartGlowra({"--window-id", Hex(host)});

    const Rect picture = CentredPlace(place.width, place.height, kPicture.width, kPicture.height);
    const Rect foot{place.left, place.top + place.height - 12, place.width, 12};
    const std::string report = "glowra: Bitmap image is not valid.\n";
    const auto reports = [&] {
        const std::string output = glowra.Output();
        size_t count = 0;
        for (size_t at = output.find(report); at != std::string::npos; at = output.find(report, at + 1)) ++count;
        return count;
    };
    Image area;
    const auto kiteAndNotice = [&] {
        area = X().GrabArea(place);
        bool written = false; // the notice's light text on its dark ground
        for (int x = 0; x < foot.width && !written; ++x)
            for (int y = foot.top - place.top; y < place.height && !written; ++y) written = area.Pixel(x, y) == kWhite;
        return written && area.IsSolid(picture, kPicture.colour);
    };
    ASSERT_TRUE(PollUntil(kiteAndNotice, 15s, 50ms)) << glowra.Output();
    SaveScreenshot(X().Grab(), "reported");
    // Reported anew at each round: the slide timer never waits for an answer.
    EXPECT_TRUE(PollUntil([&] { return reports() >= 3; }, 15s)) << glowra.Output();
    ASSERT_TRUE(PollUntil(kiteAndNotice, 5s, 50ms)) << glowra.Output();
    EXPECT_TRUE(X().MappedWindowsOf(glowra.Pid()).empty()) << "a window of its own, a box, was shown";
    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(3s), 0) << glowra.Output();
}

// A first picture refused at the time limit is reported while the window is created: SIGTERM
// still ends the saver.
TEST_F(DaemonWindowTest, SigtermWhileTheFirstPictureIsReportedEndsAtOnce)
{
    const std::string hostile = Box().MakePictureFolder("hostile", {});
    // A thousand scans over 64 megapixels: refused when its decode reaches the time limit.
    crafted::WriteBytes(hostile + "/hostile.jpg", crafted::ManyScanProgressiveJpeg(8192, 8192, 999));
    Box().WriteStore({{"Path", hostile}, {"Delay", "1000"}, {"Randomize", "0"}, {"Frames", "1"}, {"AutoPlay", "0"},
        {"FillScreen", "0"}});
    const XWindow host = MakeHost({100, 80, 400, 300});
    Process& glowra = StartGlowra({"--window-id", Hex(host)});
    ASSERT_TRUE(PollUntil([&] { return glowra.Output().find("glowra: ") != std::string::npos; }, 20s))
        << glowra.Output();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(glowra.Pid(), SIGTERM), 0);
    EXPECT_EQ(glowra.WaitForExit(5s), 0) << glowra.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

} // namespace
} // namespace e2e
