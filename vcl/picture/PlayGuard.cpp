#include "vcl/picture/PlayGuard.h"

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

// Waits for the child's word that it is done, at most limit; false on a timeout.
bool WaitForDone(int done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch{done, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;  // a word, or the pipe closed by a child that died
    }
}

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

QImage PlayGuarded(QSize size, const std::function<void(QImage& image)>& draw, std::chrono::milliseconds limit) {
    const int stride = size.width() * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
    void* shared = bytes == 0 ? MAP_FAILED
                              : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pipe[2] = {-1, -1};
    if (shared == MAP_FAILED || ::pipe2(pipe, O_CLOEXEC) != 0) {
        if (shared != MAP_FAILED)
            ::munmap(shared, bytes);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!image.isNull())
            draw(image);
        return image;
    }
    // Fresh anonymous memory is zero: transparent.
    QImage image(static_cast<uchar*>(shared), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
                 Unmap, new TMapping{shared, bytes});
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        QuietChild();
        draw(image);
        const char word = 1;
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], &word, 1);
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        draw(image);
        return image;
    }
    if (!WaitForDone(pipe[0], limit))
        ::kill(child, SIGKILL);
    ::close(pipe[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return image;
}

} // namespace vcl::picture
