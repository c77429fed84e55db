// The preview as a settings dialog meets it: `glowra /p <id>` drawing into a window that another
// program owns, the frames read back from that window pixel by pixel.
#include "tests/e2e/HostWindows.h"

#include <QImage>

#include <array>
#include <csignal>
#include <iostream>
#include <sstream>

namespace e2e {
namespace {

// What glowra_preview_host paints: a grey dialog holding a teal preview area at kAreaLeft, kAreaTop.
constexpr Rgb kDialogColour{192, 192, 192};
// Must equal the teal the host program paints with, 0, 128, 128. ShowsFrame expects it wherever
// the frame does not reach, so a change in one program alone fails the tests.
constexpr Rgb kAreaColour{0, 128, 128};
constexpr int kAreaLeft = 24;
constexpr int kAreaTop = 32;

// The frame as Qt's own BMP reader sees the file, independent of glowra's decoder.
Image LoadFrame(int number)
{
    const std::string path = std::string(GLOWRA_E2E_ARTWORK_DIR) + "/preview-frame-" + std::to_string(number) + ".bmp";
    // A file that is missing or cannot be read gives a null QImage of width and height 0. The
    // loops then do nothing and an empty Image comes back, which ShowsFrame reports as a file that
    // did not load.
    const QImage file = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    Image frame(file.width(), file.height());
    for (int y = 0; y < file.height(); ++y) {
        for (int x = 0; x < file.width(); ++x) {
            const QRgb pixel = file.pixel(x, y);
            frame.SetPixel(x, y,
                Rgb{static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
                    static_cast<uint8_t>(qBlue(pixel))});
        }
    }
    return frame;
}

// Both files are read at the first call and kept for the life of the test program, since polling
// asks for them every few milliseconds. A number other than 0 or 1 makes at() throw; -1 becomes a
// huge index and throws too.
const Image& Frame(int number)
{
    static const std::array<Image, 2> frames{LoadFrame(0), LoadFrame(1)};
    return frames.at(static_cast<size_t>(number));
}

// The area shows frame with its top-left corner at the area's, cut off where the area ends, and
// the area's own colour beside and below it; every pixel opaque.
testing::AssertionResult ShowsFrame(const WindowPixels& area, const Image& frame)
{
    // Without this check an empty frame would put every pixel outside the frame, so an area nobody
    // has drawn into would match.
    if (frame.Empty()) return testing::AssertionFailure() << "the frame's file did not load";
    const Image& shown = area.colours;
    for (int y = 0; y < shown.Height(); ++y) {
        for (int x = 0; x < shown.Width(); ++x) {
            const bool inFrame = x < frame.Width() && y < frame.Height();
            // The expected colour goes through the area's Stored before it is compared: a pixel of
            // depth 16 has fewer than 8 bits for a channel, so the file's exact colour need not
            // come back from the window.
            const Rgb expected = area.Stored(inFrame ? frame.Pixel(x, y) : kAreaColour);
            if (shown.Pixel(x, y) != expected) {
                return testing::AssertionFailure()
                       << "at " << x << "," << y << " the area shows " << ToString(shown.Pixel(x, y)) << " instead of "
                       << ToString(expected);
            }
        }
    }
    // Asked last, so a wrong colour is reported with its place before missing opacity is.
    if (!area.opaque) return testing::AssertionFailure() << "some pixels are not opaque";
    return testing::AssertionSuccess();
}

// 0 or 1 for the frame the area shows, -1 for anything else.
int ShownFrame(const std::optional<WindowPixels>& area)
{
    // An area that cannot be read counts like one that shows no frame, so polling callers go on
    // trying instead of failing.
    if (!area) return -1;
    for (const int frame : {0, 1}) {
        if (ShowsFrame(*area, Frame(frame))) return frame;
    }
    return -1;
}

// Gives an id the 0x form, for example 2097154 becomes 0x200002.
std::string Hexadecimal(XWindow window)
{
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

// Used for the printed timings; the checks compare the durations themselves, so no rounding enters
// them.
double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The program that owns the host windows.
struct Host {
    // Tests that end the host on purpose call Kill through this pointer. The two ids below are
    // plain numbers and stay set after that, when their windows no longer exist.
    std::unique_ptr<Process> process;
    XWindow dialog = 0;
    XWindow area = 0;
};

// Starts the host program and reads its windows back. ReadArea, WaitForFrame and SaveDialog use
// the connection of this test's own server, so a test that puts its host on another server must
// call ReadWindow with that server's connection instead.
class PreviewTest : public GlowraTest {
protected:
    // Starts glowra_preview_host on display (this test's server when empty) and waits until it
    // names its windows; both ids stay 0 when it does not.
    Host StartHost(const std::vector<std::string>& arguments, const std::string& display = {})
    {
        Host host;
        // The counter gives every host of a test a log of its own, beginning with host-1.log, so
        // that a second host does not write into the log of the first.
        host.process = Process::Start(GLOWRA_E2E_PREVIEW_HOST, arguments,
            Box().Environment(display.empty() ? X().DisplayName() : display),
            Box().Root() + "/host-" + std::to_string(++hostCount_) + ".log");
        // The outcome of the wait is not looked at here: callers assert that area is not 0 and
        // print the host's output when it is.
        PollUntil(
            [&] {
                // The whole output is parsed afresh at each poll, so a line that is not there yet
                // is simply tried again. The host calls XSync before it prints, so both windows
                // exist on the server once their ids can be read. Only the first word is compared:
                // other text before "host" makes the wait run out.
                std::istringstream output(host.process->Output());
                std::string word;
                return output >> word && word == "host" && output >> host.dialog >> host.area;
            },
            10s);
        return host;
    }

    std::optional<WindowPixels> ReadArea(const Host& host) { return ReadWindow(X().Connection(), host.area); }

    // True once a reading shows exactly this frame, false when the timeout passes first. A frame
    // of -1 would be met by any area without a frame, even one that cannot be read.
    bool WaitForFrame(const Host& host, int frame, Millis timeout)
    {
        return PollUntil([&] { return ShownFrame(ReadArea(host)) == frame; }, timeout, 5ms);
    }

    // The dialog with its area, as a person would look at it.
    void SaveDialog(const Host& host, const std::string& what)
    {
        const std::optional<WindowPixels> dialog = ReadWindow(X().Connection(), host.dialog);
        // A dialog that cannot be read is passed over without a failure, because the picture is
        // only for a person to look at.
        if (dialog) SaveScreenshot(dialog->colours, what);
    }

private:
    int hostCount_ = 0;
};

// ---- The animation ----

struct IdForm {
    const char* label;
    // A plain function pointer, which takes both Hexadecimal and a lambda without captures.
    std::string (*write)(XWindow window);
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// without it, the parameter would appear as raw bytes.
void PrintTo(const IdForm& form, std::ostream* out)
{
    *out << form.label;
}

class PreviewAnimationTest : public PreviewTest, public testing::WithParamInterface<IdForm> {};

TEST_P(PreviewAnimationTest, RedAtOnceThenBlueAfterAboutASecondThenRedAgain)
{
    const Host host = StartHost({});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    // Taken before glowra is started, so the time to the first frame includes the launch of the
    // process.
    const auto started = Clock::now();
    Process& glowra = StartGlowra({"/p", GetParam().write(host.area)});

    struct Change {
        int frame;
        Clock::time_point at;
    };
    // Holds an entry only where the frame differs from the one before: readings 0, 0, 1, 1, 0 give
    // the three entries 0, 1, 0, with the times at which each was first seen.
    std::vector<Change> changes;
    int otherReadings = 0;
    PollUntil(
        [&] {
            const int frame = ShownFrame(ReadArea(host));
            if (frame < 0) {
                // Before the first frame the bare area is expected. After it, any reading that is
                // neither frame, such as a cleared or half-drawn area, is counted and fails the
                // test at the end.
                if (!changes.empty()) ++otherReadings;
                return false;
            }
            if (changes.empty() || changes.back().frame != frame) {
                // The time is taken before the screenshot is saved, so the work of saving does not
                // move the moment recorded for this change.
                changes.push_back(Change{frame, Clock::now()});
                SaveDialog(host, std::to_string(changes.size()) + "-frame-" + std::to_string(frame));
            }
            // The third change is needed to end the blue frame's time; two would only measure the
            // red one.
            return changes.size() >= 3;
        },
        15s, 5ms);
    // Taken ahead of the assertions, so a failing run leaves its picture as well.
    SaveScreenshot(X().Grab(), "screen");

    ASSERT_FALSE(changes.empty()) << "the host never showed a frame; glowra:\n" << glowra.Output();
    EXPECT_EQ(changes[0].frame, 0) << "the first frame is not the red one";
    std::cout << "[ timing   ] first frame " << Seconds(changes[0].at - started) << " s after the start\n";
    EXPECT_LT(changes[0].at - started, 5s);
    // Must stop the test when it fails, since entries 1 and 2 are read next.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[1].frame, 1);
    EXPECT_EQ(changes[2].frame, 0);
    // At 10 ms a pass, 101 passes last at least 1010 ms and 99 at least 990 ms. The lower bound of
    // 900 ms leaves 110 and 90 ms for a change being noticed late by the polling.
    const auto red = changes[1].at - changes[0].at;
    const auto blue = changes[2].at - changes[1].at;
    std::cout << "[ timing   ] red " << Seconds(red) << " s, blue " << Seconds(blue) << " s\n";
    // 101 and 99 passes of at least 10 ms; a busy machine stretches them.
    EXPECT_GT(red, 900ms);
    EXPECT_LT(red, 3s);
    EXPECT_GT(blue, 900ms);
    EXPECT_LT(blue, 3s);
    EXPECT_EQ(otherReadings, 0) << "the area showed something besides the two frames";
    EXPECT_TRUE(glowra.Running());
}

// The label becomes part of the test's name, so labels must differ from each other and consist of
// letters, digits and underscores. The same holds for the other suites named by their label.
INSTANTIATE_TEST_SUITE_P(Preview, PreviewAnimationTest,
    testing::Values(
        IdForm{"decimal", [](XWindow window) { return std::to_string(window); }}, IdForm{"hexadecimal", Hexadecimal}),
    [](const testing::TestParamInfo<IdForm>& info) { return std::string(info.param.label); });

// ---- What the host looks like ----

TEST_F(PreviewTest, AHostSmallerThanTheFrameShowsItsTopLeftPartAndNothingAroundIt)
{
    const Host host = StartHost({"--area", "100x80"});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    StartGlowra({"/p", std::to_string(host.area)});
    // Declared outside the lambda so that the last reading is still there for the failure message,
    // which compares it once more to name the first wrong pixel.
    std::optional<WindowPixels> area;
    ASSERT_TRUE(PollUntil([&] { return (area = ReadArea(host)) && ShowsFrame(*area, Frame(0)); }, 10s))
        << (area ? ShowsFrame(*area, Frame(0)).message() : "the area cannot be read");

    const std::optional<WindowPixels> dialog = ReadWindow(X().Connection(), host.dialog);
    ASSERT_TRUE(dialog);
    SaveScreenshot(dialog->colours, "dialog");
    // The area covers x 24 to 123 and y 32 to 111 of the dialog, so the pixel at 124,32 is the
    // first in that row that must be grey again.
    const Rect inArea{kAreaLeft, kAreaTop, 100, 80};
    for (int y = 0; y < dialog->colours.Height(); ++y) {
        for (int x = 0; x < dialog->colours.Width(); ++x) {
            if (inArea.Contains(x, y)) continue;
            // An ASSERT ends the test at the first wrong pixel; an EXPECT could report up to 92800
            // of them, the 360 by 280 dialog less the 100 by 80 area.
            ASSERT_EQ(dialog->colours.Pixel(x, y), kDialogColour) << "drawn outside the area at " << x << "," << y;
        }
    }
}

struct PixelFormat {
    const char* label;
    // The server's depth is also the dialog's. Where areaDepth equals it, the host uses the
    // default visual; where it differs, as with 24 and 32, the area gets its own visual and colour
    // map.
    int serverDepth;
    int areaDepth;
};

void PrintTo(const PixelFormat& format, std::ostream* out)
{
    *out << format.label;
}

class PreviewFormatTest : public PreviewTest, public testing::WithParamInterface<PixelFormat> {};

TEST_P(PreviewFormatTest, TheFrameIsDrawnInTheHostsPixelFormat)
{
    // Declared before the host and glowra, so it is destroyed after them and the server outlives
    // both of its clients here.
    std::unique_ptr<OtherXServer> other;
    std::string display = X().DisplayName();
    // Has to belong to the server the host runs on, because a window id means nothing on another
    // one. It therefore changes together with display below.
    _XDisplay* connection = X().Connection();
    // This test's own server serves the cases of depth 24; any other depth gets a server started
    // with it.
    if (GetParam().serverDepth != 24) {
        std::string whyNot;
        other = OtherXServer::Start(GetParam().serverDepth, Box().Root() + "/other-xvfb.log", whyNot);
        ASSERT_TRUE(other) << whyNot;
        display = other->DisplayName();
        connection = other->Connection();
    }
    const Host host = StartHost({"--depth", std::to_string(GetParam().areaDepth)}, display);
    ASSERT_NE(host.area, 0u) << host.process->Output();
    // Started directly rather than through StartGlowra, so that the environment can name the other
    // server's display.
    const auto glowra = Process::Start(GLOWRA_E2E_BINARY, {"/p", std::to_string(host.area)}, Box().Environment(display),
        Box().Root() + "/glowra-preview.log");

    std::optional<WindowPixels> area;
    // Kept in a variable so that the screenshot below is saved before a failure ends the test.
    const bool shown =
        PollUntil([&] { return (area = ReadWindow(connection, host.area)) && ShowsFrame(*area, Frame(0)); }, 10s, 20ms);
    if (area) SaveScreenshot(area->colours, "area");
    ASSERT_TRUE(shown) << (area ? ShowsFrame(*area, Frame(0)).message() : "the area cannot be read") << "\nglowra:\n"
                       << glowra->Output();
    // Makes sure the area really has the depth asked for; otherwise the case could pass without
    // trying its format.
    EXPECT_EQ(area->depth, GetParam().areaDepth);
    EXPECT_TRUE(glowra->Running());
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewFormatTest,
    testing::Values(
        PixelFormat{"depth_24", 24, 24}, PixelFormat{"depth_32_with_alpha", 24, 32}, PixelFormat{"depth_16", 16, 16}),
    [](const testing::TestParamInfo<PixelFormat>& info) { return std::string(info.param.label); });

// ---- Through memory shared with the server, and without it ----

// Where the server takes a segment of shared memory, the frames go through it. A server without
// the extension, or one that refuses the segment (as it refuses any to a client it cannot tell
// is on its own machine, such as one over TCP), gets the pixels through the socket.
enum class Way { Shared, WithoutTheExtension, OverTcp };

struct WayCase {
    const char* label;
    Way way;
};

// The shared way must stay first: the test takes drawings[0] as the one the others are compared
// with.
constexpr WayCase kWays[] = {{"shared memory", Way::Shared}, {"a server without MIT-SHM", Way::WithoutTheExtension},
    {"over TCP, the segment refused", Way::OverTcp}};

// What one glowra drew into its host, each frame as soon as it was shown, and the segments of
// shared memory it had created while it drew.
struct Drawing {
    // An entry stays empty when its frame was never seen within the time allowed.
    std::array<std::optional<WindowPixels>, 2> frames;
    std::vector<SharedSegment> segments;
    // What glowra printed or, if the server or the host did not start, the reason for that.
    std::string output;
};

class PreviewSharedMemoryTest : public PreviewTest, public testing::WithParamInterface<PixelFormat> {
protected:
    // Runs one glowra against a fresh server and collects what it drew. Failures come back as
    // empty frames with the reason in output, because GoogleTest's ASSERT macros cannot be used in
    // a function that returns a value.
    Drawing DrawThrough(Way way)
    {
        std::vector<std::string> serverArguments;
        if (way == Way::WithoutTheExtension) serverArguments = {"-extension", "MIT-SHM"};
        if (way == Way::OverTcp) serverArguments = {"-listen", "tcp"};
        // The way's number, 0 to 2, keeps the logs of the three servers and glowras of one test
        // apart.
        const std::string name = std::to_string(static_cast<int>(way));
        std::string whyNot;
        const auto server = OtherXServer::Start(
            GetParam().serverDepth, Box().Root() + "/xvfb-" + name + ".log", whyNot, serverArguments);
        Drawing drawing;
        if (!server) {
            drawing.output = whyNot;
            return drawing;
        }
        Host host = StartHost({"--depth", std::to_string(GetParam().areaDepth)}, server->DisplayName());
        if (host.area == 0) {
            drawing.output = host.process->Output();
            return drawing;
        }
        // A host name in front of a display such as :7 makes Xlib connect by TCP instead of the
        // local socket. Only glowra goes that way; the preview host and the test's readings keep
        // the plain name.
        const std::string display = way == Way::OverTcp ? "127.0.0.1" + server->DisplayName() : server->DisplayName();
        const auto glowra = Process::Start(GLOWRA_E2E_BINARY, {"/p", std::to_string(host.area)},
            Box().Environment(display), Box().Root() + "/glowra-" + name + ".log");
        // The order follows the animation, red first and then blue. Each wait has its own 10 s and
        // keeps the very reading that matched, not a later one.
        for (const int frame : {0, 1}) {
            PollUntil(
                [&] {
                    std::optional<WindowPixels> area = ReadWindow(server->Connection(), host.area);
                    if (!area || !ShowsFrame(*area, Frame(frame))) return false;
                    drawing.frames.at(static_cast<size_t>(frame)) = std::move(area);
                    return true;
                },
                10s, 5ms);
        }
        // Must come before the host is killed: glowra ends with its host, and its segments go with
        // it.
        drawing.segments = SegmentsCreatedBy(glowra->Pid());
        // Ending the host makes glowra end by itself, so its output is read after it has finished,
        // including anything it printed on the way out.
        host.process->Kill();
        glowra->WaitForExit(5s);
        drawing.output = glowra->Output();
        return drawing;
    }
};

TEST_P(PreviewSharedMemoryTest, BothFramesAreTheSamePixelForPixelWithAndWithoutSharedMemory)
{
    std::vector<Drawing> drawings;
    // Runs the ways one after another in the order of kWays, which lets the loop below pair both
    // lists by index.
    for (const WayCase& way : kWays) drawings.push_back(DrawThrough(way.way));

    for (size_t index = 0; index < drawings.size(); ++index) {
        const WayCase& way = kWays[index];
        const Drawing& drawing = drawings[index];
        SCOPED_TRACE(way.label);
        for (const size_t frame : {0u, 1u}) {
            ASSERT_TRUE(drawing.frames.at(frame)) << "frame " << frame << " was never shown; glowra:\n"
                                                  << drawing.output;
            // Index 0 is the drawing through shared memory itself, so comparing starts with the
            // second way.
            if (index > 0 && drawings[0].frames.at(frame)) {
                EXPECT_EQ(drawing.frames.at(frame)->values, drawings[0].frames.at(frame)->values)
                    << "frame " << frame << " differs from the one drawn through shared memory";
            }
        }
        if (way.way == Way::Shared) {
            ASSERT_EQ(drawing.segments.size(), 1u) << "glowra drew without a segment of shared memory";
            EXPECT_EQ(drawing.segments[0].attachments, 2) << "glowra's and the server's";
        } else {
            // Also covers a segment created before the server refused it: glowra must have given
            // it up by the time both frames are drawn.
            EXPECT_TRUE(drawing.segments.empty()) << "glowra kept a segment the server does not read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewSharedMemoryTest,
    testing::Values(
        PixelFormat{"depth_24", 24, 24}, PixelFormat{"depth_32_with_alpha", 24, 32}, PixelFormat{"depth_16", 16, 16}),
    [](const testing::TestParamInfo<PixelFormat>& info) { return std::string(info.param.label); });

enum class ShowEnd { DestroyArea, EndHostProgram, EndXServer, KillGlowra };

struct SegmentEnding {
    const char* label;
    ShowEnd how;
    // For a process ended by a signal this is 128 plus the signal's number, so 137 for SIGKILL.
    int exitCode;
};

void PrintTo(const SegmentEnding& ending, std::ostream* out)
{
    *out << ending.label;
}

class PreviewSegmentTest : public PreviewTest, public testing::WithParamInterface<SegmentEnding> {};

// The system frees a segment once nobody has it attached and it is marked for removal: glowra's
// must be marked while both hold it, since a process killed cannot mark it any more.
TEST_P(PreviewSegmentTest, NoSegmentOfGlowrasIsLeftHoweverTheShowEnds)
{
    std::string whyNot;
    // A server of its own, because one of the cases ends it.
    const auto server = OtherXServer::Start(24, Box().Root() + "/other-xvfb.log", whyNot);
    ASSERT_TRUE(server) << whyNot;
    Host host = StartHost({}, server->DisplayName());
    ASSERT_NE(host.area, 0u) << host.process->Output();
    const auto glowra = Process::Start(GLOWRA_E2E_BINARY, {"/p", std::to_string(host.area)},
        Box().Environment(server->DisplayName()), Box().Root() + "/glowra-preview.log");
    ASSERT_TRUE(PollUntil([&] { return ShownFrame(ReadWindow(server->Connection(), host.area)) == 0; }, 10s))
        << glowra->Output();
    const std::vector<SharedSegment> held = SegmentsCreatedBy(glowra->Pid());
    // Proves there is a segment to lose. Without it, the empty list at the end would be met by a
    // glowra that never made one.
    ASSERT_EQ(held.size(), 1u) << "glowra draws without a segment of shared memory";
    EXPECT_EQ(held[0].attachments, 2) << "glowra's and the server's";

    switch (GetParam().how) {
    case ShowEnd::DestroyArea: DestroyWindow(server->Connection(), host.area); break;
    case ShowEnd::EndHostProgram: host.process->Kill(); break;
    case ShowEnd::EndXServer: server->End(); break;
    // SIGKILL cannot be caught, so glowra runs no cleanup of its own in this case.
    case ShowEnd::KillGlowra: kill(glowra->Pid(), SIGKILL); break;
    }
    const std::optional<int> code = glowra->WaitForExit(5s);
    ASSERT_TRUE(code) << "glowra still runs";
    EXPECT_EQ(*code, GetParam().exitCode) << glowra->Output();
    // The server lets go of it when glowra tells it, or when glowra's connection closes.
    std::vector<SharedSegment> left;
    // The system records the creator's process id with each segment, so the question still works
    // after glowra has ended. The message is built only on failure, when left has at least one
    // entry and left[0] can be read.
    EXPECT_TRUE(PollUntil([&] { return (left = SegmentsCreatedBy(glowra->Pid())).empty(); }, 5s))
        << left.size() << " segment(s) left, the first attached " << left[0].attachments << " time(s)";
    EXPECT_EQ(glowra->Output().find("X Error"), std::string::npos) << glowra->Output();
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewSegmentTest,
    testing::Values(SegmentEnding{"area_destroyed", ShowEnd::DestroyArea, 0},
        SegmentEnding{"host_program_ended", ShowEnd::EndHostProgram, 0},
        SegmentEnding{"x_server_ended", ShowEnd::EndXServer, 0},
        SegmentEnding{"glowra_killed", ShowEnd::KillGlowra, 128 + SIGKILL}),
    [](const testing::TestParamInfo<SegmentEnding>& info) { return std::string(info.param.label); });

// ---- When it runs and when it ends ----

// A window manager's frame: the dialog is moved into a window that is not shown, or into one that
// is and is hidden afterwards.
enum class HostEnd { UnmapArea, UnmapDialog, DestroyArea, EndHostProgram, ReparentIntoHidden, UnmapNewFrame };

struct Ending {
    const char* label;
    HostEnd how;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.label;
}

class PreviewEndTest : public PreviewTest, public testing::WithParamInterface<Ending> {};

TEST_P(PreviewEndTest, EndsWithinAPassWithExitCodeZero)
{
    Host host = StartHost({});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    Process& glowra = StartGlowra({"/p", std::to_string(host.area)});
    ASSERT_TRUE(WaitForFrame(host, 0, 10s)) << glowra.Output();
    // A window here, not a number of the animation. It stays 0 in every case but UnmapNewFrame.
    XWindow frame = 0;
    if (GetParam().how == HostEnd::UnmapNewFrame) {
        frame = CreateTopLevel(X().Connection(), true);
        // X unmaps a mapped window, moves it and maps it again, so the dialog is hidden for a
        // moment. Glowra must live through that, although a host that is hidden otherwise ends it.
        ReparentWindow(X().Connection(), host.dialog, frame);
        // Moved, the area is shown again, its background painted afresh, and drawn into.
        ASSERT_TRUE(PollUntil([&] { return ShownFrame(ReadArea(host)) >= 0; }, 5s, 5ms)) << glowra.Output();
        ASSERT_TRUE(glowra.Running()) << "glowra ended when its host was moved into a shown window";
    }

    // Taken after the preparation above, so that only the time from the host's end to glowra's is
    // measured.
    const auto at = Clock::now();
    switch (GetParam().how) {
    case HostEnd::UnmapArea: UnmapWindow(X().Connection(), host.area); break;
    // The area itself stays mapped here and merely stops being viewable, because its parent is
    // gone from the screen. Glowra has to notice that as well as an area unmapped directly.
    case HostEnd::UnmapDialog: UnmapWindow(X().Connection(), host.dialog); break;
    case HostEnd::DestroyArea: DestroyWindow(X().Connection(), host.area); break;
    // When the host's connection closes, the server destroys its windows, so glowra loses the area
    // without any request from the test.
    case HostEnd::EndHostProgram: host.process->Kill(); break;
    // Dialog and area both remain mapped; only their new ancestor is not, so looking at the area's
    // own map request would not be enough.
    case HostEnd::ReparentIntoHidden:
        ReparentWindow(X().Connection(), host.dialog, CreateTopLevel(X().Connection(), false));
        break;
    case HostEnd::UnmapNewFrame: UnmapWindow(X().Connection(), frame); break;
    }
    const std::optional<int> code = glowra.WaitForExit(5s);
    const auto took = Clock::now() - at;
    ASSERT_TRUE(code) << "glowra still runs";
    EXPECT_EQ(*code, 0);
    std::cout << "[ timing   ] ended " << Seconds(took) << " s after the host\n";
    // A pass is 10 ms; the rest is the process winding down, with the test's polling on top.
    EXPECT_LT(took, 1s);
    EXPECT_EQ(glowra.Output().find("X Error"), std::string::npos) << glowra.Output();
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewEndTest,
    testing::Values(Ending{"area_unmapped", HostEnd::UnmapArea}, Ending{"dialog_unmapped", HostEnd::UnmapDialog},
        Ending{"area_destroyed", HostEnd::DestroyArea}, Ending{"host_program_ended", HostEnd::EndHostProgram},
        Ending{"dialog_moved_into_a_hidden_window", HostEnd::ReparentIntoHidden},
        Ending{"new_frame_of_the_dialog_unmapped", HostEnd::UnmapNewFrame}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.label); });

TEST_F(PreviewTest, WaitsWhileTheHostIsHiddenAndDrawsAsSoonAsItIsShown)
{
    // Only the dialog is left unmapped; the host maps the area in any case. Mapping the dialog
    // later is therefore enough to show both.
    const Host host = StartHost({"--hidden"});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    Process& glowra = StartGlowra({"/p", std::to_string(host.area)});
    // The sign that glowra got as far as the host: a second connection to the server, through which
    // it looks at the host window (the first is Qt's). It looks at once, and then every pass.
    std::optional<int> connections;
    PollUntil(
        [&] {
            connections = ConnectionsOf(X().Connection(), glowra.Pid());
            // Ends the wait when the server cannot tell connections, when the second one is there,
            // or when glowra has ended, so that an early exit does not cost the full 10 s.
            return !connections || *connections >= 2 || !glowra.Running();
        },
        10s, 5ms);
    if (connections) {
        ASSERT_GE(*connections, 2) << "glowra never looked at its host; it " << (glowra.Running() ? "runs on" : "ended")
                                   << "\n"
                                   << glowra.Output();
    } else {
        std::cout << "[ note     ] the X server does not tell a program's connections: no sign that glowra looked\n";
    }
    // No exit code within the time means glowra still runs. 1500 ms is about 150 passes of 10 ms,
    // enough for it to have given up if it were going to.
    EXPECT_FALSE(glowra.WaitForExit(1500ms)) << "glowra ended while its host was hidden";

    const auto shown = Clock::now();
    MapWindow(X().Connection(), host.dialog);
    ASSERT_TRUE(WaitForFrame(host, 0, 5s)) << glowra.Output();
    const auto took = Clock::now() - shown;
    std::cout << "[ timing   ] first frame " << Seconds(took) << " s after the host was shown\n";
    // About 50 passes of 10 ms, which leaves room for the drawing and the reading back.
    EXPECT_LT(took, 500ms);
    SaveDialog(host, "shown");
}

TEST_F(PreviewTest, TheXServerGoingAwayEndsThePreviewQuietlyWithExitCodeZero)
{
    std::string whyNot;
    const auto other = OtherXServer::Start(24, Box().Root() + "/other-xvfb.log", whyNot);
    ASSERT_TRUE(other) << whyNot;
    const Host host = StartHost({}, other->DisplayName());
    ASSERT_NE(host.area, 0u) << host.process->Output();
    const auto glowra = Process::Start(GLOWRA_E2E_BINARY, {"/p", std::to_string(host.area)},
        Box().Environment(other->DisplayName()), Box().Root() + "/glowra-preview.log");
    ASSERT_TRUE(PollUntil([&] { return ShownFrame(ReadWindow(other->Connection(), host.area)) >= 0; }, 10s))
        << glowra->Output();

    // The host sits in pause() and makes no more X calls, so it does not end with the server. What
    // glowra has to react to is the loss of its own connection.
    other->End();
    const std::optional<int> code = glowra->WaitForExit(5s);
    ASSERT_TRUE(code) << "glowra still runs";
    EXPECT_EQ(*code, 0) << glowra->Output();
    // Xlib's own handling of a lost connection prints a message and exits with a code other than
    // 0, so both the code and the output are checked.
    EXPECT_EQ(glowra->Output().find("X connection"), std::string::npos) << glowra->Output();
}

struct MissingWindow {
    const char* label;
    std::string argument; // empty: the area of a host program that has ended
};

void PrintTo(const MissingWindow& missing, std::ostream* out)
{
    *out << missing.label;
}

class PreviewMissingTest : public PreviewTest, public testing::WithParamInterface<MissingWindow> {};

TEST_P(PreviewMissingTest, EndsQuietlyWithExitCodeZero)
{
    std::string argument = GetParam().argument;
    if (argument.empty()) {
        Host host = StartHost({});
        ASSERT_NE(host.area, 0u) << host.process->Output();
        // The id belonged to a real window until now; the server destroys it once the host's
        // connection closes.
        host.process->Kill();
        argument = std::to_string(host.area);
    }
    Process& glowra = StartGlowra({"/p", argument});
    // Adds up the mapped windows of every poll, so a window that stays is counted many times. Only
    // 0 has a meaning here.
    size_t windowsSeen = 0;
    ASSERT_TRUE(PollUntil(
        [&] {
            windowsSeen += X().MappedWindowsOf(glowra.Pid()).size();
            return !glowra.Running();
        },
        10s))
        << "glowra still runs";
    // The process has already ended, so no time is needed and this only fetches the code.
    EXPECT_EQ(glowra.WaitForExit(0ms), 0);
    EXPECT_EQ(windowsSeen, 0u) << "glowra showed a window";
    EXPECT_EQ(glowra.Output().find("X Error"), std::string::npos) << glowra.Output();
}

// X ids leave the top three bits clear, so the value with all bits set can never name a window.
INSTANTIATE_TEST_SUITE_P(Preview, PreviewMissingTest,
    testing::Values(MissingWindow{"window_of_an_ended_program", ""}, MissingWindow{"never_a_window", "12345"},
        MissingWindow{"zero", "0"}, MissingWindow{"all_bits_set", "0xFFFFFFFF"}),
    [](const testing::TestParamInfo<MissingWindow>& info) { return std::string(info.param.label); });

// The message box reads "'' is not a valid integer value."; its text is checked by eye in the
// screenshot, the host's pixels by the test.
TEST_F(PreviewTest, WithoutAWindowShowsTheConversionMessageAndDrawsNothing)
{
    const Host host = StartHost({});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    Process& glowra = StartGlowra({"/p"});
    // Any window of glowra's is accepted, so the first one it shows is taken for the message box
    // and its title is checked next.
    const auto box = WaitForWindow(
        glowra.Pid(), [](const WindowInfo&) { return true; }, 20s);
    ASSERT_TRUE(box) << "no message box; glowra:\n" << glowra.Output();
    EXPECT_EQ(box->title, "glowra");
    Image screen;
    // Leaves out one pixel at each edge, so a border does not count as content: a box of 300 by
    // 120 at 50,60 becomes 298 by 118 at 51,61.
    const Rect inside{box->place.left + 1, box->place.top + 1, box->place.width - 2, box->place.height - 2};
    // Waits until the inside is no longer one colour, that is until something is painted in it.
    // The outcome is not asserted; it serves the screenshot.
    WaitForScreen([&](const Image& s) { return !s.IsSolid(inside, s.Pixel(inside.left, inside.top)); }, 5s, screen);
    SaveScreenshot(screen, "message");

    const std::optional<WindowPixels> area = ReadArea(host);
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->colours.IsSolid(Rect{0, 0, area->colours.Width(), area->colours.Height()}, kAreaColour))
        << "something was drawn into the host";
    // Closes the box, which glowra waits for before it exits. The area was read before this, while
    // the box was still open.
    ASSERT_TRUE(Key("Return"));
    EXPECT_EQ(glowra.WaitForExit(10s), 0);
}

struct RunningInstance {
    const char* label;
    const char* switchText;
};

void PrintTo(const RunningInstance& instance, std::ostream* out)
{
    *out << instance.label;
}

class PreviewBesideTest : public PreviewTest, public testing::WithParamInterface<RunningInstance> {};

TEST_P(PreviewBesideTest, ARunningInstanceDoesNotStopThePreview)
{
    const SolidPicture picture{"only.bmp", 150, 100, {90, 200, 90}};
    const std::string folder = Box().MakePictureFolder("one", {picture});
    Box().WriteStore({{"Path", folder}, {"Delay", "60000"}, {"Randomize", "0"}, {"AutoPlay", "0"}});
    Process& instance = StartGlowra({GetParam().switchText});
    // The preview must start beside an instance that is already showing, so the test goes on only
    // once its full-screen window is there.
    ASSERT_TRUE(WaitForFullScreenWindow(instance.Pid())) << instance.Output();

    Host host = StartHost({});
    ASSERT_NE(host.area, 0u) << host.process->Output();
    // Over the full-screen window, so that the area's pixels are on the screen.
    RaiseWindow(X().Connection(), host.dialog);
    Process& preview = StartGlowra({"/p", std::to_string(host.area)});
    ASSERT_TRUE(WaitForFrame(host, 0, 10s)) << preview.Output();
    SaveScreenshot(X().Grab(), "both");
    EXPECT_TRUE(instance.Running());

    // Ending the host must end the preview alone; the instance is checked once more after it,
    // since it has no part in that host.
    host.process->Kill();
    EXPECT_EQ(preview.WaitForExit(5s), 0);
    EXPECT_TRUE(instance.Running());
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewBesideTest,
    testing::Values(RunningInstance{"saver", "/s"}, RunningInstance{"configuration", "/c"}),
    [](const testing::TestParamInfo<RunningInstance>& info) { return std::string(info.param.label); });

} // namespace
} // namespace e2e
