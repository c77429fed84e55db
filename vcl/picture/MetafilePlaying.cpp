#include "vcl/picture/MetafilePlaying.h"

#include "vcl/picture/DecodeOptions.h"
#include "vcl/picture/Decoders.h"

#include "vcl/picture/metafile/Protocol.h"
#include "vcl/picture/metafile/RequestMessage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vcl::picture {
namespace {

using namespace metafile;

// A descriptor closed when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(TFd&& other) noexcept : fd_(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Close()
    {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

constexpr int kAboveThePlayers = kWordsFd + 1;

TFd HighCopy(int fd)
{
    return TFd(::fcntl(fd, F_DUPFD_CLOEXEC, kAboveThePlayers));
}

// The pixels the player draws into: sparse until drawn, and sealed so that the player cannot
// shrink them under this process's mapping.
TFd PixelMemory(std::int64_t bytes)
{
    TFd fd(::memfd_create("glowra-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0 || ::ftruncate(fd.Get(), bytes) != 0
        || ::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return TFd();
    return fd;
}

// What the player may know of this process's environment: where fonts and their configuration
// are, and the language; not the display, nor anything else.
std::vector<std::string> PlayerEnvironment()
{
    static const char* const kept[] = {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
        "FONTCONFIG_FILE", "FONTCONFIG_PATH", "LANG", "LC_ALL", "LC_CTYPE", "ASAN_OPTIONS", "UBSAN_OPTIONS"};
    std::vector<std::string> environment;
    for (const char* name : kept) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + '=' + value);
    }
    return environment;
}

// A player started and waiting for its request, with this process's ends of its descriptors.
struct TPlayer {
    pid_t pid = -1;
    TFd requests;
    TFd pixels;
    TFd words;
};

// Started with exactly the protocol's descriptors: no fork of this process, whose threads may hold
// locks and whose descriptors (the display, the instance lock) are its own.
pid_t Spawn(const std::string& program, int requests, int pixels, int words)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, requests, kRequestFd);
    ::posix_spawn_file_actions_adddup2(&actions, pixels, kPixelsFd);
    ::posix_spawn_file_actions_adddup2(&actions, words, kWordsFd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kWordsFd + 1);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const std::vector<std::string> environment = PlayerEnvironment();
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? child : -1;
}

