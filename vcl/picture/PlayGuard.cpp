#include "vcl/picture/PlayGuard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vcl::picture {
namespace {

struct TMapping {
    void* address;
    std::size_t bytes;
};

void Unmap(void* info) {
    const auto* mapping = static_cast<TMapping*>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// How often a wait looks whether the picture is still wanted.
constexpr std::chrono::milliseconds kWaitSlice{20};

// The next word of the child, waiting until deadline at most; 0 on a timeout, a cancelled budget
// or a child that died (its pipe closed).
char NextWord(int words, std::chrono::steady_clock::time_point deadline, const TBudget& budget) {
    for (;;) {
        if (budget.Cancelled())
            return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd watch{words, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char word = 0;
        const ssize_t n = ::read(words, &word, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 ? word : 0;
    }
}

constexpr char kReady = 'R';
constexpr char kDone = 'D';

// The child's end is of no interest beyond its pixels: the libraries' warnings (pango writes some
// for absurd font sizes) go nowhere, and a library that aborts (librsvg asserts on some) ends the
// child quietly, without a core file or a crash handler inherited from the parent.
void QuietChild() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE})
        std::signal(signal, SIG_DFL);
}

} // namespace

TPlayed PlayPrepared(QSize size, const std::function<void(QImage& image, const std::function<void()>& ready)>& play,
                     const TBudget& budget, std::chrono::milliseconds drawLimit) {
    const int stride = size.width() * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
    void* shared = bytes == 0 ? MAP_FAILED
                              : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pipe[2] = {-1, -1};
    if (shared == MAP_FAILED || ::pipe2(pipe, O_CLOEXEC) != 0) {
        if (shared != MAP_FAILED)
            ::munmap(shared, bytes);
        TPlayed played{QImage(size, QImage::Format_ARGB32_Premultiplied), false};
        played.image.fill(Qt::transparent);
        if (!played.image.isNull())
            play(played.image, [&] { played.prepared = true; });
        return played;
    }
    // Fresh anonymous memory is zero: transparent.
    TPlayed played{QImage(static_cast<uchar*>(shared), size.width(), size.height(), stride,
                          QImage::Format_ARGB32_Premultiplied, Unmap, new TMapping{shared, bytes}),
                   false};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        QuietChild();
        const auto say = [&](char word) { [[maybe_unused]] const ssize_t written = ::write(pipe[1], &word, 1); };
        play(played.image, [&] { say(kReady); });
        say(kDone);
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        play(played.image, [&] { played.prepared = true; });
        return played;
    }
    const auto prepareDeadline = budget.Limited() ? budget.Deadline() : std::chrono::steady_clock::now() + kDecodeTimeLimit;
    char word = NextWord(pipe[0], prepareDeadline, budget);
    if (word == kReady) {
        played.prepared = true;
        word = NextWord(pipe[0], std::chrono::steady_clock::now() + drawLimit, budget);
    }
    if (word != kDone)
        ::kill(child, SIGKILL);
    ::close(pipe[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return played;
}

QImage PlayGuarded(QSize size, const std::function<void(QImage& image)>& draw, std::chrono::milliseconds limit) {
    const auto play = [&](QImage& image, const std::function<void()>& ready) {
        ready();
        draw(image);
    };
    return PlayPrepared(size, play, TBudget(), limit).image;
}

} // namespace vcl::picture
