// The metafile player as a process of its own: whatever befalls it ends as the metafile rules
// say (the message, or the picture as far as it was drawn), nothing of it reaches the terminal
// or the file system, it holds only its own descriptors, and the interface process never forks.
#include "PictureFixtures.h"

#include "tools/CraftedPictures.h"
#include "vcl/Exceptions.h"
#include "vcl/picture/Decoders.h"
#include "vcl/picture/MetafilePlaying.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glowra::test {
namespace {

using namespace std::chrono_literals;

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
const QSize kFit(64, 10);
const QSize kArea(200, 100);
const std::string kInvalid = "Metafile is not valid";

vcl::picture::TPlaying Misbehave(const std::string& misdeed, std::chrono::milliseconds prepare = 3000ms,
    std::chrono::milliseconds draw = vcl::picture::kPlayTimeLimit)
{
    const vcl::picture::TSealedBytes bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(misdeed.data()), misdeed.size()));
    vcl::picture::TPlayRequest request;
    request.fit = kFit;
    request.budget = vcl::picture::TBudget::Within(prepare);
    request.drawLimit = draw;
    request.program = GLOWRA_MISBEHAVING_PLAYER;
    return vcl::picture::PlayInPlayer(bytes, request);
}

int Signal(int status)
{
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(MetafilePlayer, WhateverEndsThePlayerTheMetafileRulesHold)
{
    const struct {
        const char* misdeed;
        bool prepared; // it got ready to draw
        bool broke; // then ended by itself: prepared and not broken, the loader shows the picture
        bool topHalfRed; // what it drew before its end is kept
        int signal; // how it ended
    } cases[] = {
        {"abort-preparing", false, false, false, SIGABRT},
        {"throw-preparing", false, false, false, SIGABRT},
        {"loop-preparing", false, false, false, SIGKILL},
        {"abort-drawing", true, true, true, SIGABRT},
        // Stopped at the drawing limit: a slow picture, not a broken one.
        {"loop-drawing", true, false, true, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misdeed);
        const auto start = std::chrono::steady_clock::now();
        const vcl::picture::TPlaying playing = Misbehave(c.misdeed, 400ms, 300ms);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(playing.prepared, c.prepared);
        EXPECT_EQ(playing.broke, c.broke);
        EXPECT_EQ(Signal(playing.status), c.signal);
        ASSERT_EQ(playing.image.size(), kFit);
        EXPECT_EQ(playing.image.pixel(5, 2) == kRed, c.topHalfRed);
        EXPECT_EQ(qAlpha(playing.image.pixel(5, 8)), 0); // never drawn: transparent
    }
}

// Files that a drawing library was seen to die on once the player was ready, played by glowra's
// own player as the slide show loads them over its area: each is refused, or drawn without what
// would kill the library (the red rectangle over the left half that follows it still shows).
TEST(MetafilePlayer, WhatTheDrawingLibrariesDieOnIsRefusedOrLeftOut)
{
    const struct {
        const char* what;
        crafted::Bytes bytes;
        bool drawn; // else "Metafile is not valid"
        bool textShown = false; // over the right half
    } cases[] = {
        {"text in a font a billion units high", crafted::TextInFontOfHeight(1000000000), true},
        {"text in a font of -2^31 units", crafted::TextInFontOfHeight(std::numeric_limits<std::int32_t>::min()), true},
        {"the same, its face's name holding '>'", crafted::TextInFontOfHeight(1000000000, "Sans>"), true},
        // Ordinary text beside them, which is drawn.
        {"text in a font of 200 units", crafted::TextInFontOfHeight(200), true, true},
    };
    vcl::picture::TDecodeOptions options;
    options.placement.fit = kArea;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<vcl::TGraphic> graphic;
        std::string message;
        try {
            graphic = vcl::picture::DecodeMetafile(TBytes(c.bytes.begin(), c.bytes.end()), 96, options);
        } catch (const vcl::EInvalidGraphic& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.drawn ? "" : kInvalid);
        if (!graphic) continue;
        const QImage shown = Render(*graphic, kArea, QRect(QPoint(), kArea), kBlue);
        EXPECT_TRUE(Near(shown.pixel(kArea.width() / 4, kArea.height() / 2), kRed, 8));
        int dark = 0;
        for (int y = 0; y < kArea.height(); ++y)
            for (int x = kArea.width() / 2; x < kArea.width(); ++x) dark += qBlue(shown.pixel(x, y)) < 128;
        EXPECT_EQ(dark > 0, c.textShown) << dark;
    }
}