// pixelBytes: the size of the pixels it is handed (kPixelsBytes, or the picture player's
// kShownPixelsBytes).
std::optional<TPlayer> StartPlayer(const std::string& program, std::int64_t pixelBytes)
{
    int pair[2] = {-1, -1};
    int pipe[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    TFd requests(pair[0]);
    TFd theirRequests(pair[1]);
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    TFd words(pipe[0]);
    TFd theirWords(pipe[1]);
    TFd pixels = PixelMemory(pixelBytes);
    // Above the numbers the player's descriptors are given, so that placing one cannot close another.
    const TFd high[] = {HighCopy(theirRequests.Get()), HighCopy(pixels.Get()), HighCopy(theirWords.Get())};
    if (pixels.Get() < 0 || high[0].Get() < 0 || high[1].Get() < 0 || high[2].Get() < 0) return std::nullopt;
    TPlayer player;
    player.pid = Spawn(program, high[0].Get(), high[1].Get(), high[2].Get());
    if (player.pid < 0) return std::nullopt;
    player.requests = std::move(requests);
    player.pixels = std::move(pixels);
    player.words = std::move(words);
    return player;
}

void End(TPlayer& player, bool kill, int* status = nullptr)
{
    if (kill) ::kill(player.pid, SIGKILL);
    int ended = 0;
    while (::waitpid(player.pid, &ended, 0) < 0 && errno == EINTR) {}
    if (status != nullptr) *status = ended;
}

// glowra's own players are started before they are needed: a player's start (the libraries'
// loading, fontconfig's, the sandbox) then costs no playing any time. Two wait, so that a playing
// that follows another at once (the next slide prepared behind the one shown) finds one ready.
class TWaitingPlayers {
public:
    static TWaitingPlayers& Instance()
    {
        // Never destroyed: players still waiting at the end end with this process.
        static auto* instance = new TWaitingPlayers;
        return *instance;
    }

    std::optional<TPlayer> Take(const std::string& program, std::int64_t pixelBytes)
    {
        {
            const std::lock_guard lock(mutex_);
            std::deque<TPlayer>& waiting = waiting_[program];
            if (!waiting.empty()) {
                TPlayer player = std::move(waiting.front());
                waiting.pop_front();
                return player;
            }
        }
        return StartPlayer(program, pixelBytes);
    }

    void Refill(const std::string& program, std::int64_t pixelBytes)
    {
        const std::lock_guard lock(mutex_);
        std::deque<TPlayer>& waiting = waiting_[program];
        while (waiting.size() < kWaiting) {
            std::optional<TPlayer> player = StartPlayer(program, pixelBytes);
            if (!player) return;
            waiting.push_back(std::move(*player));
        }
    }

private:
    static constexpr std::size_t kWaiting = 2;
    std::mutex mutex_;
    // By program: the metafile player's and the picture player's wait apart.
    std::map<std::string, std::deque<TPlayer>> waiting_;
};

bool Send(const TPlayer& player, TRequest request, int bytes)
{
    TRequestMessage message(request);
    cmsghdr* header = message.Descriptor();
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = TRequestMessage::kDescriptorLength;
    std::memcpy(CMSG_DATA(header), &bytes, sizeof bytes);
    ssize_t n = -1;
    do {
        n = ::sendmsg(player.requests.Get(), message.Message(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof request);
}

// How often a wait looks whether the picture is still wanted.
constexpr std::chrono::milliseconds kWaitSlice{20};
// A player is given this many times its processor time in wall time before it counts as stalled.
constexpr int kStalledPlayerFactor = 10;

enum class THeard {
    Words,
    Stopped, // the deadline passed, or the budget was spent or cancelled
    Ended, // the player ended (its pipe closed) first
};

// Reads exactly size bytes of the player's words before the budget is spent and by the deadline.
THeard Hear(
    int words, void* into, std::size_t size, std::chrono::steady_clock::time_point deadline, const TBudget& budget)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        if (budget.Spent()) return THeard::Stopped;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return THeard::Stopped;
        pollfd watch{words, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, kWaitSlice).count()) + 1);
        if (ready <= 0) continue;
        const ssize_t n = ::read(words, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return THeard::Ended;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return THeard::Words;
}

struct TMapping {
    void* address;
    std::size_t bytes;
};

void Unmap(void* info)
{
    const auto* mapping = static_cast<TMapping*>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// Whether the player's own size is one it may say: a metafile's is bounded on each side, a
// picture's by the pixel limit.
bool OwnSizeAllowed(QSize own, const TPlayRequest& request)
{
    if (own.width() < 1 || own.height() < 1) return false;
    if (request.format)
        return static_cast<std::uint64_t>(own.width()) * static_cast<std::uint64_t>(own.height()) <= kMaxPixels;
    return own.width() <= kMaxMetafileSide && own.height() <= kMaxMetafileSide;
}

// The player's pixels, once it has said their size; null for a size it had no right to: a
// picture's pixels are exactly what its placement shows, a metafile's are played at the fit.
QImage MapPixels(int pixels, const TSizes& sizes, QSize own, const TPlayRequest& request)
{
    const QSize played(sizes.playedWidth, sizes.playedHeight);
    const std::int64_t most = request.format ? kMaxShownPixels : kMaxPlayedPixels;
    const bool expected = request.format ? played == ShownPictureSize(own, TPlacement{request.fit, request.centredOn})
                                         : (!request.fit || played == CappedRenderSize(*request.fit));
    if (played.isEmpty() || std::int64_t{played.width()} * played.height() > most || !expected) return {};
    const std::size_t bytes = static_cast<std::size_t>(played.width()) * played.height() * 4;
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, pixels, 0);
    if (address == MAP_FAILED) return {};
    return QImage(static_cast<uchar*>(address), played.width(), played.height(),
        static_cast<qsizetype>(played.width()) * 4, QImage::Format_ARGB32_Premultiplied, Unmap,
        new TMapping{address, bytes});
}

} // namespace

TSealedBytes::TSealedBytes(std::span<const std::uint8_t> bytes)
{
    TFd fd(::memfd_create("glowra-metafile", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0) return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
    if (::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) return;
    fd_ = fd.Release();
}

TSealedBytes::~TSealedBytes()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string PlayerProgram(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> found;
    const std::lock_guard lock(mutex);
    if (const auto known = found.find(name); known != found.end()) return known->second;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    std::vector<fs::path> candidates;
    if (!error) candidates.push_back(self.parent_path().parent_path() / "libexec/glowra" / name);
    candidates.push_back(fs::path(GLOWRA_INSTALLED_LIBEXEC_DIR) / name);
    std::string program;
    for (const fs::path& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            program = candidate.string();
            break;
        }
    }
    found.emplace(name, program);
    return program;
}