TEST(MetafilePlayer, TheFilterEndsAPlayerThatOpensAFileForWritingOrASocket)
{
    TempFolder folder;
    const std::string target = folder / "taken-over";
    for (const std::string& misdeed : {"write-file " + target, std::string("socket")}) {
        SCOPED_TRACE(misdeed);
        const vcl::picture::TPlaying playing = Misbehave(misdeed);
        EXPECT_EQ(Signal(playing.status), SIGSYS);
        EXPECT_TRUE(playing.prepared);
        EXPECT_TRUE(playing.broke);
        EXPECT_EQ(playing.image.pixel(5, 2), kRed);
        EXPECT_EQ(qAlpha(playing.image.pixel(5, 8)), 0); // the rest was never drawn
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(MetafilePlayer, ALibraryMayWarnThroughGLib)
{
    // GLib looks whether standard error is the journal's socket before it writes a warning.
    const vcl::picture::TPlaying playing = Misbehave("warn-drawing");
    EXPECT_TRUE(WIFEXITED(playing.status) && WEXITSTATUS(playing.status) == 0) << Signal(playing.status);
    EXPECT_EQ(playing.image.pixel(5, 8), kRed);
}

TEST(MetafilePlayer, NothingThePlayerPrintsReachesTheTerminal)
{
    TempFolder folder;
    const std::string captured = folder / "terminal";
    std::fflush(stdout);
    std::fflush(stderr);
    const int terminal = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(terminal, 0);
    const int out = ::dup(STDOUT_FILENO);
    const int err = ::dup(STDERR_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    const vcl::picture::TPlaying playing = Misbehave("chatter");
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(playing.status) && WEXITSTATUS(playing.status) == 0);
    EXPECT_FALSE(playing.broke);
    EXPECT_EQ(playing.image.pixel(5, 8), kRed);
    EXPECT_EQ(std::filesystem::file_size(captured), 0u);
}

TEST(MetafilePlayer, ThePlayerHoldsOnlyItsOwnDescriptors)
{
    // Descriptors this process leaves open across a program's start, as a library might.
    const int leakedFile = ::open("/etc/hostname", O_RDONLY);
    int leakedPair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, leakedPair), 0);
    const vcl::picture::TPlaying playing = Misbehave("descriptors");
    ::close(leakedFile);
    ::close(leakedPair[0]);
    ::close(leakedPair[1]);
    ASSERT_EQ(playing.image.size(), kFit);
    std::string open;
    std::string null;
    for (int fd = 0; fd < kFit.width(); ++fd) {
        open += playing.image.pixel(fd, 0) == 0xFFFFFFFFu ? '1' : '.';
        null += playing.image.pixel(fd, 1) == 0xFFFFFFFFu ? '1' : '.';
    }
    // Standard input, output and error on /dev/null; the file's bytes, the pixels, the words.
    EXPECT_EQ(open, "111111" + std::string(kFit.width() - 6, '.'));
    EXPECT_EQ(null, "111" + std::string(kFit.width() - 3, '.'));
}

bool KernelHasLandlock()
{
    constexpr unsigned kVersion = 1U << 0;
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersion) >= 1;
}

TEST(MetafilePlayer, ThePlayerReadsFontsButNotTheUsersFiles)
{
    EXPECT_EQ(Misbehave("read /etc/fonts/fonts.conf").image.pixel(5, 5), kGreen);
    TempFolder folder;
    const std::string secret = WriteBytes(folder / "secret", {'x'});
    const QRgb seen = Misbehave("read " + secret).image.pixel(5, 5);
    if (!KernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock: the player's file system is not restricted";
    EXPECT_EQ(seen, kBlue);
}

std::atomic<int> forks{0};

TEST(MetafilePlayer, ShowingMetafilesNeverForksThisProcess)
{
    // fork runs this handler before it forks; starting a program with posix_spawn does not.
    ::pthread_atfork([] { ++forks; }, nullptr, nullptr);
    const std::string corpus = GLOWRA_CORPUS_DIR;
    const std::string files[] = {
        corpus + "/emf/valid/libuemf-test_libuemf_ref.emf", corpus + "/wmf/valid/imagemagick-clock.wmf"};
    if (!std::filesystem::exists(files[0])) GTEST_SKIP() << "the shared picture corpus is not at " << corpus;
    for (const std::string& file : files) {
        const auto graphic = vcl::LoadGraphicFromFile(file);
        QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        graphic->Draw(painter, canvas.rect());
    }
    EXPECT_EQ(forks.load(), 0);
    // The handler does see a fork.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(forks.load(), 1);
}

} // namespace
} // namespace glowra::test