TPlaying PlayInPlayer(const TSealedBytes& bytes, const TPlayRequest& request)
{
    TPlaying playing;
    const bool own = request.program.empty();
    const std::string program =
        own ? PlayerProgram(request.format ? kPicturePlayerName : kPlayerName) : request.program;
    if (program.empty() || bytes.Fd() < 0) {
        static std::atomic<bool> toldMetafiles{false};
        static std::atomic<bool> toldPictures{false};
        if (!(request.format ? toldPictures : toldMetafiles).exchange(true)) {
            std::fprintf(stderr, "glowra: %s cannot be shown: %s\n",
                request.format ? "pictures of this kind" : "metafiles",
                program.empty() ? (request.format ? "no picture player installed" : "no metafile player installed")
                                : "no memory for the file");
        }
        return playing;
    }
    TRequest asked;
    asked.dpi = request.dpi;
    if (request.fit) {
        asked.fitWidth = request.fit->width();
        asked.fitHeight = request.fit->height();
    }
    if (request.format) asked.format = static_cast<std::uint8_t>(*request.format);
    if (request.centredOn) {
        asked.centredWidth = request.centredOn->width();
        asked.centredHeight = request.centredOn->height();
    }
    const std::int64_t pixelBytes = request.format ? kShownPixelsBytes : kPixelsBytes;
    std::optional<TPlayer> player =
        own ? TWaitingPlayers::Instance().Take(program, pixelBytes) : StartPlayer(program, pixelBytes);
    // A player that waited may have been ended meanwhile (by the system, for memory): a fresh one.
    if (player && !Send(*player, asked, bytes.Fd())) {
        End(*player, true);
        player = StartPlayer(program, pixelBytes);
        if (player && !Send(*player, asked, bytes.Fd())) {
            End(*player, true);
            player.reset();
        }
    }
    if (own) TWaitingPlayers::Instance().Refill(program, pixelBytes);
    if (!player) return playing;

    using Clock = std::chrono::steady_clock;
    // Preparing is held to the processor time the player spends on it, as a decode on a thread of
    // this process is: a busy machine slows the player down without failing the picture. A player
    // that waits for nothing, using no time, is given up on after several times the limit.
    const std::chrono::nanoseconds prepareLimit =
        std::min<std::chrono::nanoseconds>(request.budget.Left(), kDecodeTimeLimit);
    clockid_t playerClock = CLOCK_MONOTONIC;
    if (::clock_getcpuclockid(player->pid, &playerClock) != 0) playerClock = CLOCK_MONOTONIC;
    TBudget prepareBudget = request.budget.OnClock(playerClock, prepareLimit);
    Clock::time_point prepareDeadline = Clock::now() + kStalledPlayerFactor * prepareLimit;
    const int words = player->words.Get();
    // Anything but the protocol's words in their order (kInvalid among them) leaves the picture
    // unprepared.
    TSizes sizes;
    char word = 0;
    const auto heard = [&](void* into, std::size_t size) {
        return Hear(words, into, size, prepareDeadline, prepareBudget) == THeard::Words;
    };
    const bool sized =
        heard(&word, 1) && word == kSizes && heard(reinterpret_cast<char*>(&sizes) + 1, sizeof sizes - 1);
    if (sized) {
        const QSize own(sizes.ownWidth, sizes.ownHeight);
        if (OwnSizeAllowed(own, request)) {
            playing.own = own;
            playing.image = MapPixels(player->pixels.Get(), sizes, own, request);
        }
        if (request.format && !playing.own.isEmpty()) {
            // A picture's decoding is then allowed the time its pixels take, as a photo's is.
            const std::uint64_t pixels = std::uint64_t(own.width()) * std::uint64_t(own.height());
            const std::chrono::nanoseconds longer = std::min<std::chrono::nanoseconds>(
                request.budget.ForPixels(pixels).Left(), prepareLimit + kDecodeTimePerPixel * std::int64_t(pixels));
            prepareBudget = request.budget.OnClock(playerClock, longer);
            prepareDeadline = Clock::now() + kStalledPlayerFactor * longer;
        }
    }
    playing.prepared = !playing.own.isEmpty() && !playing.image.isNull() && heard(&word, 1) && word == kReady;
    // Drawing stopped at its limit keeps what was drawn, as a slow picture needs; any other end
    // before the player says it has drawn is the file breaking a library.
    const THeard drawing =
        playing.prepared ? Hear(words, &word, 1, Clock::now() + request.drawLimit, request.budget) : THeard::Stopped;
    const bool done = drawing == THeard::Words && word == kDone;
    playing.done = done;
    playing.broke = playing.prepared && !done && drawing != THeard::Stopped;
    End(*player, !done, &playing.status);
    return playing;
}

} // namespace vcl::picture
